/*
 * Connects the form's fields and buttons to the multi-axis goto logic. The constructor gathers the
 * fields per axis, wires the buttons, opens the goto engine and only then starts the timer, whose
 * ticks copy the returned texts into the fields. Goto commands first check the typed fields, then
 * take their values, then start the move. Closing by any route ends in End(), which does its work
 * once.
 */
#include "motion/multi_axis_goto_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "controller/axes.h"
#include "infra/widgets/typed_field.h"
#include "motion/goto_links.h"
#include "motion/goto_memory.h"
#include "ui_multiaxisgotodialog.h"

namespace {
constexpr const char* kMaxLagAtOpening = "0.0000";

// Gives a field a name of its own for assistive tools, made of the row label and the axis name.
void NameAfter(QWidget* field, const std::string& label, int axis) {
    field->setAccessibleName(ToQt(label + " " + kAxisNames[axis]));
}
}  // namespace

MultiAxisGotoDialog::MultiAxisGotoDialog(QWidget* parent)
    : TimedDialog(parent), ui_(new Ui::MultiAxisGotoDialogForm) {
    ui_->setupUi(this);
    // The order must follow the members of AxisControls: all of them are QLineEdit pointers, so
    // the compiler would accept two swapped fields. The index is the axis number passed to the
    // goto functions.
    axes_[0] = {ui_->editPositionX,      ui_->editVelocityX,   ui_->editLagX,
                ui_->editMaxLagX,        ui_->editAxisStatusX, ui_->editErrorX,
                ui_->editCounterStatusX, ui_->editVelPercentX, ui_->editTargetX};
    axes_[1] = {ui_->editPositionY,      ui_->editVelocityY,   ui_->editLagY,
                ui_->editMaxLagY,        ui_->editAxisStatusY, ui_->editErrorY,
                ui_->editCounterStatusY, ui_->editVelPercentY, ui_->editTargetY};
    axes_[2] = {ui_->editPositionZ,      ui_->editVelocityZ,   ui_->editLagZ,
                ui_->editMaxLagZ,        ui_->editAxisStatusZ, ui_->editErrorZ,
                ui_->editCounterStatusZ, ui_->editVelPercentZ, ui_->editTargetZ};
    axes_[3] = {ui_->editPositionQ,      ui_->editVelocityQ,   ui_->editLagQ,
                ui_->editMaxLagQ,        ui_->editAxisStatusQ, ui_->editErrorQ,
                ui_->editCounterStatusQ, ui_->editVelPercentQ, ui_->editTargetQ};
    ConnectCommands();

    // Comes before StartTimer, because the first tick measures its velocity from the positions and
    // time recorded here.
    OpenMultiAxisGoto();
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        ShowTarget(axis);
        ShowVelocity(axis);
        axes_[axis].max_lag->setText(QString::fromLatin1(kMaxLagAtOpening));
    }
    SetUnitLabels();
    ui_->radioFixed->setChecked(true);
    StartTimer(kMultiAxisGotoTimerMs);
}

// Covers a dialog destroyed without passing through done(); after done() this call has no effect.
MultiAxisGotoDialog::~MultiAxisGotoDialog() { End(); }

void MultiAxisGotoDialog::ConnectCommands() {
    QPushButton* heads[kGotoAxes] = {ui_->buttonAxisX, ui_->buttonAxisY, ui_->buttonAxisZ,
                                     ui_->buttonAxisQ};
    QPushButton* gotos[kGotoAxes] = {ui_->buttonGotoX, ui_->buttonGotoY, ui_->buttonGotoZ,
                                     ui_->buttonGotoQ};
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        // The axis is captured by value, so each button keeps its own number after the loop has
        // moved on.
        connect(heads[axis], &QPushButton::clicked, this, [this, axis] { OnAxisHome(axis); });
        connect(gotos[axis], &QPushButton::clicked, this, [this, axis] { OnGotoAxis(axis); });
    }
    const auto on = [this](QPushButton* button, void (MultiAxisGotoDialog::*handler)()) {
        connect(button, &QPushButton::clicked, this, handler);
    };
    on(ui_->buttonSetHome, &MultiAxisGotoDialog::OnSetHome);
    on(ui_->buttonSetTarget, &MultiAxisGotoDialog::OnSetTarget);
    on(ui_->buttonGoto, &MultiAxisGotoDialog::OnGoto);
    on(ui_->buttonContinuousGoto, &MultiAxisGotoDialog::OnContinuousGoto);
    on(ui_->buttonStop, &MultiAxisGotoDialog::OnStop);
    on(ui_->buttonWatch, &MultiAxisGotoDialog::OnWatch);
    on(ui_->buttonExit, &MultiAxisGotoDialog::OnExit);
    // "TP Test" has no action of its own.
}

void MultiAxisGotoDialog::SetUnitLabels() {
    const GotoUnitLabels labels = MultiAxisGotoLabels();
    SetLabelText(ui_->labelPosition, labels.position);
    SetLabelText(ui_->labelVelocity, labels.velocity);
    SetLabelText(ui_->labelLag, labels.lag);
    SetLabelText(ui_->labelMaxLag, labels.max_lag);
    SetTextIfChanged(ui_->buttonSetTarget, labels.set_target);
    // The X field is each row label's buddy; the other columns carry the
    // label with their axis.
    for (int axis = 1; axis < kGotoAxes; ++axis) {
        NameAfter(axes_[axis].position, labels.position, axis);
        NameAfter(axes_[axis].velocity, labels.velocity, axis);
        NameAfter(axes_[axis].lag, labels.lag, axis);
        NameAfter(axes_[axis].max_lag, labels.max_lag, axis);
    }
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        NameAfter(axes_[axis].target, labels.set_target, axis);
    }
}

void MultiAxisGotoDialog::ShowTarget(int axis) {
    axes_[axis].target->setText(ToQt(GotoTargetText(axis)));
}

void MultiAxisGotoDialog::ShowVelocity(int axis) {
    axes_[axis].vel_percent->setText(ToQt(GotoVelocityText(axis)));
}

GotoMode MultiAxisGotoDialog::Mode() const {
    // Read again on each tick, so switching the radio button reaches a continuous goto that is
    // already running.
    return ui_->radioRandom->isChecked() ? GotoMode::Random : GotoMode::Fixed;
}

std::optional<float> MultiAxisGotoDialog::CheckedTarget(int axis) {
    const std::optional<float> mm = TypedGotoTarget(axis, FromQt(axes_[axis].target->text()));
    // g_target_mm has not been touched yet, so it still supplies the last good value for the
    // refused field.
    if (!mm) RefuseTypedText(axes_[axis].target, GotoTargetText(axis));
    return mm;
}

std::optional<float> MultiAxisGotoDialog::CheckedVelocity(int axis) {
    const std::optional<float> percent = TypedGotoVelocity(FromQt(axes_[axis].vel_percent->text()));
    if (!percent) RefuseTypedText(axes_[axis].vel_percent, GotoVelocityText(axis));
    return percent;
}

bool MultiAxisGotoDialog::TakeTargets(bool copy_to_main) {
    std::optional<float> mm[kGotoAxes];
    bool all_good = true;
    // Checking and taking are separate passes, so one bad field leaves all four targets unchanged.
    // The loop does not stop at the first refusal, so every bad field is put back in the same
    // click.
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        mm[axis] = CheckedTarget(axis);
        all_good = all_good && mm[axis].has_value();
    }
    if (!all_good) return false;
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        TakeGotoTarget(axis, *mm[axis], FromQt(axes_[axis].target->text()), copy_to_main);
    }
    return true;
}

void MultiAxisGotoDialog::OnTimer() {
    GotoTickTexts texts;
    // Without a board the fields keep their present texts.
    if (!MultiAxisGotoTick(Mode(), texts)) return;
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        const GotoAxisTexts& t = texts.axis[axis];
        const AxisControls& c = axes_[axis];
        SetTextIfChanged(c.position, t.position);
        if (t.velocity) SetTextIfChanged(c.velocity, *t.velocity);
        SetTextIfChanged(c.lag, t.lag);
        // An unset text leaves the field alone. After a goto has cleared g_max_lag, the old
        // maximum therefore stays visible until a nonzero lag is read.
        if (t.max_lag) SetTextIfChanged(c.max_lag, *t.max_lag);
        SetTextIfChanged(c.status, t.status);
        SetTextIfChanged(c.error, t.error);
        SetTextIfChanged(c.counter_status, t.counter_status);
    }
    SetTextIfChanged(ui_->editSystemStatus, texts.system_status);
}

void MultiAxisGotoDialog::OnAxisHome(int axis) { SetGotoAxisHome(axis); }

void MultiAxisGotoDialog::OnSetHome() { SetGotoHomeAll(); }

void MultiAxisGotoDialog::OnSetTarget() {
    SetTargetsFromPositions();
    // Replaces whatever was typed in the target fields with the positions just taken.
    for (int axis = 0; axis < kGotoAxes; ++axis) ShowTarget(axis);
}

void MultiAxisGotoDialog::OnGotoAxis(int axis) {
    // Both fields are checked before either result is tested, so two bad entries are both refused
    // at once and nothing is taken unless both are good.
    const std::optional<float> mm = CheckedTarget(axis);
    const std::optional<float> percent = CheckedVelocity(axis);
    if (!mm || !percent) return;
    TakeGotoTarget(axis, *mm, FromQt(axes_[axis].target->text()), true);
    TakeGotoVelocity(axis, *percent);
    GotoOneAxis(axis);
}

void MultiAxisGotoDialog::OnGoto() {
    std::optional<float> percent[kGotoAxes];
    bool velocities_good = true;
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        percent[axis] = CheckedVelocity(axis);
        velocities_good = velocities_good && percent[axis].has_value();
    }
    // The targets are not even checked when a velocity is refused, and TakeTargets takes all or
    // none, so nothing changes unless all eight fields are good.
    if (!velocities_good || !TakeTargets(false)) return;
    // Must precede GotoFourAxes, which reads X's stored percent for the velocity of the move.
    for (int axis = 0; axis < kGotoAxes; ++axis) TakeGotoVelocity(axis, *percent[axis]);
    GotoFourAxes();
}

void MultiAxisGotoDialog::OnContinuousGoto() {
    // The button works as a toggle: a click during a run only ends the run, without checking
    // fields or sending a stop to the axes.
    if (g_goto_running) {
        g_goto_running = false;
        return;
    }
    // Only X's velocity field is checked here, but all four targets have to be good.
    const std::optional<float> percent = CheckedVelocity(kXAxis);
    if (!percent || !TakeTargets(true)) return;
    g_vel_percent[kXAxis] = *percent;  // no velocity is sent
    StartContinuousGoto(Mode());
}

void MultiAxisGotoDialog::OnStop() { StopGotoAxes(); }

void MultiAxisGotoDialog::OnWatch() { OpenWatchWindowLink(); }

void MultiAxisGotoDialog::OnExit() {
    // Ended first, so the run does not go on with the targets taken below.
    g_goto_running = false;
    // A refused field keeps its last good target; the others are taken.
    for (int axis = 0; axis < kGotoAxes; ++axis) {
        if (const std::optional<float> mm = CheckedTarget(axis)) {
            TakeGotoTarget(axis, *mm, FromQt(axes_[axis].target->text()), true);
        }
    }
    // QDialog's accept() calls done(), which ends the timer and the lag log.
    accept();
}

void MultiAxisGotoDialog::done(int result) {
    // The timer and the lag log are shut down before the base class closes the dialog.
    End();
    TimedDialog::done(result);
}

void MultiAxisGotoDialog::End() {
    // Reached from both done() and the destructor; the flag makes the second call return at once.
    if (ended_) return;
    ended_ = true;
    // The timer goes first, so that no tick can write to the lag log after EndMultiAxisGoto has
    // stopped it.
    KillTimer();
    EndMultiAxisGoto();
}
