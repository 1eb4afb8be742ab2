#include "infra/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <string>

#include "infra/paths.h"
#include "infra/setting_keys.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

// A settings base folder of its own for every test, with the Settings
// folder present unless a test removes it.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override {
        base_ = testenv::Root() + "/settings-" +
                testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(base_);
        fs::create_directories(base_ + "/Brevant/Settings");
        old_base_ = getenv("BRV_SETTINGS");
        setenv("BRV_SETTINGS", base_.c_str(), 1);
    }
    void TearDown() override { setenv("BRV_SETTINGS", old_base_.c_str(), 1); }

    std::string IniPath() const { return base_ + "/Brevant/Settings/Brevant.ini"; }
    void WriteIni(const std::string& text) const { WriteFile(IniPath(), text); }

    std::string base_;
    std::string old_base_;
};

struct IntCase {
    const char* line;  // the "timeout_ms" line in [zoom], empty for none
    int expected;
};

class TimeoutValueTest : public SettingsTest, public testing::WithParamInterface<IntCase> {};

TEST_P(TimeoutValueTest, ReadsAsAPercentDScanWithTheDefaultAsFallback) {
    std::string line = GetParam().line;
    WriteIni("[zoom]\n" + (line.empty() ? std::string() : line + "\n") + "other=1\n");
    EXPECT_EQ(ReadSettingInt(setting::kZoomTimeoutMs), GetParam().expected) << line;
}

INSTANTIATE_TEST_SUITE_P(
    ValueRules, TimeoutValueTest,
    testing::Values(IntCase{"", 30000}, IntCase{"timeout_ms=15000", 15000},
                    IntCase{"timeout_ms=x", 30000}, IntCase{"timeout_ms=", 0},
                    IntCase{"timeout_ms=   ", 0}, IntCase{"  TIMEOUT_MS  =  42  ", 42},
                    IntCase{"timeout_ms=12 abc", 12}, IntCase{"timeout_ms=-7ms", -7},
                    IntCase{"timeout_ms=+8", 8}, IntCase{"timeout_ms='15'", 15},
                    IntCase{"timeout_ms=\"16\"", 16}, IntCase{"timeout_ms=\"\"", 0},
                    IntCase{"timeout_ms=- 5", 30000}, IntCase{"timeout_ms=99999999999", INT_MAX},
                    IntCase{"timeout_ms=-99999999999", INT_MIN}, IntCase{"timeout_ms=0x10", 0},
                    IntCase{"timeout_ms=15000\r", 15000}),
    [](const testing::TestParamInfo<IntCase>& info) {
        return "Line" + std::to_string(info.index);
    });

TEST_F(SettingsTest, NonNumericValueAndDefaultGiveZero) {
    WriteIni("[CNC]\nSetupSequencerActive=yes\n");
    EXPECT_EQ(ReadSettingInt("CNC", "SetupSequencerActive", "no"), 0);
    EXPECT_EQ(ReadSettingInt("CNC", "Missing", ""), 0);
}

TEST_F(SettingsTest, DoubleValuesUseThePercentLfScanAndZeroDefault) {
    struct Case {
        const char* value;
        double expected;
    } cases[] = {{nullptr, 0.0},       {"", 0.0},       {"abc", 0.0},  {"2.5", 2.5},
                 {"  -0.25mm", -0.25}, {"1e3", 1000.0}, {"'7.5'", 7.5}};
    for (const Case& c : cases) {
        WriteIni(c.value ? std::string("[Lights]\nZTracQMaxDistance=") + c.value + "\n"
                         : std::string("[Lights]\nComm Port=2\n"));
        EXPECT_DOUBLE_EQ(ReadSettingDouble("Lights", "ZTracQMaxDistance"), c.expected)
            << (c.value ? c.value : "(absent)");
    }
}

TEST_F(SettingsTest, SectionsAndKeysIgnoreCase) {
    WriteIni("[zoom]\nSlowHomePercent=50\n[Lights]\nComm Port=4\n[Zoom]\nCommPort=6\n");
    EXPECT_EQ(ReadSettingInt("Zoom", "slowhomepercent", "100"), 50);
    EXPECT_EQ(ReadSettingInt("zoom", "CommPort", "3"), 6);
    EXPECT_EQ(ReadSettingInt("LIGHTS", "comm port", "2"), 4);
}

TEST_F(SettingsTest, StringValuesAreTrimmedUnquotedOnceAndCapped) {
    std::string long_value(1500, 'v');
    WriteIni("[Lights]\nZTracChannel=  \"q channel\"  \nA='it''s'\nB=\"mixed'\nC=" + long_value +
             "\nD=" + std::string(1500, '0') + "7\nDup=first\nDup=second\n");
    EXPECT_EQ(ReadSettingString("Lights", "ZTracChannel"), "q channel");
    EXPECT_EQ(ReadSettingString("Lights", "A"), "it''s");
    EXPECT_EQ(ReadSettingString("Lights", "B"), "\"mixed'");
    EXPECT_EQ(ReadSettingString("Lights", "C"), long_value.substr(0, 1023));
    EXPECT_EQ(ReadSettingInt("Lights", "D", "5"), 0);  // the 7 lies beyond what is read
    EXPECT_EQ(ReadSettingString("Lights", "Dup"), "first");
    EXPECT_EQ(ReadSettingString("Lights", "Missing", "dflt"), "dflt");
}

TEST_F(SettingsTest, GarbageOrUnreadableFilesGiveDefaults) {
    std::string garbage = "[stagetune\nLUX_140\n=1\n\x01\x02";
    garbage += std::string(1, '\0') + "[]\n==\n\xff\xfe[x]y=\n";
    WriteIni(garbage);
    EXPECT_EQ(ReadSettingInt("stagetune", "LUX_140", "0"), 0);
    EXPECT_EQ(ReadSettingInt("stagetune", "ReturnToHomePos", "1"), 1);

    fs::remove(IniPath());
    fs::create_directory(IniPath());  // a folder in its place cannot be read as a file
    EXPECT_EQ(ReadSettingInt("zoom", "timeout_ms", "30000"), 30000);
    WriteSetting("LUX_140", "1");
    EXPECT_TRUE(fs::is_directory(IniPath()));

    // A pipe in its place is neither waited on nor replaced.
    fs::remove(IniPath());
    ASSERT_EQ(mkfifo(IniPath().c_str(), 0600), 0);
    EXPECT_EQ(ReadSettingInt("zoom", "timeout_ms", "30000"), 30000);
    WriteSetting("LUX_140", "1");
    EXPECT_TRUE(fs::is_fifo(IniPath()));
}

TEST_F(SettingsTest, WriteCreatesFileSectionAndKeyAndReadsBack) {
    mode_t old_mask = umask(027);
    WriteSetting("LUX_140", "1");
    umask(old_mask);
    EXPECT_EQ(ReadFile(IniPath()), "[stagetune]\nLUX_140=1\n");
    struct stat info;
    ASSERT_EQ(stat(IniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);  // an ordinary file for the umask
    WriteSetting("TouchProbeIsTP200", "1");
    WriteSetting("lux_140", "0");
    EXPECT_EQ(ReadSettingInt("stagetune", "LUX_140", "1"), 0);
    EXPECT_EQ(ReadSettingInt("STAGETUNE", "TouchProbeIsTP200", "0"), 1);
}

TEST_F(SettingsTest, WriteKeepsOtherEntriesAndCommentsAndIsStable) {
    const std::string original =
        "; settings shared by the family\n\n[Lights]\n; port of the lamp box\nComm Port=2\n"
        "ZTracChannel=\"q\"\n[stagetune]\nLUX_140=0\nReturnToHomePos=1\n[CNC]\n"
        "SetupSequencerActive=1\n; closing remark\n";
    WriteIni(original);
    WriteSetting("LUX_140", "1");
    std::string once = ReadFile(IniPath());
    for (const char* kept : {"; settings shared by the family", "; port of the lamp box",
                             "Comm Port=2", "ZTracChannel=\"q\"", "ReturnToHomePos=1",
                             "SetupSequencerActive=1", "; closing remark", "LUX_140=1"}) {
        EXPECT_NE(once.find(kept), std::string::npos) << kept << "\n" << once;
    }
    EXPECT_EQ(once.find("LUX_140=0"), std::string::npos);
    EXPECT_EQ(ReadSettingString("Lights", "ZTracChannel"), "q");

    WriteSetting("LUX_140", "1");
    EXPECT_EQ(ReadFile(IniPath()), once);  // a second write changes nothing
    // Written beside and renamed: no temporary file stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(base_ + "/Brevant/Settings"),
                            fs::directory_iterator()),
              1);
}

TEST_F(SettingsTest, WriteKeepsTheModeOfTheFileAndWritesThroughALink) {
    WriteIni("[stagetune]\nLUX_140=0\n");
    chmod(IniPath().c_str(), 0640);
    std::string link = base_ + "/Brevant/Settings/link.ini";
    fs::create_symlink(IniPath(), link);
    EXPECT_TRUE(WriteIniString(link, "stagetune", "LUX_140", "1"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadSettingInt("stagetune", "LUX_140", "0"), 1);
    struct stat info;
    ASSERT_EQ(stat(IniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(SettingsTest, WriteWithMissingSettingsFolderLeavesNoFile) {
    fs::remove_all(base_ + "/Brevant/Settings");
    WriteSetting(setting::kLux140, "1");
    EXPECT_FALSE(fs::exists(base_ + "/Brevant/Settings"));
    EXPECT_EQ(ReadSettingInt(setting::kLux140), 0);
}

TEST_F(SettingsTest, FileWithAByteOrderMarkIsReadAndKeepsIt) {
    WriteIni("\xEF\xBB\xBF[stagetune]\nBrevantTester=1\n");
    EXPECT_EQ(ReadSettingInt(setting::kBrevantTester), 1);
    WriteSetting(setting::kLux140, "1");
    EXPECT_EQ(ReadFile(IniPath()), "\xEF\xBB\xBF[stagetune]\nBrevantTester=1\nLUX_140=1\n");
}

TEST_F(SettingsTest, WriteRefusesLineBreaksThatWouldAddEntries) {
    WriteIni("[stagetune]\nLUX_140=0\n");
    EXPECT_FALSE(
        WriteIniString(IniPath(), "stagetune", "LUX_140", "1\n[CNC]\nSetupSequencerActive=1"));
    EXPECT_FALSE(WriteIniString(IniPath(), "stagetune]\n[CNC", "x", "1"));
    EXPECT_FALSE(WriteIniString(IniPath(), "stagetune", "a=b", "1"));
    EXPECT_EQ(ReadFile(IniPath()), "[stagetune]\nLUX_140=0\n");
}

TEST_F(SettingsTest, GenericIniFunctionsServeZoomIni) {
    std::string zoom_ini = ProgramDir() + "/zoom.ini";
    fs::remove(zoom_ini);
    EXPECT_DOUBLE_EQ(ReadIniDouble(zoom_ini, "CNC AXIS 0", "Target mm", "5.0"), 5.0);
    EXPECT_EQ(ReadIniInt(zoom_ini, "CNC AXIS 4", "Joystick Enabled", "1"), 1);
    EXPECT_TRUE(WriteIniString(zoom_ini, "CNC AXIS 0", "Target mm", "12.5"));
    EXPECT_TRUE(WriteIniString(zoom_ini, "CNC AXIS 0", "Vel Nominal Percent", "80.0"));
    EXPECT_TRUE(WriteIniString(zoom_ini, "CNC AXIS 1", "Joystick Enabled", "0"));
    EXPECT_DOUBLE_EQ(ReadIniDouble(zoom_ini, "cnc axis 0", "target MM", "5.0"), 12.5);
    EXPECT_DOUBLE_EQ(ReadIniDouble(zoom_ini, "CNC AXIS 0", "Vel Nominal Percent", "100.0"), 80.0);
    EXPECT_EQ(ReadIniInt(zoom_ini, "CNC AXIS 1", "Joystick Enabled", "1"), 0);
    EXPECT_FALSE(
        WriteIniString(ProgramDir() + "/missing/zoom.ini", "CNC AXIS 0", "Target mm", "1"));
    EXPECT_FALSE(fs::exists(ProgramDir() + "/missing"));
}

// The path rules, with the environment set per case.
TEST_F(SettingsTest, PathUsesTheBaseFolderThenBrevantAndCreatesOnlyBrevant) {
    fs::remove_all(base_);
    EXPECT_EQ(GetSettingsPath(), base_ + "/Brevant/Settings/Brevant.ini");
    EXPECT_TRUE(fs::is_directory(base_ + "/Brevant"));
    EXPECT_FALSE(fs::exists(base_ + "/Brevant/Settings"));
    EXPECT_EQ(GetSettingsPath("Other\\x.ini"), base_ + "/Brevant/Other/x.ini");
    EXPECT_EQ(GetSettingsPath("Other/x.ini"), base_ + "/Brevant/Other/x.ini");
    EXPECT_EQ(GetSettingsPath("C:\\Data\\my.ini"), "C:\\Data\\my.ini");
    EXPECT_EQ(GetSettingsPath("/etc/brevant/my.ini"), "/etc/brevant/my.ini");
    EXPECT_EQ(GetSettingsPath("a\\b/c.ini"), "a\\b/c.ini");
}

TEST_F(SettingsTest, PathFallsBackToTheUserDataFolder) {
    std::string home = base_ + "/home";
    std::string data = base_ + "/data";
    unsetenv("BRV_SETTINGS");
    std::string old_home = getenv("HOME") ? getenv("HOME") : "";
    const char* old_xdg = getenv("XDG_DATA_HOME");
    std::string saved_xdg = old_xdg ? old_xdg : "";

    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(GetSettingsPath(), data + "/Brevant/Settings/Brevant.ini");
    EXPECT_TRUE(fs::is_directory(data + "/Brevant"));

    unsetenv("XDG_DATA_HOME");
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(GetSettingsPath(), home + "/.local/share/Brevant/Settings/Brevant.ini");
    EXPECT_TRUE(fs::is_directory(home + "/.local/share/Brevant"));

    setenv("BRV_SETTINGS", "", 1);  // empty counts as unset
    EXPECT_EQ(GetSettingsPath(), home + "/.local/share/Brevant/Settings/Brevant.ini");

    setenv("HOME", old_home.c_str(), 1);
    if (old_xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
}

}  // namespace
