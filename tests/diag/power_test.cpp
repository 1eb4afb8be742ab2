// The power averages over the simulated board's supply readings.
#include "diag/power.h"

#include <gtest/gtest.h>

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "sim/board_control.h"
#include "tests/support/board_test.h"

namespace {

class PowerTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        OpenBoardAsAtStartUp();
        IsQBCBoardLoaded(true);  // as the main window's tick does
    }
    PowerReadings Tick() {
        AdvanceClock(100);
        return PowerTick(currents);
    }
    MotorCurrents currents;
};

}  // namespace

// The run's first sample is the mean at once; later samples enter the
// mean by a hundredth each until the last 100 are all new.
TEST_F(PowerTest, FirstSampleFillsTheRingLaterOnesAverage) {
    sim::Board::SetSupply(24.0, 5.0, 5.0);
    EXPECT_EQ(PowerText(Tick().interpolator_mean), "5.000");
    sim::Board::SetSupply(24.0, 6.0, 5.0);
    EXPECT_EQ(PowerText(Tick().interpolator_mean), "5.010");
    EXPECT_EQ(PowerText(Tick().interpolator_mean), "5.020");
    for (int i = 0; i < 97; ++i) Tick();
    EXPECT_EQ(PowerText(Tick().interpolator_mean), "6.000");
    EXPECT_EQ(g_power_rings.samples, 101);
}

// The readings are the raw values scaled: supply and interpolator in
// 0.1 V, the encoder supply in 0.01 V, the currents in 0.01 A.
TEST_F(PowerTest, ReadingsAreTheRawValuesScaled) {
    QBC_SetAxisPos(0, 0, 20000);
    AdvanceClock(50);  // X accelerating
    const PowerReadings first = PowerTick(currents);
    uint16_t supply = 0, encoder = 0, x_current = 0, y_current = 0;
    QBC_GetSupplyVoltage(0, &supply);
    QBC_GetEncoderVoltage(0, &encoder);
    QBC_GetMotorCurrent(0, 0, &x_current);
    QBC_GetMotorCurrent(0, 1, &y_current);
    EXPECT_NEAR(first.supply_mean, supply * 0.1f, 1e-4);
    EXPECT_NEAR(first.encoder_mean, encoder * 0.01f, 1e-5);
    EXPECT_FLOAT_EQ(currents.amps[0], x_current * 0.01f);
    EXPECT_GT(currents.amps[0], currents.amps[1]);
    EXPECT_EQ(PowerText(currents.amps[1]), "0.120");  // a servo's holding current
}

// A board that stops answering leaves the last raw values in the rings.
TEST_F(PowerTest, VanishedBoardRepeatsTheLastReadings) {
    sim::Board::SetSupply(24.0, 5.5, 5.0);
    Tick();
    const float current = currents.amps[2];
    sim::Board::SetPresent(false);
    sim::Board::SetSupply(24.0, 9.0, 5.0);
    for (int i = 0; i < 150; ++i) Tick();
    EXPECT_EQ(PowerText(Tick().interpolator_mean), "5.500");
    EXPECT_EQ(currents.amps[2], current);
    sim::Board::SetPresent(true);
    EXPECT_EQ(PowerText(Tick().interpolator_mean), "5.535");
}
