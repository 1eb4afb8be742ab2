// The configuration dialogs opened from the main window: what they change
// shows in the main window's readouts and panel as soon as they close.
#include <gtest/gtest.h>

#include <QRadioButton>
#include <memory>

#include "app/main_window.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "params/params.h"
#include "tests/support/dialog_test.h"

namespace {

class ConfigFromMainWindowTest : public DialogTest {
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
    void Tick(int ms) {
        for (int t = 0; t < ms; t += 10) {
            AdvanceClock(10);
            window->OnTimer();
        }
    }
    // Opens the dialog of `button` and runs `act` in it.
    void InDialog(const char* button, const std::function<void(QWidget*)>& act) {
        WhileModal([&] { Click(window.get(), button); }, act);
    }
    double Shown(const char* field) { return Text(window.get(), field).toDouble(); }

    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(ConfigFromMainWindowTest, EncoderResolutionShowsInReadoutsAndUnitsAtOnce) {
    QBC_SetAxisPos(0, 0, 10000);
    Tick(3000);
    EXPECT_NEAR(Shown("editAxisX"), 10.0, 0.003);
    EXPECT_EQ(Text(window.get(), "editTargetWindow"), "0.002");  // 2 counts

    InDialog("buttonEncoder", [](QWidget* encoder) {
        Type(encoder, "editEncRes", "0.0005");
        Click(encoder, "buttonExit");
    });
    EXPECT_EQ(Text(window.get(), "editTargetWindow"), "0.001");
    Tick(10);
    EXPECT_NEAR(Shown("editAxisX"), 5.0, 0.002);
    EXPECT_EQ(g_params[58], 2000);
}

TEST_F(ConfigFromMainWindowTest, AxisChosenInADialogIsTheMainWindowsAxisAfter) {
    InDialog("buttonMotor", [](QWidget* motor) {
        SetChecked(motor, "radioAxisQ", true);
        Choose(motor, "comboMotorType", 3);  // "Stepper motor"
        Click(motor, "buttonExit");
    });
    EXPECT_TRUE(DialogTest::Find<QRadioButton>(window.get(), "radioAxisQ")->isChecked());
    EXPECT_TRUE(DialogTest::Find<QWidget>(window.get(), "editTorque")->isVisibleTo(window.get()));

    // The calculator's scale: rows 18 to 20 in mm/s at the new lead.
    EXPECT_EQ(Text(window.get(), "editJoyVel"), "4.96094");  // 6.35 x 10000 / 12800
    InDialog("buttonCalc", [](QWidget* calc) {
        Type(calc, "editLead", "5");
        Click(calc, "buttonOk");
    });
    EXPECT_EQ(Text(window.get(), "editJoyVel"), "3.90625");
}
