#pragma once

#include <memory>

#include "config/sw_fence.h"
#include "controller/axes.h"
#include "infra/widgets/dialog_kit.h"

class QRadioButton;
namespace Ui {
class SwFenceDialogForm;
}

// "SW Fence": the live fences of X, Y or Z in the main window's units, the
// stored fences beside them and the stored fence-enabled flag. Modal. "OK"
// and the close box both apply the page and close; the window applies it
// once more when it is destroyed, which writes the same values again.
class SwFenceDialog : public QDialog {
    Q_OBJECT

public:
    explicit SwFenceDialog(QWidget* parent = nullptr);
    ~SwFenceDialog() override;

    void OnAxis(int axis);
    void OnOk();
    void reject() override;

private:
    void Load();
    // Applies the page; a fence text that is refused shows its last good
    // value again. With `report`, a write the board did not take is shown.
    void Apply(bool report);

    std::unique_ptr<Ui::SwFenceDialogForm> ui_;
    QRadioButton* axis_radios_[kFenceAxisCount] = {};
    FencePage shown_;
};
