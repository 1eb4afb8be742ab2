#pragma once

#include <memory>

#include "infra/widgets/dialog_kit.h"
#include "motion/multi_axis_goto.h"

class QLabel;
class QLineEdit;
class QPushButton;
namespace Ui {
class MultiAxisGotoDialogForm;
}

// "Multi Axis Goto": the readouts of X to Q every 1000 ms, single and
// four-axis gotos, the continuous goto and "Watch". Modeless, once. "Exit"
// takes the target fields over; the close box discards them.
class MultiAxisGotoDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit MultiAxisGotoDialog(QWidget* parent = nullptr);
    ~MultiAxisGotoDialog() override;

    void OnTimer() override;
    void OnAxisHome(int axis);
    void OnSetHome();
    void OnSetTarget();
    void OnGotoAxis(int axis);
    void OnGoto();
    void OnContinuousGoto();
    void OnStop();
    void OnWatch();
    void OnExit();

    // Exit, the close box and Escape all end the dialog here.
    void done(int result) override;

private:
    struct AxisControls {
        QLineEdit* position;
        QLineEdit* velocity;
        QLineEdit* lag;
        QLineEdit* max_lag;
        QLineEdit* status;
        QLineEdit* error;
        QLineEdit* counter_status;
        QLineEdit* vel_percent;
        QLineEdit* target;
    };

    void ConnectCommands();
    void SetUnitLabels();
    void ShowTarget(int axis);
    void ShowVelocity(int axis);
    GotoMode Mode() const;
    // The typed target or velocity of an axis; a field that is refused shows
    // its last good value again.
    std::optional<float> CheckedTarget(int axis);
    std::optional<float> CheckedVelocity(int axis);
    // Checks and takes the target fields of X to Q; false (nothing taken)
    // when one is refused.
    bool TakeTargets(bool copy_to_main);
    void End();

    std::unique_ptr<Ui::MultiAxisGotoDialogForm> ui_;
    AxisControls axes_[kGotoAxes] = {};
    bool ended_ = false;
};
