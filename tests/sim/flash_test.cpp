/*
 * Checks what the simulated board keeps in its flash file and what it falls back to when that file
 * is damaged, missing, unwritable or of the wrong kind. The usual path is to set a value in
 * working memory, save it, restart the board and read it back through the driver. Tests that move
 * the file do so through environment variables and then restart the board, because the new place
 * has to be in force before the next save or load. Files are also damaged or planted directly,
 * behind the board's back.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/sim/sim_fixture.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using FlashTest = SimBoardTest;

// The factory image holds 2 here and the tests save 20, so one read tells whether the flash was
// loaded or the factory values were used.
constexpr int kTargetWindowY = 100;

uint32_t UserWord(int index) {
    uint32_t value = 0;
    EXPECT_EQ(QBC_GetUserWord(0, index, &value), 1);
    return value;
}

// A 32-bit item of the program's user data block at byte offset b.
uint32_t BlockWord(int offset) {
    // The block starts at byte 60, which is user word 15, and its items need not be aligned to
    // words. Offset 101 gives address 161, so word 40 and lane 1: the upper three bytes of word 40
    // become the low ones and the lowest byte of word 41 becomes the top one.
    int address = 60 + offset;
    int word = address / 4;
    int lane = address % 4;
    // An aligned item must return here, since the line below would otherwise shift a 32-bit value
    // by 32, which is undefined in C++.
    if (lane == 0) return UserWord(word);
    return UserWord(word) >> (8 * lane) | UserWord(word + 1) << (32 - 8 * lane);
}

float BlockFloat(int offset) {
    uint32_t bits = BlockWord(offset);
    float value;
    // Copying the bytes reinterprets the bits as a float without breaking the aliasing rules; a
    // cast would convert the number instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// For the flash areas the value counts writes; a damaged area reads -1 and a missing file gives 0.
int32_t FlashStatusValue(int index) {
    int32_t value = 0;
    EXPECT_EQ(QBC_GetSystemValue(0, index, &value), 1);
    return value;
}

TEST_F(FlashTest, SavedParametersSurviveARestartUnsavedOnesDoNot) {
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY, 20), 1);
    ASSERT_EQ(QBC_SaveParams(0), 1);
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY + 1, 777), 1);  // not saved
    sim::Board::Restart();
    EXPECT_EQ(sim::Board::LastFlashLoad(), sim::FlashLoad::Loaded);
    EXPECT_EQ(Param(kTargetWindowY), 20);
    EXPECT_NE(Param(kTargetWindowY + 1), 777);
}

TEST_F(FlashTest, ResetBoardReloadsWorkingParametersAndUserWordsFromFlash) {
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY, 20), 1);
    ASSERT_EQ(QBC_SetUserWord(0, 20, 0x12345678u), 1);
    ASSERT_EQ(QBC_SaveParams(0), 1);
    ASSERT_EQ(QBC_SaveUserWords(0), 1);
    // The working copies are changed again after the save, so 20 and 0x12345678 can only come back
    // from flash.
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY, 55), 1);
    ASSERT_EQ(QBC_SetUserWord(0, 20, 1), 1);
    ASSERT_EQ(QBC_SetAxisPos(0, 0, 5000), 1);
    AdvanceClock(1000);
    ASSERT_EQ(QBC_ResetBoard(0), 1);
    EXPECT_EQ(Param(kTargetWindowY), 20);
    EXPECT_EQ(UserWord(20), 0x12345678u);
    EXPECT_EQ(Position(0), 0);  // counters restart; the stage stays
    // The counter went back to 0, but the stage still stands where the 5000 move left it, having
    // started at 150000.
    EXPECT_NEAR(sim::Board::StagePosition(0), 155000, 1);
}

TEST_F(FlashTest, FactoryImageHoldsAValidUserBlockAndPlausibleParameters) {
    EXPECT_EQ(UserWord(15) & 0xFF, 90u);
    // Auto-home enabled on X..Q, toward plus, with the machine's scales:
    // distance-coded marks on X, Y, Z (method 2), a single mark on Q (1).
    EXPECT_EQ(UserWord(15), 0x00000F5Au);
    // One byte for each axis, lowest first: 2, 2, 2 for X, Y, Z and 1 for Q.
    EXPECT_EQ(UserWord(16), 0x01020202u);
    EXPECT_EQ(BlockWord(101), 1000000000u);  // X software fence plus
    EXPECT_EQ(static_cast<int32_t>(BlockWord(113)), -1000000000);
    EXPECT_FLOAT_EQ(BlockFloat(125), 5.0f);                   // zoom park
    EXPECT_FLOAT_EQ(BlockFloat(55), 3.0f);                    // zoom position 1
    EXPECT_FLOAT_EQ(BlockFloat(91), 30.0f);                   // zoom position 10
    EXPECT_FLOAT_EQ(BlockFloat(151), 2.54f);                  // Z distance per revolution
    // A single byte inside the block: 60 + 135 is byte 195, which lies in word 48, lane 3, hence
    // the shift by 24. The stored 50 stands for 200 steps.
    EXPECT_EQ((UserWord((60 + 135) / 4) >> 24) & 0xFF, 50u);  // X steps per revolution / 4
    // Axis parameters repeat every 40 indices, so the entry at 58 for X is at 98 for Y and 138 for
    // Z.
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(Param(58 + 40 * axis), 1000);
    for (int axis = 0; axis < 5; ++axis) {
        EXPECT_GT(Param(61 + 40 * axis), 0);
        EXPECT_GT(Param(62 + 40 * axis), 0);
        EXPECT_GT(Param(66 + 40 * axis), 0);
        EXPECT_EQ(Param(68 + 40 * axis), 1000000000);
        EXPECT_EQ(Param(69 + 40 * axis), -1000000000);
        EXPECT_NE(Param(64 + 40 * axis) & 7, 0);
    }
    EXPECT_GT(Param(37), Param(36));  // joystick X maximum above centre
    EXPECT_GT(Param(36), Param(35));
    // Stick buttons 1..3 carry the speed, axis-lock and Z-track functions.
    EXPECT_EQ(Param(1) & 0xFFF, 0x321);
    // Lamp outputs 1..7 have a current limit in percent in bits 16..23.
    for (int lamp = 26; lamp <= 32; ++lamp) {
        int limit = (Param(lamp) >> 16) & 0xFF;
        EXPECT_GT(limit, 0) << lamp;
        EXPECT_LE(limit, 100) << lamp;
    }
    // Encoders: a signal type and an interpolation code of their lists.
    for (int axis = 0; axis < 4; ++axis) EXPECT_EQ(Param(16 + axis), 0x0106);
}

TEST_F(FlashTest, DamagedFlashFilesGiveTheFactoryImage) {
    const std::string file = sim::Board::BoardFile();
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY, 20), 1);
    ASSERT_EQ(QBC_SaveParams(0), 1);
    const std::string good = testenv::ReadFile(file);
    ASSERT_FALSE(good.empty());
    std::string flipped = good;
    // One changed bit leaves the length as it was, so the damage can only be noticed from the
    // content.
    flipped[100] ^= 0x01;
    struct Case {
        const char* name;
        std::string content;
    };
    for (const Case& c : {Case{"short", good.substr(0, good.size() / 2)}, Case{"flipped", flipped},
                          Case{"garbage", std::string(5000, 'x')}, Case{"empty", ""}}) {
        testenv::WriteFile(file, c.content);
        sim::Board::Restart();
        EXPECT_EQ(sim::Board::LastFlashLoad(), sim::FlashLoad::Corrupt) << c.name;
        EXPECT_EQ(Param(kTargetWindowY), 2) << c.name;  // factory value
        EXPECT_EQ(UserWord(15) & 0xFF, 90u) << c.name;
        uint32_t system = 0;
        ASSERT_EQ(QBC_GetSystemStatus(0, &system), 1);
        EXPECT_EQ(system & (QBC_SYSTEM_FLASH1_PARAM | QBC_SYSTEM_FLASH1_USER),
                  QBC_SYSTEM_FLASH1_PARAM | QBC_SYSTEM_FLASH1_USER)
            << c.name;
        EXPECT_EQ(FlashStatusValue(240), -1) << c.name;
    }
    // A save rewrites the damaged areas.
    ASSERT_EQ(QBC_SaveParams(0), 1);
    // Both areas need their own save before the system status can return to 0, because the damage
    // was flagged for parameters and user words separately.
    ASSERT_EQ(QBC_SaveUserWords(0), 1);
    uint32_t system = 0;
    ASSERT_EQ(QBC_GetSystemStatus(0, &system), 1);
    EXPECT_EQ(system, 0u);
    // A deleted file counts as Missing, unlike the empty one above, which counts as Corrupt.
    fs::remove(file);
    sim::Board::Restart();
    EXPECT_EQ(sim::Board::LastFlashLoad(), sim::FlashLoad::Missing);
    EXPECT_EQ(FlashStatusValue(240), 0);
}

TEST_F(FlashTest, SavesReplaceTheFileWholeAndCountTheirWrites) {
    ASSERT_EQ(QBC_SaveParams(0), 1);
    ASSERT_EQ(QBC_SaveParams(0), 1);
    ASSERT_EQ(QBC_SaveUserWords(0), 1);
    // A parameter save writes two copies, so two saves raise both counters to 2, while the user
    // area is written only by its own save.
    EXPECT_EQ(FlashStatusValue(240), 2);  // parameter area, first copy
    EXPECT_EQ(FlashStatusValue(241), 1);  // user area
    EXPECT_EQ(FlashStatusValue(244), 2);  // parameter area, second copy
    EXPECT_EQ(FlashStatusValue(242), 0);
    const fs::path folder = fs::path(sim::Board::BoardFile()).parent_path();
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
    // The count is still 2 after a restart, so it is kept in the flash file and not just in
    // memory.
    sim::Board::Restart();
    EXPECT_EQ(FlashStatusValue(240), 2);
}

TEST_F(FlashTest, AnUnwritableFlashFileFailsTheSaveAndKeepsTheFlash) {
    // A regular file stands where the path needs a folder, so creating the flash file fails even
    // for root, whom permission bits would not stop.
    const std::string blocked = testenv::Root() + "/blocked";
    testenv::WriteFile(blocked, "a file where a folder should be");
    setenv("QBCSIM_BOARD_FILE", (blocked + "/board0.flash").c_str(), 1);
    sim::Board::Restart();
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY, 20), 1);
    EXPECT_EQ(QBC_SaveParams(0), 0);
    // The failed save leaves the old 2 in flash while the working parameter keeps the new 20.
    EXPECT_EQ(sim::Board::FlashParam(kTargetWindowY), 2);
    EXPECT_EQ(Param(kTargetWindowY), 20);
    setenv("QBCSIM_BOARD_FILE", (testenv::Root() + "/board0.flash").c_str(), 1);
    sim::Board::Restart();
}

// Sets environment variables (or unsets them, for nullptr) for one scope.
class EnvironmentFor {
public:
    // Changes the variables but does not restart the board, so the test must call Restart itself
    // before they take effect. The old value is copied into a string before setenv, since the
    // pointer from getenv may not outlive the change; nullopt records that the variable was not
    // set, which differs from an empty value.
    EnvironmentFor(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) {
            const char* old = getenv(name);
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value) {
                setenv(name, value, 1);
            } else {
                unsetenv(name);
            }
        }
    }
    ~EnvironmentFor() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        // The restart comes after the loop so that the board starts with the restored settings.
        sim::Board::Restart();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

mode_t ModeOf(const std::string& path) {
    struct stat info;
    // lstat describes a link itself and not its target. A path that cannot be read gives 0, which
    // matches no file type.
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// A pipe in the flash file's place would hang the start.
TEST_F(FlashTest, ABoardFileThatIsNoRegularFileGivesTheFactoryImageAtOnce) {
    const std::string fifo = testenv::Root() + "/pipe.flash";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EnvironmentFor env{{"QBCSIM_BOARD_FILE", fifo.c_str()}};
    testing::internal::CaptureStderr();
    sim::Board::Restart();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sim::Board::LastFlashLoad(), sim::FlashLoad::Corrupt);
    EXPECT_NE(said.find("qbcsim: " + fifo + " is not a regular file"), std::string::npos) << said;
    EXPECT_EQ(Param(kTargetWindowY), 2);
    EXPECT_EQ(QBC_SaveParams(0), 0);  // never replaced
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));
}

TEST_F(FlashTest, SaveNeverWritesThroughAPlantedLink) {
    const std::string file = sim::Board::BoardFile();
    const std::string folder = fs::path(file).parent_path().string();
    const std::string victim = testenv::Root() + "/victim";
    testenv::WriteFile(victim, "precious");
    // The simulator runs inside the test process, so getpid gives the number its temporary names
    // would carry. A save that opened one of these names without insisting on a new file would
    // follow the link and overwrite the victim.
    fs::create_symlink(victim, file + ".tmp" + std::to_string(getpid()));
    for (int n = 0; n < 50; ++n) {
        fs::create_symlink(victim, folder + "/.qbcsim-" + std::to_string(getpid()) + "-" +
                                       std::to_string(n) + ".tmp");
    }
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY, 20), 1);
    EXPECT_EQ(QBC_SaveParams(0), 1);
    EXPECT_EQ(testenv::ReadFile(victim), "precious");
    // The flash file must be a real file after the save, not one of the links moved into its
    // place.
    EXPECT_FALSE(fs::is_symlink(file));
    sim::Board::Restart();
    EXPECT_EQ(sim::Board::LastFlashLoad(), sim::FlashLoad::Loaded);
    EXPECT_EQ(Param(kTargetWindowY), 20);
}

// With neither a data folder nor a home folder the flash lives in the
// temporary folder, in a folder private to the user; one that others can
// enter is neither read nor written.
TEST_F(FlashTest, DefaultFolderOutsideTheHomeIsPrivate) {
    const std::string temp = testenv::Root() + "/tmp";
    fs::create_directories(temp);
    EnvironmentFor env{{"QBCSIM_BOARD_FILE", nullptr},
                       {"HOME", nullptr},
                       {"XDG_DATA_HOME", nullptr},
                       {"TMPDIR", temp.c_str()}};
    // With the mask cleared, a new folder gets exactly the permissions asked for, so the 0700
    // below must come from the simulator and not from the user's mask.
    mode_t old_mask = umask(0);
    sim::Board::Restart();
    const std::string folder = temp + "/brevant-sim-" + std::to_string(geteuid());
    EXPECT_EQ(sim::Board::BoardFile(), folder + "/board0.flash");
    ASSERT_EQ(QBC_SetParam(0, kTargetWindowY, 20), 1);
    EXPECT_EQ(QBC_SaveParams(0), 1);
    umask(old_mask);
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
    sim::Board::Restart();
    EXPECT_EQ(sim::Board::LastFlashLoad(), sim::FlashLoad::Loaded);

    chmod(folder.c_str(), 0755);  // open to others
    testing::internal::CaptureStderr();
    // The folder still holds a valid image with 20 in it, yet the result must be Missing and not
    // Loaded: the open permissions alone rule the file out.
    sim::Board::Restart();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sim::Board::LastFlashLoad(), sim::FlashLoad::Missing);
    EXPECT_NE(said.find("is not a private folder"), std::string::npos) << said;
    EXPECT_EQ(QBC_SaveParams(0), 0);
}

}  // namespace
