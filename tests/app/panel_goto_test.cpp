// The main window's gotos against the simulated board: a refused "Target"
// or "Vel %" stops "Goto" and "Continuous Goto" before anything is written
// or moved.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/test_sequences.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "motion/goto_memory.h"
#include "params/shell_state.h"
#include "sim/board_control.h"
#include "tests/support/dialog_test.h"

namespace {

int32_t BoardTarget(int axis) {
    int32_t data[QBC_LOOP_DATA_COUNT] = {};
    QBC_GetAxisLoopData(0, axis, data);
    return data[0];
}

class PanelGotoTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        prompts.when_empty = PromptAnswer::Ok;
        window = std::make_unique<MainWindow>();
        Click(window.get(), "radioUnitsMm");
    }
    void TearDown() override {
        window.reset();
        DialogTest::TearDown();
    }
    void Type(const char* name, const char* text) {
        Find<QLineEdit>(window.get(), name)->setText(text);
    }
    std::string Text(const char* name) {
        return Find<QLineEdit>(window.get(), name)->text().toStdString();
    }
    void Tick(int ms) {
        for (int t = 0; t < ms; t += 10) {
            AdvanceClock(10);
            window->OnTimer();
        }
    }

    std::unique_ptr<MainWindow> window;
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
            Click(window.get(), button);
            EXPECT_EQ(Text(c.field), c.shown);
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
    Click(window.get(), "buttonGoto");
    EXPECT_EQ(BoardTarget(0), 1000);
    EXPECT_EQ(g_vel_percent[0], 50.0f);
    Click(window.get(), "buttonStop");
    Type("editTarget", "2");
    Click(window.get(), "buttonContinuousGoto");
    EXPECT_EQ(window->tick().continuous_goto().state(), ContinuousGotoState::Moving);
    EXPECT_EQ(BoardTarget(0), 2000);
    Click(window.get(), "buttonContinuousGoto");
}

}  // namespace
