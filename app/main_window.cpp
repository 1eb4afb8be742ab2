// The main window's life cycle: start-up, the readout tick and the shutdown
// paths.
#include "app/main_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "app/panel_widgets.h"
#include "app/startup.h"
#include "app/tool_tip.h"
#include "app/version.h"
#include "app/window_source.h"
#include "config/param_compare.h"
#include "controller/board_connection.h"
#include "controller/motion_primitives.h"
#include "controller/user_data.h"
#include "diag/watch_window.h"
#include "lighting/lamp_control.h"
#include "motion/goto_diagnostics.h"
#include "motion/goto_links.h"
#include "params/params.h"
#include "params/shell_state.h"
#include "ui_mainwindow.h"

// Does not own the window. main sets it after the constructor has returned, so it is still null
// while OnInitDialog runs. closeEvent and the destructor clear it only if it still points to the
// window being closed.
MainWindow* g_main_window = nullptr;

namespace {
// The tick counts in MainTick scale with this period: 30 ticks of the Status button last 300 ms
// and 15 velocity ticks 150 ms.
constexpr int kTimerPeriodMs = 10;
constexpr const char* kTorqueTip = "Use Calc To get close";
constexpr const char* kStepperRateTip =
    "Calc screen must be correct to display these values correctly";
}  // namespace

// Order matters here. The widget arrays, panel rows and links are set up first, because
// OnInitDialog at the end opens the board, refreshes the panel and starts the timer.
MainWindow::MainWindow(QWidget* parent) : QDialog(parent), ui_(new Ui::MainWindowForm) {
    ui_->setupUi(this);
    // The window takes the size of what it shows, as a dialog template
    // does: the stepper and PID rows come and go with the motor type, and
    // the window grows with them and shrinks back instead of keeping a
    // blank area.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The index in these three arrays is the axis number, 0 for X up to 4 for Zoom. ApplyTickTexts
    // relies on it when it puts axis_position[axis] into axis_fields_[axis], so the orders must
    // stay the same.
    axis_radios_[0] = ui_->radioAxisX;
    axis_radios_[1] = ui_->radioAxisY;
    axis_radios_[2] = ui_->radioAxisZ;
    axis_radios_[3] = ui_->radioAxisQ;
    axis_radios_[4] = ui_->radioAxisZoom;
    zero_buttons_[0] = ui_->buttonZeroX;
    zero_buttons_[1] = ui_->buttonZeroY;
    zero_buttons_[2] = ui_->buttonZeroZ;
    zero_buttons_[3] = ui_->buttonZeroQ;
    zero_buttons_[4] = ui_->buttonZeroZoom;
    axis_fields_[0] = ui_->editAxisX;
    axis_fields_[1] = ui_->editAxisY;
    axis_fields_[2] = ui_->editAxisZ;
    axis_fields_[3] = ui_->editAxisQ;
    axis_fields_[4] = ui_->editAxisZoom;
    for (const ParamField& field : ParamFields()) {
        const PanelWidgetNames* names = FindPanelWidgets(field.number);
        if (!names) continue;
        // The edit is looked up by object name, and findChild gives null when the form has no such
        // widget. A parameter without names or without an edit simply gets no panel row.
        auto* edit = findChild<QLineEdit*>(names->edit);
        if (!edit) continue;
        panel_rows_.push_back({&field, findChild<QLabel*>(names->label), edit});
    }
    for (QLineEdit* readout : axis_fields_) ShowAsReadout(readout);
    for (QLineEdit* readout :
         {ui_->editPosition, ui_->editFollowingError, ui_->editVelocity, ui_->editMaxFollowing}) {
        ShowAsReadout(readout);
    }
    // The tick skips Continuous Home while it has no zoom control, so this is set before the timer
    // can run.
    tick_.SetZoomControl(&zoom_control_);
    timer_.setInterval(kTimerPeriodMs);
    connect(&timer_, &SharedTimer::timeout, this, &MainWindow::OnTimer);
    ConnectPanel();
    ConnectCommands();
    // What the Multi Axis Goto dialog asks of the windows above it.
    SetWatchWindowOpener(&OpenWatchWindow);
    // This function and the board-written link below capture this, so the destructor has to
    // replace both with null before the window is gone.
    SetMainWindowTargetWriter(
        [this](const std::string& text) { ui_->editTarget->setText(ToQt(text)); });
    SetBoardWrittenLink([this] { RefreshPanel(); });
    InstallWindowSource(this);
    OnInitDialog();
}

MainWindow::~MainWindow() {
    // Boxes asked for by the core no longer belong to this window.
    SetUserDataPromptOwner(nullptr);
    SetMainWindowTargetWriter(nullptr);
    SetWatchWindowOpener(nullptr);
    SetBoardWrittenLink(nullptr);
    // The watch window has no owner: it ends with the program.
    CloseWatchWindow();
    // Set once closeEvent has done its work, so that the driver is not closed and quitPosted not
    // emitted a second time. The links above are removed on either path.
    if (shut_down_) return;
    // Destroyed without Exit or the close box.
    LampClose();
    StopLagLog();
    CloseDriverWithLog();
    emit quitPosted(0);
    if (g_main_window == this) g_main_window = nullptr;
}

void MainWindow::OnInitDialog() {
    setWindowTitle(ToQt(MainWindowTitle()));
    if (ReadTesterMode() != 0) {
        ui_->buttonSwFence->show();
        ui_->buttonReRead->show();
        ui_->buttonCopySettings->show();
    }
    // The radio buttons and the selection they stand for start together.
    CheckWithoutCommand(ui_->radioAxisX);
    CheckWithoutCommand(ui_->radioUnitsAsStored);
    // Must agree with the radio button checked above: index 0 is X.
    g_radio_last = 0;
    g_units = DisplayUnits::AsStored;

    SetUserDataPromptOwner(this);
    BoardVersionTexts versions;
    // When this fails, the version labels, panel values and tool tips are left alone, but the rest
    // of the start-up still runs: the buttons are enabled and the timer starts. While
    // g_board_installed is 0, each tick then returns without doing anything.
    if (OpenBoardAndReadState(versions)) {
        ShowVersions(versions);
        RefreshPanel();
        ApplyStartupDefaults();
        AddToolTips();
        WriteExternOutputs();
    }
    SetHomeButtonsVisible();
    // findChildren searches all levels, so this and the next loop enable every line edit and push
    // button in the window, whatever the form or an earlier step had set. A control that should
    // start disabled has to be disabled after them.
    for (QLineEdit* field : findChildren<QLineEdit*>()) field->setEnabled(true);
    for (QPushButton* button : findChildren<QPushButton*>()) button->setEnabled(true);
    ui_->buttonGpio->show();
    StartTimer();
}

void MainWindow::ShowVersions(const BoardVersionTexts& versions) {
    ui_->labelFirmware->setText(ToQt(versions.firmware));
    ui_->labelHardware->setText(ToQt(versions.hardware));
    ui_->labelFpga->setText(ToQt(versions.fpga));
    ui_->labelSerialNumber->setText(ToQt(versions.serial));
    ui_->labelDll->setText(ToQt(versions.dll));
    ui_->labelOe->setText(ToQt(versions.oe));
}

void MainWindow::AddToolTips() {
    AddToolTip(ui_->editTorque, this, kTorqueTip);
    AddToolTip(ui_->editJoyVel, this, kStepperRateTip);
    AddToolTip(ui_->editTrackballVel, this, kStepperRateTip);
    AddToolTip(ui_->editAccDelta, this, kStepperRateTip);
}

void MainWindow::StartTimer() { timer_.start(); }
void MainWindow::KillTimer() { timer_.stop(); }
bool MainWindow::IsTimerRunning() const { return timer_.isActive(); }

void MainWindow::OnTimer() {
    TickTexts texts;
    // When Run returns false the texts are empty, and applying them would blank the position
    // fields.
    if (tick_.Run(texts)) ApplyTickTexts(texts);
}

void MainWindow::ApplyTickTexts(const TickTexts& texts) {
    for (int axis = 0; axis < kAxisCount; ++axis) {
        SetTextIfChanged(axis_fields_[axis], texts.axis_position[axis]);
    }
    // An unset optional means keep what is shown. Velocity is set on every 15th tick only, so the
    // sample from tick 15 stays visible through tick 29, while the position and following error
    // are passed on at each tick.
    if (texts.velocity) SetTextIfChanged(ui_->editVelocity, *texts.velocity);
    SetTextIfChanged(ui_->editPosition, texts.position);
    if (texts.max_following) SetTextIfChanged(ui_->editMaxFollowing, *texts.max_following);
    SetTextIfChanged(ui_->editFollowingError, texts.following_error);
    if (texts.status_button) SetTextIfChanged(ui_->buttonStatus, *texts.status_button);
}

void MainWindow::SetHomeButtonsVisible() {
    // Follows g_radio_last, so it has to be called again whenever the selected axis changes. With
    // X selected both buttons are hidden.
    const bool zoom_selected = g_radio_last == kZoomAxis;
    ui_->buttonHome->setVisible(zoom_selected);
    ui_->buttonContinuousHome->setVisible(zoom_selected);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // A further close event is accepted but must not run the shutdown again.
    if (shut_down_) return;
    // The timer and the test sequences stop before the driver is closed, so that no later tick
    // calls into a closed driver.
    KillTimer();
    StopTestSequences();
    CloseDriverWithLog();
    // main connects this signal through a queued connection, so the message loop is told to quit
    // only after this function has returned, and the steps below still run.
    emit quitPosted(0);
    video_.Release();
    LampClose();
    if (g_main_window == this) g_main_window = nullptr;
    // From here on the destructor skips its own shutdown.
    shut_down_ = true;
}
