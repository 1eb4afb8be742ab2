#pragma once

#include <memory>

#include "handctl/trackball.h"
#include "infra/widgets/dialog_kit.h"

class QCheckBox;
class QLineEdit;
namespace Ui {
class TrackballDialogForm;
}

// "Track Ball": the trackball's rates, dead band, direction and enable bits
// of X, Y and Z, with the live positions of X, Y, Z and Q (100 ms). Modal;
// "OK" applies and closes, the close box closes without applying.
class TrackballDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit TrackballDialog(QWidget* parent = nullptr);
    ~TrackballDialog() override;

    void OnTimer() override;
    void OnApply();
    void OnOk();

private:
    struct AxisControls {
        QLineEdit* coarse;
        QLineEdit* fine;
        QLineEdit* dead_band;
        QCheckBox* invert;
        QCheckBox* enable;
    };

    void ShowPage(const TrackballPage& page);
    // The page as typed; a field whose text the stored word cannot hold
    // shows its last good value again and keeps it.
    TrackballPage TypedPage();
    void SetLabels();
    void Apply();

    std::unique_ptr<Ui::TrackballDialogForm> ui_;
    AxisControls axes_[kTrackballAxes] = {};
    QLineEdit* positions_[4] = {};
    uint32_t firmware_ = 0;
    TrackballPage shown_;  // the last good values of the fields
};
