// The one life cycle of a dialog with a timer: however it ends, it ends in
// done(), and done() stops the timer before the dialog is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <functional>
#include <string>

#include "infra/widgets/dialog_kit.h"

namespace {

class TickingDialog : public TimedDialog {
public:
    TickingDialog() : TimedDialog(nullptr) { StartTimer(100); }
    void OnTimer() override { ++ticks; }
    // A dialog with more to do on its way out overrides done() too.
    void done(int result) override {
        timer_running_at_done = IsTimerRunning();
        TimedDialog::done(result);
    }
    int ticks = 0;
    bool timer_running_at_done = false;
};

struct Ending {
    std::string name;
    std::function<void(TickingDialog&)> end;
    int result;
};

TEST(TimedDialog, EveryWayOfEndingStopsTheTimerInDone) {
    const Ending endings[] = {
        {"accept", [](TickingDialog& d) { d.accept(); }, QDialog::Accepted},
        {"reject", [](TickingDialog& d) { d.reject(); }, QDialog::Rejected},
        {"done", [](TickingDialog& d) { d.done(7); }, 7},
        {"close box", [](TickingDialog& d) { d.close(); }, QDialog::Rejected},
        {"Escape",
         [](TickingDialog& d) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&d, &escape);
         },
         QDialog::Rejected},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        TickingDialog dialog;
        dialog.show();
        ASSERT_TRUE(dialog.IsTimerRunning());
        EXPECT_EQ(dialog.TimerPeriodMs(), 100);
        int finished = -1;
        QObject::connect(&dialog, &QDialog::finished, [&](int result) {
            finished = result;
            EXPECT_FALSE(dialog.IsTimerRunning());
        });
        ending.end(dialog);
        EXPECT_TRUE(dialog.timer_running_at_done);
        EXPECT_FALSE(dialog.IsTimerRunning());
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(finished, ending.result);
    }
}

}  // namespace
