#pragma once

#include <memory>
#include <string>

#include "infra/widgets/dialog_kit.h"
#include "infra/widgets/typed_field.h"
#include "zoom/zoom_service.h"

class QKeyEvent;
class QLineEdit;
namespace Ui {
class ZoomDialogForm;
}

// "Zoom Dialog": a modeless test panel of the zoom service. Ten buttons move
// the zoom to its stored positions, "HOME" homes it, the zoom axis'
// position, following error and status bytes are shown, the zoom trace is
// switched, and P235 is set from "2nd Home % Velocity". Its 10 ms timer
// pumps ZoomTimer. Keys act only while it is the active window.
class ZoomDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit ZoomDialog(QWidget* parent = nullptr);
    ~ZoomDialog() override;

    void OnTimer() override;
    void OnPosition(int index);
    void OnHome();
    void OnResetStateMachine();
    void OnLogZoomStates(bool checked);
    void OnApply();
    void OnOk();
    // A key press that reached the dialog, by key code (digits and letters
    // as their characters); acts only while the dialog is active.
    void OnKey(int key_code);

    bool active() const { return active_; }
    int tick_counter() const { return tick_counter_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ShowOpeningTexts();

    std::unique_ptr<Ui::ZoomDialogForm> ui_;
    QLineEdit* positions_[kZoomPositionCount + 1] = {};
    bool active_ = false;
    int tick_counter_ = 0;
    TypedField percent_;  // "2nd Home Velocity %"
};
