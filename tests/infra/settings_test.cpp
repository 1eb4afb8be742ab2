/*
 * Runs the settings store against small INI files and checks what it returns, the exact bytes it
 * leaves behind and the paths it picks. The fixture points BRV_SETTINGS at a folder named after
 * the running test, so the calls that take no path land on the same Brevant.ini that WriteIni
 * fills and ReadFile inspects. Three parameterized suites share that fixture and take their rows
 * from tables: number scanning, single-line writes and reads. The other tests deal with what
 * surrounds the text: folders, modes, links, reuse of a parse, and temporary files. The
 * environment is shared by the whole process, so each test relies on the fixture putting the old
 * value back.
 */
#include "infra/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "infra/paths.h"
#include "infra/setting_keys.h"
#include "tests/support/permissions.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

// A settings base folder of its own for every test, with the Settings
// folder present unless a test removes it.
class SettingsTest : public testing::Test {
protected:
    // The order matters: leftovers of an earlier run go first, then the empty folders are made,
    // and the variable is switched last, before the test body calls the store.
    void SetUp() override {
        // For a parameterized test, name() also holds the case, as in "ReadsAs.../Line3", so the
        // slash gives each row a subfolder of its own. That is one reason the folders are made
        // with create_directories.
        base_ = testenv::Root() + "/settings-" +
                testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(base_);
        fs::create_directories(base_ + "/Brevant/Settings");
        // Copied into a string before setenv runs, because setenv may invalidate the pointer that
        // getenv returned.
        old_base_ = getenv("BRV_SETTINGS");
        setenv("BRV_SETTINGS", base_.c_str(), 1);
    }
    // Also undoes tests that unset the variable or set it to empty themselves, such as
    // PathFallsBackToTheUserDataFolder.
    void TearDown() override { setenv("BRV_SETTINGS", old_base_.c_str(), 1); }

    // Spelled out by hand and not taken from GetSettingsPath, so a change in the path rules shows
    // up as a failure and does not move both sides together.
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

// An empty line in the table leaves the key out altogether, which is a different case from a key
// with an empty value. The "other=1" entry keeps the section non-empty and gives the value a
// following line that must not leak into it.
TEST_P(TimeoutValueTest, ReadsAsAPercentDScanWithTheDefaultAsFallback) {
    std::string line = GetParam().line;
    WriteIni("[zoom]\n" + (line.empty() ? std::string() : line + "\n") + "other=1\n");
    EXPECT_EQ(ReadSettingInt(setting::kZoomTimeoutMs), GetParam().expected) << line;
}

// An absent key or a failed scan gives the default of 30000, while a key with an empty or blank
// value gives 0. The scan is decimal and stops at the first character that does not fit: "12 abc"
// gives 12 and "0x10" gives 0. A sign must touch its digits, so "- 5" fails and falls back.
// Numbers out of range are clamped to INT_MAX or INT_MIN.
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
        // GoogleTest accepts only letters, digits and underscores in a case name, so the index is
        // used and not the text of the line.
        return "Line" + std::to_string(info.index);
    });

// The default is text as well and goes through the same number scan. With "yes" in the file and
// "no" as the default neither scan succeeds, and the result is 0; an empty default ends the same
// way.
TEST_F(SettingsTest, NonNumericValueAndDefaultGiveZero) {
    WriteIni("[CNC]\nSetupSequencerActive=yes\n");
    EXPECT_EQ(ReadSettingInt("CNC", "SetupSequencerActive", "no"), 0);
    EXPECT_EQ(ReadSettingInt("CNC", "Missing", ""), 0);
}

// A null value stands for a missing key, for which another entry is written into the section. The
// number may be followed by a unit, so "  -0.25mm" gives -0.25, and one pair of quotes is removed
// before the scan.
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

// Two sections whose names differ just in case are searched as one: CommPort is found under the
// second header, [Zoom], although [zoom] comes first. Blanks inside a key do count, so "Comm Port"
// and "CommPort" are different keys.
TEST_F(SettingsTest, SectionsAndKeysIgnoreCase) {
    WriteIni("[zoom]\nSlowHomePercent=50\n[Lights]\nComm Port=4\n[Zoom]\nCommPort=6\n");
    EXPECT_EQ(ReadSettingInt("Zoom", "slowhomepercent", "100"), 50);
    EXPECT_EQ(ReadSettingInt("zoom", "CommPort", "3"), 6);
    EXPECT_EQ(ReadSettingInt("LIGHTS", "comm port", "2"), 4);
}

// Only a matching outer pair of quotes is removed, and only once: 'it''s' keeps its doubled inner
// quotes, and "mixed' keeps both of its marks. Of a repeated key the first one counts.
TEST_F(SettingsTest, StringValuesAreTrimmedUnquotedOnceAndCapped) {
    std::string long_value(1500, 'v');
    // C and D probe the cap of 1023 characters. C comes back cut to that length. D is 1500 zeros
    // and then a 7, so the part that is read scans as 0, which is neither 7 nor the default of 5.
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
    // The NUL is added as a counted string, because a plain literal would end at it and the bytes
    // behind it would never reach the file.
    garbage += std::string(1, '\0') + "[]\n==\n\xff\xfe[x]y=\n";
    WriteIni(garbage);
    EXPECT_EQ(ReadSettingInt("stagetune", "LUX_140", "0"), 0);
    EXPECT_EQ(ReadSettingInt("stagetune", "ReturnToHomePos", "1"), 1);

    fs::remove(IniPath());
    // The write that follows must fail without harm: a rename or a delete here would turn the
    // folder into a file.
    fs::create_directory(IniPath());  // a folder in its place cannot be read as a file
    EXPECT_EQ(ReadSettingInt("zoom", "timeout_ms", "30000"), 30000);
    WriteSetting("LUX_140", "1");
    EXPECT_TRUE(fs::is_directory(IniPath()));

    // A pipe in its place is neither waited on nor replaced.
    fs::remove(IniPath());
    // Opening a pipe for reading normally blocks until a writer appears, so a store that opened it
    // carelessly would hang this test and not merely fail it.
    ASSERT_EQ(mkfifo(IniPath().c_str(), 0600), 0);
    EXPECT_EQ(ReadSettingInt("zoom", "timeout_ms", "30000"), 30000);
    WriteSetting("LUX_140", "1");
    EXPECT_TRUE(fs::is_fifo(IniPath()));
}

TEST_F(SettingsTest, WriteCreatesFileSectionAndKeyAndReadsBack) {
    // A new file starts from mode 0666, and a umask of 027 clears group write and all rights of
    // others: 0666 & ~027 = 0640. The old mask is put back right after the write, since it applies
    // to the whole process.
    mode_t old_mask = umask(027);
    WriteSetting("LUX_140", "1");
    umask(old_mask);
    EXPECT_EQ(ReadFile(IniPath()), "[stagetune]\nLUX_140=1\n");
    struct stat info;
    ASSERT_EQ(stat(IniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);  // an ordinary file for the umask
    WriteSetting("TouchProbeIsTP200", "1");
    // The lower-case key must hit the existing LUX_140 entry. If it were added as a second entry,
    // the read below would return the first one, still 1.
    WriteSetting("lux_140", "0");
    EXPECT_EQ(ReadSettingInt("stagetune", "LUX_140", "1"), 0);
    EXPECT_EQ(ReadSettingInt("STAGETUNE", "TouchProbeIsTP200", "0"), 1);
}

TEST_F(SettingsTest, WriteKeepsOtherEntriesAndCommentsAndIsStable) {
    const std::string original =
        "; settings shared by the family\n\n[Lights]\n; port of the lamp box\nComm Port=2\n"
        "ZTracChannel=\"q\"\n[stagetune]\nLUX_140=0\nReturnToHomePos=1\n[CNC]\n"
        "SetupSequencerActive=1\n; closing remark\n";
    // The original mixes comments, a blank line, a quoted value and three sections, with the
    // changed key in the middle one, so damage before or after the edited line is noticed.
    WriteIni(original);
    WriteSetting("LUX_140", "1");
    std::string once = ReadFile(IniPath());
    for (const char* kept : {"; settings shared by the family", "; port of the lamp box",
                             "Comm Port=2", "ZTracChannel=\"q\"", "ReturnToHomePos=1",
                             "SetupSequencerActive=1", "; closing remark", "LUX_140=1"}) {
        EXPECT_NE(once.find(kept), std::string::npos) << kept << "\n" << once;
    }
    // Finding the new entry is not enough: the old one must be gone, otherwise the value was added
    // beside it and not replaced.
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
    // Differs from the 0644 that a new file gets under the common umask of 022, so a replacement
    // that forgot to carry over the mode would be seen.
    chmod(IniPath().c_str(), 0640);
    std::string link = base_ + "/Brevant/Settings/link.ini";
    fs::create_symlink(IniPath(), link);
    // A rename onto the link's own path would swap the link for a plain file and leave the real
    // one untouched. The checks therefore look at both: the link is still a link, and the value is
    // read through the real path.
    EXPECT_TRUE(WriteIniString(link, "stagetune", "LUX_140", "1"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadSettingInt("stagetune", "LUX_140", "0"), 1);
    struct stat info;
    ASSERT_EQ(stat(IniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A missing settings folder is no error for WriteSetting. The folder is made first and the value
// then lands in a new file with its section header.
TEST_F(SettingsTest, WriteWithMissingSettingsFolderMakesTheFolderAndKeepsTheValue) {
    fs::remove_all(base_ + "/Brevant/Settings");
    WriteSetting(setting::kLux140, "1");
    EXPECT_EQ(ReadFile(IniPath()), "[stagetune]\nLUX_140=1\n");
    EXPECT_EQ(ReadSettingInt(setting::kLux140), 1);
}

// The mark is three bytes in front of the first bracket. It must be skipped to recognise
// [stagetune], yet stay at the start of the file when a write puts the text back.
TEST_F(SettingsTest, FileWithAByteOrderMarkIsReadAndKeepsIt) {
    WriteIni("\xEF\xBB\xBF[stagetune]\nBrevantTester=1\n");
    EXPECT_EQ(ReadSettingInt(setting::kBrevantTester), 1);
    WriteSetting(setting::kLux140, "1");
    EXPECT_EQ(ReadFile(IniPath()), "\xEF\xBB\xBF[stagetune]\nBrevantTester=1\nLUX_140=1\n");
}

TEST_F(SettingsTest, WriteRefusesLineBreaksThatWouldAddEntries) {
    WriteIni("[stagetune]\nLUX_140=0\n");
    // Written as given, this value would end its own line and open a [CNC] section with an entry
    // the caller never named as a key.
    EXPECT_FALSE(
        WriteIniString(IniPath(), "stagetune", "LUX_140", "1\n[CNC]\nSetupSequencerActive=1"));
    // The same trick through the section name: the text would close one header and begin another.
    EXPECT_FALSE(WriteIniString(IniPath(), "stagetune]\n[CNC", "x", "1"));
    // The line would become "a=b=1", which reads back as key "a" with the value "b=1", so the
    // caller's key could never be found again.
    EXPECT_FALSE(WriteIniString(IniPath(), "stagetune", "a=b", "1"));
    EXPECT_EQ(ReadFile(IniPath()), "[stagetune]\nLUX_140=0\n");
}

// These functions take the path of the file themselves, so BRV_SETTINGS plays no part and the file
// lies in the program folder. It is removed first because values from an earlier run would hide
// the defaults being checked.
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
    // Unlike the settings folder, the folder of an arbitrary path is not created: the write
    // reports failure and leaves nothing behind.
    EXPECT_FALSE(
        WriteIniString(ProgramDir() + "/missing/zoom.ini", "CNC AXIS 0", "Target mm", "1"));
    EXPECT_FALSE(fs::exists(ProgramDir() + "/missing"));
}

// The path rules, with the environment set per case.
TEST_F(SettingsTest, PathUsesTheBaseFolderThenBrevantAndCreatesItsSettingsFolder) {
    // The base folder made by SetUp is taken away, so the folder found below can only come from
    // the call to GetSettingsPath.
    fs::remove_all(base_);
    EXPECT_EQ(GetSettingsPath(), base_ + "/Brevant/Settings/Brevant.ini");
    EXPECT_TRUE(fs::is_directory(base_ + "/Brevant/Settings"));
    // A name with one folder part is placed below Brevant with either kind of slash. A drive path,
    // a path from the root, and a name with two separators such as "a\b/c.ini" come back
    // unchanged.
    EXPECT_EQ(GetSettingsPath("Other\\x.ini"), base_ + "/Brevant/Other/x.ini");
    EXPECT_EQ(GetSettingsPath("Other/x.ini"), base_ + "/Brevant/Other/x.ini");
    EXPECT_EQ(GetSettingsPath("C:\\Data\\my.ini"), "C:\\Data\\my.ini");
    EXPECT_EQ(GetSettingsPath("/etc/brevant/my.ini"), "/etc/brevant/my.ini");
    EXPECT_EQ(GetSettingsPath("a\\b/c.ini"), "a\\b/c.ini");
}

// The base is looked for in order: BRV_SETTINGS, then XDG_DATA_HOME, then .local/share below HOME.
// Each step removes the variable that would win, so the next one is reached.
TEST_F(SettingsTest, PathFallsBackToTheUserDataFolder) {
    std::string home = base_ + "/home";
    std::string data = base_ + "/data";
    unsetenv("BRV_SETTINGS");
    // The old values are copied into strings because later setenv calls may invalidate what getenv
    // returned. For XDG_DATA_HOME the pointer still tells "unset" from "empty".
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
    // If the variable was unset at the start, the unsetenv above has already restored that state.
    // BRV_SETTINGS is left to TearDown.
    if (old_xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
}

// ---- The profile writer: one line changes, every other byte stays ----------

struct WriteCase {
    // Also used as the suffix of the test's name, so it must be unique within the table and
    // consist of letters, digits and underscores.
    const char* name;
    std::string before;  // "<none>": no file
    const char* section;
    const char* key;
    const char* value;
    std::string after;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WriteCase. It prints the name in place of the raw bytes of the struct.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class ProfileWriteTest : public SettingsTest, public testing::WithParamInterface<WriteCase> {};

// Each row is written twice. The first write must give exactly the expected bytes, the value must
// then read back, and the repeat must find it in place and leave the file alone.
TEST_P(ProfileWriteTest, ChangesOnlyTheLineOfItsKey) {
    const WriteCase& c = GetParam();
    // Without a file the store has to create it; the folder around it is already there from SetUp.
    if (c.before != "<none>") WriteIni(c.before);
    ASSERT_TRUE(WriteIniString(IniPath(), c.section, c.key, c.value));
    EXPECT_EQ(ReadFile(IniPath()), c.after);
    std::string value = c.value;
    // The expected value is trimmed the way a reader sees it: "  v " is stored as "v " and read as
    // "v". An empty value survives both steps, since npos + 1 wraps to 0 and the second erase
    // starts at the beginning.
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of(' ') + 1);
    EXPECT_EQ(ReadIniString(IniPath(), c.section, c.key, "<default>"), value);
    ASSERT_TRUE(WriteIniString(IniPath(), c.section, c.key, c.value));
    EXPECT_EQ(ReadFile(IniPath()), c.after) << "a second write changes nothing";
}

// The profile writer's behaviour case by case, and what a whole-file
// rewrite lost or multiplied: an unclosed header, NUL bytes, notes that are
// no entry. Blank lines, blanks around '=' and the file's own line endings
// are kept as they are; a file without any line ending gets LF.
// clang-format off
const WriteCase kWriteCases[] = {
    {"NewFile", "<none>", "App", "key", "", "[App]\nkey=\n"},
    {"NulBytesBeforeAnySection", std::string("Data \0 before \0 first \0 section", 31), "section1", "key1", "string1",
     std::string("Data \0 before \0 first \0 section", 31) + "\n[section1]\nkey1=string1\n"},
    {"TextBeforeAnySection", "Data before first section\r\n", "section1", "key1", "string1",
     "Data before first section\r\n[section1]\r\nkey1=string1\r\n"},
    {"ValueReplacedInPlace", "[s]\r\na=1\r\nb=2\r\n", "s", "a", "9", "[s]\r\na=9\r\nb=2\r\n"},
    {"KeyAddedToASectionThatIsNotLast", "[s1]\r\na=1\r\n[s2]\r\nb=2\r\n", "s1", "c", "3",
     "[s1]\r\na=1\r\nc=3\r\n[s2]\r\nb=2\r\n"},
    {"CommentsKept", "; top\r\n[s]\r\n; about a\r\na=1\r\n; about t\r\n[t]\r\nb=2\r\n; tail\r\n", "s", "a", "2",
     "; top\r\n[s]\r\n; about a\r\na=2\r\n; about t\r\n[t]\r\nb=2\r\n; tail\r\n"},
    {"KeyAddedBeforeTheCommentOfTheNextSection", "[s]\r\na=1\r\n; about t\r\n\r\n[t]\r\nb=2\r\n", "s", "c", "3",
     "[s]\r\na=1\r\nc=3\r\n; about t\r\n\r\n[t]\r\nb=2\r\n"},
    {"NoteInsideASectionKept", "[s]\r\nfoo bar\r\na=1\r\n", "s", "a", "2", "[s]\r\nfoo bar\r\na=2\r\n"},
    {"BlankLineBetweenSectionsKept", "[s1]\r\na=1\r\n\r\n[s2]\r\nb=2\r\n", "s2", "b", "3",
     "[s1]\r\na=1\r\n\r\n[s2]\r\nb=3\r\n"},
    {"SectionCaseKept", "[Stagetune]\r\nX=1\r\n", "stagetune", "Y", "2", "[Stagetune]\r\nX=1\r\nY=2\r\n"},
    {"KeyCaseKept", "[s]\r\nKey=1\r\n", "s", "KEY", "2", "[s]\r\nKey=2\r\n"},
    {"FirstOfDuplicateKeys", "[s]\r\na=1\r\na=2\r\n", "s", "a", "3", "[s]\r\na=3\r\na=2\r\n"},
    {"NewKeyGoesToTheFirstOfDuplicateSections", "[a]\r\nx=1\r\n[a]\r\ny=2\r\n", "a", "z", "3",
     "[a]\r\nx=1\r\nz=3\r\n[a]\r\ny=2\r\n"},
    {"KeyOfALaterDuplicateSection", "[a]\r\nx=1\r\n[b]\r\n[A]\r\ny=2\r\n", "a", "y", "5",
     "[a]\r\nx=1\r\n[b]\r\n[A]\r\ny=5\r\n"},
    {"LeadingBlanksOfTheValueDropped", "[s]\r\nk=1\r\n", "s", "k", "  v ", "[s]\r\nk=v \r\n"},
    {"LineFeedFileKeepsLineFeeds", "[s]\na=1\n", "s", "b", "2", "[s]\na=1\nb=2\n"},
    {"CarriageReturnFileKeepsCarriageReturns", "[s]\ra=1\r", "s", "b", "2", "[s]\ra=1\rb=2\r"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k2", "w", "\xEF\xBB\xBF[s]\r\nk=v\r\nk2=w\r\n"},
    {"HashNoteKept", "# note\r\n[s]\r\na=1\r\n", "s", "a", "2", "# note\r\n[s]\r\na=2\r\n"},
    {"OtherEntriesKeptAsWritten", "[s]\r\nk=v ; note\r\nq=\" x \"\r\nb = 1\r\na=1\r\n", "s", "a", "2",
     "[s]\r\nk=v ; note\r\nq=\" x \"\r\nb = 1\r\na=2\r\n"},
    {"BlanksAroundTheEqualsSignOfTheKeyKept", "[s]\n  a = 1  \n", "s", "a", "2", "[s]\n  a = 2\n"},
    {"LastLineWithoutLineEnd", "[s]\na=1", "s", "b", "2", "[s]\na=1\nb=2\n"},
    {"NewSectionAfterALastLineWithoutLineEnd", "[s]\r\na=1", "t", "b", "2", "[s]\r\na=1\r\n[t]\r\nb=2\r\n"},
    {"UnclosedHeaderIsANoteAndStaysOne", "[CNC AXIS 0\nTarget mm=7\n[CNC AXIS 1]\nTarget mm=7\n", "CNC AXIS 0", "Target mm", "5",
     "[CNC AXIS 0\nTarget mm=7\n[CNC AXIS 1]\nTarget mm=7\n[CNC AXIS 0]\nTarget mm=5\n"},
    {"NulByteHidesNothing", std::string("[a]\nx=1\n\0\x01 junk\n[b]\ny=2\n[Custom]\nmine=1\n", 41), "b", "y", "3",
     std::string("[a]\nx=1\n\0\x01 junk\n[b]\ny=3\n[Custom]\nmine=1\n", 41)},
    {"NotesOfTheMachineBuilderKept", "serviced 2019-05-15\n[stagetune]\nlamp box replaced\nLUX_140=0\nsee the manual\n", "stagetune", "LUX_140", "1",
     "serviced 2019-05-15\n[stagetune]\nlamp box replaced\nLUX_140=1\nsee the manual\n"},
    {"NewKeyFollowsTheLastNote", "[stagetune]\nLUX_140=0\nsee the manual\n\n", "stagetune", "BrevantTester", "1",
     "[stagetune]\nLUX_140=0\nsee the manual\nBrevantTester=1\n\n"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWriteTest, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& info) {
                             return std::string(info.param.name);
                         });

struct ReadCase {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    const char* expected;  // the default is "default"
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ProfileReadTest : public SettingsTest, public testing::WithParamInterface<ReadCase> {};

// The expected value "default" shows that no entry was found, which an empty string could not,
// because an empty value is a valid result of its own.
TEST_P(ProfileReadTest, SeesTheFileAsTheWriterDoes) {
    WriteIni(GetParam().text);
    EXPECT_EQ(ReadIniString(IniPath(), GetParam().section, GetParam().key, "default"),
              GetParam().expected);
}

// Both versions hold the same entries and differ only in their line ends, so the Crlf and Cr rows
// can expect the same values. They must stay above kReadCases, which copies them: such objects are
// initialised from top to bottom within a file.
const std::string kC1 =
    "[section1]\r\nname1=val1\r\nname2=\"val2\"\r\nname3\r\nname4=a\r\n[section2]\r\n";
const std::string kC1Cr = "[section1]\rname1=val1\rname2=\"val2\"\rname3\rname4=a\r[section2]\r";
// The NUL is appended separately, as one inside the literal would be dropped when the string is
// built from it.
const std::string kS1Nul = std::string("[s]\r\nname1=val1\r\nname2=\r\nname4=val4\r\n") + '\0';

// clang-format off
const ReadCase kReadCases[] = {
    {"Crlf1", kC1, "section1", "name1", "val1"},
    {"Crlf2QuotesStripped", kC1, "section1", "name2", "val2"},
    {"Crlf3LineWithoutEquals", kC1, "section1", "name3", "default"},
    {"Crlf4", kC1, "section1", "name4", "a"},
    {"Crlf5KeyCase", kC1, "section1", "NaMe1", "val1"},
    {"Crlf6NoKey", kC1, "section1", "notakey", "default"},
    {"Crlf7NoSection", kC1, "notasection", "name1", "default"},
    {"Crlf8EmptySection", kC1, "", "name1", "default"},
    {"Crlf9EmptyKey", kC1, "section1", "", "default"},
    {"Cr1", kC1Cr, "section1", "name1", "val1"},
    {"Cr2", kC1Cr, "section1", "name2", "val2"},
    {"Cr4", kC1Cr, "section1", "name4", "a"},
    {"BlanksInsideTheHeader", "[ section1 ]\r\nk=v\r\n", "section1", "k", "v"},
    {"TrailingNulByte", kS1Nul, "s", "name4", "val4"},
    {"KeyAboveAnySection", "key=val\r\n[s]\r\n", "s", "key", "default"},
    {"BlanksAndTabs", "[s]\n  name1 \t=\t val1  \n", "s", "name1", "val1"},
    {"SectionCase", "[Section1]\nk=v\n", "SECTION1", "k", "v"},
    {"EqualsInTheValue", "[s]\nk=a=b\n", "s", "k", "a=b"},
    {"NoInlineComments", "[s]\nk=v ; note\n", "s", "k", "v ; note"},
    {"SingleQuotes", "[s]\nk='x y'\n", "s", "k", "x y"},
    {"UnmatchedQuotes", "[s]\nk=\"x'\n", "s", "k", "\"x'"},
    {"LoneQuote", "[s]\nk=\"\n", "s", "k", "\""},
    {"BlanksInsideQuotes", "[s]\nk=\" a \"\n", "s", "k", " a "},
    {"EmptyQuotes", "[s]\nk=\"\"\n", "s", "k", ""},
    {"BlanksOnly", "[s]\nk=   \n", "s", "k", ""},
    {"FirstOfDuplicateKeys", "[s]\na=1\na=2\n", "s", "a", "1"},
    {"DuplicateSectionsAreOne", "[a]\nx=1\n[b]\n[A]\ny=2\n", "a", "y", "2"},
    {"ByteOrderMark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
    {"HashLine", "[s]\n#Port=5\n", "s", "Port", "default"},
    {"TextAfterTheHeader", "[s] ; note\nk=v\n", "s", "k", "v"},
    {"UnclosedHeaderStartsNoSection", "[a]\nx=0\n[b\nx=1\ny=2\n", "a", "y", "2"},
    {"UnclosedHeaderIsNoSection", "[b\ny=2\n", "b", "y", "default"},
    {"NulByteHidesNothing", std::string("[a]\nx=1\0junk\n\0\n[b]\ny=2\n", 24), "b", "y", "2"},
    {"NulByteEndsItsValue", std::string("[a]\nx=1\0junk\n", 14), "a", "x", "1"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cases, ProfileReadTest, testing::ValuesIn(kReadCases),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                             return std::string(info.param.name);
                         });

// Splits at line feeds only. A carriage return stays at the end of its line, and lines that end in
// a bare carriage return stay joined to the next, so comparing the pieces compares the line ends
// too.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// One file gathers the oddities of the tables: mixed line ends, a note behind a header, a
// commented-out key, duplicate keys and sections, an orphan value and no final line end. Changing
// one key must leave the rest byte for byte as it was.
TEST_F(SettingsTest, OddButValidFileRoundTripsThroughAWriteWithOnlyOneLineChanged) {
    const std::string odd =
        "\xEF\xBB\xBF; shared by the family\r\n"
        "\r\n"
        "  [ Lights ]   ; lamp box\r\n"
        "Comm Port = 2\n"
        "\tZTracChannel\t=\t'q'  \r\n"
        "written by hand, do not remove\r\n"
        "[stagetune]\r\n"
        "# LUX_140=1\r\n"
        "lux_140=  0   \r\n"
        "LUX_140=5\r\n"
        "DontKillLamps\r\n"
        "=orphan\r\n"
        "[zoom]\r"
        "timeout_ms=\"15000\"\r"
        "[Zoom]\r\n"
        "CommPort=6";
    WriteIni(odd);
    // The target is the "lux_140=  0   " line: section and key match without regard to case, the
    // "# LUX_140=1" line is no entry, and the later LUX_140=5 is a duplicate that stays.
    ASSERT_TRUE(WriteIniString(IniPath(), "STAGETUNE", "LUX_140", "1"));
    const std::string written = ReadFile(IniPath());
    const std::vector<std::string> before = LinesOf(odd);
    const std::vector<std::string> after = LinesOf(written);
    // Stops the test on a mismatch, because the loop below indexes both lists with the same
    // counter.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] == "lux_140=  0   \r") {
            // The blanks after the equals sign are kept, while those behind the old value go with
            // it.
            EXPECT_EQ(after[i], "lux_140=  1\r");
        } else {
            EXPECT_EQ(after[i], before[i]) << "line " << i;
        }
    }
    // One digit replaces another and the three blanks behind it disappear, so the file is exactly
    // three bytes shorter.
    EXPECT_EQ(written.size(), odd.size() - 3);
    EXPECT_EQ(ReadSettingInt("stagetune", "LUX_140", "0"), 1);
    EXPECT_EQ(ReadSettingString("Lights", "ZTracChannel"), "q");
    EXPECT_EQ(ReadSettingInt("Lights", "Comm Port", "0"), 2);
    EXPECT_EQ(ReadSettingInt("zoom", "timeout_ms", "0"), 15000);
    EXPECT_EQ(ReadSettingInt("zoom", "CommPort", "0"), 6);
}

// "[stagetune" has no closing bracket and so starts no section. The first write adds a proper
// section at the end, and the later ones must find that section and not add another.
TEST_F(SettingsTest, UnclosedHeaderNeverMakesTheFileGrow) {
    WriteIni("[stagetune\nLUX_140=0\n");
    WriteSetting("LUX_140", "1");
    const std::string once = ReadFile(IniPath());
    EXPECT_EQ(once, "[stagetune\nLUX_140=0\n[stagetune]\nLUX_140=1\n");
    // Alternating the value makes each call a real change and not a repeat that could be skipped.
    // The last write is a 0, hence the expected ending.
    for (int exits = 0; exits < 5; ++exits) {
        WriteSetting("LUX_140", "1");
        WriteSetting("LUX_140", "0");
    }
    EXPECT_EQ(ReadFile(IniPath()), "[stagetune\nLUX_140=0\n[stagetune]\nLUX_140=0\n");
}

// Parses are served again while the file keeps its identity, size and
// modification time; a change to any of them is read afresh.
TEST_F(SettingsTest, ReadsAreServedFromTheLastParseOfAnUnchangedFile) {
    // A fixed time far in the past is needed, because a file changed just now is read afresh each
    // time and would never show the reuse of a parse.
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    auto set_old_times = [&] { ASSERT_EQ(utimensat(AT_FDCWD, IniPath().c_str(), long_ago, 0), 0); };
    WriteIni("[zoom]\ntimeout_ms=111\n");
    set_old_times();
    EXPECT_EQ(ReadSettingInt(setting::kZoomTimeoutMs), 111);

    WriteIni("[zoom]\ntimeout_ms=222\n");  // same file, same size, same time
    set_old_times();
    // The outdated value is the expected result: it proves that the file was not read again.
    EXPECT_EQ(ReadSettingInt(setting::kZoomTimeoutMs), 111);

    const timespec later[2] = {{1000000001, 0}, {1000000001, 0}};
    // Only the modification time moves, by one second, while content and size stay the same. That
    // alone must bring out the 222 already in the file.
    ASSERT_EQ(utimensat(AT_FDCWD, IniPath().c_str(), later, 0), 0);
    EXPECT_EQ(ReadSettingInt(setting::kZoomTimeoutMs), 222);

    WriteIni("[zoom]\ntimeout_ms=3333\n");
    set_old_times();
    EXPECT_EQ(ReadSettingInt(setting::kZoomTimeoutMs), 3333);  // another size

    const std::string replacement = IniPath() + ".new";
    WriteFile(replacement, "[zoom]\ntimeout_ms=4444\n");
    // Size and modification time equal those of the file being replaced, so only the identity of
    // the file tells the two apart after the rename.
    ASSERT_EQ(utimensat(AT_FDCWD, replacement.c_str(), long_ago, 0), 0);
    fs::rename(replacement, IniPath());
    EXPECT_EQ(ReadSettingInt(setting::kZoomTimeoutMs), 4444);  // another file

    // A file changed just now is read afresh each time.
    WriteIni("[zoom]\ntimeout_ms=5555\n");
    EXPECT_EQ(ReadSettingInt(setting::kZoomTimeoutMs), 5555);
    // Same file and same size, and two quick writes may even get the same time stamp. Reusing the
    // parse of so recent a file could return 5555 here.
    WriteIni("[zoom]\ntimeout_ms=6666\n");
    EXPECT_EQ(ReadSettingInt(setting::kZoomTimeoutMs), 6666);
}

// The child must be waited for: until then it remains as a zombie and its number still counts as
// an existing process. _exit keeps the child from running the exit handlers and flushing the
// output buffers it inherited from the test program.
pid_t PidOfAnEndedProcess() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(SettingsTest, WriteRemovesTemporariesOfEndedProcessesOnly) {
    const std::string folder = base_ + "/Brevant/Settings";
    const std::string stale =
        folder + "/.brvini-" + std::to_string(PidOfAnEndedProcess()) + "-3.tmp";
    // The parent process is running and is not the writer itself, so the store has to check
    // whether the process exists and not just compare the number with its own.
    const std::string running = folder + "/.brvini-" + std::to_string(getppid()) + "-0.tmp";
    // The process has ended here too, but the prefix is a different one, so the file belongs to
    // somebody else and must stay.
    const std::string foreign =
        folder + "/.other-" + std::to_string(PidOfAnEndedProcess()) + "-0.tmp";
    for (const std::string& path : {stale, running, foreign}) WriteFile(path, "half a file");
    WriteSetting("LUX_140", "1");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_EQ(ReadSettingInt("stagetune", "LUX_140", "0"), 1);
}

TEST_F(SettingsTest, FolderThatRefusesNewFilesGetsTheFileRewrittenInPlace) {
    const std::string folder = base_ + "/Brevant/Settings";
    WriteIni("[stagetune]\nLUX_140=0\nReturnToHomePos=1\n");
    struct stat before;
    ASSERT_EQ(stat(IniPath().c_str(), &before), 0);
    // Without write permission on the folder no temporary file can be made in it and nothing
    // renamed, while the file itself can still be opened for writing.
    chmod(folder.c_str(), 0555);
    {
        // Permission bits do not hold back a process that runs as root, so the writes are made
        // while this object is alive.
        OrdinaryFilePermissions as_a_user;
        EXPECT_TRUE(WriteIniString(IniPath(), "stagetune", "LUX_140", "1"));
        // Going from "1" to "12" makes the file one byte longer, so rewriting in place has to cope
        // with a change of length and not just swap a character.
        EXPECT_TRUE(WriteIniString(IniPath(), "stagetune", "LUX_140", "12"));
        // There is no file to rewrite here and none can be created, so the write has to report
        // failure.
        EXPECT_FALSE(WriteIniString(folder + "/new.ini", "stagetune", "LUX_140", "1"));
    }
    // Restored so that a later run can clear the folder in SetUp.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(ReadFile(IniPath()), "[stagetune]\nLUX_140=12\nReturnToHomePos=1\n");
    struct stat after;
    ASSERT_EQ(stat(IniPath().c_str(), &after), 0);
    // An unchanged inode number shows that the old file was rewritten; a temporary renamed over it
    // would have brought a new one.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

}  // namespace
