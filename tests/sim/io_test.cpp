#include "tests/sim/sim_fixture.h"

namespace {

using IoTest = SimBoardTest;

uint8_t Levels() {
    uint8_t levels = 0, active = 0;
    EXPECT_EQ(QBC_GetGpio(0, &levels, &active), 1);
    return levels;
}

uint8_t ActiveFunctions() {
    uint8_t levels = 0, active = 0;
    EXPECT_EQ(QBC_GetGpio(0, &levels, &active), 1);
    return active;
}

TEST_F(IoTest, LoopbackReadsBackEveryDrivenPattern) {
    int errors = 0;
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(QBC_SetGpio(0, 0xFF, static_cast<uint8_t>(v)), 1);
        if (Levels() != v) ++errors;
    }
    EXPECT_EQ(errors, 0);
    // Lines that are inputs read low, whatever their output bit holds.
    ASSERT_EQ(QBC_SetGpio(0, 0x0F, 0xFF), 1);
    EXPECT_EQ(Levels(), 0x0F);
}

// A stuck line reads its stuck level in any wiring; the other lines
// still read what drives them, and a stuck-low input is never active.
TEST_F(IoTest, StuckLinesReadTheirLevelWhateverDrivesThem) {
    sim::Board::SetGpioStuck(0x10, 0x01);  // line 5 low, line 1 high
    ASSERT_EQ(QBC_SetGpio(0, 0xFF, 0x10), 1);
    EXPECT_EQ(Levels(), 0x01);
    ASSERT_EQ(QBC_SetGpio(0, 0xFF, 0xEE), 1);
    EXPECT_EQ(Levels(), 0xEF);
    sim::Board::SetGpioWiring(sim::GpioWiring::Buttons);
    ASSERT_EQ(QBC_SetGpio(0, 0x00, 0x00), 1);
    sim::Board::SetGpioButtons(0x12);
    EXPECT_EQ(Levels(), 0x03);
    EXPECT_EQ(ActiveFunctions(), 0x03);
    sim::Board::SetGpioStuck(0x00);
    EXPECT_EQ(Levels(), 0x12);
}

TEST_F(IoTest, PushButtonsDriveTheInputLinesAndFirmwareFunctions) {
    sim::Board::SetGpioWiring(sim::GpioWiring::Buttons);
    ASSERT_EQ(QBC_SetGpio(0, 0x80, 0x80), 1);  // line 7 an output, high
    sim::Board::SetGpioButtons(0x05);          // buttons on lines 0 and 2
    EXPECT_EQ(Levels(), 0x85);
    EXPECT_EQ(ActiveFunctions(), 0x05);
    // Line 2 given firmware function "Speed" acts as the speed button.
    ASSERT_EQ(QBC_SetParam(0, 9, 1 << 8), 1);
    uint8_t state = 0, buttons = 0, mode = 0;
    ASSERT_EQ(QBC_GetJoyStickMode(0, &state, &buttons, &mode), 1);
    EXPECT_EQ(buttons & 0x01, 0x01);
    sim::Board::SetGpioButtons(0x00);
    ASSERT_EQ(QBC_GetJoyStickMode(0, &state, &buttons, &mode), 1);
    EXPECT_EQ(buttons & 0x01, 0x00);
    EXPECT_EQ(mode & 0x80, 0x80);  // five-button stick
}

struct StickBytes {
    uint8_t state = 0, functions = 0, buttons = 0;
};

StickBytes ReadStick() {
    StickBytes b;
    EXPECT_EQ(QBC_GetJoyStickMode(0, &b.state, &b.functions, &b.buttons), 1);
    uint8_t buttons = 0;
    EXPECT_EQ(QBC_GetJoyStickButtons(0, &buttons), 1);
    EXPECT_EQ(buttons, b.buttons);
    return b;
}

constexpr uint8_t kSpeed = 0x01, kAxisLock = 0x04, kZTrack = 0x10;

TEST_F(IoTest, StickButtonsShowPressedAndDriveTheirFirmwareFunctions) {
    // Factory: a five-button stick, buttons 1..3 speed toggle, axis lock
    // and Z track, buttons 4 and 5 the program's own.
    sim::Board::SetJoystickButtons(0x09);  // buttons 1 and 4
    StickBytes b = ReadStick();
    EXPECT_EQ(b.buttons, 0x80 | 0x09);
    EXPECT_EQ(b.functions, kSpeed);
    sim::Board::SetJoystickButtons(0x00);  // a toggle stays on when released
    EXPECT_EQ(ReadStick().functions, kSpeed);
    sim::Board::SetJoystickButtons(0x06);
    EXPECT_EQ(ReadStick().functions, kSpeed | kAxisLock | kZTrack);
    sim::Board::SetJoystickButtons(0x00);
    sim::Board::SetJoystickButtons(0x01);  // pressed again: off
    EXPECT_EQ(ReadStick().functions, kAxisLock | kZTrack);

    // Level-based buttons act only while held.
    sim::Board::FactoryRestart();
    ASSERT_EQ(QBC_SetParam(0, 1, 0x00018321), 1);
    sim::Board::SetJoystickButtons(0x01);
    EXPECT_EQ(ReadStick().functions, kSpeed);
    sim::Board::SetJoystickButtons(0x00);
    EXPECT_EQ(ReadStick().functions, 0);

    // A three-button stick: buttons in bits 0..2 and, in bits 3..5, the
    // pressed ones without a firmware function.
    sim::Board::FactoryRestart();
    sim::Board::SetJoystickMode(0x00);
    ASSERT_EQ(QBC_SetParam(0, 1, 0x00010301), 1);  // button 2 without function
    sim::Board::SetJoystickButtons(0x03);
    b = ReadStick();
    EXPECT_EQ(b.buttons, 0x03 | 0x02 << 3);
    EXPECT_EQ(b.functions, kSpeed);

    // Firmware up to 0x20200 takes the word as one index into the list
    // of fixed assignments: 2 is B1 axis lock, B2 Z track, B3 speed.
    sim::Board::FactoryRestart();
    sim::Board::SetFirmware(0, 2, 2, 0);
    ASSERT_EQ(QBC_SetParam(0, 1, 2), 1);
    sim::Board::SetJoystickButtons(0x04);
    EXPECT_EQ(ReadStick().functions, kSpeed);
}

TEST_F(IoTest, LatchingGpioFunctionTogglesAndSpeedSelectsTheFineRate) {
    sim::Board::SetGpioWiring(sim::GpioWiring::Buttons);
    ASSERT_EQ(QBC_SetParam(0, 9, 5 << 4), 1);  // line 2 (bit 1): speed (latching)
    sim::Board::SetAnalog(3, 970);             // X stick fully over
    int32_t coarse = 0, fine = 0;
    ASSERT_EQ(QBC_GetJoyStickVelocity(0, 0, &coarse), 1);
    EXPECT_EQ(coarse, 100);
    sim::Board::SetGpioButtons(0x02);
    sim::Board::SetGpioButtons(0x00);
    EXPECT_EQ(ReadStick().functions, kSpeed);
    ASSERT_EQ(QBC_GetJoyStickVelocity(0, 0, &fine), 1);
    EXPECT_EQ(fine, 10);  // the factory fine rate
    sim::Board::SetGpioButtons(0x02);
    EXPECT_EQ(ReadStick().functions, 0);
}

TEST_F(IoTest, TurretStepsOnePositionPerPulseAndReportsMovingMeanwhile) {
    sim::Board::SetGpioWiring(sim::GpioWiring::Turret);
    auto code = [] { return Levels() & 0x1C; };
    EXPECT_EQ(code(), 0x0C);  // position 1
    auto pulse = [](uint8_t low_line) {
        ASSERT_EQ(QBC_SetGpio(0, 0xC0, static_cast<uint8_t>(0xC0 & ~low_line)), 1);
        AdvanceClock(10);
        ASSERT_EQ(QBC_SetGpio(0, 0xC0, 0xC0), 1);
    };
    ASSERT_EQ(QBC_SetGpio(0, 0xC0, 0xC0), 1);  // idle high: no step
    EXPECT_EQ(code(), 0x0C);
    pulse(0x40);  // plus
    EXPECT_EQ(code(), 0x1C);
    AdvanceClock(300);
    EXPECT_EQ(code(), 0x14);  // position 2
    EXPECT_EQ(sim::Board::TurretPosition(), 2);
    pulse(0x80);  // minus
    AdvanceClock(300);
    pulse(0x80);  // minus again: round to position 5
    AdvanceClock(300);
    EXPECT_EQ(code(), 0x08);
}

TEST_F(IoTest, JoystickDeflectionGivesVelocityAndMovesTheAxis) {
    int32_t percent = 99;
    ASSERT_EQ(QBC_GetJoyStickVelocity(0, 0, &percent), 1);
    EXPECT_EQ(percent, 0);
    // Centre 512, dead band 20, maximum 970: 751 is half way.
    sim::Board::SetAnalog(3, 751);
    int32_t analog = 0;
    ASSERT_EQ(QBC_GetAnalogInput(0, 3, &analog), 1);
    EXPECT_EQ(analog, 751);
    ASSERT_EQ(QBC_GetJoyStickVelocity(0, 0, &percent), 1);
    EXPECT_EQ(percent, 50);
    AdvanceClock(1000);
    EXPECT_GT(Position(0), 5000);
    // A calibration's (a, 0, 0) speeds make the stick move nothing.
    uint8_t a = 0, b = 0, c = 0;
    ASSERT_EQ(QBC_GetJoyStickSpeed(0, 0, &a, &b, &c), 1);
    ASSERT_EQ(QBC_SetJoyStickSpeed(0, 0, a, 0, 0), 1);
    ASSERT_EQ(QBC_GetJoyStickVelocity(0, 0, &percent), 1);
    EXPECT_EQ(percent, 0);
    AdvanceClock(1000);
    int32_t rest = Position(0);
    AdvanceClock(500);
    EXPECT_EQ(Position(0), rest);
}

TEST_F(IoTest, TrackballMovesEnabledAxesBeyondItsDeadBand) {
    // Factory: X and Y enabled in P022, coarse rate 100 %, dead band 20;
    // 100 counts of the ball move 1 mm.
    sim::Board::RollTrackball(0, 200);
    sim::Board::RollTrackball(1, -10);  // inside the dead band
    sim::Board::RollTrackball(2, 500);  // Z not enabled
    AdvanceClock(2000);
    EXPECT_EQ(Position(0), 2000);
    EXPECT_EQ(Position(1), 0);
    EXPECT_EQ(Position(2), 0);
}

TEST_F(IoTest, TouchProbeTriggersLatchesStopsAndRetracts) {
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_EQ(QBC_SetLatchMode(0, axis, 0, 2), 1);
        ASSERT_EQ(QBC_SetLatchMode(0, axis, 2, 6), 1);
    }
    ASSERT_EQ(QBC_ResetTouchProbe(0), 1);
    ASSERT_EQ(QBC_SetTouchProbe(0, 0), 1);
    ASSERT_EQ(QBC_SetAxisPos(0, 0, 100000), 1);
    AdvanceClock(300);
    // Latch 0 in mode 2 goes on showing the live position until the
    // touch; latch 2 in mode 6 only captures.
    auto latch_of_x = [](int latch) {
        int32_t value = 0;
        EXPECT_EQ(QBC_GetLatchReg(0, 0, latch, &value), 1);
        return value;
    };
    EXPECT_EQ(latch_of_x(0), Position(0));
    EXPECT_EQ(latch_of_x(2), 0);
    sim::Board::SetProbeContact(sim::ProbeContact::Tap);
    int32_t touched = Position(0);
    uint8_t trigger = 0, status = 0;
    ASSERT_EQ(QBC_GetTouchProbeTrigger(0, &trigger), 1);
    EXPECT_EQ(trigger, 0x04);
    ASSERT_EQ(QBC_GetTouchProbeStatus(0, &status), 1);
    EXPECT_EQ(status & (QBC_PROBE_ACTIVE | QBC_PROBE_RETRACTING),
              QBC_PROBE_ACTIVE | QBC_PROBE_RETRACTING);
    int32_t positions[4] = {}, values[4] = {};
    uint8_t codes[4] = {}, flags = 0;
    ASSERT_EQ(QBC_GetTouchProbeLatch(0, 2, positions, codes, values, &flags), 1);
    EXPECT_EQ(positions[0], touched);
    EXPECT_EQ(flags, 0x01);
    EXPECT_EQ(latch_of_x(2), touched);
    AdvanceClock(3000);
    EXPECT_EQ(latch_of_x(0), touched);
    ASSERT_EQ(QBC_GetTouchProbeStatus(0, &status), 1);
    EXPECT_EQ(status, 0);
    // Stopped (5 mm brake from 100 mm/s), then backed off 0.5 mm.
    EXPECT_NEAR(Position(0), touched + 5000 - 500, 300);
    ASSERT_EQ(QBC_ResetTouchProbe(0), 1);
    ASSERT_EQ(QBC_GetTouchProbeTrigger(0, &trigger), 1);
    EXPECT_EQ(trigger, 0);
    EXPECT_EQ(latch_of_x(0), Position(0));
    EXPECT_NE(latch_of_x(0), touched);
}

TEST_F(IoTest, ProbeStillDeflectedAfterRetractIsARetractError) {
    ASSERT_EQ(QBC_SetAxisPos(0, 1, 50000), 1);
    AdvanceClock(200);
    sim::Board::SetProbeContact(sim::ProbeContact::Held);
    AdvanceClock(3000);
    uint8_t status = 0;
    ASSERT_EQ(QBC_GetTouchProbeStatus(0, &status), 1);
    EXPECT_EQ(status, QBC_PROBE_ACTIVE | QBC_PROBE_RETRACT_ERROR);
    EXPECT_EQ(Error(1), QBC_AXIS_ERROR_PROBE_RETRACT);
    // A disabled probe reports nothing.
    ASSERT_EQ(QBC_SetTouchProbe(0, 1), 1);
    ASSERT_EQ(QBC_ResetTouchProbe(0), 1);
    ASSERT_EQ(QBC_GetTouchProbeStatus(0, &status), 1);
    EXPECT_EQ(status, 0);
}

TEST_F(IoTest, LampsOutputsSupplyAndCurrents) {
    ASSERT_EQ(QBC_SetLampLevel(0, 3, 200), 1);
    EXPECT_EQ(QBC_SetLampLevel(0, 8, 1), 0);
    EXPECT_EQ(QBC_SetLampLevel(0, 0, 256), 0);
    ASSERT_EQ(QBC_SetExternIO(0, 0x20, 0x81), 1);
    EXPECT_EQ(sim::Board::LampLevel(3), 200);
    EXPECT_EQ(sim::Board::ExternOutput(0), 0x20);
    EXPECT_EQ(sim::Board::ExternOutput(1), 0x81);

    uint16_t supply = 0, interpolator = 0, encoder = 0;
    ASSERT_EQ(QBC_GetSupplyVoltage(0, &supply), 1);
    ASSERT_EQ(QBC_GetInterpolatorVoltage(0, &interpolator), 1);
    ASSERT_EQ(QBC_GetEncoderVoltage(0, &encoder), 1);
    EXPECT_NEAR(supply, 480, 3);   // 48.0 V
    EXPECT_EQ(interpolator, 50);   // 5.0 V
    EXPECT_NEAR(encoder, 505, 1);  // 5.05 V
    sim::Board::SetSupply(24.0, 5.0, 4.5);
    ASSERT_EQ(QBC_GetEncoderVoltage(0, &encoder), 1);
    EXPECT_NEAR(encoder, 450, 1);

    uint16_t idle = 0, accelerating = 0;
    ASSERT_EQ(QBC_GetMotorCurrent(0, 0, &idle), 1);
    ASSERT_EQ(QBC_SetAxisPos(0, 0, 100000), 1);
    AdvanceClock(50);
    ASSERT_EQ(QBC_GetMotorCurrent(0, 0, &accelerating), 1);
    EXPECT_GT(idle, 0);
    EXPECT_GT(accelerating, idle);
}

}  // namespace
