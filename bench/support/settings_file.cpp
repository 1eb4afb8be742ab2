/*
 * Fills the settings file that GetSettingsPath names with one entry per listed key, then sets the
 * file's times back. RemoveSettingsFile asks for the same path again, so the path must not change
 * between the two calls.
 */
#include "bench/support/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "infra/setting_keys.h"
#include "infra/settings.h"

void WriteUsualSettingsFile() {
    // Every key the program reads, at its default, in the order of the table.
    const SettingKey keys[] = {setting::kDontKillLamps,
                               setting::kUserOutputFormat,
                               setting::kBrevantTester,
                               setting::kCreateZoomLogThread,
                               setting::kGotoBackToZero,
                               setting::kZoomType,
                               setting::kLogAutoHomeStates,
                               setting::kReturnToHomePos,
                               setting::kLux140,
                               setting::kSlowHomePercent,
                               setting::kZoomTimeoutMs,
                               setting::kZoomCommPort,
                               setting::kLightsCommPort,
                               setting::kSetupSequencerActive,
                               setting::kCheckSoftwareLimitErrors};
    const std::string path = GetSettingsPath();
    for (const SettingKey& key : keys) {
        WriteIniString(path, key.section, key.key, key.default_text);
    }
    // Both access and modification time become 1,000,000,000 seconds after the Unix epoch. This
    // has to follow the loop, since a later write would date the file anew.
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), long_ago, 0);
}

void RemoveSettingsFile() {
    // With an error_code the removal does not throw, so a file that is already gone is no failure.
    std::error_code ignored;
    std::filesystem::remove(GetSettingsPath(), ignored);
}
