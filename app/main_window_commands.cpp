// The main window's command buttons.
#include <QPushButton>
#include <QRadioButton>

#include "app/board_commands.h"
#include "app/dialog_table.h"
#include "app/main_window.h"
#include "app/qt_prompts.h"
#include "app/test_sequences.h"
#include "controller/board_history.h"
#include "controller/qbc140.h"
#include "homing/auto_home.h"
#include "homing/auto_home_dialog.h"
#include "infra/clock.h"
#include "infra/setting_keys.h"
#include "lighting/lamp_control.h"
#include "motion/goto_memory.h"
#include "params/param_file.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "ui_mainwindow.h"
#include "zoom/zoom_service.h"

namespace {
// Time OnReset waits between closing the driver and queuing the start-up that opens the board
// again.
constexpr uint32_t kResetPauseMs = 500;
}  // namespace

// The zero_buttons_ entries start out null, so they must be filled in before this runs.
void MainWindow::ConnectCommands() {
    const auto on = [this](QPushButton* button, void (MainWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this, handler);
    };
    on(ui_->buttonExit, &MainWindow::OnExit);
    on(ui_->buttonSaveToFlash, &MainWindow::OnSaveToFlash);
    on(ui_->buttonDelNewFlash, &MainWindow::OnDelNewFlash);
    on(ui_->buttonReRead, &MainWindow::OnReRead);
    on(ui_->buttonLoadFromFile, &MainWindow::OnLoadFromFile);
    on(ui_->buttonSaveToFile, &MainWindow::OnSaveToFile);
    on(ui_->buttonReset, &MainWindow::OnReset);
    on(ui_->buttonClearCount, &MainWindow::OnClearCount);
    on(ui_->buttonGoto, &MainWindow::OnGoto);
    on(ui_->buttonContinuousGoto, &MainWindow::OnContinuousGoto);
    on(ui_->buttonStop, &MainWindow::OnStop);
    on(ui_->buttonHome, &MainWindow::OnHome);
    on(ui_->buttonContinuousHome, &MainWindow::OnContinuousHome);
    on(ui_->buttonVideo, &MainWindow::OnVideo);
    for (int axis = 0; axis < kAxisCount; ++axis) {
        connect(zero_buttons_[axis], &QPushButton::clicked, this,
                [this, axis] { OnZeroReadout(axis); });
    }
    on(ui_->buttonAutoHome, &MainWindow::OnAutoHome);
    // The lambda keeps a reference to its table entry, so the table behind DialogButtons() must
    // outlive the window. Each entry's name must equal the objectName of a push button in the
    // form, because findChild gives null for any other name and nothing is connected then.
    for (const DialogButton& entry : DialogButtons()) {
        auto* button = findChild<QPushButton*>(QString::fromLatin1(entry.button));
        connect(button, &QPushButton::clicked, this, [this, &entry] { OnDialogButton(entry); });
    }
}

// The before and after fields are bit masks, so one entry can ask for several actions. The
// after-actions run even when Open returned false, so an entry that kills the timer and asks for a
// restart gets its tick back either way.
void MainWindow::OnDialogButton(const DialogButton& entry) {
    if (entry.before & kStopTestSequences) StopTestSequences();
    if (entry.before & kResetZoomState) SetZoomState(BRV_STATE_ZOOM_INACTIVE);
    if (entry.before & kKillTimer) KillTimer();
    if (!dialogs_.Open(entry)) {
        AskUser(PromptOwnerOf(this), NotAvailableText(entry), entry.title, PromptButtons::Ok,
                PromptIcon::Information);
    }
    // RefreshPanel takes the parameter block from the checked radio button but the axis from
    // g_radio_last, so the radios are brought in line first. With g_radio_last at 2 and radio 4
    // still checked, the fields would be read from base 160 instead of 80.
    if (entry.after & kSyncRadios) SyncRadios();
    if (entry.after & kRefreshPanel) RefreshPanel();
    if (entry.after & kRestartTimer) StartTimer();
}

void MainWindow::OnAutoHome() {
    const PromptOwner owner = PromptOwnerOf(this);
    uint8_t mask = 0;
    if (!IsAutoHomeEnabled(mask)) {
        AskUser(owner, "No axes enabled for auto home", "Autohome", PromptButtons::Ok);
        return;
    }
    if (AskUser(owner, "About to Auto Home", "Autohome", PromptButtons::OkCancel) !=
        PromptAnswer::Ok) {
        return;
    }
    // Placed after the confirmation, so a cancelled run leaves the lag log as it was, and before
    // AutoHome, so the log is on when the run starts.
    if (ReadSettingInt(setting::kCreateZoomLogThread) != 0) tick_.SwitchLagLogOn();
    if (!AutoHome()) {
        AskUser(owner, "Auto Home Failed", "", PromptButtons::Ok);
        return;
    }
    // The main window's timer keeps running: its tick advances the run.
    AutoHomeDialog progress(this);
    progress.exec();
}

bool MainWindow::ApplyAndWriteParams() {
    // ApplyPanel goes through all fields even after a refusal, so the accepted ones are already
    // stored when this returns false; only the write and recompute are skipped.
    if (!ApplyPanel(g_radio_last)) return false;
    WriteParamsAndRecompute();
    return true;
}

void MainWindow::OnExit() {
    // Exit is the default button: Enter in any other control moves on to the
    // next control instead of ending the program.
    if (!ui_->buttonExit->hasFocus()) {
        focusNextChild();
        return;
    }
    StopTestSequences();
    if (g_main_window == this) g_main_window = nullptr;
    SaveGotoMemory();
    CloseDriverWithLog();
    LampClose();
    KillTimer();
    shut_down_ = true;
    emit quitPosted(0);
    // Hiding neither deletes the window nor sends it a close event, so closeEvent does not run on
    // this path.
    hide();
}

void MainWindow::OnSaveToFlash() {
    // The result is ignored on purpose of the flow: a refused field shows its stored value again,
    // and the save goes ahead with that value.
    ApplyPanel(g_radio_last);
    WriteParamsAndSaveToFlash();
}

void MainWindow::OnDelNewFlash() {
    ApplyNewFlashDefaults();
    ApplyPanel(g_radio_last);
    WriteParamsAndSaveToFlash(kSourceDelNewFlash);
}

void MainWindow::OnReRead() {
    StopTestSequences();
    ReReadParams();
    // The refresh is queued, so it runs from the event loop after this handler has returned. The
    // null source makes OnAxisCommand skip ApplyPanel; otherwise the old field texts would be
    // stored over the values just read.
    QMetaObject::invokeMethod(
        this, [this] { OnAxisCommand(nullptr); }, Qt::QueuedConnection);
}

void MainWindow::OnLoadFromFile() {
    StopTestSequences();
    LoadParamFile();
    // Refreshes without applying first, so the texts still in the fields cannot replace loaded
    // values.
    RefreshPanel();
}

void MainWindow::OnSaveToFile() { SaveParamFile(); }

// The board is reset while the driver is still open, then the driver is closed and the start-up is
// queued. Unlike OnExit, this sets no shut_down_ and emits no quitPosted, so the same window
// carries on.
void MainWindow::OnReset() {
    QBC_ResetBoard(0);
    StopTestSequences();
    SaveGotoMemory();
    LampClose();
    KillTimer();
    CloseDriverWithLog();
    SleepMs(kResetPauseMs);
    PostInitDialog();
}

void MainWindow::PostInitDialog() {
    QMetaObject::invokeMethod(
        this, [this] { OnInitDialog(); }, Qt::QueuedConnection);
}

void MainWindow::OnClearCount() { ClearAllCounts(); }

void MainWindow::OnGoto() {
    if (!ApplyAndWriteParams()) return;
    GotoToggle(g_radio_last, kMarkerGotoButton);
}

void MainWindow::OnContinuousGoto() {
    ContinuousGoto& test = tick_.continuous_goto();
    // A second press stops the test. This is checked before the panel is applied, so a refused
    // field cannot keep the test from being stopped.
    if (test.state() != ContinuousGotoState::Idle) {
        test.Stop();
        return;
    }
    if (!ApplyAndWriteParams()) return;
    test.Start(g_radio_last);
}

void MainWindow::OnStop() {
    // The sequences end before the axes are stopped, so none is left active to command a further
    // move.
    StopTestSequences();
    StopAllAxes();
}

void MainWindow::OnHome() { ZoomHome(); }

void MainWindow::OnContinuousHome() {
    // Without a zoom control in the tick, the button does nothing.
    if (ZoomControl* zoom = tick_.zoom_control()) {
        tick_.continuous_home().Toggle(*zoom, tick_.continuous_goto(), TickCount64());
    }
}

void MainWindow::OnZeroReadout(int axis) { ZeroReadout(axis); }

void MainWindow::OnVideo() { video_.Start(); }

void MainWindow::OnReadTimingTest() { RunReadTimingTest(); }
