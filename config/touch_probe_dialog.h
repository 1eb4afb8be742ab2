#pragma once

#include <memory>

#include "config/touch_probe.h"
#include "infra/widgets/dialog_kit.h"

class QCheckBox;
namespace Ui {
class TouchProbeDialogForm;
}

// "Touch Probe": the probe's input flags, debounce, retract and
// deceleration parameters and options, with the estimate of the largest
// deflection. Modal. In tester mode a 1 ms timer polls the probe and shows
// its trigger byte and lights, and "Disable" / "Enable" switch it.
// "OK" stores and closes; "Cancel" and the close box close.
class TouchProbeDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit TouchProbeDialog(QWidget* parent = nullptr);
    ~TouchProbeDialog() override;

    void OnTimer() override;
    void OnEnable(bool enable);
    void OnOk();

private:
    void ShowPage(const TouchProbePage& page);
    TouchProbePage TypedPage() const;
    void CopyOptions();

    std::unique_ptr<Ui::TouchProbeDialogForm> ui_;
    QCheckBox* input_flags_[kProbeInputFlagCount] = {};
    TouchProbePage shown_;
    bool tester_ = false;
};
