/*
 * Checks the block of user data that lives in the board's user words 15 to 55, its table form
 * kUserDataDefaults and its working form brv_user_box_data. PackUserData carries the working form
 * into the table and UnpackUserData carries it back; WriteUserItem and ReadUserItem move one table
 * row to and from the board. ReadUserData accepts the block only when its marker byte is 90 and
 * otherwise asks through a prompt, which the tests answer in advance through the shared prompts
 * object. Words outside the block must survive every write, so the tests fill them with known
 * values first.
 */
#include "controller/user_data.h"

#include <gtest/gtest.h>

#include <bit>

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "sim/board_control.h"
#include "tests/controller/controller_fixture.h"

namespace {

using UserData = ControllerTest;

// Four different bytes, so a byte that lands in the wrong lane is noticed.
constexpr uint32_t kPattern = 0xA5C3E10F;

// The user area as bytes, little-endian words.
std::vector<uint8_t> AreaBytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) {
        // Lane 0 is the lowest byte: 0xA5C3E10F becomes 0F, E1, C3, A5.
        for (int lane = 0; lane < 4; ++lane) bytes[4 * i + lane] = uint8_t(words[i] >> (8 * lane));
    }
    return bytes;
}

int Size(const UserDataItem& row) { return row.kind == UserDataKind::Byte ? 1 : 4; }

// The value as raw bits, so that floats are compared exactly and byte by byte like the other
// kinds.
uint32_t Bits(const UserDataItem& row) {
    switch (row.kind) {
        case UserDataKind::Byte: return row.byte_value;
        case UserDataKind::Int32: return uint32_t(row.int_value);
        case UserDataKind::Float: return std::bit_cast<uint32_t>(row.float_value);
    }
    return 0;
}

TEST_F(UserData, TheTableHoldsSixtyTwoItemsCoveringTheBlockWithoutGaps) {
    // An item number is 1000 plus the byte offset in the block, so each number must follow from
    // the size of the item before it.
    int next = 1000;
    for (const UserDataItem& row : kUserDataDefaults) {
        EXPECT_EQ(row.item, next);
        next += Size(row);
    }
    // 164 bytes are 41 words, exactly words 15 to 55. With 62 items this means 34 of four bytes
    // and 28 of one.
    EXPECT_EQ(next, 1164);
    EXPECT_EQ(kUserDataDefaults.size(), 62u);
}

TEST_F(UserData, EveryItemChangesOnlyItsOwnBytesAndReadsBack) {
    for (const UserDataItem& defaults : kUserDataDefaults) {
        // Refilled for each item, because the previous one has left its bytes in the area.
        FillUserWords(kPattern);
        UserDataItem row = defaults;
        switch (row.kind) {
            case UserDataKind::Byte: row.byte_value = 0x3C; break;
            case UserDataKind::Int32: row.int_value = -123456789; break;
            case UserDataKind::Float: row.float_value = -0.25f; break;
        }
        WriteUserItem(row);

        const std::vector<uint8_t> bytes = AreaBytes(UserWords());
        // Word 15 starts at byte 15 x 4 = 60. Item 1010 is thus at byte 70, the third byte of word
        // 17, so an item may cross a word boundary.
        const int address = 60 + (row.item - 1000);
        for (int b = 0; b < int(bytes.size()); ++b) {
            const int lane = b - address;
            // A lane below 0 or past the item's size belongs to a neighbour and must still hold
            // the pattern byte.
            const uint8_t expected = (lane >= 0 && lane < Size(row))
                                         ? uint8_t(Bits(row) >> (8 * lane))
                                         : AreaBytes({kPattern})[b % 4];
            ASSERT_EQ(bytes[b], expected) << "item " << row.item << " byte " << b;
        }
        // Starts from the defaults and not from the written row, so the value has to come from the
        // board.
        UserDataItem back = defaults;
        ReadUserItem(back);
        EXPECT_EQ(Bits(back), Bits(row)) << "item " << row.item;
    }
}

TEST_F(UserData, AnIntegerAtOffsetTenSplitsOverWords17And18) {
    QBC_SetUserWord(0, 17, 0xAABBCCDD);
    QBC_SetUserWord(0, 18, 0x11223344);
    UserDataItem row = *FindUserDataItem(1010);
    row.int_value = 0x12345678;
    WriteUserItem(row);
    const std::vector<uint32_t> words = UserWords();
    EXPECT_EQ(words[17], 0x5678CCDDu);  // low two bytes in the upper half of word 17
    // The high half 0x1234 goes into the low half of word 18; 0x1122 above it belongs to other
    // items and stays.
    EXPECT_EQ(words[18], 0x11221234u);
}

TEST_F(UserData, WriteUserDataWritesWords15To55AndCommits) {
    FillUserWords(kPattern);
    WriteUserData();
    const std::vector<uint32_t> ram = UserWords();
    // The pattern was put into RAM only, so finding it in flash shows that the save copies the
    // whole area, not just the block.
    EXPECT_EQ(FlashUserWords(), ram);
    for (int w = 0; w < QBC_USER_WORD_COUNT; ++w) {
        if (w < 15 || w > 55) {
            EXPECT_EQ(ram[w], kPattern) << w;
        }
    }
    const std::vector<uint8_t> bytes = AreaBytes(ram);
    for (const UserDataItem& row : kUserDataDefaults) {
        for (int lane = 0; lane < Size(row); ++lane) {
            ASSERT_EQ(bytes[60 + row.item - 1000 + lane], uint8_t(Bits(row) >> (8 * lane)))
                << row.item;
        }
    }
}

TEST_F(UserData, AValidBlockIsReadAndZeroStepperValuesGetTheirDefaults) {
    for (int w = 15; w <= 55; ++w) QBC_SetUserWord(0, w, 0);
    // 0x5A is the marker 90 in item 1000; the next byte, item 1001, is 0x03, with bits 0 and 1 for
    // X and Y.
    QBC_SetUserWord(0, 15, 0x0000035A);  // marker 90, homing_enabled X and Y
    UserDataItem steps_y = *FindUserDataItem(1136);
    // A value that is not zero must be kept: Y stays at 100 while X, left at zero, becomes 50.
    steps_y.byte_value = 100;
    WriteUserItem(steps_y);
    UserDataItem offset = *FindUserDataItem(1018);
    offset.int_value = -4242;
    WriteUserItem(offset);

    ReadUserData();

    EXPECT_TRUE(prompts.questions.empty());
    const BrvUserBoxData& d = brv_user_box_data;
    EXPECT_TRUE(d.homing_enabled[0] && d.homing_enabled[1] && !d.homing_enabled[2]);
    EXPECT_EQ(d.machine_zero_offset[2], -4242);
    EXPECT_EQ(d.steps_per_rev_div4[0], 50);
    EXPECT_EQ(d.steps_per_rev_div4[1], 100);
    EXPECT_EQ(d.microsteps_div2[3], 32);
    EXPECT_FLOAT_EQ(d.distance_per_rev[0], 6.35f);
    EXPECT_FLOAT_EQ(d.distance_per_rev[2], 2.54f);
    EXPECT_EQ(d.sw_fence_plus[0], 0);  // only the stepper values are replaced
    // The log text joins name and value without a space, so the final 0 is the value.
    EXPECT_TRUE(Has(TakeLog(), "brv_user_box_data.counts_per_360_q0"));
}

constexpr const char* kFlashQuestion =
    "A corrupt value has been detected in flash.  OK to set to defaults";

TEST_F(UserData, ACorruptMarkerAsksAndOkWritesTheDefaults) {
    FillUserWords(0x12345600);
    // Saved to flash as well, so that the checks can tell the words the defaults replace from
    // those they leave alone.
    QBC_SaveUserWords(0);
    prompts.answers = {PromptAnswer::Ok};

    ReadUserData();

    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].text, kFlashQuestion);
    EXPECT_EQ(prompts.questions[0].caption, "Flash error");
    EXPECT_EQ(prompts.questions[0].buttons, PromptButtons::OkCancel);
    const std::vector<uint32_t> flash = FlashUserWords();
    EXPECT_EQ(flash[15] & 0xFF, 90u);
    EXPECT_EQ(flash[0], 0x12345600u);  // outside the block
    EXPECT_EQ(sim::Board::FlashUserWord(56), 0x12345600u);
    EXPECT_EQ(brv_user_box_data.sw_fence_plus[2], 1000000000);
}

TEST_F(UserData, OnlyNinetyInTheMarkerByteMarksTheBlockValid) {
    struct Case {
        uint32_t word15;  // the marker is its low byte
        bool valid;
    };
    // 0x5B and 0x59 are the neighbours of 90, 0xDA is 90 with the top bit set, and the last two
    // hold 90 only in other bytes.
    const Case cases[] = {
        {0x0000005A, true},  {0xFFFFFF5A, true},  // the other bytes hold flags
        {0x0000005B, false}, {0x00000059, false}, {0x000000DA, false},
        {0x000000FF, false}, {0x00005A00, false}, {0x5A5A5A00, false},
    };
    for (const Case& c : cases) {
        InitUserData();
        FillUserWords(0);
        QBC_SetUserWord(0, 15, c.word15);
        // Questions pile up over the cases, and each case counts only its own.
        prompts.questions.clear();
        prompts.answers = {PromptAnswer::Cancel};

        ReadUserData();

        EXPECT_EQ(prompts.questions.size(), c.valid ? 0u : 1u) << std::hex << c.word15;
        // A valid block is taken from the board (every item zero here but the
        // stepper values given their defaults); a refused one leaves the defaults.
        EXPECT_EQ(brv_user_box_data.sw_fence_plus[2], c.valid ? 0 : 1000000000)
            << std::hex << c.word15;
    }
}

TEST_F(UserData, CancelLeavesTheFlashAndRunsWithTheDefaults) {
    FillUserWords(0x12345600);
    QBC_SaveUserWords(0);
    const std::vector<uint32_t> before = FlashUserWords();
    // Differs from the default 5.0, so the check below shows that Cancel really loads the defaults
    // over what was there.
    brv_user_box_data.zoom_park = 1.0f;
    prompts.answers = {PromptAnswer::Cancel};

    ReadUserData();

    EXPECT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(FlashUserWords(), before);
    EXPECT_EQ(UserWords(), before);
    EXPECT_FLOAT_EQ(brv_user_box_data.zoom_park, 5.0f);
    // The marker is 90 in the working copy only; on the board its byte is still 0, as neither RAM
    // nor flash was written.
    EXPECT_EQ(brv_user_box_data.memory_initialized, 90);
}

TEST_F(UserData, ATickWhileTheQuestionIsOpenDoesNotAskAgain) {
    QBC_SetUserWord(0, 15, 0);
    // Calls ReadUserData again from inside the open prompt, as a timer tick would; the inner call
    // must return without a second question.
    prompts.while_open = [] { ReadUserData(); };
    ReadUserData();
    EXPECT_EQ(prompts.questions.size(), 1u);
    prompts.while_open = nullptr;
    ReadUserData();  // the guard is cleared again afterwards
    EXPECT_EQ(prompts.questions.size(), 2u);
}

TEST_F(UserData, PackIsTheExactInverseOfUnpack) {
    BrvUserBoxData& d = brv_user_box_data;
    d.homing_enabled[0] = d.homing_enabled[2] = d.homing_enabled[4] = true;
    d.zeroing_method[3] = 4;
    d.machine_zero_offset[4] = -99;
    d.zoom_position[10] = 12.5f;
    d.sw_fence_enabled[0] = true;
    d.analog_ref_mark_inverted[3] = true;
    d.lamp_rs232 = true;
    d.joystick_button_function[1] = 2;
    d.joystick_button_function[2] = 3;
    d.joystick_button_function[5] = 4;
    d.gpio_function[1] = 1;
    d.gpio_function[8] = 15;
    d.counts_per_360_q = 3600000;
    const BrvUserBoxData edited = d;

    PackUserData();

    // Axes 0, 2 and 4 set bits 0, 2 and 4: 1 + 4 + 16 = 0x15.
    EXPECT_EQ(FindUserDataItem(1001)->byte_value, 0x15);
    EXPECT_EQ(FindUserDataItem(1007)->byte_value, 4);
    EXPECT_EQ(FindUserDataItem(1095)->byte_value, 0x41);
    EXPECT_EQ(FindUserDataItem(1096)->byte_value, 0x02);
    // Two functions share a byte, four bits each: button 1 has 2 in the low half and button 2 has
    // 3 in the high half. The GPIO functions are packed alike, which gives 0x10 and 0x0F below.
    EXPECT_EQ(FindUserDataItem(1129)->byte_value, 0x32);
    EXPECT_EQ(FindUserDataItem(1130)->byte_value, 0x10);
    EXPECT_EQ(FindUserDataItem(1134)->byte_value, 0x0F);
    EXPECT_EQ(FindUserDataItem(1163)->byte_value, 0x40);
    EXPECT_FLOAT_EQ(FindUserDataItem(1091)->float_value, 12.5f);

    // Cleared first, so equality with the edited copy can only come from the table.
    d = BrvUserBoxData{};
    UnpackUserData();
    EXPECT_TRUE(d == edited);
    EXPECT_TRUE(Has(TakeLog(), "brv_user_box_data.counts_per_360_q3600000"));
}

TEST_F(UserData, SaveToFlashNeedsTheBoardThenSavesBlockAndParameters) {
    BringBoardUp();
    sim::Board::SetPresent(false);
    AdvanceClock(5000);
    EXPECT_FALSE(SaveToFlash());
    sim::Board::SetPresent(true);
    ASSERT_TRUE(IsQBCBoardLoaded(true));  // back, and read again

    // The edit comes after the board has been read again, since that read fills brv_user_box_data
    // anew.
    brv_user_box_data.zoom_backlash = -0.5f;
    QBC_SetParam(0, 60, 777);
    EXPECT_TRUE(SaveToFlash());
    EXPECT_FLOAT_EQ(FindUserDataItem(1051)->float_value, -0.5f);
    UserDataItem stored = *FindUserDataItem(1051);
    // Zeroed, so that -0.5 must come from the board and not from the table row copied above.
    stored.float_value = 0;
    ReadUserItem(stored);
    EXPECT_FLOAT_EQ(stored.float_value, -0.5f);
    EXPECT_EQ(FlashUserWords(), UserWords());
    // The parameter was set through the driver only, so its flash copy shows that SaveToFlash
    // stores the parameters along with the user words.
    EXPECT_EQ(sim::Board::FlashParam(60), 777);
}

}  // namespace
