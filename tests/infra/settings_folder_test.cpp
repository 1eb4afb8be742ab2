// The settings folder of a new user: made owner-only on the first use, so
// what the first run writes is there for the next.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "infra/setting_keys.h"
#include "infra/settings.h"
#include "tests/infra/process_helpers.h"
#include "tests/support/test_env.h"
#include "tools/brvlog/log_viewer.h"

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

mode_t ModeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class SettingsFolderTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(viewer_.Open(&error)) << error;
        viewer_.Poll();
    }

    // A base folder no run has used yet.
    const std::string base_ = infratest::MakeScratchFolder("new-user") + "/data";
    const std::string folder_ = base_ + "/Brevant/Settings";
    infratest::ScopedEnv env_{"BRV_SETTINGS", base_};
    LogViewer viewer_;
};

TEST_F(SettingsFolderTest, FirstRunMakesTheFolderAndTheNextRunReadsWhatItWrote) {
    infratest::Child first_run([](infratest::Child&) {
        if (ReadSettingInt(setting::kLux140) != 0) return 1;
        WriteSetting(setting::kLux140, "1");
        return 0;
    });
    ASSERT_EQ(first_run.Wait(), 0);
    EXPECT_TRUE(fs::is_directory(folder_));
    EXPECT_EQ(ModeOf(folder_), 0700u);
    EXPECT_EQ(viewer_.Poll(), (Lines{"Created the settings folder " + folder_}));

    infratest::Child next_run(
        [](infratest::Child&) { return ReadSettingInt(setting::kLux140) == 1 ? 0 : 1; });
    EXPECT_EQ(next_run.Wait(), 0);
    EXPECT_EQ(viewer_.Poll(), Lines{}) << "made once only";
}

// Whatever comes first, a read or a write, makes the folder; a folder that
// is there is left as it is.
TEST_F(SettingsFolderTest, ReadOrPathMakesTheFolderOnceAndKeepsAnExistingOne) {
    mode_t old_mask = umask(0);
    EXPECT_EQ(ReadSettingInt(setting::kZoomTimeoutMs), 30000);
    umask(old_mask);
    EXPECT_EQ(ModeOf(folder_), 0700u);
    EXPECT_EQ(ModeOf(base_ + "/Brevant"), 0700u);
    EXPECT_EQ(viewer_.Poll(), (Lines{"Created the settings folder " + folder_}));

    fs::remove_all(base_);
    EXPECT_EQ(GetSettingsPath(), folder_ + "/Brevant.ini");
    EXPECT_TRUE(fs::is_directory(folder_));
    EXPECT_EQ(GetSettingsPath("Other\\x.ini"), base_ + "/Brevant/Other/x.ini");
    EXPECT_FALSE(fs::exists(base_ + "/Brevant/Other")) << "only the settings folder is made";
    EXPECT_EQ(viewer_.Poll(), (Lines{"Created the settings folder " + folder_}));

    chmod(folder_.c_str(), 0750);  // the user's own choice
    WriteSetting(setting::kLux140, "1");
    EXPECT_EQ(ModeOf(folder_), 0750u);
    EXPECT_EQ(viewer_.Poll(), Lines{});
}

// Something in the folder's place: defaults, a write that does nothing, and
// no claim that a folder was made.
TEST_F(SettingsFolderTest, AFileInThePlaceOfTheFolderGivesDefaults) {
    testenv::WriteFile(folder_, "not a folder");
    EXPECT_EQ(ReadSettingInt(setting::kZoomTimeoutMs), 30000);
    WriteSetting(setting::kLux140, "1");
    EXPECT_EQ(ReadSettingInt(setting::kLux140), 0);
    EXPECT_EQ(testenv::ReadFile(folder_), "not a folder");
    EXPECT_EQ(viewer_.Poll(), Lines{});
}

}  // namespace
