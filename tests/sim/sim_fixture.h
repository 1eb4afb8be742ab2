/*
 * Restarts the simulated board before and after each test and wraps the driver's getters for board
 * 0 in helpers that return the value directly. Time stands still until a test calls AdvanceClock,
 * so a move makes progress only in the steps the test takes.
 */
#pragma once

#include <gtest/gtest.h>

#include "controller/qbc140.h"
#include "infra/clock.h"
#include "sim/board_control.h"

// A factory-fresh simulated board on the manual clock.
class SimBoardTest : public testing::Test {
protected:
    void SetUp() override {
        UseManualClock();
        sim::Board::FactoryRestart();
    }
    void TearDown() override { sim::Board::FactoryRestart(); }

    // A failed call is recorded without ending the test, and the helper then goes on to return its
    // variable, which started at 0. The other helpers do the same.
    static int32_t Position(int axis) {
        int32_t value = 0;
        EXPECT_EQ(QBC_GetAxisPosValue(0, axis, &value), 1);
        return value;
    }
    static uint8_t Status(int axis) {
        uint8_t status = 0, error = 0;
        EXPECT_EQ(QBC_GetAxisStatus(0, axis, &status, &error), 1);
        return status;
    }
    static uint8_t Error(int axis) {
        uint8_t status = 0, error = 0;
        EXPECT_EQ(QBC_GetAxisStatus(0, axis, &status, &error), 1);
        return error;
    }
    static int32_t Lag(int axis) {
        int32_t lag = 0;
        EXPECT_EQ(QBC_GetAxisLag(0, axis, &lag), 1);
        return lag;
    }
    static int32_t Param(int number) {
        int32_t value = 0;
        EXPECT_EQ(QBC_GetParam(0, number, &value), 1);
        return value;
    }
};
