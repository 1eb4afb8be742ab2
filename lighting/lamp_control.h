#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "infra/serial_port.h"

// Lamp control: the lamps are dimmed by the board itself or by an RS-232
// lamp controller (the user data field lamp_rs232). The controller speaks
// ASCII lines "$" + device + two letters + an optional five-digit argument,
// each ended by a line feed:
//   "$1PU\n"        probe; the controller answers "*1PU..."
//   "$1DO00000\n"   all outputs of device 1 off
//   "$%dDO%05d\n"   lamp n (device n) to an intensity 0..1000 (lamp 7: 0..2500)
//   "$0QD%05d\n"    segment mask: bits 0..3 switch the four segments after lamp 0
//   "$1PD\n"        shut down

// The lamp controller's port; closed while no controller is set up.
extern SerialPort g_lamp_port;
// The port was set up and the probe sent: commands are written only while set.
extern bool g_lamp_box_ready;
// Process-clock time of the last paced command.
extern uint64_t g_lamp_last_send;
// The program's copies of the two external output bytes. g_extern_out1 bit i
// is set while board lamp i is on; bit 5 of g_extern_out0 belongs to the
// joystick's output.
extern uint8_t g_extern_out0;
extern uint8_t g_extern_out1;
// The joystick dialog's output bit of g_extern_out0.
inline constexpr uint8_t kJoystickOutputBit = 0x20;
// Sets the first output byte and writes both with QBC_SetExternIO.
void WriteExternOut0(uint8_t value);
// Sets (or clears) the joystick's output bit and writes both output bytes.
void SetJoystickOutputBit(bool high);
// The setting "ZTracQMaxDistance" (mm), kept once it is not 0.
extern float g_ztrac_q_max;

// Results of BRV_InitLampRS232.
enum LampInitResult : int {
    kLampInitOk = 0,          // set up and probed, answered or not
    kLampInitOpenFailed = 1,  // the port cannot be opened
    kLampInitGetStateFailed = 2,
    kLampInitSetStateFailed = 3,
    kLampInitTimeoutsFailed = 4,
    kLampInitNoPort = 5,  // port number 0
};

inline constexpr int kLampBaud = 19200;
inline constexpr uint32_t kLampPaceMs = 20;    // between paced commands
inline constexpr uint32_t kLampSettleMs = 50;  // before each lamp level
inline constexpr int kLampProbeReplyBytes = 9;
// A controller that keeps answering with anything but "*1P" counts as not
// answering after this many replies, so the program never hangs on it.
inline constexpr int kLampProbeReadAttempts = 10;
inline constexpr uint8_t kQTrackingLamp = 8;
inline constexpr int kBoardLampCount = 8;

// Reads replies to the probe through `read` (one serial read of up to
// kLampProbeReplyBytes: false on a failure, `got` 0 on silence): true at the
// first that begins "*1P"; other text is read past, up to
// kLampProbeReadAttempts replies. Logs the outcome.
using ReplyReader = std::function<bool(char* buffer, size_t size, size_t& got)>;
bool ReadLampProbeAnswer(const ReplyReader& read);

// Opens COM `port` at 19200 8N1, probes the controller and marks it ready;
// the LampInitResult. Failures are logged.
int BRV_InitLampRS232(int port);

// Writes the command while the controller is ready; true when written.
bool LampSend(std::string_view command);
// LampSend at least kLampPaceMs after the previous paced command.
bool LampSendPaced(std::string_view command);

// Sets lamp `index` to `level`: through the controller once it is ready,
// else on the board; in board mode lamp 8 is the Q tracking channel.
void SetLamp(int8_t index, uint8_t level);

// The controller's intensity argument for a lamp level (lamp 7 reaches 2500,
// the others 1000), and the command SetLamp sends for it.
uint16_t LampIntensity(int8_t index, uint8_t level);
std::string LampLevelCommand(int8_t index, uint8_t level);
// "$0QD%05d\n"
std::string SegmentMaskCommand(uint8_t mask);

// Sends "$1PD\n" (paced) when the port is held, closes it, clears ready.
void LampClose();

// Back to the program-start state: port closed, nothing ready, outputs 0.
void InitLampControl();
