#pragma once

#include <memory>

#include "config/user_params.h"
#include "infra/widgets/dialog_kit.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
namespace Ui {
class UserParamsDialogForm;
}

// "User Parameters": the user data block's fields of the main window's
// axis and of the whole machine. Modal, with a 10 ms timer that enables
// the three "Here" buttons for a homed axis and runs the zoom service.
// "OK" applies and closes; the close box closes without applying the page
// on show (the pages of axes left before stay applied).
class UserParamsDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit UserParamsDialog(QWidget* parent = nullptr);
    ~UserParamsDialog() override;

    void OnTimer() override;
    void OnAxis(int axis);
    void OnApply();
    void OnOk();
    void OnZeroOffsetHere();
    void OnFenceHere(FenceSide side);

private:
    void ShowPage(const UserPage& page);
    UserPage TypedPage() const;
    void SetLabels();
    void ShowAxisRows(int axis);
    void EnableHere();
    void Load();
    void Apply();

    std::unique_ptr<Ui::UserParamsDialogForm> ui_;
    QRadioButton* axis_radios_[kAxisCount] = {};
    QLineEdit* zoom_positions_[BrvUserBoxData::kZoomPositionCount] = {};
    UserPage page_;  // what the page showed when it was last loaded
};
