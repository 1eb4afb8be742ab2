#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the "Lamp Dialog" does, without its widgets: the lamp rows and the
// levels they send, the segment mask of the serial controller, the lamp
// parameters P026..P032 (current limit in bits 16..23, light mode in bit
// 24) and the lamp test cycle.

inline constexpr int kLampRowMax = 10;
inline constexpr int kBoardLampRows = 8;
inline constexpr int kLampParamRows = 7;  // P026..P032, lamp outputs 1..7
inline constexpr int kSegmentBoxes = 4;   // beside rows 2..5
inline constexpr int kLampSliderPage = 25;
inline constexpr int kLampDialogTimerMs = 5;
inline constexpr int kLampTestTicksPerStep = 12;
inline constexpr uint8_t kLaserOutput = 0x10;

// Process-wide: kept while the program runs, so a reopened dialog restores
// the levels, the mask and a running test.
struct LampPanelState {
    uint16_t values[kLampRowMax] = {};  // the level last sent for each row
    uint8_t segment_mask = 0x0F;
    bool test_running = false;
    int test_ticks = 0;
    int test_step = 0;
};
extern LampPanelState g_lamp_panel;

// The serial controller is selected (user data lamp_rs232).
bool LampSerialMode();
// Rows in board mode: 9 when "ZTracChannel" begins with a lower-case "q"
// (the Q tracking row), else 8.
int BoardLampRowCount(const std::string& ztrac_channel);

// Opening in serial mode: sets the controller up unless it is ready
// ("init_lamp_rs232 returned " on failure), logs "Time for init comm".
void SetUpLampControllerAtOpening(uint64_t opened_ms);
// Opening in serial mode, after the segment boxes show the mask: sends it.
void SendSegmentMaskAtOpening();
// Every stored level of the rows in use goes out again.
void SendStoredLampLevels(int rows);
void LogTotalInit(uint64_t opened_ms);

// A row's new level (row 0 = the top row). From a slider it is logged
// ("Lamp n value was a now b"). In serial mode a change of row 0 is copied
// into the stored levels of rows 1..4, which are not sent.
void SetLampRowLevel(int row, uint16_t level, bool serial, bool from_slider);
// The level a typed text asks for, limited to 0..255 (`limited` when it was
// outside); nothing when the text holds no number the field can take.
struct TypedLevel {
    uint16_t level;
    bool limited;
};
std::optional<TypedLevel> TypedLampLevel(const std::string& text);

// Stores and sends a new segment mask when it differs (serial mode).
void UpdateSegmentMask(uint8_t mask);

// The laser output: the first output byte is written as 0x10 or 0, with the
// joystick's output bit (kJoystickOutputBit) kept as it is.
void WriteLaserOutput(bool on);

// The lamp test cycle: one call per dialog tick while it runs; every
// twelfth tick advances the step and writes its pattern straight to the
// board (the output copies and the lamp levels stay as they are).
void ToggleLampTest();
void LampTestTick();
void RunLampTestStep(int step);

// Lamp parameter rows 0..6 (P026..P032).
int LampParamNumber(int row);
bool LampParamHasLimit(int row);  // rows 0, 1 and 6
int LampCurrentLimit(int row);    // bits 16..23 of the mirror
bool LampLightMode(int row);      // bit 24
// "%gma": limit x 0.01 x 200 (rows 0, 1) or x 800 (row 6); "120ma" for the rest.
std::string LampCurrentText(int row, int limit);
// A typed current limit, limited to 0..100; nothing when no number.
std::optional<int> TypedCurrentLimit(const std::string& text);
// Puts the limit (when the row has one) and the light mode into the row's
// parameter and writes it to the board; logs it as "%08x\n".
void ApplyLampParam(int row, std::optional<int> limit, bool light_mode);

// Back to the program-start state.
void InitLampPanel();
