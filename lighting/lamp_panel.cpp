/*
 * Holds the lamp dialog's state and rules without its widgets. Levels pass through SetLampRowLevel
 * to SetLamp and are kept in g_lamp_panel, from which SendStoredLampLevels sends them again when a
 * dialog opens. Lamp parameters are edited as bit fields of a word in g_params, which is then
 * written to the board. The test cycle is driven by LampTestTick and writes to the board directly,
 * leaving the stored levels and output copies untouched.
 */
#include "lighting/lamp_panel.h"

#include <algorithm>
#include <cstdio>

#include "controller/param_mirror.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "infra/process_state.h"
#include "infra/setting_keys.h"
#include "lighting/lamp_control.h"
#include "params/typed_value.h"

LampPanelState g_lamp_panel;

namespace {

constexpr int kFirstLampParam = 26;
constexpr uint32_t kLimitShift = 16;
// Limit and light mode share one word: a limit of 80 with light mode on is 0x01500000.
constexpr uint32_t kLimitMask = 0xFFu << kLimitShift;
constexpr uint32_t kLightModeBit = 1u << 24;
constexpr int kMaxCurrentLimit = 100;
constexpr uint16_t kMaxLampLevel = 255;
constexpr int kTestSteps = 21;
constexpr uint32_t kSegmentPauseMs = 20;

struct LampParamRow {
    bool has_limit;
    double full_scale_ma;  // the current at a limit of 100 %
};

// clang-format off
constexpr LampParamRow kLampParams[kLampParamRows] = {
    {true, 200}, {true, 200}, {false, 0}, {false, 0}, {false, 0}, {false, 0}, {true, 800},
};
// clang-format on

uint32_t ParamWord(int row) { return static_cast<uint32_t>(g_params[LampParamNumber(row)]); }

uint64_t MsSince(uint64_t start) { return TickCount64() - start; }

void SetAllTestLamps(int level) {
    for (int lamp = 0; lamp < kBoardLampCount; ++lamp) QBC_SetLampLevel(0, lamp, level);
}

}  // namespace

bool LampSerialMode() { return brv_user_box_data.lamp_rs232; }

// The test is case-sensitive: "q" gives nine rows and "Q" gives eight. The ninth row has index 8,
// which SetLamp routes to the Q axis in board mode.
int BoardLampRowCount(const std::string& ztrac_channel) {
    return !ztrac_channel.empty() && ztrac_channel[0] == 'q' ? kBoardLampRows + 1 : kBoardLampRows;
}

void SetUpLampControllerAtOpening(uint64_t opened_ms) {
    if (!g_lamp_box_ready) {
        // Only the low byte counts: 259 becomes port 3, and 256 becomes 0, which BRV_InitLampRS232
        // answers with kLampInitNoPort.
        const int port = ReadSettingInt(setting::kLightsCommPort) & 0xFF;
        const int result = BRV_InitLampRS232(port);
        if (result != 0) g_log << "init_lamp_rs232 returned " << result << "\n";
    }
    g_log << "Time for init comm" << static_cast<unsigned long>(MsSince(opened_ms)) << "\n";
}

void SendSegmentMaskAtOpening() {
    SleepMs(kSegmentPauseMs);
    LampSendPaced(SegmentMaskCommand(g_lamp_panel.segment_mask));
}

// Zeros go out too, so a lamp stored as off is switched off. Rows 1..4 are sent separately here,
// unlike when they follow row 0 in SetLampRowLevel.
void SendStoredLampLevels(int rows) {
    for (int row = 0; row < rows && row < kLampRowMax; ++row) {
        SetLamp(static_cast<int8_t>(row), static_cast<uint8_t>(g_lamp_panel.values[row]));
    }
}

void LogTotalInit(uint64_t opened_ms) {
    g_log << "Total init" << static_cast<unsigned long>(MsSince(opened_ms)) << "\n";
}

// A row outside the array is ignored and a level above 255 is cut before use, because SetLamp
// takes a single byte: 256 would otherwise wrap to 0. The log line comes before the store as it
// needs the old level.
void SetLampRowLevel(int row, uint16_t level, bool serial, bool from_slider) {
    if (row < 0 || row >= kLampRowMax) return;
    level = std::min(level, kMaxLampLevel);
    uint16_t& stored = g_lamp_panel.values[row];
    if (from_slider) {
        g_log << "Lamp " << row + 1 << " value was " << static_cast<int>(stored) << " now "
              << static_cast<int>(level) << "\n";
    }
    SetLamp(static_cast<int8_t>(row), static_cast<uint8_t>(level));
    stored = level;
    // The serial controller drives the four segments after lamp 0 itself:
    // their rows follow row 0 without a command of their own.
    if (serial && row == 0) {
        for (int segment = 1; segment <= kSegmentBoxes; ++segment) {
            g_lamp_panel.values[segment] = level;
        }
    }
}

std::optional<TypedLevel> TypedLampLevel(const std::string& text) {
    // An unsigned number: a minus sign is refused, anything above 255 is cut.
    const std::optional<double> typed = ReadTypedWhole(text);
    if (!typed || *typed < 0) return std::nullopt;
    // Cut while still a double, since converting a value too large for uint16_t is undefined.
    // Typing 300 gives level 255 with limited set; 128 stays 128 with it clear.
    const double level = std::min(*typed, double{kMaxLampLevel});
    return TypedLevel{static_cast<uint16_t>(level), level != *typed};
}

void UpdateSegmentMask(uint8_t mask) {
    if (mask == g_lamp_panel.segment_mask) return;
    // Stored whether or not the command goes out, so a reopened dialog shows and sends this mask.
    g_lamp_panel.segment_mask = mask;
    LampSendPaced(SegmentMaskCommand(mask));
}

// With the joystick bit set, on writes 0x30 and off writes 0x20; the remaining bits of the byte
// are written as 0.
void WriteLaserOutput(bool on) {
    // The copy follows what the board is given, so the next lamp change
    // writes the laser's state back rather than switching it off. The
    // joystick's output bit stays as it is: it is not the laser's.
    WriteExternOut0(
        static_cast<uint8_t>((g_extern_out0 & kJoystickOutputBit) | (on ? kLaserOutput : 0)));
}

// Starting rewinds the cycle, and the first pattern written is step 1, after twelve ticks.
// Stopping only clears the flag and writes nothing.
void ToggleLampTest() {
    LampPanelState& panel = g_lamp_panel;
    panel.test_running = !panel.test_running;
    if (panel.test_running) {
        panel.test_step = 0;
        panel.test_ticks = 0;
    }
}

void LampTestTick() {
    LampPanelState& panel = g_lamp_panel;
    if (!panel.test_running) return;
    // Twelve ticks at the dialog's 5 ms timer make a step of about 60 ms.
    if (++panel.test_ticks < kLampTestTicksPerStep) return;
    panel.test_ticks = 0;
    ++panel.test_step;
    RunLampTestStep(panel.test_step);
}

// One cycle has 21 positions. At k = 3 lamp 2 goes off and lamp 3 on; at k = 8 lamp 7 goes off and
// output bit 0 comes on. Positions 16, 18 and 20 write nothing, so the pattern before them is held
// for two steps.
void RunLampTestStep(int step) {
    const int k = step % kTestSteps;
    // Follows the parity of the step, not of k. As the cycle length is odd, a position gets the
    // other value next time round: k = 8 has 0 at step 8 and 0x10 at step 29.
    const uint8_t first = (step % 2 != 0) ? kLaserOutput : 0;
    // Each lamp in turn, then each output bit in turn, then all lamps on,
    // then all lamps off with every output on.
    if (k >= 1 && k <= 8) QBC_SetLampLevel(0, k - 1, 0);
    if (k >= 0 && k <= 7) QBC_SetLampLevel(0, k, 255);
    if (k >= 8 && k <= 15) QBC_SetExternIO(0, first, static_cast<uint8_t>(1u << (k - 8)));
    if (k == 17) {
        QBC_SetExternIO(0, first, 0);
        SetAllTestLamps(255);
    }
    if (k == 19) {
        SetAllTestLamps(0);
        QBC_SetExternIO(0, first, 0xFF);
    }
    if (k == 0) QBC_SetExternIO(0, first, 0);
}

int LampParamNumber(int row) { return kFirstLampParam + row; }

// The row indexes the table unchecked, so callers must stay within 0..6.
bool LampParamHasLimit(int row) { return kLampParams[row].has_limit; }

int LampCurrentLimit(int row) {
    return static_cast<int>((ParamWord(row) & kLimitMask) >> kLimitShift);
}

bool LampLightMode(int row) { return (ParamWord(row) & kLightModeBit) != 0; }

std::string LampCurrentText(int row, int limit) {
    const LampParamRow& param = kLampParams[row];
    if (!param.has_limit) return "120ma";
    char text[32];
    // A limit of 50 gives "100ma" for row 0 and "400ma" for row 6.
    std::snprintf(text, sizeof text, "%gma", limit * 0.01 * param.full_scale_ma);
    return text;
}

std::optional<int> TypedCurrentLimit(const std::string& text) {
    return TypedClampedInt(text, 0, kMaxCurrentLimit);
}

// Changes only its own bits and keeps the rest: 0x01320005 with limit 80 and light mode off
// becomes 0x00500005.
void ApplyLampParam(int row, std::optional<int> limit, bool light_mode) {
    uint32_t word = ParamWord(row);
    if (LampParamHasLimit(row) && limit) {
        // The clamp also protects the neighbouring field: a limit of 256 would spill into the
        // light mode bit.
        const auto percent = static_cast<uint32_t>(std::clamp(*limit, 0, kMaxCurrentLimit));
        word = (word & ~kLimitMask) | (percent << kLimitShift);
    }
    word = light_mode ? (word | kLightModeBit) : (word & ~kLightModeBit);
    const int number = LampParamNumber(row);
    g_params[number] = static_cast<int32_t>(word);
    WriteBoardParam(number, static_cast<int32_t>(word));
    g_log.Printf("%08x\n", word);
}

// Brings back the defaults of LampPanelState: levels 0, all four segments on and the test stopped.
// Nothing is sent.
void InitLampPanel() { g_lamp_panel = LampPanelState{}; }

REGISTER_PROCESS_STATE(InitLampPanel);
