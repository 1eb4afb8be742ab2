/*
 * Turns lamp levels into RS-232 commands for a lamp controller or into direct board calls; in
 * board mode one channel moves the Q axis instead of dimming a lamp. BRV_InitLampRS232 opens the
 * port and probes, and g_lamp_box_ready then decides which path SetLamp takes and whether LampSend
 * writes at all. Paced commands share g_lamp_last_send, which keeps them apart on the line. On the
 * board path g_extern_out0 and g_extern_out1 hold both output bytes, because QBC_SetExternIO takes
 * the pair and a change to one must carry the other along.
 */
#include "lighting/lamp_control.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "controller/saturate.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "infra/setting_keys.h"
#include "params/units.h"

SerialPort g_lamp_port;
bool g_lamp_box_ready = false;
uint64_t g_lamp_last_send = 0;
uint8_t g_extern_out0 = 0;
uint8_t g_extern_out1 = 0;
float g_ztrac_q_max = 0;

namespace {

constexpr std::string_view kProbe = "$1PU\n";
constexpr std::string_view kAllOff = "$1DO00000\n";
constexpr std::string_view kShutDown = "$1PD\n";
constexpr uint32_t kNoAnswerPauseMs = 20;

constexpr uint32_t kReadIntervalMs = 20;

// Opens the port and sets it up: 8N1 at the lamp's baud, the time-outs,
// nothing left from before. A port that cannot be set up is not kept, so
// the next attempt can open it afresh.
int OpenLampPort(int com) {
    if (!g_lamp_port.Open(com)) {
        LogPortOpenFailure(g_lamp_port.error());
        return kLampInitOpenFailed;
    }
    if (!g_lamp_port.ReadSettings()) {
        g_log.Printf("GetCommState failed with error %d.\n", g_lamp_port.error());
        g_lamp_port.Close();
        return kLampInitGetStateFailed;
    }
    if (!g_lamp_port.SetLine(kLampBaud)) {
        g_log.Printf("SetCommState failed with error %d.\n", g_lamp_port.error());
        g_lamp_port.Close();
        return kLampInitSetStateFailed;
    }
    // Reads: 20 ms between bytes, 10 ms per byte plus 100 ms in all;
    // writes: 10 ms per byte plus 100 ms. Setting them cannot fail here.
    g_lamp_port.SetTimeouts({kReadIntervalMs, 10, 100, 10, 100});
    // The discard comes before the probe goes out, since bytes still queued would otherwise be
    // read as replies to it.
    g_lamp_port.DiscardInput();
    return 0;
}

bool WriteToPort(std::string_view command) { return g_lamp_port.Write(command); }

bool ProbeAnswered() {
    return ReadLampProbeAnswer(
        [](char* buffer, size_t size, size_t& got) { return g_lamp_port.Read(buffer, size, got); });
}

// Scales 0..255 onto 0..g_ztrac_q_max millimetres and then to counts: level 51 with a maximum of
// 10 gives 2 mm. The setting is read again on each call while the kept value is 0. Before homing
// the axis is not moved, yet the counts still go to SetZTrackPos.
void TrackQ(uint8_t level) {
    if (g_ztrac_q_max == 0) {
        g_ztrac_q_max = static_cast<float>(ReadSettingDouble(setting::kZTracQMaxDistance));
    }
    const float counts_per_mm = static_cast<float>(CountsPerMm(kQAxis));
    const float distance = ((static_cast<float>(level) * g_ztrac_q_max) / 255.0f) * counts_per_mm;
    const int32_t counts = SaturateToInt32(distance);
    if (g_axis_homed[kQAxis]) {
        const int32_t target = BoardTarget(kQAxis, counts);
        GotoTarget(kQAxis, target);
        g_log << "BRV_SetAxisPosAbs (0,3," << static_cast<int>(target) << ")\n";
    } else {
        g_log << "Auto home not complete on Q\n";
    }
    SetZTrackPos(counts);
}

// Bit i of the second output byte follows lamp i: index 3 with a level above 0 sets 0x08, and
// level 0 clears it. An index outside 0..7 is ignored, which also keeps the shift within the byte.
void SetBoardLamp(int8_t index, uint8_t level) {
    if (index < 0 || index >= kBoardLampCount) return;
    QBC_SetLampLevel(0, index, level);
    const auto bit = static_cast<uint8_t>(1u << index);
    g_extern_out1 = level != 0 ? (g_extern_out1 | bit) : (g_extern_out1 & ~bit);
    QBC_SetExternIO(0, g_extern_out0, g_extern_out1);
}

}  // namespace

bool ReadLampProbeAnswer(const ReplyReader& read) {
    for (int attempt = 0; attempt < kLampProbeReadAttempts; ++attempt) {
        char reply[kLampProbeReplyBytes];
        size_t got = 0;
        if (!read(reply, sizeof reply, got)) {
            g_log << "failed to ReadFile "
                  << "BRV_InitLampRS232"
                  << "\n";
            return false;
        }
        // Silence ends the wait at once; only text that does not match uses up further attempts.
        if (got == 0) break;
        // The length test comes first because a shorter reply would leave memcmp looking at bytes
        // that were not received.
        if (got >= 3 && std::memcmp(reply, "*1P", 3) == 0) {
            g_log << "The box responded\n";
            return true;
        }
    }
    g_log << "The Box did not respond to $1PU\n";
    return false;
}

void WriteExternOut0(uint8_t value) {
    g_extern_out0 = value;
    QBC_SetExternIO(0, g_extern_out0, g_extern_out1);
}

void SetJoystickOutputBit(bool high) {
    WriteExternOut0(high ? static_cast<uint8_t>(g_extern_out0 | kJoystickOutputBit)
                         : static_cast<uint8_t>(g_extern_out0 & ~kJoystickOutputBit));
}

int BRV_InitLampRS232(int port) {
    // Port 0 names no port: nothing is opened or written.
    if (port == 0) {
        g_log << "No comm ports found\n";
        return kLampInitNoPort;
    }
    // Cleared before the open, so a failed set-up leaves LampSend refusing commands. The return
    // for port 0 above leaves the flag as it was.
    g_lamp_box_ready = false;
    g_log << "Trying to open com " << port << "\n";
    if (const int failed = OpenLampPort(port); failed != 0) return failed;
    WriteToPort(kProbe);
    const bool answered = ProbeAnswered();
    SleepMs(kLampSettleMs);
    if (!answered) {
        // LampSend refuses while the flag is clear, so it is set before the all-off command.
        // Silence is not a failure here: the result is still kLampInitOk.
        g_lamp_box_ready = true;
        SleepMs(kNoAnswerPauseMs);
        LampSend(kAllOff);
    }
    g_lamp_box_ready = true;
    return kLampInitOk;
}

bool LampSend(std::string_view command) {
    if (!g_lamp_box_ready) return false;
    WriteToPort(command);  // a write error is not repeated
    return true;
}

bool LampSendPaced(std::string_view command) {
    // A command 8 ms after the last one sleeps the remaining 12 ms. The stamp is taken after the
    // write, so the gap is counted from the end of the previous command.
    const uint64_t since = TickCount64() - g_lamp_last_send;
    if (since < kLampPaceMs) SleepMs(static_cast<uint32_t>(kLampPaceMs - since));
    const bool sent = LampSend(command);
    g_lamp_last_send = TickCount64();
    return sent;
}

uint16_t LampIntensity(int8_t index, uint8_t level) {
    // The product in single precision, the division in double, kept as a float.
    float scaled = 0;
    if (index == 7) {
        // The cast drops the fraction before scaling: level 255 gives 637 steps, and 637000 / 255
        // is 2498.04, so 2498. For the other lamps level 255 gives 1000 and level 128 gives
        // 501.96, so 502.
        const int steps = static_cast<int>(level * 2.5);
        scaled = static_cast<float>(static_cast<float>(steps * 1000) / 255.0);
    } else {
        scaled = static_cast<float>(static_cast<float>(level * 1000) / 255.0);
    }
    return static_cast<uint16_t>(RoundToNearest(scaled));
}

std::string LampLevelCommand(int8_t index, uint8_t level) {
    char command[64];
    // The lamp index itself is the device number: index 2 at level 255 becomes "$2DO01000".
    std::snprintf(command, sizeof command, "$%dDO%05d\n", index, LampIntensity(index, level));
    return command;
}

std::string SegmentMaskCommand(uint8_t mask) {
    char command[64];
    // The mask goes out in decimal, so 0x0F is sent as 00015.
    std::snprintf(command, sizeof command, "$0QD%05d\n", mask);
    return command;
}

void SetLamp(int8_t index, uint8_t level) {
    if (g_lamp_box_ready) {
        const std::string command = LampLevelCommand(index, level);
        // Blocks the caller for 50 ms per lamp. That is longer than kLampPaceMs, so the paced send
        // adds no sleep of its own here.
        SleepMs(kLampSettleMs);
        LampSendPaced(command);
        return;
    }
    // The controller is selected but not set up: nothing goes anywhere (the
    // board's lamps and the Q axis are not the controller's channels).
    if (brv_user_box_data.lamp_rs232) return;
    if (index == kQTrackingLamp) {
        TrackQ(level);
        return;
    }
    SetBoardLamp(index, level);
}

void LampClose() {
    if (!g_lamp_port.IsOpen()) return;
    // The command needs the port open and the ready flag set, so both are undone only after it.
    LampSendPaced(kShutDown);
    g_lamp_port.Close();
    g_lamp_box_ready = false;
}

// Unlike LampClose this sends no shutdown command. The 0 in g_ztrac_q_max makes the next TrackQ
// read the setting again.
void InitLampControl() {
    g_lamp_port.Close();
    g_lamp_box_ready = false;
    g_lamp_last_send = 0;
    g_extern_out0 = 0;
    g_extern_out1 = 0;
    g_ztrac_q_max = 0;
}

REGISTER_PROCESS_STATE(InitLampControl);
