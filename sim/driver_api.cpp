// The driver's C entry points. Each answers 0 when the board does not
// answer (absent, another board number) or the arguments are invalid; its
// outputs are then left untouched.
#include <cstring>
#include <vector>

#include "controller/qbc140.h"
#include "sim/session.h"

using qbcsim::Session;

namespace {

// These versions are fixed. Only the firmware version can be changed at run time, and it is kept
// in the board settings.
constexpr uint8_t kDllVersion[4] = {1, 4, 0, 2};
constexpr uint32_t kHardwareVersion = 0x14003;
constexpr uint32_t kFpgaVersion = 0x20190515;
constexpr uint8_t kOeVersion = 0x21;

// These checks stand before each array or axis access, since the Board methods called here index
// without checking the axis themselves.
bool ValidAxis(int axis) { return axis >= 0 && axis < QBC_AXIS_COUNT; }
bool ValidParam(int number) { return number >= 0 && number < QBC_PARAM_COUNT; }
bool ValidUserWord(int index) { return index >= 0 && index < QBC_USER_WORD_COUNT; }

}  // namespace

extern "C" {

/* Connection */

int QBC_OpenDrv(void) {
    Session s(0);
    // The opening is recorded even if the session fails and the call answers 0.
    qbcsim::BoardOpened();
    return s ? 1 : 0;
}

int QBC_CloseDrv(void) {
    // A plain lock instead of a Session lets the driver close, with answer 1, while the board is
    // absent.
    qbcsim::BoardLock lock;
    qbcsim::BoardClosed();
    return 1;
}

int QBC_ResetBoard(int board) {
    Session s(board);
    if (!s) return 0;
    s->Reset();
    return 1;
}

/* Versions */

int QBC_GetDllVersion(uint8_t version[4]) {
    // Needs no session, because the library version is known without a board.
    if (!version) return 0;
    std::memcpy(version, kDllVersion, 4);
    return 1;
}

int QBC_GetFirmwareVersion(int board, uint8_t version[4]) {
    Session s(board);
    // The session is tested first in every entry point: the arrow operator may be used only once
    // it has proved valid.
    if (!s || !version) return 0;
    std::memcpy(version, s->Settings().firmware, 4);
    return 1;
}

int QBC_GetHardwareVersion(int board, uint32_t* version) {
    Session s(board);
    if (!s || !version) return 0;
    *version = kHardwareVersion;
    return 1;
}

int QBC_GetFpgaVersion(int board, uint32_t* version) {
    Session s(board);
    if (!s || !version) return 0;
    *version = kFpgaVersion;
    return 1;
}

int QBC_GetSerialNumber(int board, uint32_t* serial) {
    Session s(board);
    if (!s || !serial) return 0;
    *serial = s->Settings().serial;
    return 1;
}

int QBC_GetOeVersion(int board, uint8_t* version) {
    Session s(board);
    if (!s || !version) return 0;
    *version = kOeVersion;
    return 1;
}

/* Parameters and the user area */

int QBC_GetParam(int board, int number, int32_t* value) {
    Session s(board);
    if (!s || !value || !ValidParam(number)) return 0;
    *value = s->Param(number);
    return 1;
}

int QBC_SetParam(int board, int number, int32_t value) {
    Session s(board);
    if (!s || !ValidParam(number)) return 0;
    std::vector<qbcsim::ParamWrite>& writes = qbcsim::ProcessParamWrites();
    // The log is bounded so that a long-running program can't grow it without end. The write to
    // the board below happens whether or not it was logged.
    if (writes.size() < qbcsim::kMaxParamWrites) writes.push_back({number, value});
    s->SetParam(number, value);
    return 1;
}

// QBC_SetParam changes the live value, and this call is the separate step that saves it. An answer
// of 0 covers both a board that doesn't answer and a save that failed.
int QBC_SaveParams(int board) {
    Session s(board);
    return s && s->SaveParams() ? 1 : 0;
}

int QBC_GetUserWord(int board, int index, uint32_t* value) {
    Session s(board);
    if (!s || !value || !ValidUserWord(index)) return 0;
    *value = s->UserWord(index);
    return 1;
}

int QBC_SetUserWord(int board, int index, uint32_t value) {
    Session s(board);
    if (!s || !ValidUserWord(index)) return 0;
    s->SetUserWord(index, value);
    return 1;
}

// User words are saved apart from the parameters, so each area needs its own call.
int QBC_SaveUserWords(int board) {
    Session s(board);
    return s && s->SaveUserWords() ? 1 : 0;
}

/* Registers and latches */

int QBC_GetAxisReg(int board, int axis, int reg, int32_t* value) {
    Session s(board);
    if (!s || !value || !ValidAxis(axis) || reg < 0 || reg >= qbcsim::Axis::kRegisterCount)
        return 0;
    *value = s->AxisAt(axis).Register(reg);
    return 1;
}

int QBC_SetAxisReg(int board, int axis, int reg, int32_t value) {
    Session s(board);
    if (!s || !ValidAxis(axis) || reg < 0 || reg >= qbcsim::Axis::kRegisterCount) return 0;
    s->AxisAt(axis).SetRegister(reg, value);
    return 1;
}

int QBC_SetLatchMode(int board, int axis, int latch, int mode) {
    Session s(board);
    if (!s || !ValidAxis(axis) || latch < 0 || latch >= qbcsim::Axis::kLatchCount) return 0;
    // Goes through the board and not straight to the latch, because the board freezes the
    // displayed value before it changes the mode.
    s->SetLatchMode(axis, latch, mode);
    return 1;
}

int QBC_GetLatchMode(int board, int axis, int latch, int* mode) {
    Session s(board);
    if (!s || !mode || !ValidAxis(axis) || latch < 0 || latch >= qbcsim::Axis::kLatchCount)
        return 0;
    *mode = s->AxisAt(axis).LatchAt(latch).mode;
    return 1;
}

int QBC_GetLatchReg(int board, int axis, int latch, int32_t* value) {
    Session s(board);
    if (!s || !value || !ValidAxis(axis) || latch < 0 || latch >= qbcsim::Axis::kLatchCount)
        return 0;
    *value = s->AxisAt(axis).ReadLatch(latch);
    return 1;
}

// Any mask is accepted: bits without an axis are ignored, and a mask of 0 answers 1 without doing
// anything.
int QBC_ResetLatch(int board, int axis_mask) {
    Session s(board);
    if (!s) return 0;
    s->ResetLatches(axis_mask);
    return 1;
}

int QBC_SetLatchControl(int board, int control, int value) {
    Session s(board);
    if (!s) return 0;
    // Control and value are passed on unchecked, so the answer 1 says only that the board was
    // there.
    s->SetLatchControl(control, value);
    return 1;
}

/* Motion */

int QBC_SetAxisPos(int board, int axis, int32_t target) {
    Session s(board);
    if (!s || !ValidAxis(axis)) return 0;
    // An answer of 1 means the move was accepted, not that the axis has arrived; 0 also covers a
    // refusal by the axis.
    return s->MoveAxis(axis, target) ? 1 : 0;
}

int QBC_SetAxisPosLin(int board, int32_t x, int32_t y, int32_t z, int32_t q, uint16_t velocity) {
    Session s(board);
    if (!s) return 0;
    // The order matches axis indices 0 to 3, which MoveLinear relies on for settings and
    // positions. The velocity belongs to this one move.
    const int32_t targets[4] = {x, y, z, q};
    return s->MoveLinear(targets, velocity) ? 1 : 0;
}

int QBC_SetAxisPosCircle(int board, int32_t radius, double start_angle, double end_angle,
                         int32_t linear_distance, int32_t velocity, double pitch, double yaw) {
    Session s(board);
    if (!s) return 0;
    // The second angle is used as the sweep, not as an end position: start 90 and end 180 run
    // through 180 degrees, because MoveCircle takes the arc length as radius times this angle.
    return s->MoveCircle(radius, start_angle, end_angle, linear_distance, velocity, pitch, yaw) ? 1
                                                                                                : 0;
}

int QBC_SetAxisVel(int board, int axis, uint16_t velocity) {
    Session s(board);
    if (!s || !ValidAxis(axis)) return 0;
    s->SetVelocity(axis, velocity);
    return 1;
}

// Answers 1 for any valid axis, moving or not. A jog from the stick is ended as well.
int QBC_StopAxis(int board, int axis) {
    Session s(board);
    if (!s || !ValidAxis(axis)) return 0;
    s->StopAxis(axis);
    return 1;
}

int QBC_HomeAxis(int board, int axis) {
    Session s(board);
    if (!s || !ValidAxis(axis)) return 0;
    return s->HomeAxis(axis) ? 1 : 0;
}

int QBC_ClearCount(int board, int axis_mask) {
    Session s(board);
    if (!s) return 0;
    s->ClearCount(axis_mask);
    return 1;
}

/* State */

int QBC_GetAxisPosValue(int board, int axis, int32_t* position) {
    Session s(board);
    if (!s || !position || !ValidAxis(axis)) return 0;
    *position = s->AxisAt(axis).Counter();
    return 1;
}

// Lag and counter come from separate calls, so board time can pass between them;
// QBC_GetAxisLoopData delivers both from one moment.
int QBC_GetAxisLag(int board, int axis, int32_t* lag) {
    Session s(board);
    if (!s || !lag || !ValidAxis(axis)) return 0;
    *lag = s->AxisAt(axis).Lag();
    return 1;
}

int QBC_GetAxisStatus(int board, int axis, uint8_t* status, uint8_t* error) {
    Session s(board);
    // The axis is validated before StatusReadFails uses it. That test is how
    // qbcsim_fail_axis_status makes this read fail while other calls for the axis still work.
    if (!s || !status || !error || !ValidAxis(axis) || s->StatusReadFails(axis)) return 0;
    *status = s->AxisAt(axis).Status(s->SettingsOf(axis));
    *error = s->AxisError(axis);
    return 1;
}

int QBC_GetCounterStatus(int board, int axis, uint16_t* status) {
    Session s(board);
    if (!s || !status || !ValidAxis(axis)) return 0;
    *status = s->AxisAt(axis).CounterStatus();
    return 1;
}

int QBC_GetSystemStatus(int board, uint32_t* status) {
    Session s(board);
    if (!s || !status) return 0;
    *status = s->SystemStatus();
    return 1;
}

int QBC_GetSystemValue(int board, int index, int32_t* value) {
    Session s(board);
    if (!s || !value) return 0;
    // A local value takes the result first, so the caller's variable stays untouched when the
    // index is refused.
    int32_t v = 0;
    if (!s->SystemValue(index, &v)) return 0;
    *value = v;
    return 1;
}

// The array must have room for QBC_LOOP_DATA_COUNT entries, since LoopData fills it without
// knowing its size.
int QBC_GetAxisLoopData(int board, int axis, int32_t data[QBC_LOOP_DATA_COUNT]) {
    Session s(board);
    if (!s || !data || !ValidAxis(axis)) return 0;
    s->LoopData(axis, data);
    return 1;
}

int QBC_GetTimer(int board, uint32_t* ticks) {
    Session s(board);
    if (!s || !ticks) return 0;
    *ticks = s->Timer();
    return 1;
}

// The board tells each axis whether an emergency stop is present, so clearing can turn out
// differently while that fault lasts.
int QBC_ClearAxisError(int board, int axis_mask) {
    Session s(board);
    if (!s) return 0;
    s->ClearAxisError(axis_mask);
    return 1;
}

int QBC_ClearEncoderError(int board, int axis, int flags) {
    Session s(board);
    if (!s || !ValidAxis(axis)) return 0;
    // Only the low 16 bits of the flags are used: 0x10001 clears the same as 0x0001.
    s->AxisAt(axis).ClearEncoderError(static_cast<uint16_t>(flags));
    return 1;
}

int QBC_GetDriveType(int board, int* variant) {
    Session s(board);
    if (!s || !variant) return 0;
    *variant = s->Settings().drive_variant;
    return 1;
}

/* Supply */

int QBC_GetSupplyVoltage(int board, uint16_t* raw) {
    // In tenths of a volt, lowered by the current of all motors. A 24 V supply without load reads
    // between 239 and 241.
    Session s(board);
    if (!s || !raw) return 0;
    *raw = s->SupplyVoltage();
    return 1;
}

// In tenths of a volt with neither load nor ripple, so 5 V always reads 50.
int QBC_GetInterpolatorVoltage(int board, uint16_t* raw) {
    Session s(board);
    if (!s || !raw) return 0;
    *raw = s->InterpolatorVoltage();
    return 1;
}

// In hundredths of a volt, ten times finer than the other two: 5 V reads between 499 and 501.
int QBC_GetEncoderVoltage(int board, uint16_t* raw) {
    Session s(board);
    if (!s || !raw) return 0;
    *raw = s->EncoderVoltage();
    return 1;
}

// In hundredths of an ampere, estimated from commanded motion. An axis without a motor reads 0.
int QBC_GetMotorCurrent(int board, int axis, uint16_t* raw) {
    Session s(board);
    if (!s || !raw || !ValidAxis(axis)) return 0;
    *raw = s->MotorCurrent(axis);
    return 1;
}

/* Inputs and outputs */

int QBC_SetExternIO(int board, uint8_t out0, uint8_t out1) {
    Session s(board);
    if (!s) return 0;
    // Both outputs are set within one session, so qbcsim_extern_output can't see one new and one
    // old value.
    s->Out().extern_out[0] = out0;
    s->Out().extern_out[1] = out1;
    return 1;
}

int QBC_SetLampLevel(int board, int channel, int level) {
    Session s(board);
    // A level outside 0..255 is refused, not limited; the cast below would turn 256 into 0 and
    // darken the lamp.
    if (!s || channel < 0 || channel >= QBC_LAMP_CHANNELS || level < 0 || level > 255) return 0;
    s->Out().lamp[channel] = static_cast<uint8_t>(level);
    return 1;
}

// Not a pure read: the simulated hand may move the stick before the value is taken, so polling can
// influence what follows.
int QBC_GetAnalogInput(int board, int channel, int32_t* value) {
    Session s(board);
    if (!s || !value || channel < 0 || channel >= 8) return 0;
    *value = s->ReadAnalog(channel);
    return 1;
}

int QBC_SetGpio(int board, uint8_t direction, uint8_t outputs) {
    Session s(board);
    if (!s) return 0;
    s->GpioLines().Set(direction, outputs, s->NowUs());
    // A line that becomes an output no longer counts as an input, so a function held through it
    // ends here.
    s->InputsChanged();
    return 1;
}

// The levels cover all lines, while the second byte keeps only the high inputs.
int QBC_GetGpio(int board, uint8_t* levels, uint8_t* active_functions) {
    Session s(board);
    if (!s || !levels || !active_functions) return 0;
    *levels = s->GpioLines().Levels(s->NowUs());
    *active_functions = s->GpioActive();
    return 1;
}

int QBC_GetIoOption(int board, int32_t* option) {
    Session s(board);
    if (!s || !option) return 0;
    *option = s->IoOption();
    return 1;
}

int QBC_SetIoOption(int board, int32_t option) {
    Session s(board);
    if (!s) return 0;
    s->SetIoOption(option);
    return 1;
}

/* Hand controls */

int QBC_GetJoyStickMode(int board, uint8_t* state, uint8_t* buttons, uint8_t* mode) {
    Session s(board);
    // The function byte leaves through buttons and the pressed buttons through mode; the latter is
    // the same byte that QBC_GetJoyStickButtons returns.
    if (!s || !state || !buttons || !mode) return 0;
    *state = s->Stick().state;
    *buttons = s->JoystickFunctions();
    *mode = s->JoystickButtons();
    return 1;
}

int QBC_GetJoyStickButtons(int board, uint8_t* buttons) {
    Session s(board);
    if (!s || !buttons) return 0;
    *buttons = s->JoystickButtons();
    return 1;
}

// The percentage already includes the calibration, the direction and the coarse or fine rate in
// force, so it is 0 when that rate is 0.
int QBC_GetJoyStickVelocity(int board, int axis, int32_t* percent) {
    Session s(board);
    if (!s || !percent || axis < 0 || axis > 3) return 0;
    *percent = s->JoystickPercent(axis);
    return 1;
}

// Of the three bytes, b is the coarse rate and c the fine one that JoystickPercent applies while
// the speed function is on.
int QBC_GetJoyStickSpeed(int board, int axis, uint8_t* a, uint8_t* b, uint8_t* c) {
    Session s(board);
    if (!s || !a || !b || !c || axis < 0 || axis > 3) return 0;
    const uint8_t* speed = s->Stick().speed[axis];
    *a = speed[0];
    *b = speed[1];
    *c = speed[2];
    return 1;
}

int QBC_SetJoyStickSpeed(int board, int axis, uint8_t a, uint8_t b, uint8_t c) {
    Session s(board);
    if (!s || axis < 0 || axis > 3) return 0;
    uint8_t* speed = s->Stick().speed[axis];
    speed[0] = a;
    speed[1] = b;
    speed[2] = c;
    // Must follow all three assignments, because it judges from the stored rates whether the stick
    // is disengaged and then adjusts running jogs. Zero in b and c for X, Y and Z disengages it.
    s->LiveSettingsWritten();
    return 1;
}

/* Touch probe */

int QBC_SetTouchProbe(int board, uint8_t mode) {
    Session s(board);
    if (!s) return 0;
    s->SetProbeMode(mode);
    return 1;
}

int QBC_GetTouchProbeStatus(int board, uint8_t* status) {
    Session s(board);
    if (!s || !status) return 0;
    *status = s->ProbeStatus();
    return 1;
}

int QBC_GetTouchProbeTrigger(int board, uint8_t* trigger) {
    Session s(board);
    if (!s || !trigger) return 0;
    *trigger = s->Probe().triggered ? 0x04 : 0x00;
    return 1;
}

// Each array needs room for four entries. All outputs are copied in one session, so they describe
// the same state of the probe.
int QBC_GetTouchProbeLatch(int board, int latch, int32_t positions[4], uint8_t codes[4],
                           int32_t values[4], uint8_t* flags) {
    Session s(board);
    if (!s || !positions || !codes || !values || !flags || latch < 0 ||
        latch >= qbcsim::Axis::kLatchCount)
        return 0;
    const qbcsim::TouchProbe& probe = s->Probe();
    for (int i = 0; i < 4; ++i) {
        positions[i] = probe.positions[i];
        codes[i] = probe.codes[i];
        values[i] = probe.values[i];
    }
    *flags = probe.flags;
    return 1;
}

int QBC_ResetTouchProbe(int board) {
    Session s(board);
    if (!s) return 0;
    s->ResetProbe();
    return 1;
}

}  // extern "C"
