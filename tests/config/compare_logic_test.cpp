// The rules of the Compare window without widgets: typed filters and
// moments, the CSV, a mix of two sets.
#include <gtest/gtest.h>

#include "config/history_view.h"
#include "config/param_compare.h"

// Calls the Compare window's parsers, CSV writer, set mixer and slot labels directly with literal
// inputs, so no board, dialog or fixture is set up. Each test builds its own values and shares
// none with the others. A parser answers refused text with false or nullopt. The mix and the
// comparison are both checked on one pair of sets, where a slot may be held by A, by B, by both or
// by neither.
TEST(CompareLogic, AParameterFilterIsOneWholeNumberOfAParameterOrItem) {
    const struct {
        const char* text;
        bool accepted;
        std::optional<int> item;
    } cases[] = {
        {"", true, std::nullopt}, {"P050", true, 50},  {"p511", true, 511}, {"1125", true, 1125},
        {"P05x", false, {}},      {"50.5", false, {}}, {"-1", false, {}},   {"P512", false, {}},
        {"1001x", false, {}},     {"1164", false, {}}, {"P", false, {}},    {" 50", false, {}},
    };
    for (const auto& c : cases) {
        // 7 is none of the expected results, so an accepted text must really set the item, and the
        // empty filter must clear it. After a refusal its content is not checked.
        std::optional<int> item = 7;
        EXPECT_EQ(ParseItemFilter(c.text, item), c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(item, c.item) << c.text;
        }
    }
}

TEST(CompareLogic, AMomentIsReadBackFromItsTextToTheEndOfItsSecondOrMinute) {
    const int64_t listed = 1'800'000'123'000;
    const std::string text = TimeText(listed);
    EXPECT_EQ(ParseTimeText(text), listed - listed % 1000 + 999);
    // Sixteen characters end at the minutes, so the moment runs to the end of that minute:
    // 1800000123000 gives 1800000179999, while the full text above gives 1800000123999.
    EXPECT_EQ(ParseTimeText(text.substr(0, 16)), (listed / 60000) * 60000 + 59999);
    for (const char* bad : {"", "2026-13-01 10:00", "2026-02-30 10:00", "2026-01-01 24:00",
                            "2026-01-01 10:00:61", "2026-01-01 10:00 x", "yesterday"}) {
        EXPECT_EQ(ParseTimeText(bad), std::nullopt) << bad;
    }
}

TEST(CompareLogic, TheCsvQuotesWhatWouldBreakItsFields) {
    CompareRow row;
    row.number = 1095;
    row.name = "sw_fence_enabled, analog_ref_mark_inverted";
    row.raw_a = 3;
    row.shown_a = std::to_string(*row.raw_a);
    // The comma in the name forces the quotes. The axis and both of B's values are unset and leave
    // empty fields, so the column count stays at seven.
    EXPECT_EQ(RowsCsv({row}),
              "Number,Name,Axis,A,B,Raw A,Raw B\r\n"
              "1095,\"sw_fence_enabled, analog_ref_mark_inverted\",,3,,3,\r\n");
}

TEST(CompareLogic, AMixTakesTheChosenSlotsFromBOnlyWhereBHoldsThem) {
    ParamSet a, b;
    a.Set(1, 10);
    a.Set(2, 20);
    b.Set(2, 22);
    // Slot 1 is not chosen and keeps A's 10. Slots 3 and 999 are chosen though B holds neither,
    // which must not create a value.
    const ParamSet mixed = MixSets(a, b, {2, 3, 999});
    EXPECT_EQ(mixed.values[1], 10);
    EXPECT_EQ(mixed.values[2], 22);
    EXPECT_FALSE(mixed.Has(3));
    const std::vector<CompareRow> rows = CompareSets(a, b, DisplayUnits::AsStored);
    EXPECT_EQ(rows.size(), static_cast<size_t>(kSetSlotCount));
    EXPECT_TRUE(rows[1].Differs());  // B lacks it
    EXPECT_EQ(rows[1].shown_b, "");
    EXPECT_FALSE(rows[5].Differs());  // neither has it
}

TEST(CompareLogic, NamesAreTheProgramsOwnLabels) {
    const struct {
        int number;
        DisplayUnits units;
        const char* name;
    } cases[] = {
        {50, DisplayUnits::AsStored, "P"},
        {100, DisplayUnits::Millimetre, "Target Window (mm)"},  // Y's block
        {1014, DisplayUnits::Millimetre, "Zero Offset (mm)"},   // Y's item
        {1096, DisplayUnits::AsStored, "Flick Disabled, Lamp RS232"},
        {1008, DisplayUnits::AsStored, "Zeroing Method"},  // the zoom's
        {0, DisplayUnits::AsStored, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SlotName(SlotOfNumber(c.number), c.units), c.name) << c.number;
    }
}
