/*
 * Holds the zoom panel's logic without any widgets: values come in as plain types and go out as
 * formatted text. Opening gathers the stored positions and P235, the timer fetches axis readouts,
 * and commands are turned into calls of the zoom service. The limits of P235 depend on the
 * firmware word, so the board is probed before that word is used. Typed percentages end in the
 * parameter mirror g_params; nothing here sends them to the board.
 */
#include "zoom/zoom_panel.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "controller/axes.h"
#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/log_channel.h"
#include "infra/setting_keys.h"
#include "params/number_text.h"
#include "params/params.h"
#include "params/typed_value.h"

namespace {

// The floors are in P235's unit, hundredths of a percent; the two float constants below are the
// same limits in percent and must be changed with them.
constexpr int32_t kFineFloor = 10;     // 0.1 %
constexpr int32_t kCoarseFloor = 200;  // 2.0 %
constexpr float kFineFloorPercent = 0.1f;
constexpr float kCoarseFloorPercent = 2.0f;

bool FineSecondHome(uint32_t firmware) { return firmware >= kFwFineSecondHome; }

struct KeyCode {
    int toolkit_key;
    int code;
};

// The key codes of keys that are no character.
// clang-format off
constexpr KeyCode kKeyCodes[] = {
    {kKeyBackspace, 0x08}, {kKeyTab, 0x09},      {kKeyReturn, 0x0D},
    {kKeyEnter, 0x0D},     {kKeyShift, 0x10},    {kKeyControl, 0x11},
    {kKeyAlt, 0x12},       {kKeyPause, 0x13},    {kKeyCapsLock, 0x14},
    {kKeyEscape, 0x1B},    {kKeySpace, 0x20},    {kKeyPageUp, 0x21},
    {kKeyPageDown, 0x22},  {kKeyEnd, 0x23},      {kKeyHome, 0x24},
    {kKeyLeft, 0x25},      {kKeyUp, 0x26},       {kKeyRight, 0x27},
    {kKeyDown, 0x28},      {kKeyInsert, 0x2D},   {kKeyDelete, 0x2E},
};
// clang-format on

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Hex(uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// g_resolution is used as millimetres per count: at 0.001, 2500 counts give 2.5 mm.
float Millimetres(int32_t counts) { return static_cast<float>(counts) * g_resolution[kZoomAxis]; }

}  // namespace

// Divides by 100 above the firmware's floor: 1234 shows as 12.34. On fine firmware a value below
// 10, such as 5, shows as 0.1.
float SecondHomePercent(int32_t p235, uint32_t firmware) {
    if (FineSecondHome(firmware)) {
        return p235 >= kFineFloor ? static_cast<float>(p235) / 100.0f : kFineFloorPercent;
    }
    return p235 >= kCoarseFloor ? static_cast<float>(p235) / 100.0f : 10.0f;
}

std::optional<int32_t> SecondHomeParamValue(float percent, uint32_t firmware) {
    if (FineSecondHome(firmware)) {
        // Values at or below the floor, negative ones included, end here, so the range check
        // further down needs only an upper bound. On older firmware 1.5 gives 200, on fine
        // firmware 150.
        if (percent <= kFineFloorPercent) return kFineFloor;
    } else if (percent <= kCoarseFloorPercent) {
        return kCoarseFloor;
    }
    const double value = std::floor(static_cast<double>(percent * 100.0f) + 0.5);
    // Tested before the cast, because converting a double outside the int32_t range is undefined.
    // A NaN fails both floor comparisons and is caught here too.
    if (!std::isfinite(value) || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

uint32_t ProbeFirmwareWord() {
    if (!IsQBCBoardLoaded(true)) g_total_fwversion = 0;
    return g_total_fwversion;
}

ZoomPanelTexts OpenZoomPanel() {
    // Without a board there is nothing to read (and no flash to call corrupt).
    if (!UserDataWasRead() && IsQBCBoardLoaded(true)) ReadUserData();
    ZoomPanelTexts texts;
    for (int n = 1; n <= kZoomPositionCount; ++n) {
        texts.positions[n] = FormatG(brv_user_box_data.zoom_position[n]);
    }
    // Starts at 0 so that the text is defined even if the read stores nothing.
    int32_t p235 = 0;
    QBC_GetParam(0, kSecondHomeVelocityParam, &p235);
    texts.p235 = std::to_string(p235);
    const uint32_t firmware = ProbeFirmwareWord();
    texts.percent = FormatG(SecondHomePercent(p235, firmware));
    // Without a board the note gives the coarse range, whatever the firmware word was before.
    const bool fine = IsQBCBoardLoaded(true) && FineSecondHome(g_total_fwversion);
    texts.range_note = fine ? kFineSecondHomeRange : kSecondHomeRange;
    texts.log_states = g_zoom_verbose > 0;
    return texts;
}

bool ReadZoomReadouts(ZoomReadouts& readouts) {
    // One lock spans the three reads, so the values of a readout belong together; the guard
    // releases it on return.
    BoardLockGuard lock;
    if (!lock) return false;
    uint8_t status = 0;
    uint8_t error = 0;
    QBC_GetAxisStatus(0, kZoomAxis, &status, &error);
    readouts.status = Hex(status);
    readouts.error = Hex(error);
    int32_t position = 0;
    QBC_GetAxisPosValue(0, kZoomAxis, &position);
    readouts.position = Format("%.4f", Millimetres(RelativeCounts(kZoomAxis, position)));
    int32_t lag = 0;
    QBC_GetAxisLag(0, kZoomAxis, &lag);
    readouts.following_error = Format("%.4f", Millimetres(lag));
    return true;
}

void ZoomHomeCommand() {
    // The setting is read afresh, since g_zoom_type holds only the kind of the last position
    // request. The low byte counts: 258 acts as 2.
    const int kind = ReadSettingInt(setting::kZoomType) & 0xFF;
    if (kind >= kZoomTypeRevolver && kind <= kZoomTypeLibraryTurret) {
        ZoomGoto(1);
    } else {
        ZoomHome();
    }
}

void ResetZoomStateMachine() {
    // Changes only the service's variables. No stop goes to the board, so an axis in motion runs
    // on unwatched.
    SetZoomState(BRV_STATE_ZOOM_INACTIVE);
    g_zoom_homed = true;
}

void SetZoomStateLogging(bool on) {
    // Writes the present state first, so that the trace, which records changes, has a starting
    // point.
    if (on) g_log << "g_zoom_state=" << g_zoom_state << "\n";
    g_zoom_verbose = on ? 1 : 0;
}

std::optional<int32_t> ApplySecondHomePercent(const std::string& text) {
    const std::optional<float> percent = ParseTypedNumber(text);
    if (!percent) return std::nullopt;
    // The probe comes first because the floor depends on the firmware; with no board the word is 0
    // and the coarse floor of 200 applies.
    const std::optional<int32_t> value = SecondHomeParamValue(*percent, ProbeFirmwareWord());
    if (!value) return std::nullopt;
    g_log.Printf("IDD_BUTTON_APPLY_PERCENT:%.12g,%d\n", static_cast<double>(*percent), *value);
    g_params[kSecondHomeVelocityParam] = *value;
    return value;
}

void ZoomDialogKey(int key_code) {
    g_log.Printf("Keydown wParam %02X\n", key_code);
    if (key_code == '0') {
        ZoomHome();
    } else if (key_code >= '1' && key_code <= '9') {
        ZoomGoto(static_cast<int8_t>(key_code - '0'));
    }
}

int ZoomKeyCode(int key, bool keypad) {
    // Only digits look at the keypad flag: 7 gives 0x37 from the top row and 0x67 from the keypad.
    if (key >= kKey0 && key <= kKey9) return keypad ? 0x60 + (key - kKey0) : key;
    if (key >= kKeyA && key <= kKeyZ) return key;
    // F5 is four after F1 and so gives 0x74.
    if (key >= kKeyF1 && key <= kKeyF12) return 0x70 + (key - kKeyF1);
    for (const KeyCode& entry : kKeyCodes) {
        if (entry.toolkit_key == key) return entry.code;
    }
    return 0;
}
