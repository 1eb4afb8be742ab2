// The main window's gotos against the simulated board: a refused "Target"
// or "Vel %" stops "Goto" and "Continuous Goto" before anything is written
// or moved.
#include <gtest/gtest.h>

#include <string>

#include "app/test_sequences.h"
#include "infra/clock.h"
#include "motion/goto_memory.h"
#include "sim/board_control.h"
#include "tests/app/main_window_fixture.h"

namespace {

class PanelGotoTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Open();
        Click("radioUnitsMm");
    }
};

struct RefusedField {
    const char* field;
    const char* text;
    const char* shown;  // the field's value shown again
};

// clang-format off
const RefusedField kRefused[] = {
    {"editTarget", "1e30", "5.0000"},       {"editTarget", "12abc", "5.0000"},
    {"editTarget", "inf", "5.0000"},        {"editTarget", "", "5.0000"},
    {"editVelPercent", "-7", "100"},        {"editVelPercent", "1e30", "100"},
    {"editVelPercent", "50%", "100"},       {"editVelPercent", "nan", "100"},
};
// clang-format on

TEST_F(PanelGotoTest, ARefusedTargetOrVelocityMovesNothing) {
    for (const char* button : {"buttonGoto", "buttonContinuousGoto"}) {
        for (const RefusedField& c : kRefused) {
            SCOPED_TRACE(std::string(button) + " " + c.field + " \"" + c.text + "\"");
            Type("editD", "650");  // a good field beside the refused one
            Type(c.field, c.text);
            sim::Board::TakeParamWrites();
            TakeLog();
            const double stage = sim::Board::StagePosition(0);
            Click(button);
            EXPECT_EQ(Text(c.field).toStdString(), c.shown);
            EXPECT_TRUE(sim::Board::TakeParamWrites().empty()) << "nothing written";
            EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Idle);
            Tick(500);
            EXPECT_EQ(BoardTarget(0), 0) << "nothing moved";
            EXPECT_EQ(sim::Board::StagePosition(0), stage);
            EXPECT_EQ(Starting(TakeLog(), "Typed value \"").size(), 1u) << "logged once";
        }
    }
}

// The same buttons with the fields good: the test above would see a move.
TEST_F(PanelGotoTest, GoodFieldsMoveTheAxis) {
    Type("editTarget", "1e0");
    Type("editVelPercent", "5e1");
    Click("buttonGoto");
    EXPECT_EQ(BoardTarget(0), 1000);
    EXPECT_EQ(g_vel_percent[0], 50.0f);
    Click("buttonStop");
    Type("editTarget", "2");
    Click("buttonContinuousGoto");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Moving);
    EXPECT_EQ(BoardTarget(0), 2000);
    Click("buttonContinuousGoto");
}

}  // namespace
