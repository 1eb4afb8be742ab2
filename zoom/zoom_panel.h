#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "zoom/zoom_service.h"

// The logic of the "Zoom Dialog": its texts at opening, its readouts of the
// zoom axis, its buttons and keys, and the conversions between the board's
// second home velocity P235 (hundredths of a percent) and the percentage
// the dialog shows ("2nd Home % Velocity").

inline constexpr int kSecondHomeVelocityParam = 235;
// Firmware from which P235 goes down to 0.1 % (else 2.0 %).
inline constexpr uint32_t kFwFineSecondHome = 0x2060703;
inline constexpr const char* kSecondHomeRange = "2.0 to 100.0";
inline constexpr const char* kFineSecondHomeRange = ".1 to 100.0";

// The percentage shown for a P235 value on firmware W.
float SecondHomePercent(int32_t p235, uint32_t firmware);
// The P235 value of a percentage on firmware W: the floor (10 or 200) for
// small percentages, else percent x 100 rounded, half-way up; nothing when
// that does not fit 32 bits.
std::optional<int32_t> SecondHomeParamValue(float percent, uint32_t firmware);

// The presence probe under the board lock, as the dialog runs it before each
// firmware test; a missing board sets g_total_fwversion to 0. Returns it.
uint32_t ProbeFirmwareWord();

// What the dialog shows when it opens.
struct ZoomPanelTexts {
    std::string positions[kZoomPositionCount + 1];  // [1..10], "%g" mm
    std::string p235;                               // "%d"
    std::string percent;                            // "%g"
    std::string range_note;
    bool log_states = false;
};
// Reads the user data when it has not been read, and P235 from the board.
ZoomPanelTexts OpenZoomPanel();

// One readout of the zoom axis.
struct ZoomReadouts {
    std::string status;           // "%02X"
    std::string error;            // "%02X"
    std::string position;         // mm, "%.4f"
    std::string following_error;  // mm, "%.4f"
};
// Reads status, position and following error under the board lock; false
// (nothing read) when the lock was not obtained.
bool ReadZoomReadouts(ZoomReadouts& readouts);

// "HOME": an external device goes to position 1, the zoom axis homes.
void ZoomHomeCommand();
// "Reset State Machine": state 0, and the zoom counts as homed.
void ResetZoomStateMachine();
// "Log Zoom States" checked or unchecked.
void SetZoomStateLogging(bool on);
// "Apply": the typed percentage as P235 into the parameter mirror, with its
// log line; nothing when the text is no percentage P235 can hold.
std::optional<int32_t> ApplySecondHomePercent(const std::string& text);
// A key pressed while the dialog is active, by its key code: logged; "0"
// homes, "1" to "9" go to positions 1 to 9.
void ZoomDialogKey(int key_code);

// The keys the dialog knows, by the toolkit's key numbers (fixed by its
// ABI; the dialog checks them against the toolkit at compile time).
// clang-format off
inline constexpr int kKeySpace = 0x20;
inline constexpr int kKey0 = 0x30;
inline constexpr int kKey9 = 0x39;
inline constexpr int kKeyA = 0x41;
inline constexpr int kKeyZ = 0x5A;
inline constexpr int kKeyEscape = 0x01000000;
inline constexpr int kKeyTab = 0x01000001;
inline constexpr int kKeyBackspace = 0x01000003;
inline constexpr int kKeyReturn = 0x01000004;
inline constexpr int kKeyEnter = 0x01000005;
inline constexpr int kKeyInsert = 0x01000006;
inline constexpr int kKeyDelete = 0x01000007;
inline constexpr int kKeyPause = 0x01000008;
inline constexpr int kKeyHome = 0x01000010;
inline constexpr int kKeyEnd = 0x01000011;
inline constexpr int kKeyLeft = 0x01000012;
inline constexpr int kKeyUp = 0x01000013;
inline constexpr int kKeyRight = 0x01000014;
inline constexpr int kKeyDown = 0x01000015;
inline constexpr int kKeyPageUp = 0x01000016;
inline constexpr int kKeyPageDown = 0x01000017;
inline constexpr int kKeyShift = 0x01000020;
inline constexpr int kKeyControl = 0x01000021;
inline constexpr int kKeyAlt = 0x01000023;
inline constexpr int kKeyCapsLock = 0x01000024;
inline constexpr int kKeyF1 = 0x01000030;
inline constexpr int kKeyF12 = 0x0100003B;
// clang-format on

// The key code of a toolkit key: digits and letters are their (upper-case)
// characters, keypad digits 0x60..0x69, F1..F12 0x70..0x7B, the keys of the
// table theirs; 0 for keys without one.
int ZoomKeyCode(int toolkit_key, bool keypad);
