// Every operation of controller/qbc140.h, traced and passed on to the next
// driver. A readout poll (positions, status words, inputs, voltages) may be
// left out of the trace (QBC_TRACE_POLLS=0); commands never are.
#include "controller/qbc140.h"
#include "tools/qbctrace/trace_call.h"

using qbctrace::Forward;
using qbctrace::Hex;
using qbctrace::HexOut;
using qbctrace::In;
using qbctrace::NextOf;
using qbctrace::Out;
using qbctrace::OutArray;

namespace {
// Forward uses the kind only to decide whether the call is recorded; the driver is reached either
// way. Single reads of versions, parameters and modes count as commands too, so they stay in a
// trace without polls.
constexpr qbctrace::Kind kCommand = qbctrace::Kind::Command;
// When such a call is left out, Forward still runs Tick on an active trace, so earlier lines
// waiting in the buffer reach the file while a program does nothing but poll.
constexpr qbctrace::Kind kPoll = qbctrace::Kind::Poll;
}  // namespace

extern "C" {

/* Connection */

int QBC_OpenDrv(void) {
    // The address only supplies the function type; the lookup goes by the string. Being static, it
    // runs once, on the first call. If nothing is found, the null is kept and each later call
    // returns 0 without a trace line.
    static const auto next = NextOf(&QBC_OpenDrv, "QBC_OpenDrv");
    // The first forwarded call of any operation also creates the log and opens the file named in
    // the environment, before the driver is reached. With no arguments the text reads
    // QBC_OpenDrv() = 1 and the JSON has an empty args object.
    return Forward(kCommand, next);
}

int QBC_CloseDrv(void) {
    // The string must match the exported name exactly: the compiler checks the address but not the
    // text, and a slip would forward to another function or to none.
    static const auto next = NextOf(&QBC_CloseDrv, "QBC_CloseDrv");
    // Closing the driver does not stop the trace, so a later QBC_OpenDrv lands in the same file.
    return Forward(kCommand, next);
}

int QBC_ResetBoard(int board) {
    static const auto next = NextOf(&QBC_ResetBoard, "QBC_ResetBoard");
    // The board number is not checked here; one out of range goes on to the driver, and the trace
    // shows the result that came back.
    return Forward(kCommand, next, In<int>{"board", board});
}

/* Versions */

int QBC_GetDllVersion(uint8_t version[4]) {
    static const auto next = NextOf(&QBC_GetDllVersion, "QBC_GetDllVersion");
    // An array parameter is really a pointer and has lost its length, so the 4 is repeated for the
    // trace. A success reads QBC_GetDllVersion() = 1 -> version=[1,4,0,2].
    return Forward(kCommand, next, OutArray<uint8_t, 4>{"version", version});
}

int QBC_GetFirmwareVersion(int board, uint8_t version[4]) {
    static const auto next = NextOf(&QBC_GetFirmwareVersion, "QBC_GetFirmwareVersion");
    // The order of the items is both the order in which the driver receives them and the order in
    // the trace, so it has to follow the function's own parameters.
    return Forward(kCommand, next, In<int>{"board", board},
                   OutArray<uint8_t, 4>{"version", version});
}

int QBC_GetHardwareVersion(int board, uint32_t* version) {
    static const auto next = NextOf(&QBC_GetHardwareVersion, "QBC_GetHardwareVersion");
    // HexOut prints an unsigned value in lower case with at least two digits, so 6699 appears as
    // version=0x1a2b.
    return Forward(kCommand, next, In<int>{"board", board}, HexOut("version", version));
}

int QBC_GetFpgaVersion(int board, uint32_t* version) {
    static const auto next = NextOf(&QBC_GetFpgaVersion, "QBC_GetFpgaVersion");
    // A result of 0 drops the output: the line then ends after QBC_GetFpgaVersion(0) = 0 and its
    // duration, and the caller's variable is not read.
    return Forward(kCommand, next, In<int>{"board", board}, HexOut("version", version));
}

int QBC_GetSerialNumber(int board, uint32_t* serial) {
    static const auto next = NextOf(&QBC_GetSerialNumber, "QBC_GetSerialNumber");
    // Printed as unsigned decimal, so a serial of 4000000000 keeps its value and does not turn
    // negative.
    return Forward(kCommand, next, In<int>{"board", board}, Out<uint32_t>{"serial", serial});
}

int QBC_GetOeVersion(int board, uint8_t* version) {
    static const auto next = NextOf(&QBC_GetOeVersion, "QBC_GetOeVersion");
    // A single byte is widened before printing: 5 becomes 0x05, not a character.
    return Forward(kCommand, next, In<int>{"board", board}, HexOut("version", version));
}

/* Parameters and the user area */

int QBC_GetParam(int board, int number, int32_t* value) {
    static const auto next = NextOf(&QBC_GetParam, "QBC_GetParam");
    // A null pointer is handed to the driver as it came. PutOutput then leaves the value out, even
    // when the call succeeds.
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"number", number},
                   Out<int32_t>{"value", value});
}

int QBC_SetParam(int board, int number, int32_t value) {
    static const auto next = NextOf(&QBC_SetParam, "QBC_SetParam");
    // The value is an input here, so it stands inside the parentheses and nothing follows the
    // result: QBC_SetParam(0, 60, 20) = 1.
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"number", number},
                   In<int32_t>{"value", value});
}

int QBC_SaveParams(int board) {
    static const auto next = NextOf(&QBC_SaveParams, "QBC_SaveParams");
    // The duration covers the driver call alone, because the clock is read directly before and
    // after it; building and writing the line come later.
    return Forward(kCommand, next, In<int>{"board", board});
}

int QBC_GetUserWord(int board, int index, uint32_t* value) {
    static const auto next = NextOf(&QBC_GetUserWord, "QBC_GetUserWord");
    // The word is printed in decimal, so a value of 255 appears as value=255 and not as 0xff.
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"index", index},
                   Out<uint32_t>{"value", value});
}

int QBC_SetUserWord(int board, int index, uint32_t value) {
    static const auto next = NextOf(&QBC_SetUserWord, "QBC_SetUserWord");
    // With T as uint32_t the top bit is not taken for a sign: 4294967295 is traced as that number,
    // not as -1.
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"index", index},
                   In<uint32_t>{"value", value});
}

int QBC_SaveUserWords(int board) {
    static const auto next = NextOf(&QBC_SaveUserWords, "QBC_SaveUserWords");
    return Forward(kCommand, next, In<int>{"board", board});
}

/* Registers and latches */

int QBC_GetAxisReg(int board, int axis, int reg, int32_t* value) {
    static const auto next = NextOf(&QBC_GetAxisReg, "QBC_GetAxisReg");
    // The text form gives inputs without names, so QBC_GetAxisReg(0, 2, 7) has to be read by
    // position; the JSON form names each one.
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"axis", axis},
                   In<int>{"reg", reg}, Out<int32_t>{"value", value});
}

int QBC_SetAxisReg(int board, int axis, int reg, int32_t value) {
    static const auto next = NextOf(&QBC_SetAxisReg, "QBC_SetAxisReg");
    // Signed values keep their sign, so a written -250 shows as the last input, -250.
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"axis", axis},
                   In<int>{"reg", reg}, In<int32_t>{"value", value});
}

int QBC_SetLatchMode(int board, int axis, int latch, int mode) {
    static const auto next = NextOf(&QBC_SetLatchMode, "QBC_SetLatchMode");
    // The mode is an input here and an output in QBC_GetLatchMode, so it appears before the result
    // in one line and after it in the other.
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"axis", axis},
                   In<int>{"latch", latch}, In<int>{"mode", mode});
}

int QBC_GetLatchMode(int board, int axis, int latch, int* mode) {
    static const auto next = NextOf(&QBC_GetLatchMode, "QBC_GetLatchMode");
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"axis", axis},
                   In<int>{"latch", latch}, Out<int>{"mode", mode});
}

int QBC_GetLatchReg(int board, int axis, int latch, int32_t* value) {
    static const auto next = NextOf(&QBC_GetLatchReg, "QBC_GetLatchReg");
    // A poll, unlike the latch mode calls: a trace without polls keeps how the latches were set up
    // but not the values read from them.
    return Forward(kPoll, next, In<int>{"board", board}, In<int>{"axis", axis},
                   In<int>{"latch", latch}, Out<int32_t>{"value", value});
}

int QBC_ResetLatch(int board, int axis_mask) {
    static const auto next = NextOf(&QBC_ResetLatch, "QBC_ResetLatch");
    return Forward(kCommand, next, In<int>{"board", board}, Hex("axis_mask", axis_mask));
}

int QBC_SetLatchControl(int board, int control, int value) {
    static const auto next = NextOf(&QBC_SetLatchControl, "QBC_SetLatchControl");
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"control", control},
                   In<int>{"value", value});
}

/* Motion */

int QBC_SetAxisPos(int board, int axis, int32_t target) {
    static const auto next = NextOf(&QBC_SetAxisPos, "QBC_SetAxisPos");
    // The line carries the time before the driver call but is written after it, so calls from
    // several threads can stand in the file out of time order.
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"axis", axis},
                   In<int32_t>{"target", target});
}

int QBC_SetAxisPosLin(int board, int32_t x, int32_t y, int32_t z, int32_t q, uint16_t velocity) {
    static const auto next = NextOf(&QBC_SetAxisPosLin, "QBC_SetAxisPosLin");
    // The type in angle brackets is also the type passed on. The braces refuse a narrowing one, so
    // In<uint8_t> for the 16-bit velocity would not compile.
    return Forward(kCommand, next, In<int>{"board", board}, In<int32_t>{"x", x},
                   In<int32_t>{"y", y}, In<int32_t>{"z", z}, In<int32_t>{"q", q},
                   In<uint16_t>{"velocity", velocity});
}

int QBC_SetAxisPosCircle(int board, int32_t radius, double start_angle, double end_angle,
                         int32_t linear_distance, int32_t velocity, double pitch, double yaw) {
    static const auto next = NextOf(&QBC_SetAxisPosCircle, "QBC_SetAxisPosCircle");
    // Doubles reach the driver unrounded. The trace gives them 17 significant digits, enough to
    // read the same value back: 90.0 shows as 90 and 0.1 as 0.10000000000000001.
    return Forward(kCommand, next, In<int>{"board", board}, In<int32_t>{"radius", radius},
                   In<double>{"start_angle", start_angle}, In<double>{"end_angle", end_angle},
                   In<int32_t>{"linear_distance", linear_distance},
                   In<int32_t>{"velocity", velocity}, In<double>{"pitch", pitch},
                   In<double>{"yaw", yaw});
}

int QBC_SetAxisVel(int board, int axis, uint16_t velocity) {
    static const auto next = NextOf(&QBC_SetAxisVel, "QBC_SetAxisVel");
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"axis", axis},
                   In<uint16_t>{"velocity", velocity});
}

int QBC_StopAxis(int board, int axis) {
    static const auto next = NextOf(&QBC_StopAxis, "QBC_StopAxis");
    // Any flush due for this line comes after the driver has returned, so a slow disk delays the
    // caller's return but not the stop request itself.
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"axis", axis});
}

int QBC_HomeAxis(int board, int axis) {
    static const auto next = NextOf(&QBC_HomeAxis, "QBC_HomeAxis");
    // The driver's result is returned unchanged. Forward tests it only against 0, to decide
    // whether outputs are printed, and there are none here.
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"axis", axis});
}

int QBC_ClearCount(int board, int axis_mask) {
    static const auto next = NextOf(&QBC_ClearCount, "QBC_ClearCount");
    return Forward(kCommand, next, In<int>{"board", board}, Hex("axis_mask", axis_mask));
}

/* State */

int QBC_GetAxisPosValue(int board, int axis, int32_t* position) {
    static const auto next = NextOf(&QBC_GetAxisPosValue, "QBC_GetAxisPosValue");
    // A position of -1500 reads position=-1500 after the arrow, in the units the driver used.
    return Forward(kPoll, next, In<int>{"board", board}, In<int>{"axis", axis},
                   Out<int32_t>{"position", position});
}

int QBC_GetAxisLag(int board, int axis, int32_t* lag) {
    static const auto next = NextOf(&QBC_GetAxisLag, "QBC_GetAxisLag");
    return Forward(kPoll, next, In<int>{"board", board}, In<int>{"axis", axis},
                   Out<int32_t>{"lag", lag});
}

int QBC_GetAxisStatus(int board, int axis, uint8_t* status, uint8_t* error) {
    static const auto next = NextOf(&QBC_GetAxisStatus, "QBC_GetAxisStatus");
    // Both bytes share one arrow, as in -> status=0x03 error=0x00. Each pointer is tested by
    // itself, so a null error still leaves the status in the line.
    return Forward(kPoll, next, In<int>{"board", board}, In<int>{"axis", axis},
                   HexOut("status", status), HexOut("error", error));
}

int QBC_GetCounterStatus(int board, int axis, uint16_t* status) {
    static const auto next = NextOf(&QBC_GetCounterStatus, "QBC_GetCounterStatus");
    // Two digits are the least, not the most: a 16-bit status of 500 prints as 0x1f4.
    return Forward(kPoll, next, In<int>{"board", board}, In<int>{"axis", axis},
                   HexOut("status", status));
}

int QBC_GetSystemStatus(int board, uint32_t* status) {
    static const auto next = NextOf(&QBC_GetSystemStatus, "QBC_GetSystemStatus");
    // A status of zero is still printed, as 0x00, so it can be told from a failed call, which has
    // no output.
    return Forward(kPoll, next, In<int>{"board", board}, HexOut("status", status));
}

int QBC_GetSystemValue(int board, int index, int32_t* value) {
    static const auto next = NextOf(&QBC_GetSystemValue, "QBC_GetSystemValue");
    // The index stays in the line as an input, which tells apart the values that share this one
    // call.
    return Forward(kPoll, next, In<int>{"board", board}, In<int>{"index", index},
                   Out<int32_t>{"value", value});
}

int QBC_GetAxisLoopData(int board, int axis, int32_t data[QBC_LOOP_DATA_COUNT]) {
    static const auto next = NextOf(&QBC_GetAxisLoopData, "QBC_GetAxisLoopData");
    // After a success every element up to QBC_LOOP_DATA_COUNT is read for the trace, so the
    // caller's array must hold that many. The constant in the signature does not enforce this.
    return Forward(kPoll, next, In<int>{"board", board}, In<int>{"axis", axis},
                   OutArray<int32_t, QBC_LOOP_DATA_COUNT>{"data", data});
}

int QBC_GetTimer(int board, uint32_t* ticks) {
    static const auto next = NextOf(&QBC_GetTimer, "QBC_GetTimer");
    return Forward(kPoll, next, In<int>{"board", board}, Out<uint32_t>{"ticks", ticks});
}

int QBC_ClearAxisError(int board, int axis_mask) {
    static const auto next = NextOf(&QBC_ClearAxisError, "QBC_ClearAxisError");
    // Recorded as a command, so the moment of clearing stays visible even when the status reads
    // around it are left out.
    return Forward(kCommand, next, In<int>{"board", board}, Hex("axis_mask", axis_mask));
}

int QBC_ClearEncoderError(int board, int axis, int flags) {
    static const auto next = NextOf(&QBC_ClearEncoderError, "QBC_ClearEncoderError");
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"axis", axis},
                   Hex("flags", flags));
}

int QBC_GetDriveType(int board, int* variant) {
    static const auto next = NextOf(&QBC_GetDriveType, "QBC_GetDriveType");
    // A command although it only reads, so the drive type remains in a trace without polls.
    return Forward(kCommand, next, In<int>{"board", board}, Out<int>{"variant", variant});
}

/* Supply */

int QBC_GetSupplyVoltage(int board, uint16_t* raw) {
    static const auto next = NextOf(&QBC_GetSupplyVoltage, "QBC_GetSupplyVoltage");
    // The number is traced as the driver delivered it; no scaling to volts takes place here.
    return Forward(kPoll, next, In<int>{"board", board}, Out<uint16_t>{"raw", raw});
}

int QBC_GetInterpolatorVoltage(int board, uint16_t* raw) {
    static const auto next = NextOf(&QBC_GetInterpolatorVoltage, "QBC_GetInterpolatorVoltage");
    return Forward(kPoll, next, In<int>{"board", board}, Out<uint16_t>{"raw", raw});
}

int QBC_GetEncoderVoltage(int board, uint16_t* raw) {
    static const auto next = NextOf(&QBC_GetEncoderVoltage, "QBC_GetEncoderVoltage");
    return Forward(kPoll, next, In<int>{"board", board}, Out<uint16_t>{"raw", raw});
}

int QBC_GetMotorCurrent(int board, int axis, uint16_t* raw) {
    static const auto next = NextOf(&QBC_GetMotorCurrent, "QBC_GetMotorCurrent");
    // The axis is part of the line, so currents of different axes can be told apart although the
    // output is named raw for each.
    return Forward(kPoll, next, In<int>{"board", board}, In<int>{"axis", axis},
                   Out<uint16_t>{"raw", raw});
}

/* Inputs and outputs */

int QBC_SetExternIO(int board, uint8_t out0, uint8_t out1) {
    static const auto next = NextOf(&QBC_SetExternIO, "QBC_SetExternIO");
    // Both bytes are unsigned and print in hex, so 5 and 128 on board 0 give QBC_SetExternIO(0,
    // 0x05, 0x80).
    return Forward(kCommand, next, In<int>{"board", board}, Hex("out0", out0), Hex("out1", out1));
}

int QBC_SetLampLevel(int board, int channel, int level) {
    static const auto next = NextOf(&QBC_SetLampLevel, "QBC_SetLampLevel");
    // The level is not limited here; the trace shows what the program asked for, even if the
    // driver refuses it.
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"channel", channel},
                   In<int>{"level", level});
}

int QBC_GetAnalogInput(int board, int channel, int32_t* value) {
    static const auto next = NextOf(&QBC_GetAnalogInput, "QBC_GetAnalogInput");
    // The value is signed, so an input of -12 prints as value=-12.
    return Forward(kPoll, next, In<int>{"board", board}, In<int>{"channel", channel},
                   Out<int32_t>{"value", value});
}

int QBC_SetGpio(int board, uint8_t direction, uint8_t outputs) {
    static const auto next = NextOf(&QBC_SetGpio, "QBC_SetGpio");
    // Direction and outputs travel in one call and one line, so the trace shows which pair was set
    // together.
    return Forward(kCommand, next, In<int>{"board", board}, Hex("direction", direction),
                   Hex("outputs", outputs));
}

int QBC_GetGpio(int board, uint8_t* levels, uint8_t* active_functions) {
    static const auto next = NextOf(&QBC_GetGpio, "QBC_GetGpio");
    return Forward(kPoll, next, In<int>{"board", board}, HexOut("levels", levels),
                   HexOut("active_functions", active_functions));
}

int QBC_GetIoOption(int board, int32_t* option) {
    static const auto next = NextOf(&QBC_GetIoOption, "QBC_GetIoOption");
    // Reading and setting the option are both commands, so a trace without polls shows the option
    // before and after a change.
    return Forward(kCommand, next, In<int>{"board", board}, Out<int32_t>{"option", option});
}

int QBC_SetIoOption(int board, int32_t option) {
    static const auto next = NextOf(&QBC_SetIoOption, "QBC_SetIoOption");
    return Forward(kCommand, next, In<int>{"board", board}, In<int32_t>{"option", option});
}

/* Hand controls */

int QBC_GetJoyStickMode(int board, uint8_t* state, uint8_t* buttons, uint8_t* mode) {
    static const auto next = NextOf(&QBC_GetJoyStickMode, "QBC_GetJoyStickMode");
    // The first output brings the arrow and the others a space: -> state=0x01 buttons=0x00
    // mode=0x02. A null pointer drops just its own item.
    return Forward(kPoll, next, In<int>{"board", board}, HexOut("state", state),
                   HexOut("buttons", buttons), HexOut("mode", mode));
}

int QBC_GetJoyStickButtons(int board, uint8_t* buttons) {
    static const auto next = NextOf(&QBC_GetJoyStickButtons, "QBC_GetJoyStickButtons");
    return Forward(kPoll, next, In<int>{"board", board}, HexOut("buttons", buttons));
}

int QBC_GetJoyStickVelocity(int board, int axis, int32_t* percent) {
    static const auto next = NextOf(&QBC_GetJoyStickVelocity, "QBC_GetJoyStickVelocity");
    // Decimal and signed, so a negative percentage keeps its minus sign.
    return Forward(kPoll, next, In<int>{"board", board}, In<int>{"axis", axis},
                   Out<int32_t>{"percent", percent});
}

int QBC_GetJoyStickSpeed(int board, int axis, uint8_t* a, uint8_t* b, uint8_t* c) {
    static const auto next = NextOf(&QBC_GetJoyStickSpeed, "QBC_GetJoyStickSpeed");
    // A command, while the joystick's state and velocity are polls. The bytes print as decimal
    // numbers: 65 gives a=65, not a letter.
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"axis", axis},
                   Out<uint8_t>{"a", a}, Out<uint8_t>{"b", b}, Out<uint8_t>{"c", c});
}

int QBC_SetJoyStickSpeed(int board, int axis, uint8_t a, uint8_t b, uint8_t c) {
    static const auto next = NextOf(&QBC_SetJoyStickSpeed, "QBC_SetJoyStickSpeed");
    return Forward(kCommand, next, In<int>{"board", board}, In<int>{"axis", axis},
                   In<uint8_t>{"a", a}, In<uint8_t>{"b", b}, In<uint8_t>{"c", c});
}

/* Touch probe */

int QBC_SetTouchProbe(int board, uint8_t mode) {
    static const auto next = NextOf(&QBC_SetTouchProbe, "QBC_SetTouchProbe");
    // The mode byte is shown in hex, the same way as the status and trigger bytes of the two reads
    // below.
    return Forward(kCommand, next, In<int>{"board", board}, Hex("mode", mode));
}

int QBC_GetTouchProbeStatus(int board, uint8_t* status) {
    static const auto next = NextOf(&QBC_GetTouchProbeStatus, "QBC_GetTouchProbeStatus");
    return Forward(kPoll, next, In<int>{"board", board}, HexOut("status", status));
}

int QBC_GetTouchProbeTrigger(int board, uint8_t* trigger) {
    static const auto next = NextOf(&QBC_GetTouchProbeTrigger, "QBC_GetTouchProbeTrigger");
    return Forward(kPoll, next, In<int>{"board", board}, HexOut("trigger", trigger));
}

int QBC_GetTouchProbeLatch(int board, int latch, int32_t positions[4], uint8_t codes[4],
                           int32_t values[4], uint8_t* flags) {
    static const auto next = NextOf(&QBC_GetTouchProbeLatch, "QBC_GetTouchProbeLatch");
    // With both forms of output in one call, a success reads -> positions=[1,2,3,4]
    // codes=[0,0,0,0] values=[5,6,7,8] flags=0x01. A null array is skipped, and any other must
    // have room for four elements.
    return Forward(kPoll, next, In<int>{"board", board}, In<int>{"latch", latch},
                   OutArray<int32_t, 4>{"positions", positions},
                   OutArray<uint8_t, 4>{"codes", codes}, OutArray<int32_t, 4>{"values", values},
                   HexOut("flags", flags));
}

int QBC_ResetTouchProbe(int board) {
    static const auto next = NextOf(&QBC_ResetTouchProbe, "QBC_ResetTouchProbe");
    return Forward(kCommand, next, In<int>{"board", board});
}

}  // extern "C"
