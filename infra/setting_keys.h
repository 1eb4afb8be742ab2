#pragma once

#include <string>

#include "infra/settings.h"

// Every section and key of the settings file with its default text, as
// the system reads them. Read at the moment of use, never cached here.
struct SettingKey {
    const char* section;
    const char* key;
    const char* default_text;
};

namespace setting {
inline constexpr SettingKey kDontKillLamps{"stagetune", "DontKillLamps", "1"};
inline constexpr SettingKey kUserOutputFormat{"stagetune", "UserOutputFormat", "0"};
inline constexpr SettingKey kBrevantTester{"stagetune", "BrevantTester", "0"};
inline constexpr SettingKey kCreateZoomLogThread{"stagetune", "CreateZoomLogThread", "0"};
inline constexpr SettingKey kWaitForMoveCompleteBeforeNextGoto{
    "stagetune", "WaitForMoveCompleteBeforeNextGoto", "0"};
inline constexpr SettingKey kGotoBackToZero{"stagetune", "GotoBackToZero", "0"};
inline constexpr SettingKey kZoomType{"stagetune", "ZoomType", "0"};
inline constexpr SettingKey kLogAutoHomeStates{"stagetune", "LogAutoHomeStates", "0"};
inline constexpr SettingKey kReturnToHomePos{"stagetune", "ReturnToHomePos", "1"};
inline constexpr SettingKey kTouchProbeIsTP200{"stagetune", "TouchProbeIsTP200", "0"};  // written
inline constexpr SettingKey kTouchProbePdamp{"stagetune", "TouchProbePdamp", "0"};
inline constexpr SettingKey kTouchProbePpoff{"stagetune", "TouchProbePpoff", "0"};
inline constexpr SettingKey kLux140{"stagetune", "LUX_140", "0"};  // written
inline constexpr SettingKey kSlowHomePercent{"zoom", "SlowHomePercent", "100"};
inline constexpr SettingKey kZoomTimeoutMs{"zoom", "timeout_ms", "30000"};
inline constexpr SettingKey kZoomCommPort{"Zoom", "CommPort", "3"};
inline constexpr SettingKey kLightsCommPort{"Lights", "Comm Port", "2"};
inline constexpr SettingKey kZTracQMaxDistance{"Lights", "ZTracQMaxDistance", "0.0"};  // double
inline constexpr SettingKey kZTracChannel{"Lights", "ZTracChannel", ""};               // string
inline constexpr SettingKey kSetupSequencerActive{"CNC", "SetupSequencerActive", "0"};
inline constexpr SettingKey kCheckSoftwareLimitErrors{"CNC", "CheckSoftwareLimitErrors", "1"};
inline constexpr SettingKey kDromoDebugging{"Options", "DromoDebugging", "0"};
// Megabytes the board history may use before its oldest changes go.
inline constexpr SettingKey kHistoryMaxMB{"stagetune", "HistoryMaxMB", "64"};
}  // namespace setting

inline int ReadSettingInt(const SettingKey& key) {
    return ReadSettingInt(key.section, key.key, key.default_text);
}
// The default of a double setting is always "0.0".
inline double ReadSettingDouble(const SettingKey& key) {
    return ReadSettingDouble(key.section, key.key);
}
inline std::string ReadSettingString(const SettingKey& key) {
    return ReadSettingString(key.section, key.key, key.default_text);
}
// Settings are written into section "stagetune" only.
inline void WriteSetting(const SettingKey& key, const std::string& value) {
    WriteSetting(key.key, value);
}
