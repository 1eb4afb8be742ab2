/*
 * Checks saving and loading of parameter files against the board, from whole round trips down to
 * single lines, damaged files and refused paths. A test queues the file chooser's answers in
 * prompts, runs SaveParamFile or LoadParamFile, or hands a text straight to the reader, and then
 * compares four places: the g_params mirror, the board, the user data and the log. The log is
 * emptied just before an action whose lines are counted, since TakeLog returns all that has
 * gathered since the last call.
 */
#include "params/param_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

#include "controller/homing_state.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/file_limits.h"
#include "infra/named_lock.h"
#include "infra/paths.h"
#include "infra/settings.h"
#include "params/param_set.h"
#include "params/params.h"
#include "tests/params/board_fixture.h"
#include "tests/support/permissions.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

// The plus and minus fence of axes 0 to 3, 40 numbers apart. A save writes these as open, so the
// round trip has to treat them apart from the other parameters.
constexpr int kFenceParams[] = {68, 69, 108, 109, 148, 149, 188, 189};

bool IsFenceParam(int number) {
    return std::find(std::begin(kFenceParams), std::end(kFenceParams), number) !=
           std::end(kFenceParams);
}

// The open value of a fence parameter: P068 + 40 x axis is the plus fence.
int32_t OpenFence(int number) { return number % 40 == 28 ? 1000000000 : -1000000000; }

// Three digits at least, so that the value of a parameter below 1000 starts at the sixth
// character, where the reader looks for it: number 5 with value 7 gives "P005 7".
std::string ParamLine(int number, int32_t value) {
    char line[32];
    std::snprintf(line, sizeof line, "P%03d %d", number, value);
    return line;
}

// Reads the word from the board itself, not from the program's tables.
uint32_t UserWord(int index) {
    uint32_t value = 0;
    QBC_GetUserWord(0, index, &value);
    return value;
}

// Splits strictly at CR LF. A bare line feed stays inside its line, and a last line without an end
// gets a mark, so either makes a comparison fail: "a\r\nb" gives "a" and "b<no line end>". A text
// that ends in CR LF adds no empty line.
std::vector<std::string> SplitCrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line end>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Holds "UFC_LOCK" from another thread for as long as the object lives.
class LockHeldElsewhere {
public:
    // Returns after the other thread has made its attempt, so held() gives the final answer from
    // then on.
    LockHeldElsewhere() {
        holder_ = std::thread([this] {
            NamedLock lock;
            // held_ is written before acquired_; the constructor waits for acquired_ and so cannot
            // return with held_ still unsettled.
            held_ = lock.Acquire("UFC_LOCK", 1000);
            // Set after a failed attempt too, or the constructor would wait for ever. That is why
            // a test has to check held().
            acquired_ = true;
            while (!release_) std::this_thread::yield();
            // Released on the thread that acquired it.
            if (held_) lock.Release();
        });
        while (!acquired_) std::this_thread::yield();
    }
    // The thread must be told to end and be joined, because destroying a std::thread that is still
    // joinable terminates the program.
    ~LockHeldElsewhere() {
        release_ = true;
        holder_.join();
    }
    bool held() const { return held_; }

private:
    // Declared ahead of the flags that its thread uses, so the thread is started in the
    // constructor's body, where the flags are initialised already. Starting it in the initialiser
    // list would be too early.
    std::thread holder_;
    std::atomic<bool> acquired_{false};
    std::atomic<bool> release_{false};
    std::atomic<bool> held_{false};
};

// Adds a short way to load a text as a parameter file to the opened board of BoardFixture.
class ParamFile : public BoardFixture {
protected:
    std::string ParPath(const std::string& name) const { return ProgramDir() + "/" + name; }

    // Goes straight to the reader, without the file chooser. The same file is rewritten at each
    // call, so a test may load several texts in turn.
    void Load(const std::string& text) {
        const std::string path = ParPath("rules.par");
        testenv::WriteFile(path, text);
        ReadParamFile(std::fopen(path.c_str(), "r"));
    }
};

TEST_F(ParamFile, SavedFileLoadsBackEverythingButTheOpenedFences) {
    // A recognisable state: servo parameters of every axis, a closed fence
    // on a homed X, and user data of all three kinds.
    for (int axis = 0; axis < 5; ++axis) {
        for (int x_number = 50; x_number <= 56; ++x_number) {
            // Gives a different value to each axis and number, for example 2047 for number 50 of
            // axis 2, so a line that lands on the wrong parameter shows up.
            g_params[AxisParam(x_number, axis)] = 1000 * axis + x_number - 3;
        }
    }
    WriteChangedParams();
    brv_user_box_data.homing_enabled[1] = true;
    brv_user_box_data.machine_zero_offset[2] = -12345;
    brv_user_box_data.zoom_backlash = -0.25f;
    brv_user_box_data.zoom_position[3] = 17.5f;
    brv_user_box_data.sw_fence_enabled[0] = true;
    brv_user_box_data.sw_fence_plus[0] = 500;
    brv_user_box_data.sw_fence_minus[0] = -500;
    PackUserData();
    // The fence is closed on an axis that is homed and has its fence enabled, so both are set
    // before the call. The check of P068 confirms that it closed.
    g_axis_homed[0] = true;
    EnableSoftwareFences();
    ASSERT_EQ(g_params[68], 500);

    int32_t saved[kParamCount];
    std::copy(std::begin(g_params), std::end(g_params), saved);
    // Taken after the packing and before the save, as the state that the load must bring back.
    const UserDataTable saved_items = g_user_data_items;

    const std::string path = ParPath("round.par");
    prompts.files = {path};
    SaveParamFile();

    // The fences were opened for the file and closed again afterwards.
    EXPECT_EQ(g_params[68], 500);
    EXPECT_EQ(BoardParam(68), 500);
    const std::vector<std::string> lines = SplitCrLfLines(testenv::ReadFile(path));
    // Five version lines come first, then one line for each parameter and one for each user item.
    // Parameter n is therefore at index 5 + n, and the first user item at 5 + kParamCount.
    ASSERT_EQ(lines.size(), 5u + kParamCount + kUserDataItemCount);
    EXPECT_EQ(lines[0].rfind("Firmware Version 0x", 0), 0u) << lines[0];
    EXPECT_EQ(lines[4].rfind("DLL Version 0x", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], ParamLine(0, saved[0]));
    EXPECT_EQ(lines[5 + 92], ParamLine(92, saved[92]));
    // The file holds the open values, plus or minus 1000000000, even though P068 was 500 when the
    // save began.
    for (int number : kFenceParams)
        EXPECT_EQ(lines[5 + number], ParamLine(number, OpenFence(number)));
    EXPECT_EQ(lines[5 + kParamCount], "P1000 90");
    EXPECT_EQ(lines.back(), "P1163 0");

    // Scramble mirror, board and user data, then load the file back.
    for (int axis = 0; axis < 5; ++axis) {
        // Zeroes the values that were set above, so that they can come back from the file alone.
        for (int x_number = 50; x_number <= 56; ++x_number) g_params[AxisParam(x_number, axis)] = 0;
    }
    WriteChangedParams();
    InitUserData();
    WriteUserData();
    TakeLog();

    prompts.files = {path};
    LoadParamFile();

    for (int number = 0; number < kParamCount; ++number) {
        int32_t expected = saved[number];
        // The fences come back open, not as the 500 and -500 in force at the save.
        if (IsFenceParam(number)) expected = OpenFence(number);
        EXPECT_EQ(g_params[number], expected) << "P" << number;
        EXPECT_EQ(BoardParam(number), expected) << "P" << number;
    }
    for (size_t i = 0; i < saved_items.size(); ++i) {
        EXPECT_EQ(g_user_data_items[i].byte_value, saved_items[i].byte_value)
            << saved_items[i].item;
        EXPECT_EQ(g_user_data_items[i].int_value, saved_items[i].int_value) << saved_items[i].item;
        EXPECT_EQ(g_user_data_items[i].float_value, saved_items[i].float_value)
            << saved_items[i].item;
    }
    EXPECT_TRUE(brv_user_box_data.homing_enabled[1]);
    EXPECT_EQ(brv_user_box_data.machine_zero_offset[2], -12345);
    EXPECT_EQ(brv_user_box_data.zoom_backlash, -0.25f);
    EXPECT_EQ(brv_user_box_data.zoom_position[3], 17.5f);
    // The user area holds the loaded block (not yet committed).
    UserDataItem offset_row = *FindUserDataItem(1018);
    offset_row.int_value = 0;
    ReadUserItem(offset_row);
    EXPECT_EQ(offset_row.int_value, -12345);

    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Starting(log, "File name ").size(), 1u);
    // The five version lines are not parameter lines, so a load reports them as invalid, but not
    // as errors.
    EXPECT_EQ(Starting(log, "Not a valid line:").size(), 5u);
    EXPECT_EQ(Starting(log, "Error").size(), 0u);
}

TEST_F(ParamFile, BothChoosersAskForParFilesInTheProgramFolder) {
    // No file chosen, twice: both commands must end after the chooser, without logging a file
    // name.
    prompts.files = {std::nullopt, std::nullopt};
    SaveParamFile();
    LoadParamFile();
    ASSERT_EQ(prompts.file_choices.size(), 2u);
    for (const FileChoice& choice : prompts.file_choices) {
        EXPECT_EQ(choice.owner, nullptr);
        EXPECT_EQ(choice.title, "par File to Save");
        EXPECT_EQ(choice.filter_name, "Par Files (*.par)");
        EXPECT_EQ(choice.pattern, "*.par");
        EXPECT_EQ(choice.initial_name, "brv.par");
        EXPECT_EQ(choice.initial_dir, ProgramDir());
    }
    EXPECT_TRUE(Starting(TakeLog(), "File name ").empty());
}

TEST_F(ParamFile, UserItemsAreWrittenInTheChosenOutputFormat) {
    const std::string path = ParPath("format.par");
    // The format is looked up at each save, so changing the setting between two saves of the same
    // file is enough.
    WriteSetting("UserOutputFormat", "1");
    prompts.files = {path};
    SaveParamFile();
    std::string hex = testenv::ReadFile(path);
    WriteSetting("UserOutputFormat", "0");
    prompts.files = {path};
    SaveParamFile();
    std::string decimal = testenv::ReadFile(path);

    // Hexadecimal items are written byte by byte, highest first: 90 is 5A, 1000000000 is
    // 3B,9A,CA,00, and the float 5 is its bit pattern 40,A0,00,00. The line ends around each text
    // make it match a whole line.
    for (const char* line : {"\r\nP1000 5A\r\n", "\r\nP1101 3B,9A,CA,00\r\n",
                             "\r\nP1113 C4,65,36,00\r\n", "\r\nP1125 40,A0,00,00\r\n"}) {
        EXPECT_NE(hex.find(line), std::string::npos) << line;
    }
    for (const char* line :
         {"\r\nP1000 90\r\n", "\r\nP1101 1000000000\r\n", "\r\nP1113 -1000000000\r\n",
          "\r\nP1125 5\r\n", "\r\nP1151 2.54\r\n"}) {
        EXPECT_NE(decimal.find(line), std::string::npos) << line;
    }
}

TEST_F(ParamFile, LinesFollowTheParseRules) {
    // Values that differ from those in the file, to tell a line that was applied from one that was
    // passed over.
    g_params[12] = 55;
    g_params[51] = 66;
    g_params[52] = 44;
    Load(
        "Firmware Version 0x2.0.0.B (2.0.0.11)\r\n"
        "P12 100\r\n"  // value from the sixth character: "00"
        "p050 0x1F\n"  // lower case, hexadecimal, bare line feed
        "P512 7\r\n"
        "P1200 5\r\n"
        "P1195 1\r\n"
        "Pxyz 5\r\n"
        "P051 abc\r\n"  // no number: P051 keeps its value
        "P1001 3\r\n"
        "P052 77");  // last line without a line end
    EXPECT_EQ(g_params[12], 0);
    EXPECT_EQ(BoardParam(12), 0);
    EXPECT_EQ(g_params[50], 31);
    EXPECT_EQ(BoardParam(50), 31);
    EXPECT_EQ(g_params[51], 66);
    EXPECT_EQ(g_params[52], 44);  // a last line without a line end is not applied
    EXPECT_TRUE(brv_user_box_data.homing_enabled[0]);
    // P1001 holds one bit for each axis: 3 has bits 0 and 1 set, so homing is on for axes 0 and 1
    // and off for axis 2.
    EXPECT_TRUE(brv_user_box_data.homing_enabled[1]);
    EXPECT_FALSE(brv_user_box_data.homing_enabled[2]);

    const std::vector<std::string> log = TakeLog();
    // 1195 is reported twice, first as missing from the list and then as a bad number. -1 stands
    // for "Pxyz", whose number cannot be read.
    const std::vector<std::string> expected_errors = {
        "Error param is 512",
        "Error param is 1200",
        "Error could not find param 1195 in the parameter list",
        "Error param is 1195",
        "Error param is -1",
    };
    EXPECT_EQ(Starting(log, "Error"), expected_errors);
    // A bad line is logged as read, without the carriage return of its line end.
    const std::vector<std::string> invalid = Starting(log, "Not a valid line:");
    const std::vector<std::string> expected_invalid = {
        "Not a valid line:Firmware Version 0x2.0.0.B (2.0.0.11)", "Not a valid line:P051 abc"};
    EXPECT_EQ(invalid, expected_invalid);
    EXPECT_EQ(Starting(log, "Last line"),
              std::vector<std::string>{"Last line has no line end, not applied:P052 77"});
}

// A compare and the command-line tool read a file as a load does: the same
// lines taken, the others handed to the sink with why; the compare logs
// nothing, also when it refuses a file.
TEST_F(ParamFile, SetsReadTheLinesALoadWouldApply) {
    const std::string path = ParPath("set.par");
    testenv::WriteFile(path,
                       "Firmware Version 0x2.0.0.B (2.0.0.11)\r\n"
                       "a note\r\n"
                       "P12 100\r\n"
                       "p050 0x1F\n"
                       "P512 7\r\n"
                       "P1195 1\r\n"
                       "P051 abc\r\n"
                       "P1001 3\r\n"
                       "P052 77");
    TakeLog();
    std::string error;
    const std::optional<ParamSet> set = ReadParamSetFile(path, error);
    ASSERT_TRUE(set) << error;
    EXPECT_TRUE(TakeLog().empty());
    // The three lines that apply are P12, p050 and P1001.
    EXPECT_EQ(set->present.count(), 3u);
    EXPECT_EQ(set->Get(12), 0);
    EXPECT_EQ(set->Get(50), 31);
    EXPECT_EQ(set->Get(SlotOfNumber(1001)), 3);
    // A refused line leaves its slot empty instead of 0, so a compare can tell a missing value
    // from a zero one.
    EXPECT_EQ(set->Get(51), std::nullopt);
    EXPECT_EQ(set->Get(52), std::nullopt);  // the unended last line
    // Lines that are no parameter lines are kept as version text, with their carriage returns
    // removed.
    EXPECT_EQ(set->versions, "Firmware Version 0x2.0.0.B (2.0.0.11)\na note\n");

    // Reads the same file through the sink directly, to see what the set alone does not hold: the
    // count, the firmware word and the bad lines.
    FILE* stream = std::fopen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    ParamSetSink sink;
    ParseParamLines(stream, sink);
    std::fclose(stream);
    EXPECT_EQ(sink.set(), *set);
    EXPECT_EQ(sink.taken(), 3);
    // The four parts of 0x2.0.0.B become one byte each: 02, 00, 00, 0B.
    EXPECT_EQ(sink.firmware_word(), 0x0200000Bu);
    // The firmware line is recognised and not listed as bad, while the note is. The last entry has
    // no line feed because the file had none there.
    const std::vector<std::string> bad = {"a note\n", "P512 7\n", "P1195 1\n", "P051 abc\n",
                                          "P052 77"};
    EXPECT_EQ(sink.bad_lines(), bad);
    // The firmware line, the note and "P051 abc". The two bad numbers are logged as errors
    // instead.
    EXPECT_EQ(Starting(TakeLog(), "Not a valid line:").size(), 3u);  // the load's log lines

    const std::string folder = ParPath("folder.par");
    fs::create_directories(folder);
    EXPECT_FALSE(ReadParamSetFile(folder, error));
    EXPECT_EQ(error, "It is a folder.");
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(ParamFile, UserItemsParseByTheirKind) {
    // Four-digit item numbers put a blank at the sixth character, so a hex
    // text reads as its leading decimal digits and "0x" is not recognised.
    Load(
        "P1000 5A\r\n"
        "P1101 00,00,01,F4\r\n"
        "P1105 0x5A\r\n"
        "P1109 -77\r\n");
    // "5A" read as decimal stops at the A and leaves 5.
    EXPECT_EQ(FindUserDataItem(1000)->byte_value, 5);
    // The default of this fence is not 0, so the 0 shows that the line was applied and read up to
    // its first comma. For P1105 the scan stops at the x in the same way.
    EXPECT_EQ(brv_user_box_data.sw_fence_plus[0], 0);
    EXPECT_EQ(brv_user_box_data.sw_fence_plus[1], 0);
    EXPECT_EQ(brv_user_box_data.sw_fence_plus[2], -77);
}

TEST_F(ParamFile, FloatItemChangesOnlyItsOwnBytes) {
    uint32_t before[QBC_USER_WORD_COUNT];
    // The whole user area is kept, so that the check can cover the neighbours of the changed bytes
    // too.
    for (int i = 0; i < QBC_USER_WORD_COUNT; ++i) before[i] = UserWord(i);
    Load("P1051 -0.25\r\n");
    EXPECT_EQ(brv_user_box_data.zoom_backlash, -0.25f);
    // Item 1051: byte 111 of the user area, lane 3 of word 27 and three
    // bytes of word 28.
    uint32_t bits = 0;
    const float value = -0.25f;
    // Copies the float's bit pattern; for -0.25 it is BE800000 in hexadecimal.
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < QBC_USER_WORD_COUNT; ++i) {
        uint32_t expected = before[i];
        // Byte 111 is 27 x 4 + 3, the top byte of word 27, and takes the float's lowest byte. The
        // other three go into the lower part of word 28, whose top byte belongs to the next item.
        if (i == 27) expected = (before[i] & 0x00FFFFFFu) | (bits << 24);
        if (i == 28) expected = (before[i] & 0xFF000000u) | (bits >> 8);
        EXPECT_EQ(UserWord(i), expected) << "word " << i;
    }
}

TEST_F(ParamFile, SaveReplacesTheTargetOnlyWhenTheWriteSucceeded) {
    const std::string path = ParPath("replace.par");
    testenv::WriteFile(path, "old contents\r\n");
    prompts.files = {path};
    SaveParamFile();
    EXPECT_EQ(testenv::ReadFile(path).rfind("Firmware Version", 0), 0u);

    // A target that cannot be replaced (a folder) is left as it was and no
    // partial file stays behind.
    const std::string folder = ParPath("folder.par");
    fs::create_directories(folder);
    prompts.files = {folder};
    TakeLog();
    SaveParamFile();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(Starting(TakeLog(), "Error could not write ").size() == 1u);
    // A folder that does not exist: nothing to write to.
    prompts.files = {ParPath("missing/brv.par")};
    SaveParamFile();
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Starting(log, "Error fptr is NULL").size(), 1u);
    EXPECT_EQ(Starting(log, "Error could not write " + ParPath("missing/brv.par") + ": ").size(),
              1u);
    // The user is told of both failures.
    ASSERT_EQ(prompts.questions.size(), 2u);
    for (const ScriptedPrompts::Question& box : prompts.questions) {
        EXPECT_EQ(box.caption, "Save To File");
        EXPECT_EQ(box.text.rfind("The parameter file could not be saved.\n", 0), 0u) << box.text;
        EXPECT_EQ(box.buttons, PromptButtons::Ok);
    }
    EXPECT_NE(prompts.questions[1].text.find("missing/brv.par"), std::string::npos);

    // Covers all the saves above, the good one and both failures.
    for (const auto& entry : fs::directory_iterator(ProgramDir())) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}

TEST_F(ParamFile, LockHeldElsewhereStopsBothCommandsBeforeTheDialog) {
    LockHeldElsewhere other;
    // Without this check the test would say nothing about the lock if the other thread had failed
    // to get it.
    ASSERT_TRUE(other.held());
    // Answers are ready for both commands, so a chooser that did open would be seen in
    // file_choices and the save would leave a file.
    prompts.files = {ParPath("locked.par"), ParPath("locked.par")};
    SaveParamFile();
    LoadParamFile();
    EXPECT_TRUE(prompts.file_choices.empty());
    EXPECT_FALSE(fs::exists(ParPath("locked.par")));
    const std::vector<std::string> expected = {"Failed to get UFC_LOCK BRV_QBCSaveParamToFilebd",
                                               "Failed to get UFC_LOCK BRV_QBCLoadParamFromFilebd"};
    EXPECT_EQ(Starting(TakeLog(), "Failed to get UFC_LOCK"), expected);
}

TEST_F(ParamFile, NullStreamsAreReported) {
    EXPECT_FALSE(WriteParamFile(nullptr));
    ReadParamFile(nullptr);
    EXPECT_EQ(Starting(TakeLog(), "Error fptr is NULL").size(), 2u);
}

// A copy interrupted inside "P300 1250000" must not put 125 into P300.
TEST_F(ParamFile, CutOffLastLineNeverReachesTheBoard) {
    g_params[300] = 7;
    // The board gets the same 7 as the mirror, so the check can show that neither was changed.
    StoreParam(300, 7);
    Load("P299 5\r\nP300 125");
    EXPECT_EQ(g_params[299], 5);
    EXPECT_EQ(g_params[300], 7);
    EXPECT_EQ(BoardParam(300), 7);
    EXPECT_EQ(Starting(TakeLog(), "Last line"),
              std::vector<std::string>{"Last line has no line end, not applied:P300 125"});
    // The complete line is applied, which shows that it was the missing line end that held the
    // first one back.
    Load("P300 1250000\n");
    EXPECT_EQ(BoardParam(300), 1250000);
}

// A pipe, a device or a folder is refused at once (it would block or never
// end while the board lock is held), as is a file that cannot be read.
TEST_F(ParamFile, LoadReadsRegularFilesOnly) {
    // Opening a named pipe for reading waits until somebody opens it for writing, and nobody does
    // here.
    const std::string fifo = ParPath("pipe.par");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = ParPath("folder.par");
    fs::create_directories(folder);
    const std::string unreadable = ParPath("locked.par");
    testenv::WriteFile(unreadable, "P050 1\n");
    chmod(unreadable.c_str(), 0);
    struct Case {
        std::string path;
        std::string log;
        std::string reason;
    };
    const Case cases[] = {
        {fifo, "Error not a regular file " + fifo + " (a named pipe)", "It is a named pipe."},
        {folder, "Error not a regular file " + folder + " (a folder)", "It is a folder."},
        {"/dev/zero", "Error not a regular file /dev/zero (a device)", "It is a device."},
        {unreadable, "Error could not open " + unreadable + ": Permission denied",
         "Permission denied"},
    };
    // Permission bits do not hold back root, so the unreadable file needs the rights of an
    // ordinary user to fail.
    OrdinaryFilePermissions as_a_user;
    for (const Case& c : cases) {
        // Set again for each case. The unreadable file would put 1 here if it were read after all.
        g_params[50] = 99;
        prompts.files = {c.path};
        prompts.questions.clear();
        TakeLog();
        LoadParamFile();
        EXPECT_EQ(g_params[50], 99) << c.path;
        EXPECT_EQ(Starting(TakeLog(), "Error"), std::vector<std::string>{c.log});
        ASSERT_EQ(prompts.questions.size(), 1u) << c.path;
        EXPECT_EQ(prompts.questions[0].caption, "Load From File");
        EXPECT_EQ(prompts.questions[0].text,
                  "The parameter file could not be loaded.\n" + c.path + "\n" + c.reason);
    }
}

// A file far beyond what a parameter file holds is refused before a byte is
// read, and its box says why.
TEST_F(ParamFile, LoadRefusesAFileTooLargeToBeAParameterFile) {
    const std::string path = ParPath("huge.par");
    // The file starts with a valid line, so reading even its beginning would change P050. Being
    // sparse, it takes up hardly any disk space.
    testenv::WriteSparseFile(path, "P050 1\n", testenv::kHugeFileBytes);
    g_params[50] = 99;
    prompts.files = {path};
    TakeLog();
    LoadParamFile();
    EXPECT_EQ(g_params[50], 99);
    // The size is 2 to the power of 31, one more than a signed 32-bit number holds, so it also
    // shows that the size is not cut down on its way to the message.
    EXPECT_EQ(Starting(TakeLog(), "Error"),
              std::vector<std::string>{"Error file too large " + path + " (2147483648 bytes)"});
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].text,
              "The parameter file could not be loaded.\n" + path +
                  "\nIt is 2147483648 bytes, more than a parameter file holds (" +
                  std::to_string(kMaxParamFileBytes) + ").");
}

// A file of NUL bytes logs its first invalid lines and a count of the rest,
// not one line per buffer.
TEST_F(ParamFile, GarbageLogsTheFirstInvalidLinesAndACount) {
    const std::string path = ParPath("zeros.par");
    // Valid lines stand before and after the NUL bytes, to show that the reader goes on after
    // them. 1048576 bytes and the line feed make 1989 full pieces of 527 and a shorter one.
    testenv::WriteFile(path, "P050 7\n" + std::string(1 << 20, '\0') + "\nP051 8\n");
    TakeLog();
    ReadParamFile(std::fopen(path.c_str(), "r"));
    const std::vector<std::string> log = TakeLog();
    EXPECT_EQ(Starting(log, "Not a valid line:").size(), 5u);
    // The reader takes 527 characters at a time: 1990 pieces of NUL bytes.
    EXPECT_TRUE(Has(log, "1985 more lines were not valid"));
    EXPECT_EQ(g_params[50], 7);
    EXPECT_EQ(g_params[51], 8);
}

TEST_F(ParamFile, FolderThatRefusesNewFilesGetsAnExistingFileRewrittenInPlace) {
    const std::string folder = ParPath("readonly");
    fs::create_directories(folder);
    const std::string path = folder + "/brv.par";
    // A long old text shows whether the rewrite also cuts the file to its new length.
    testenv::WriteFile(path, std::string(100000, 'q'));
    // Without write permission no file can be created in the folder, a temporary one included, but
    // the existing file itself can still be written.
    chmod(folder.c_str(), 0555);
    prompts.files = {path, folder + "/new.par"};
    {
        // Ends with the block, before the folder's permissions are restored below.
        OrdinaryFilePermissions as_a_user;
        SaveParamFile();
        SaveParamFile();
    }
    chmod(folder.c_str(), 0755);
    const std::string written = testenv::ReadFile(path);
    EXPECT_EQ(written.rfind("Firmware Version", 0), 0u);
    EXPECT_EQ(written.find('q'), std::string::npos);  // nothing of the old text is left
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
    EXPECT_FALSE(fs::exists(folder + "/new.par"));
    // One entry is left in the folder, so neither a new file nor a temporary one was created.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    ASSERT_EQ(prompts.questions.size(), 1u);  // only the new file failed
    EXPECT_NE(prompts.questions[0].text.find("new.par\nPermission denied"), std::string::npos)
        << prompts.questions[0].text;
}

TEST_F(ParamFile, SaveUsesAShortTemporaryNameAndRemovesStaleOnes) {
    // 255 bytes is the usual limit for a file name, so a temporary name made by adding to this one
    // could not be created.
    const std::string longest = ParPath(std::string(251, 'n') + ".par");  // 255 bytes
    // A child that ends at once supplies a process number that is no longer in use. It leaves
    // through _exit so that it does not run the test program's own clean-up.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    // Until it is waited for, an ended child still counts as an existing process, and its file
    // would not look stale.
    waitpid(ended, nullptr, 0);
    const std::string stale = ParPath(".brvpar-" + std::to_string(ended) + "-0.tmp");
    // The parent process is still running, so a temporary file under its number may belong to a
    // save in progress and must stay.
    const std::string running = ParPath(".brvpar-" + std::to_string(getppid()) + "-0.tmp");
    testenv::WriteFile(stale, "half a file");
    testenv::WriteFile(running, "another save");
    prompts.files = {longest};
    SaveParamFile();
    EXPECT_EQ(testenv::ReadFile(longest).rfind("Firmware Version", 0), 0u);
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
}

}  // namespace
