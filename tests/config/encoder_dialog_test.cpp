// The "Encoder" dialog offscreen against the simulated board.
#include "config/encoder_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "controller/user_data.h"
#include "homing/reference_marks.h"
#include "params/shell_state.h"
#include "tests/config/config_dialog_test.h"

namespace {

constexpr int kX = 0, kY = 1, kQ = 3, kZoom = 4;

class EncoderDialogTest : public ConfigDialogTest<EncoderDialog> {
protected:
    void OpenOn(int axis) {
        g_radio_last = axis;
        Open();
        TakeLog();
    }
    QComboBox* List(const char* name) { return Find<QComboBox>(root(), name); }
};

}  // namespace

// Resolution, fixed increment and pitch become counts through single
// precision quotients rounded to the nearer integer (a tie up); a resolution
// of 0 or less zeroes all three; a quotient past the 32-bit range is clamped.
TEST_F(EncoderDialogTest, ResolutionQuotientsGiveTheCountParameters) {
    struct Case {
        const char* resolution;
        const char* fixed_increment;
        const char* pitch;
        int32_t counts_per_mm, fixed_counts, pitch_counts;
        float g_resolution;
    };
    // clang-format off
    const Case cases[] = {
        {"0.002", "20",  "0.02", 500,        10000,      10, 0.002f},  // 499.99997 -> 500
        {"0.003", "0",   "0",    333,        0,          0,  0.003f},
        {"0.01",  "2",   "2.02", 100,        200,        202, 0.01f},
        {"1",     "2.5", "0",    1,          3,          0,  1.0f},    // a tie goes up
        {"0",     "20",  "0.02", 0,          0,          0,  0.0f},
        {"-0.5",  "20",  "0.02", 0,          0,          0,  -0.5f},
        {"1e-9",  "2",   "-2",   1000000000, 2000000000, -2000000000, 1e-9f},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        OpenOn(kY);
        Type(root(), "editEncRes", c.resolution);
        Type(root(), "editFixedIncrement", c.fixed_increment);
        Type(root(), "editPitch", c.pitch);
        Click(root(), "buttonExit");
        EXPECT_EQ(BoardParam(98), c.counts_per_mm);
        EXPECT_EQ(BoardParam(110), c.fixed_counts);
        EXPECT_EQ(BoardParam(111), c.pitch_counts);
        EXPECT_EQ(g_resolution[kY], c.g_resolution);
    }
}

// Apply writes every parameter the page owns, changed or not, in its order,
// and nothing else; the Acu-Rite coding stays in the mirror.
TEST_F(EncoderDialogTest, ApplyWritesExactlyTheAxissParameters) {
    SetBoardParam(20, 0x1);   // X reversed
    SetBoardParam(21, 0x20);  // Y's TTL mark inverted
    OpenOn(kY);
    SetChecked(root(), "checkCountDirectionReverse", true);
    SetChecked(root(), "checkTtlRefMarkInverted", false);
    SetChecked(root(), "checkAcuRiteRefMarks", true);
    SetChecked(root(), "checkAnalogRefMarkInverted", true);
    Click(root(), "buttonExit");
    const Writes expected = {{17, 0x0106}, {20, 0x3}, {21, 0}, {98, 1000}, {110, 20000}, {111, 20}};
    EXPECT_EQ(sim::Board::TakeParamWrites(), expected);
    EXPECT_EQ(g_params[113], 2);
    EXPECT_EQ(BoardParam(113), 0);
    EXPECT_TRUE(brv_user_box_data.analog_ref_mark_inverted[kY]);
    int32_t reg = 0;
    QBC_GetAxisReg(0, kY, 2, &reg);
    EXPECT_NE(reg & 0x800, 0);
    EXPECT_TRUE(Has(TakeLog(), "setting par 17to 262"));
    EXPECT_FALSE(dialog->IsTimerRunning());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(EncoderDialogTest, ZoomPageWritesItsDirectionBitAndResolution) {
    OpenOn(kZoom);
    for (const char* hidden :
         {"comboInterpolation", "labelSignalType", "checkTtlRefMarkInverted",
          "checkAcuRiteRefMarks", "checkAnalogRefMarkInverted", "editFixedIncrement", "labelPitch",
          "labelReadoutEncConfig", "editReadoutTtlRefConfig"}) {
        EXPECT_FALSE(Visible(hidden)) << hidden;
    }
    EXPECT_TRUE(Visible("checkEnableRefMarkLogging"));
    EXPECT_EQ(Text(root(), "editEncRes"), "0.000500");  // P218 = 2000
    SetChecked(root(), "checkCountDirectionReverse", true);
    Type(root(), "editEncRes", "0.01");
    Click(root(), "buttonExit");
    const Writes expected = {{22, 219 | 4}, {218, 100}};  // factory P022: 219
    EXPECT_EQ(sim::Board::TakeParamWrites(), expected);
    EXPECT_EQ(g_params[22] & 4, 4);
    EXPECT_EQ(TakePartialLog(), "resolution 0.01 1.0/0.01=100 as integer 100");
}

TEST_F(EncoderDialogTest, SignalTypeAndInterpolationMakeTheEncoderWord) {
    struct Case {
        int signal_type;
        int interpolation;
        int32_t word;
        bool interpolation_enabled;
    };
    const Case cases[] = {
        {7, 6, 0x0703, false},  // "TTL Single Ended" with "50x": 1x, not 10
        {0, 3, 6, true},        // "11 µA" with "10x"
        {5, 7, 0x050B, true},   // "4Vpp Single Ended with LED", "100x"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        OpenOn(kX);
        Choose(root(), "comboSignalType", c.signal_type);
        Choose(root(), "comboInterpolation", c.interpolation);
        dialog->OnAxisChosen(kX);  // applies and loads the page again
        EXPECT_EQ(BoardParam(16), c.word);
        EXPECT_EQ(List("comboInterpolation")->isEnabled(), c.interpolation_enabled);
    }
    EXPECT_EQ(List("comboSignalType")->itemText(0), QString::fromUtf8("11 µA"));
}

TEST_F(EncoderDialogTest, LoadChoosesTheListsFromTheWord) {
    SetBoardParam(16, 0x0806);  // TTL XnB: interpolation bits ignored
    SetBoardParam(17, 0x0155);  // no such interpolation code
    g_radio_last = kX;
    Open();
    EXPECT_EQ(Text(root(), "comboSignalType"), "TTL Single Ended XnB");
    EXPECT_EQ(Text(root(), "comboInterpolation"), "1x");
    EXPECT_FALSE(List("comboInterpolation")->isEnabled());
    const std::vector<std::string> expected = {"setting combos based on par 16 value of 2054",
                                               "invalid interpol multiplier is 1x"};
    EXPECT_EQ(TakeLog(), expected);

    SetChecked(root(), "radioAxisY", true);
    EXPECT_EQ(Text(root(), "comboSignalType"), "1Vpp Differential");
    EXPECT_EQ(Text(root(), "comboInterpolation"), "?? Disabled");
    EXPECT_FALSE(List("comboInterpolation")->isEnabled());  // left as it was
    EXPECT_TRUE(Has(TakeLog(), "valid for interpol searching for multiplier"));

    // The timer keeps a TTL signal at "1x".
    Choose(root(), "comboSignalType", 6);
    Choose(root(), "comboInterpolation", 4);
    List("comboInterpolation")->setEnabled(true);
    RunTimer(*dialog, 100);
    EXPECT_EQ(Text(root(), "comboInterpolation"), "1x");
    EXPECT_FALSE(List("comboInterpolation")->isEnabled());
    Choose(root(), "comboSignalType", 1);
    RunTimer(*dialog, 100);
    EXPECT_TRUE(List("comboInterpolation")->isEnabled());
}

TEST_F(EncoderDialogTest, PageShowsTheAxissValuesAndRawRows) {
    SetBoardParam(98, 200);
    SetBoardParam(110, 4001);
    SetBoardParam(111, 3);
    SetBoardParam(178, 0);
    SetBoardParam(21, 0x20);
    g_show_param_numbers = true;
    OpenOn(kY);
    EXPECT_EQ(dialog->windowTitle(), "Encoder");
    EXPECT_EQ(dialog->TimerPeriodMs(), 100);
    EXPECT_EQ(Text(root(), "editEncRes"), "0.005000");
    EXPECT_EQ(Text(root(), "editFixedIncrement"), "20.005");
    EXPECT_EQ(Text(root(), "editPitch"), "0.015");
    EXPECT_TRUE(Find<QCheckBox>(root(), "checkTtlRefMarkInverted")->isChecked());
    EXPECT_EQ(Text(root(), "labelReadoutEncRes"), "Enc Res (count/mm)(P098)");
    EXPECT_EQ(Text(root(), "editReadoutEncRes"), "200");
    EXPECT_EQ(Text(root(), "labelReadoutEncConfig"), "Enc Config(P017)");
    EXPECT_EQ(Text(root(), "labelReadoutCountDirection"), "Count Direction(P020)");
    EXPECT_EQ(Text(root(), "editReadoutTtlRefConfig"), "32");
    EXPECT_EQ(Find<QLineEdit>(root(), "editReadoutEncRes")->accessibleName(),
              "Enc Res (count/mm)(P098)");

    SetChecked(root(), "radioAxisQ", true);
    EXPECT_EQ(Text(root(), "labelEncRes"), QString::fromUtf8("Enc Res (counts/360°)"));
    EXPECT_EQ(Find<QLineEdit>(root(), "editEncRes")->accessibleName(),
              QString::fromUtf8("Enc Res (counts/360°)"));
    for (const char* field : {"editEncRes", "editFixedIncrement", "editPitch"}) {
        EXPECT_EQ(Text(root(), field), "0") << field;
    }
    SetChecked(root(), "radioAxisZoom", true);
    EXPECT_EQ(Text(root(), "labelEncRes"), "Enc Res (mm/count)");
    EXPECT_EQ(Text(root(), "labelReadoutCountDirection"), "Count Direction(P022)");
    SetChecked(root(), "radioAxisX", true);
    EXPECT_TRUE(Visible("comboSignalType"));
    EXPECT_TRUE(Visible("editReadoutEncConfig"));
    EXPECT_EQ(g_radio_last, kX);
}

// Choosing an axis applies the page of the axis left, also when it is the
// axis already chosen; the close box closes without applying.
TEST_F(EncoderDialogTest, AxisChoiceAppliesAndTheCloseBoxDoesNot) {
    OpenOn(kX);
    Type(root(), "editEncRes", "0.002");
    SetChecked(root(), "radioAxisY", true);
    EXPECT_EQ(BoardParam(58), 500);
    EXPECT_EQ(g_radio_last, kY);

    Type(root(), "editEncRes", "0.004");
    Click(root(), "radioAxisY");  // the checked button again
    EXPECT_EQ(BoardParam(98), 250);
    EXPECT_EQ(Text(root(), "editEncRes"), "0.004000");

    Type(root(), "editEncRes", "0.01");
    sim::Board::TakeParamWrites();
    dialog->show();
    dialog->close();
    EXPECT_TRUE(sim::Board::TakeParamWrites().empty());
    EXPECT_EQ(BoardParam(98), 250);
    EXPECT_FALSE(dialog->IsTimerRunning());
    EXPECT_EQ(g_radio_last, kY);
}

// A field whose text is no number shows its last good value again and
// keeps it; a value shown rounded ("%f") keeps its exact value while its
// text is left alone, so opening and leaving the page changes nothing.
TEST_F(EncoderDialogTest, TypedTextThatIsNoNumberKeepsTheLastValue) {
    SetBoardParam(58, 3000);  // shown as 0.000333
    SetBoardParam(70, 20000);
    OpenOn(kX);
    EXPECT_EQ(Text(root(), "editEncRes"), "0.000333");
    Type(root(), "editPitch", "abc");
    Type(root(), "editFixedIncrement", "nan");
    Click(root(), "buttonExit");
    EXPECT_EQ(BoardParam(58), 3000);
    EXPECT_EQ(BoardParam(70), 20000);
    EXPECT_EQ(BoardParam(71), 20);
    EXPECT_EQ(Text(root(), "editPitch"), "0.00666667");
    EXPECT_EQ(Text(root(), "editFixedIncrement"), "6.66667");
    EXPECT_EQ(g_resolution[kX], 1.0f / 3000.0f);
}

// "Enable Ref Mark Logging" arms the axis's mark latch at once, however the
// box changes; the dialog's timer then logs each new mark once.
TEST_F(EncoderDialogTest, RefMarkLoggingArmsTheLatchAndLogsEachMark) {
    OpenOn(kQ);
    ToggleAccessibly(root(), "checkEnableRefMarkLogging");
    EXPECT_TRUE(g_ref_mark_logging[kQ]);
    int mode = 0;
    QBC_GetLatchMode(0, kQ, 2, &mode);
    EXPECT_EQ(mode, 7);
    int32_t at_set_up = 0;
    QBC_GetLatchReg(0, kQ, 2, &at_set_up);

    QBC_SetAxisPos(0, kQ, 40000);  // passes Q's single mark at 30000
    RunTimer(*dialog, 6000);
    const std::string line =
        "Ref Mark,1,30000," + std::to_string(at_set_up) + "," + std::to_string(30000 - at_set_up);
    EXPECT_EQ(Starting(TakeLog(), "Ref Mark,"), std::vector<std::string>{line});

    SetChecked(root(), "radioAxisX", true);
    EXPECT_FALSE(Find<QCheckBox>(root(), "checkEnableRefMarkLogging")->isChecked());
    SetChecked(root(), "radioAxisQ", true);
    SetChecked(root(), "checkEnableRefMarkLogging", false);
    EXPECT_FALSE(g_ref_mark_logging[kQ]);
    QBC_GetLatchMode(0, kQ, 2, &mode);
    EXPECT_EQ(mode, 0);
}
