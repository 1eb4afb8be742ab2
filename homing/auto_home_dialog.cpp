/*
 * Checks the run on each timer tick and closes once it has finished or faulted, with a box first
 * if it failed. The tick, Cancel and the close box each log their own ED line; the destructor adds
 * ED4.
 */
#include "homing/auto_home_dialog.h"

#include <QPushButton>

#include "controller/board_connection.h"
#include "homing/auto_home.h"
#include "infra/log_channel.h"
#include "infra/prompts.h"
#include "ui_autohomedialog.h"

namespace {
constexpr int kTimerPeriodMs = 100;
}  // namespace

AutoHomeDialog::AutoHomeDialog(QWidget* parent)
    : TimedDialog(parent), ui_(new Ui::AutoHomeDialogForm) {
    ui_->setupUi(this);
    ui_->labelAxes->setText(ToQt(AutoHomeAxesText()));
    connect(ui_->buttonCancel, &QPushButton::clicked, this, &AutoHomeDialog::OnCancel);
    StartTimer(kTimerPeriodMs);
}

AutoHomeDialog::~AutoHomeDialog() { g_log << "ED4\n"; }

void AutoHomeDialog::OnTimer() {
    // While no board is there a tick does nothing, so the dialog stays open even if the run has
    // ended.
    if (g_board_installed == 0) return;
    if (HomingFinished()) {
        if (AutoHomeFailed()) ReportFailure();
        End("ED2\n");
    } else if (AutoHomeFaulted()) {
        // A faulted run stands still with axes unfinished, so HomingFinished alone would keep the
        // dialog open.
        ReportFailure();
        End("ED2\n");
    }
}

void AutoHomeDialog::OnCancel() {
    CancelAutoHome();
    End("ED1\n");
}

void AutoHomeDialog::reject() {
    TimedDialog::reject();
    g_log << "ED3\n";
}

void AutoHomeDialog::ReportFailure() {
    // Stopped first: the timer must not ask again while the box is open.
    KillTimer();
    AskUser(static_cast<const QWidget*>(this), "Autohome failed see log for error", "Autohome",
            PromptButtons::Ok);
}

void AutoHomeDialog::End(const char* line) {
    done(QDialog::Accepted);
    g_log << line;
}
