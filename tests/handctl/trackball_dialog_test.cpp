// The "Track Ball" dialog offscreen against the simulated board.
#include "handctl/trackball_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <memory>

#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "params/units.h"
#include "sim/board_control.h"
#include "tests/support/dialog_fixture.h"

namespace {

// Checks that the dialog turns the packed words P005 to P007 and P022 into fields and back again,
// in a layout that depends on the firmware version. Open() puts the version and the four words in
// place before it opens the dialog, so a test can compare the fields at once. The tests then type,
// click or run the timer, and read the outcome from the widgets or from the simulated board.
// Version, units and the label switch are globals, so a test has to set them before the step that
// depends on them.
class TrackballDialogTest : public DialogFixture<TrackballDialog> {
protected:
    // Opens the dialog on firmware `firmware` with the given P005..P007, P022.
    void Open(uint32_t firmware, int32_t x, int32_t y, int32_t z, int32_t flags) {
        g_total_fwversion = firmware;
        SetBoardParam(5, x);
        SetBoardParam(6, y);
        SetBoardParam(7, z);
        SetBoardParam(22, flags);
        DialogFixture::Open();
    }
};

}  // namespace

TEST_F(TrackballDialogTest, OpeningShowsTheWordsForEitherFirmware) {
    struct Case {
        uint32_t firmware;
        const char* dead_band;
        bool enable_y;
        bool dead_band_enabled;
    };
    // Y: coarse 17, fine 34, dead band 200, inverted; P022 bits 6/7 and 8/9.
    const int32_t y_word = int32_t((200u << 24) | (1u << 16) | (34u << 8) | 17u);
    // The word is 0xC8012211, which is negative as an int32_t. Showing 200 for the dead band
    // therefore also proves that the top byte is read without its sign.
    const Case cases[] = {
        {0x20207, "200", true, true},  // dead band and new enable bits
        {0x20206, "0", true, false},   // no dead band yet
        {0x20008, "0", false, false},  // old layout: Enable not read back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        // Bits 6 and 9 make 0x0240. Bit 6 without bit 7 is enough to tick Enable for Y in the
        // newer layout, and the flags field shows the raw word for all three versions.
        Open(c.firmware, 0, y_word, 0, (1 << 6) | (1 << 9));
        EXPECT_EQ(Text(root(), "editCoarseRateY"), "17");
        EXPECT_EQ(Text(root(), "editFineRateY"), "34");
        EXPECT_EQ(Text(root(), "editDeadBandY"), c.dead_band);
        EXPECT_EQ(Find<QLineEdit>(root(), "editDeadBandY")->isEnabled(), c.dead_band_enabled);
        EXPECT_TRUE(Find<QCheckBox>(root(), "checkInvertY")->isChecked());
        EXPECT_EQ(Find<QCheckBox>(root(), "checkEnableY")->isChecked(), c.enable_y);
        EXPECT_EQ(Text(root(), "editFlags"), "0x0240");
        EXPECT_EQ(dialog->windowTitle(), "Track Ball");
        EXPECT_EQ(dialog->TimerPeriodMs(), 100);
    }
}

TEST_F(TrackballDialogTest, LabelsFollowTheParameterNumberSwitchAndUnits) {
    g_show_param_numbers = true;
    g_units = DisplayUnits::Inch;
    Open(0x20207, 0, 0, 0, 0);
    EXPECT_EQ(Text(root(), "labelCoarseRateX"), "Coarse Rate (0-100)(P005)");
    EXPECT_EQ(Text(root(), "labelFineRateY"), "(P006)");
    EXPECT_EQ(Text(root(), "labelDeadBandZ"), "Deadband (0-255)(P007)");
    EXPECT_EQ(Text(root(), "labelInvertDirectionX"), "Invert Direction(P022)");
    EXPECT_EQ(Text(root(), "labelCurrentPosition1"), "Position (in)(P000)");
    EXPECT_EQ(Find<QLineEdit>(root(), "editCoarseRateX")->accessibleName(),
              "Coarse Rate (0-100)(P005)");
    EXPECT_FALSE(Find<QLineEdit>(root(), "editCoarseRateY")->accessibleName().isEmpty());

    g_show_param_numbers = false;
    g_units = DisplayUnits::Millimetre;
    // The changed switches are checked on a newly built dialog. The fine rate's label holds
    // nothing but the number and so becomes empty, while the position label keeps its (P000).
    dialog = std::make_unique<TrackballDialog>();
    EXPECT_EQ(Text(root(), "labelCoarseRateX"), "Coarse Rate (0-100)");
    EXPECT_EQ(Text(root(), "labelFineRateY"), "");
    EXPECT_EQ(Text(root(), "labelCurrentPosition2"), "Position (mm)(P000)");
}

// The rates word is written without the invert bit first, then with it:
// a board already holding the inverted word is written twice and keeps it.
TEST_F(TrackballDialogTest, InvertIsWrittenAfterTheRatesWord) {
    const int32_t inverted = int32_t((1u << 16) | (20u << 8) | 10u);
    Open(0x20207, inverted, 0, 0, 0);
    Click(root(), "buttonApply");
    const std::vector<Write> writes = sim::Board::TakeParamWrites();
    // These are 0x140A and then 0x1140A. The whole list of writes is compared, so the unchanged
    // words P006, P007 and P022 must not be written at all.
    const std::vector<Write> expected = {{5, int32_t((20u << 8) | 10u)}, {5, inverted}};
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(BoardParam(5), inverted);
}

// The two versions are neighbours and so pin the point where the layout changes. With 0x20008,
// 0x1108F becomes 0x1038F: bit 12 goes, bits 8 and 9 come, bit 7 stays. With 0x20009, 0x1000F
// becomes 0x100C7: bit 3 goes, bits 6 and 7 come.
TEST_F(TrackballDialogTest, EnableSetsTheFirmwaresTwoBitsAndKeepsTheRest) {
    struct Case {
        uint32_t firmware;
        int32_t flags_before;
        int32_t flags_after;
    };
    // Y's enable bits: 8 and 9 up to 0x20008, 6 and 7 after. Bits the layout
    // keeps survive; the other axes' enable bits are cleared (unchecked).
    const Case cases[] = {
        {0x20008, int32_t(0x0F | (1 << 7) | (1 << 12) | 0x10000),
         0x0F | (1 << 7) | 0x10000 | 0x300},
        {0x20009, int32_t(0x07 | (1 << 3) | 0x10000), 0x07 | 0x10000 | 0xC0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        Open(c.firmware, 0, 0, 0, c.flags_before);
        // Opening may have ticked a box from the flags already set, so X and Z are unticked
        // explicitly to make the expected word independent of that.
        Find<QCheckBox>(root(), "checkEnableX")->setChecked(false);
        Find<QCheckBox>(root(), "checkEnableZ")->setChecked(false);
        SetChecked(root(), "checkEnableY", true);
        Click(root(), "buttonApply");
        EXPECT_EQ(BoardParam(22), c.flags_after);
        char shown[16];
        // The width of four is a minimum, so 0x1038F is expected with all five digits.
        std::snprintf(shown, sizeof shown, "0x%04X", c.flags_after);
        EXPECT_EQ(Text(root(), "editFlags"), shown);
    }
}

TEST_F(TrackballDialogTest, TypedValuesAreMaskedOrRefused) {
    Open(0x20207, 0, 0, 0, 0);
    Type(root(), "editCoarseRateX", "260");       // low eight bits: 4
    Type(root(), "editDeadBandX", "300");         // 300 << 24 keeps 44
    Type(root(), "editFineRateX", "5000000000");  // no 32-bit integer: refused
    Type(root(), "editCoarseRateZ", "nan");
    Click(root(), "buttonApply");
    // 260 is 0x104, and unmasked its bit 8 would land in the fine rate's byte. Comparing the whole
    // word with 0x2C000004 rules that out.
    EXPECT_EQ(BoardParam(5), int32_t((44u << 24) | 4u));
    EXPECT_EQ(BoardParam(7), 0);
    EXPECT_EQ(Text(root(), "editFineRateX"), "0");
    EXPECT_EQ(Text(root(), "editCoarseRateZ"), "0");
}

TEST_F(TrackballDialogTest, OkAppliesAndTheCloseBoxDoesNot) {
    Open(0x20207, 0, 0, 0, 0);
    Type(root(), "editCoarseRateZ", "9");
    dialog->close();
    EXPECT_EQ(BoardParam(7), 0);

    // The new dialog is constructed before the assignment destroys the closed one, so both exist
    // for a moment.
    dialog = std::make_unique<TrackballDialog>();
    Type(root(), "editCoarseRateZ", "9");
    Click(root(), "buttonOk");
    EXPECT_EQ(BoardParam(7), 9);
    EXPECT_FALSE(dialog->IsTimerRunning());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(TrackballDialogTest, TimerShowsTheFourPositions) {
    Open(0x20207, 0, 0, 0, 0);
    // Set before the timer runs and before the expected strings are formatted, so both sides see
    // the same unit.
    g_units = DisplayUnits::Millimetre;
    QBC_SetAxisPos(0, 0, 2500);
    RunTimer(*dialog, 5000);
    EXPECT_EQ(Text(root(), "editPositionY").toStdString(), FormatAxisPosition(1));
    EXPECT_EQ(Text(root(), "editPositionX").toStdString(), FormatAxisPosition(0));
    EXPECT_EQ(Text(root(), "editPositionQ").toStdString(), FormatAxisPosition(3));
    // Without this, the checks above would also pass if every axis happened to read the same.
    EXPECT_NE(Text(root(), "editPositionY"), Text(root(), "editPositionX"));
}
