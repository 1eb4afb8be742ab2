/*
 * Checks how the goto targets, velocities and joystick flags travel between the global arrays and
 * zoom.ini. Loading fills the arrays for five axes from the sections "CNC AXIS 0" to "CNC AXIS 4"
 * and puts a default where a value is missing, unreadable or beyond what the board can take.
 * Saving writes the keys back while leaving foreign content in place. Loading also derives the
 * stepper scale from the user data, which does not come from the file.
 */
#include "motion/goto_memory.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "controller/user_data.h"
#include "infra/file_limits.h"
#include "infra/paths.h"
#include "infra/settings.h"
#include "params/params.h"
#include "tests/params/board_fixture.h"
#include "tests/support/test_env.h"

namespace {

class GotoMemory : public BoardFixture {
protected:
    void SetUp() override {
        BoardFixture::SetUp();
        // The tests share one path, so a file left by an earlier test is removed and each test
        // starts without one.
        std::filesystem::remove(GotoMemoryPath());
    }
    std::string Value(int axis, const char* key) {
        return ReadIniString(GotoMemoryPath(), "CNC AXIS " + std::to_string(axis), key, "<none>");
    }
};

TEST_F(GotoMemory, MissingFileGivesTheDefaults) {
    // Values other than the defaults are planted first, so the test fails if loading leaves the
    // arrays alone.
    g_target_mm[2] = -3.0f;
    g_vel_percent[4] = 1.0f;
    g_joystick_enabled[0] = false;
    LoadGotoMemory();
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_EQ(g_target_mm[axis], 5.0f);
        EXPECT_EQ(g_vel_percent[axis], 100.0f);
        EXPECT_TRUE(g_joystick_enabled[axis]);
    }
    EXPECT_EQ(GotoMemoryPath(), ProgramDir() + "/zoom.ini");
    const std::vector<std::string> expected = {"filename is now " + GotoMemoryPath()};
    EXPECT_EQ(Starting(TakeLog(), "filename is now "), expected);
}

// A zoom.ini far too large reads as absent at once, with one line naming it.
TEST_F(GotoMemory, AFileTooLargeGivesTheDefaultsWithOneLogLine) {
    // The file begins with a valid target of 7, so a result of 5 shows that not even its first
    // lines were used. It is sparse, so its 2 GiB need hardly any disk space.
    testenv::WriteSparseFile(GotoMemoryPath(), "[CNC AXIS 0]\nTarget mm=7\n",
                             testenv::kHugeFileBytes);
    g_target_mm[0] = -3.0f;
    TakeLog();
    LoadGotoMemory();
    EXPECT_EQ(g_target_mm[0], 5.0f);
    EXPECT_EQ(g_vel_percent[0], 100.0f);
    EXPECT_EQ(
        Starting(TakeLog(), "File "),
        std::vector<std::string>{"File " + GotoMemoryPath() + " is 2147483648 bytes, more than " +
                                 std::to_string(kMaxSettingsFileBytes) + ": read as absent"});
    SaveGotoMemory();  // not replaced: what could not be read is kept
    EXPECT_EQ(std::filesystem::file_size(GotoMemoryPath()), uintmax_t{2} << 30);
}

TEST_F(GotoMemory, ReadsEachAxisAndWritesEveryKeyBack) {
    // The file mixes complete sections, missing keys, a value that is no number and one with
    // blanks around it. Each default applies to its own key: axis 2 loses its target but keeps its
    // velocity of 55.5.
    testenv::WriteFile(GotoMemoryPath(),
                       "[CNC AXIS 0]\nTarget mm=12.5\nVel Nominal Percent=40\nJoystick Enabled=7\n"
                       "[CNC AXIS 1]\nTarget mm=-0.125\nJoystick Enabled=0\n"
                       "[CNC AXIS 2]\nTarget mm=not a number\nVel Nominal Percent= 55.5 \n"
                       "[CNC AXIS 3]\nVel Nominal Percent=1e2\n");
    LoadGotoMemory();
    EXPECT_EQ(g_target_mm[0], 12.5f);
    EXPECT_EQ(g_vel_percent[0], 40.0f);
    EXPECT_TRUE(g_joystick_enabled[0]);
    EXPECT_EQ(g_target_mm[1], -0.125f);
    EXPECT_EQ(g_vel_percent[1], 100.0f);
    EXPECT_FALSE(g_joystick_enabled[1]);
    EXPECT_EQ(g_target_mm[2], 5.0f);  // a value that does not scan takes the default
    EXPECT_EQ(g_vel_percent[2], 55.5f);
    EXPECT_EQ(g_vel_percent[3], 100.0f);
    // No section for the zoom axis.
    EXPECT_EQ(g_target_mm[4], 5.0f);
    EXPECT_EQ(g_vel_percent[4], 100.0f);
    EXPECT_TRUE(g_joystick_enabled[4]);

    g_target_mm[4] = 0.1f;
    SaveGotoMemory();
    EXPECT_EQ(Value(0, "Target mm"), "12.5");
    EXPECT_EQ(Value(0, "Vel Nominal Percent"), "40");
    // The 7 in the file was read as true and is written as 1, so the original number is not kept.
    EXPECT_EQ(Value(0, "Joystick Enabled"), "1");
    EXPECT_EQ(Value(1, "Target mm"), "-0.125");
    EXPECT_EQ(Value(1, "Joystick Enabled"), "0");
    // 0.1f is not exactly 0.1, yet it is written in this short form, which must read back as the
    // same float.
    EXPECT_EQ(Value(4, "Target mm"), "0.1");
    EXPECT_EQ(Value(4, "Vel Nominal Percent"), "100");
    EXPECT_EQ(Value(4, "Joystick Enabled"), "1");

    // Without the reset the arrays would still hold the right values, and the load would prove
    // nothing.
    ResetGotoMemory();
    LoadGotoMemory();
    EXPECT_EQ(g_target_mm[4], 0.1f);
    EXPECT_EQ(g_target_mm[0], 12.5f);
    EXPECT_FALSE(g_joystick_enabled[1]);
}

TEST_F(GotoMemory, DerivesTheStepperScaleFromTheUserData) {
    struct Case {
        float lead;
        bool valid;
    };
    // A lead must be above 0 and at most 30: 0 and 31 are refused, 0.001 and 30 accepted.
    const Case cases[] = {{0.0f, false}, {31.0f, false}, {0.001f, true}, {30.0f, true}};
    for (const Case& c : cases) {
        brv_user_box_data.distance_per_rev[2] = c.lead;
        brv_user_box_data.steps_per_rev_div4[2] = 100;
        brv_user_box_data.microsteps_div2[2] = 8;
        LoadGotoMemory();
        // With a valid lead the stored numbers are scaled back up: 100 * 4 = 400 steps and 8 * 2 =
        // 16 microsteps. Otherwise all three values fall back together to 200, 64 and 12800, which
        // is 200 * 64.
        EXPECT_EQ(g_calc_valid[2], c.valid) << c.lead;
        EXPECT_EQ(g_leadscrew_lead[2], c.valid ? c.lead : 12800.0f) << c.lead;
        EXPECT_EQ(g_steps_per_rev[2], c.valid ? 400.0f : 200.0f) << c.lead;
        EXPECT_EQ(g_microsteps[2], c.valid ? 16.0f : 64.0f) << c.lead;
    }
}

// What a whole-file rewrite lost or multiplied at every Exit: an unclosed
// header, a NUL byte, a section of the user's own.
TEST_F(GotoMemory, ExitsKeepWhatTheGotoMemoryDoesNotOwn) {
    // The length is given because the text contains a NUL, at which a string built from the bare
    // literal would end. It must be adjusted whenever the text changes.
    const std::string original = std::string(
        "[CNC AXIS 0\r\nTarget mm=1\r\n"
        "[CNC AXIS 1]\r\nTarget mm=7\r\n\0 left by an editor\r\n"
        "[Custom]\r\nowner=machine builder\r\n",
        107);
    testenv::WriteFile(GotoMemoryPath(), original);
    LoadGotoMemory();
    EXPECT_EQ(g_target_mm[0], 5.0f);  // an unclosed header starts no section
    EXPECT_EQ(g_target_mm[1], 7.0f);
    SaveGotoMemory();
    const std::string once = testenv::ReadFile(GotoMemoryPath());
    // Finding the old text at position 0 means that the file still begins with it byte for byte,
    // up to [Custom]. Keys added to the section of axis 1 therefore go after its existing lines.
    EXPECT_EQ(once.rfind(original.substr(0, original.find("[Custom]")), 0), 0u) << once;
    EXPECT_NE(once.find("[Custom]\r\nowner=machine builder\r\n"), std::string::npos) << once;
    for (int exits = 0; exits < 5; ++exits) {
        LoadGotoMemory();
        SaveGotoMemory();
    }
    // The first save may add missing keys and sections. After that, loading and saving must change
    // nothing, or the file would grow at each exit.
    EXPECT_EQ(testenv::ReadFile(GotoMemoryPath()), once);
    EXPECT_EQ(ReadIniString(GotoMemoryPath(), "Custom", "owner", ""), "machine builder");
    EXPECT_EQ(Value(1, "Target mm"), "7");
}

// A stored value a typed one could not be: the goto would run to the
// 32-bit limit, or the velocity word would wrap.
TEST_F(GotoMemory, ValuesTheBoardCannotTakeReadAsTheirDefaults) {
    // At 1000 counts/mm the 32-bit limit lies at about 2147483 mm, so -2000000 is still accepted
    // while 1e30 is not.
    for (int axis = 0; axis < 5; ++axis) g_params[AxisParam(kParamCountsPerMm, axis)] = 1000;
    RecomputeResolution();
    testenv::WriteFile(GotoMemoryPath(),
                       "[CNC AXIS 0]\nTarget mm=1e30\nVel Nominal Percent=-7\n"
                       "[CNC AXIS 1]\nTarget mm=inf\nVel Nominal Percent=1e30\n"
                       "[CNC AXIS 2]\nTarget mm=nan\nVel Nominal Percent=nan\n"
                       "[CNC AXIS 3]\nTarget mm=-2000000\nVel Nominal Percent=600\n");
    LoadGotoMemory();
    // Target and velocity are judged separately, and each refused one gets its own default. A
    // negative percentage such as -7 is refused like inf or nan.
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(g_target_mm[axis], 5.0f) << axis;
        EXPECT_EQ(g_vel_percent[axis], 100.0f) << axis;
    }
    EXPECT_EQ(g_target_mm[3], -2000000.0f);  // -2e9 counts still fit
    // 600 percent times the scale 100 is 60000.
    EXPECT_EQ(g_vel_percent[3], 600.0f);     // fits at the velocity scale 100 too
}

}  // namespace
