/*
 * Holds each axis' target, velocity percent and joystick flag, and loads and saves them in an ini
 * file in the program's folder. LoadGotoMemory reads one section per axis, replaces unusable
 * values by defaults and then derives the stepper scale; SaveGotoMemory writes the same keys back.
 * Both take the path from GotoMemoryPath and the section names from SectionName, so one finds what
 * the other wrote. Loading uses g_vel_scale and brv_user_box_data as they stand, so both have to
 * be filled before it.
 */
#include "motion/goto_memory.h"

#include <cmath>
#include <cstdio>

#include "controller/board_connection.h"
#include "controller/user_data.h"
#include "infra/log_channel.h"
#include "infra/paths.h"
#include "infra/process_state.h"
#include "infra/settings.h"
#include "params/number_text.h"
#include "params/params.h"
#include "params/typed_value.h"

float g_target_mm[kAxisCount] = {5.0f, 5.0f, 5.0f, 5.0f, 5.0f};
float g_vel_percent[kAxisCount] = {100.0f, 100.0f, 100.0f, 100.0f, 100.0f};
bool g_joystick_enabled[kAxisCount] = {true, true, true, true, true};

namespace {

constexpr const char* kFileName = "zoom.ini";
constexpr const char* kTargetKey = "Target mm";
constexpr const char* kVelocityKey = "Vel Nominal Percent";
constexpr const char* kJoystickKey = "Joystick Enabled";
constexpr float kDefaultTarget = 5.0f;
constexpr float kDefaultVelocity = 100.0f;
constexpr size_t kValueLength = 127;

// Numbered from 0, so X's section is "CNC AXIS 0" if X is axis 0.
std::string SectionName(int axis) {
    char name[32];
    std::snprintf(name, sizeof name, "CNC AXIS %d", axis);
    return name;
}

std::string ReadValue(const std::string& path, const std::string& section, const char* key,
                      const char* default_text) {
    std::string text = ReadIniString(path, section, key, default_text);
    // A longer text is cut, not refused, and its first 127 characters are scanned.
    if (text.size() > kValueLength) text.resize(kValueLength);
    return text;
}

// A present value that does not scan, or is not finite, counts as absent.
float ReadFloat(const std::string& path, const std::string& section, const char* key,
                const char* default_text, float default_value) {
    float value = default_value;
    // default_text stands in for a missing key, default_value for a text that is there but does
    // not scan.
    if (!ScanG(ReadValue(path, section, key, default_text).c_str(), value)) return default_value;
    return std::isfinite(value) ? value : default_value;
}

bool ReadFlag(const std::string& path, const std::string& section, const char* key) {
    int32_t value = 1;
    // A text that is no number leaves the joystick enabled; a scanned 0 is what disables it.
    if (!ScanDecimal(ReadValue(path, section, key, "1").c_str(), value)) return true;
    return value != 0;
}

void DeriveStepperScale() {
    for (int axis = 0; axis < kStageAxisCount; ++axis) {
        // Two of the fields are stored divided down and are multiplied back here: 50 becomes 200
        // steps per revolution, 8 becomes 16 microsteps.
        SetStepperScale(axis, brv_user_box_data.distance_per_rev[axis],
                        brv_user_box_data.steps_per_rev_div4[axis] * 4.0f,
                        brv_user_box_data.microsteps_div2[axis] * 2.0f);
    }
}

}  // namespace

std::string GotoMemoryPath() {
    std::string folder = ProgramDir();
    // Tested before back(), which is undefined on an empty string; the bare name is then relative
    // to the working directory.
    if (folder.empty()) return kFileName;
    if (folder.back() != '/') folder += '/';
    return folder + kFileName;
}

void LoadGotoMemory() {
    const std::string path = GotoMemoryPath();
    g_log << "filename is now " << path << "\n";
    for (int axis = 0; axis < kAxisCount; ++axis) {
        const std::string section = SectionName(axis);
        g_target_mm[axis] = ReadFloat(path, section, kTargetKey, "5.0", kDefaultTarget);
        g_vel_percent[axis] = ReadFloat(path, section, kVelocityKey, "100.0", kDefaultVelocity);
        // The rules of a typed target and velocity: a goto must not be sent
        // counts that do not fit 32 bits or a velocity that wraps 16 bits.
        if (!TargetCounts(axis, g_target_mm[axis])) g_target_mm[axis] = kDefaultTarget;
        // Judged at the present scale, so a percent that passes at one scale may fall back to 100
        // at a larger one.
        if (!VelocityPercentFits(g_vel_percent[axis], g_vel_scale)) {
            g_vel_percent[axis] = kDefaultVelocity;
        }
        g_joystick_enabled[axis] = ReadFlag(path, section, kJoystickKey);
    }
    DeriveStepperScale();
}

void SaveGotoMemory() {
    const std::string path = GotoMemoryPath();
    for (int axis = 0; axis < kAxisCount; ++axis) {
        const std::string section = SectionName(axis);
        WriteIniString(path, section, kTargetKey, FormatG(g_target_mm[axis]));
        WriteIniString(path, section, kVelocityKey, FormatG(g_vel_percent[axis]));
        WriteIniString(path, section, kJoystickKey, g_joystick_enabled[axis] ? "1" : "0");
    }
}

void SetJoystickEnabled(int axis, bool enabled) {
    if (axis >= 0 && axis < kAxisCount) g_joystick_enabled[axis] = enabled;
}

// Restores the variables only; the ini file is not touched.
void ResetGotoMemory() {
    for (int axis = 0; axis < kAxisCount; ++axis) {
        g_target_mm[axis] = kDefaultTarget;
        g_vel_percent[axis] = kDefaultVelocity;
        g_joystick_enabled[axis] = true;
    }
}

REGISTER_PROCESS_STATE(ResetGotoMemory);
