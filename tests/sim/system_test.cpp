/*
 * Checks the board as a whole: options from the environment, injected faults, the heartbeat
 * monitor, the startup delay and the servo timer. Options are set with setenv and take effect at
 * the next sim::Board::Restart, so each test sets them first, restarts, and then reads the result
 * through the driver. The fixture removes the options again, because the environment belongs to
 * the whole process and would carry over to later tests.
 */
#include <stdlib.h>

#include "tests/sim/sim_fixture.h"

namespace {

class SystemTest : public SimBoardTest {
protected:
    // The variables go before the base class restarts the board, so that this restart no longer
    // finds them. A test that uses a further QBCSIM_ option must add it to this list.
    void TearDown() override {
        for (const char* name :
             {"QBCSIM_FIRMWARE", "QBCSIM_SERIAL", "QBCSIM_DRIVE", "QBCSIM_SPEED", "QBCSIM_GPIO",
              "QBCSIM_FAULTS", "QBCSIM_GPIO_STUCK_LOW", "QBCSIM_GPIO_STUCK_HIGH"}) {
            unsetenv(name);
        }
        SimBoardTest::TearDown();
    }
};

TEST_F(SystemTest, OptionsComeFromTheEnvironment) {
    setenv("QBCSIM_FIRMWARE", "0.2.4.12", 1);
    setenv("QBCSIM_SERIAL", "4711", 1);
    setenv("QBCSIM_DRIVE", "2", 1);
    setenv("QBCSIM_GPIO", "turret", 1);
    setenv("QBCSIM_FAULTS", "0x02", 1);
    setenv("QBCSIM_GPIO_STUCK_HIGH", "0x80", 1);
    sim::Board::Restart();
    uint32_t system = 0;
    ASSERT_EQ(QBC_GetSystemStatus(0, &system), 1);
    // Fault mask 0x02 appears as an emergency stop, both in the system status here and as the
    // error of axis 0 below.
    EXPECT_EQ(system, static_cast<uint32_t>(QBC_SYSTEM_EMERGENCY_STOP));
    EXPECT_EQ(Error(0), QBC_AXIS_ERROR_ESTOP);
    uint8_t version[4] = {};
    ASSERT_EQ(QBC_GetFirmwareVersion(0, version), 1);
    EXPECT_EQ(version[0], 0);
    EXPECT_EQ(version[1], 2);
    EXPECT_EQ(version[2], 4);
    EXPECT_EQ(version[3], 12);
    uint32_t serial = 0;
    ASSERT_EQ(QBC_GetSerialNumber(0, &serial), 1);
    EXPECT_EQ(serial, 4711u);
    int variant = 0;
    ASSERT_EQ(QBC_GetDriveType(0, &variant), 1);
    EXPECT_EQ(variant, 2);
    uint8_t levels = 0, active = 0;
    ASSERT_EQ(QBC_GetGpio(0, &levels, &active), 1);
    // Mask 0x1C picks bits 2 to 4; position 1 reads as bits 2 and 3 high and bit 4 low.
    EXPECT_EQ(levels & 0x1C, 0x0C);  // turret at position 1
    EXPECT_EQ(levels & 0x80, 0x80);  // line 8 stuck high

    setenv("QBCSIM_GPIO", "loopback", 1);
    setenv("QBCSIM_GPIO_STUCK_LOW", "16", 1);
    sim::Board::Restart();
    ASSERT_EQ(QBC_SetGpio(0, 0xFF, 0x1F), 1);
    ASSERT_EQ(QBC_GetGpio(0, &levels, &active), 1);
    // The five looped-back lines give 0x1F, the stuck-low mask 16 (0x10) takes out bit 4, leaving
    // 0x0F, and the stuck-high 0x80 still set from above makes 0x8F. Masks are accepted in decimal
    // as well as hex.
    EXPECT_EQ(levels, 0x8F);
}

TEST_F(SystemTest, EncoderErrorsShowInTheCounterStatusUntilCleared) {
    sim::Board::RaiseEncoderError(2, 0x118);
    uint16_t counter = 0;
    ASSERT_EQ(QBC_GetCounterStatus(0, 2, &counter), 1);
    EXPECT_EQ(counter, 0x118);
    // The mask names the bits to clear: 0x118 without 0x08 is 0x110. A mask of 0, used next,
    // clears all of them.
    ASSERT_EQ(QBC_ClearEncoderError(0, 2, 0x08), 1);
    ASSERT_EQ(QBC_GetCounterStatus(0, 2, &counter), 1);
    EXPECT_EQ(counter, 0x110);
    ASSERT_EQ(QBC_ClearEncoderError(0, 2, 0), 1);
    ASSERT_EQ(QBC_GetCounterStatus(0, 2, &counter), 1);
    EXPECT_EQ(counter, 0);
}

TEST_F(SystemTest, AxisStatusReadFailsOnlyForTheChosenAxes) {
    // One bit per axis: 0x02 is axis 1. Axis 0 and the counter status of axis 1 must go on
    // working.
    sim::Board::FailAxisStatus(0x02);
    uint8_t status = 0x5A, error = 0xA5;
    EXPECT_EQ(QBC_GetAxisStatus(0, 1, &status, &error), 0);
    EXPECT_EQ(status, 0x5A);  // outputs untouched
    EXPECT_EQ(error, 0xA5);
    EXPECT_EQ(QBC_GetAxisStatus(0, 0, &status, &error), 1);
    uint16_t counter = 0;
    EXPECT_EQ(QBC_GetCounterStatus(0, 1, &counter), 1);
    sim::Board::FailAxisStatus(0);
    EXPECT_EQ(QBC_GetAxisStatus(0, 1, &status, &error), 1);
}

TEST_F(SystemTest, MalformedOptionsKeepTheDefaults) {
    // 256 does not fit a version byte, and one bad part rejects the whole text: the second number
    // reads 6, the default, not the 5 given here.
    setenv("QBCSIM_FIRMWARE", "2.5.256.1", 1);
    setenv("QBCSIM_SERIAL", "-3", 1);
    setenv("QBCSIM_SPEED", "fast", 1);
    sim::Board::Restart();
    uint8_t version[4] = {};
    ASSERT_EQ(QBC_GetFirmwareVersion(0, version), 1);
    EXPECT_EQ(version[0], 2);
    EXPECT_EQ(version[1], 6);
    uint32_t serial = 0;
    ASSERT_EQ(QBC_GetSerialNumber(0, &serial), 1);
    EXPECT_EQ(serial, 140001u);
}

TEST_F(SystemTest, SpeedFactorRunsTheBoardFaster) {
    setenv("QBCSIM_SPEED", "10", 1);
    sim::Board::Restart();
    ASSERT_EQ(QBC_SetAxisPos(0, 0, 50000), 1);  // 0.6 s of board time
    // At factor 10, 30 ms of clock are 300 ms on the board, half of the 0.6 s move, so the axis is
    // about halfway. After 70 ms more the board has run 1 s and the move is over.
    AdvanceClock(30);
    EXPECT_NEAR(Position(0), 25000, 300);
    AdvanceClock(70);
    EXPECT_EQ(Position(0), 50000);
}

TEST_F(SystemTest, HeartbeatMonitorStopsTheBoardWhenTheHostGoesQuiet) {
    ASSERT_EQ(QBC_SetParam(0, 34, 100), 1);
    ASSERT_EQ(QBC_SetAxisPos(0, 0, 100000), 1);
    // Reading the position every 50 ms counts as a sign of life, well within the 100 set above, so
    // the monitor stays quiet for a full second. The 150 ms of silence that follow exceed it.
    for (int i = 0; i < 20; ++i) {
        AdvanceClock(50);
        Position(0);
    }
    uint32_t system = 0;
    ASSERT_EQ(QBC_GetSystemStatus(0, &system), 1);
    EXPECT_EQ(system & QBC_SYSTEM_HEART_BEAT, 0u);
    AdvanceClock(150);
    ASSERT_EQ(QBC_GetSystemStatus(0, &system), 1);
    EXPECT_EQ(system & QBC_SYSTEM_HEART_BEAT, QBC_SYSTEM_HEART_BEAT);
    AdvanceClock(1000);
    EXPECT_LT(Position(0), 100000);  // stopped short of the target
    ASSERT_EQ(QBC_ResetBoard(0), 1);
    ASSERT_EQ(QBC_GetSystemStatus(0, &system), 1);
    EXPECT_EQ(system & QBC_SYSTEM_HEART_BEAT, 0u);
}

TEST_F(SystemTest, StartupDelayKeepsTheBoardSilentAfterAReset) {
    ASSERT_EQ(QBC_SetParam(0, 47, 300), 1);
    // The delay has to be saved, since it is the reset that puts it to use.
    ASSERT_EQ(QBC_SaveParams(0), 1);
    ASSERT_EQ(QBC_ResetBoard(0), 1);
    EXPECT_EQ(QBC_OpenDrv(), 0);
    AdvanceClock(300);
    EXPECT_EQ(QBC_OpenDrv(), 1);
}

TEST_F(SystemTest, TimerCountsServoCyclesOfTheCycleTimeParameter) {
    struct Case {
        int32_t cycle_us;  // P049; 0 keeps the factory value
        uint32_t cycles_in_10_ms;
    };
    for (const Case& c : {Case{0, 10}, Case{250, 40}}) {
        if (c.cycle_us) {
            ASSERT_EQ(QBC_SetParam(0, 49, c.cycle_us), 1);
        }
        uint32_t before = 0, after = 0;
        ASSERT_EQ(QBC_GetTimer(0, &before), 1);
        AdvanceClock(10);
        ASSERT_EQ(QBC_GetTimer(0, &after), 1);
        // The counter is 16 bits wide and may wrap between the two reads; the mask keeps the
        // difference right. From 65530 to 4, for example, it gives 10.
        EXPECT_EQ((after - before) & 0xFFFF, c.cycles_in_10_ms);
        EXPECT_LE(after, 0xFFFFu);
    }
}

}  // namespace
