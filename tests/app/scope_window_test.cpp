// The "Scope" window as the main window opens it: its units follow the
// panel's, and the main window's Continuous Goto triggers its captures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <memory>

#include "app/main_window.h"
#include "diag/scope_dialog.h"
#include "infra/clock.h"
#include "tests/support/dialog_test.h"

namespace {

class ScopeWindowTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        prompts.when_empty = PromptAnswer::Ok;
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override {
        window.reset();
        DialogTest::TearDown();
    }
    ScopeDialog* OpenScope() {
        Click(window.get(), "buttonScope");
        return dynamic_cast<ScopeDialog*>(window->dialogs().OpenDialog("buttonScope"));
    }
    // The main window's tick and the scope's timer, 10 ms at a time.
    void Run(ScopeDialog& scope, int ms) {
        for (int t = 0; t < ms; t += 10) {
            AdvanceClock(10);
            window->OnTimer();
            scope.OnTimer();
        }
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(ScopeWindowTest, ContinuousGotoOfXTriggersACaptureInTheUnitsOfThePanel) {
    Click(window.get(), "radioUnitsMm");
    ScopeDialog* scope = OpenScope();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->Session().TraceNames().front(), "X Position (mm)");
    Type(scope, "editWindow", "2");
    Choose(scope, "comboTrigger", 1);  // Goto start of X
    Type(window.get(), "editTarget", "2");
    Run(*scope, 200);
    Click(window.get(), "buttonContinuousGoto");
    Run(*scope, 3000);
    ASSERT_GE(scope->Session().CaptureCount(), 1);
    const ScopeCapture& capture = *scope->Session().LastCapture();
    EXPECT_EQ(capture.names.front(), "X Position (mm)");
    // The move to 2 mm from its start, after the pre-trigger tenth.
    EXPECT_NEAR(capture.times_s.front(), -0.2, 0.011);
    EXPECT_NEAR(capture.values[0].front(), 0.0f, 1e-4);
    const auto at = [&](double t_s) {
        size_t i = 0;
        while (i + 1 < capture.times_s.size() && capture.times_s[i] < t_s) ++i;
        return capture.values[0][i];
    };
    EXPECT_NEAR(at(-0.01), 0.0f, 1e-4);
    EXPECT_NEAR(at(0.5), 2.0f, 0.001);
    Click(window.get(), "buttonContinuousGoto");

    // The panel's units change the scope's: the buffer starts again.
    Click(window.get(), "radioUnitsIn");
    Run(*scope, 20);
    EXPECT_EQ(scope->Session().TraceNames().front(), "X Position (in)");
    scope->close();
}

}  // namespace
