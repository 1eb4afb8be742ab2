#pragma once

#include <string>

// The settings store: "Settings\Brevant.ini" under the Brevant folder of
// $BRV_SETTINGS (or the per-user data folder). The Brevant folder and the
// settings folder in it are made (owner-only) when missing, so options are
// kept from the first run. Values are read at the moment of use; the file's
// parse is reused only while the file is unchanged.

inline constexpr const char* kSettingsName = "Settings\\Brevant.ini";

std::string GetSettingsPath(const std::string& name = kSettingsName);
int ReadSettingInt(const std::string& section, const std::string& key,
                   const std::string& default_text);
double ReadSettingDouble(const std::string& section, const std::string& key);
// Writes key=value into section "stagetune"; silent when the folder is missing.
void WriteSetting(const std::string& key, const std::string& value);
// A plain string read with the INI rules (trimmed, one pair of quotes removed).
std::string ReadSettingString(const std::string& section, const std::string& key,
                              const std::string& default_text = "");

// The same rules on any INI file (used for zoom.ini beside the program).
std::string ReadIniString(const std::string& path, const std::string& section,
                          const std::string& key, const std::string& default_text);
int ReadIniInt(const std::string& path, const std::string& section, const std::string& key,
               const std::string& default_text);
double ReadIniDouble(const std::string& path, const std::string& section, const std::string& key,
                     const std::string& default_text);
// Creates file, section and key as needed; false when the write failed.
bool WriteIniString(const std::string& path, const std::string& section, const std::string& key,
                    const std::string& value);
