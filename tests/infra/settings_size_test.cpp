// The settings store against a file far beyond any settings file: it reads
// as absent at once, says so once, and is never replaced by a write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "infra/file_limits.h"
#include "infra/paths.h"
#include "infra/settings.h"
#include "tests/support/board_test.h"
#include "tests/support/test_env.h"

namespace {

class SettingsSize : public BoardTest {};

TEST_F(SettingsSize, AFileTooLargeReadsAsAbsentWithOneLogLine) {
    const std::string path = GetSettingsPath();
    testenv::WriteSparseFile(path, "[stagetune]\nDebug=7\n", testenv::kHugeFileBytes);
    TakeLog();
    EXPECT_EQ(ReadSettingInt("stagetune", "Debug", "3"), 3);
    EXPECT_EQ(ReadSettingString("stagetune", "Debug", "none"), "none");
    EXPECT_EQ(Starting(TakeLog(), "File "),
              std::vector<std::string>{"File " + path + " is 2147483648 bytes, more than " +
                                       std::to_string(kMaxSettingsFileBytes) + ": read as absent"});
    WriteSetting("Debug", "1");
    EXPECT_EQ(std::filesystem::file_size(path), uintmax_t{2} << 30) << "kept as it was";
    EXPECT_EQ(ReadSettingInt("stagetune", "Debug", "3"), 3);

    // One byte past the limit is too large already.
    testenv::WriteSparseFile(path, "[stagetune]\nDebug=7\n", kMaxSettingsFileBytes + 1);
    EXPECT_EQ(ReadSettingInt("stagetune", "Debug", "3"), 3);
    EXPECT_EQ(Starting(TakeLog(), "File ").size(), 1u) << "a new size is logged again";
}

}  // namespace
