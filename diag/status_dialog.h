#pragma once

#include <iterator>
#include <memory>

#include "controller/status_bits.h"
#include "diag/status.h"
#include "infra/widgets/dialog_kit.h"

class LedIndicator;
class QLineEdit;
namespace Ui {
class StatusDialogForm;
}

// "Status": every status word of the board live (100 ms), as numbers and
// as lights, per axis and for the whole board, and the eight flash status
// values. Modeless. "Clear Encoder Errors" clears the encoder and axis
// errors; "Power Status" opens the one "Power" window.
class StatusDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit StatusDialog(QWidget* parent = nullptr);
    ~StatusDialog() override;

    void OnTimer() override;
    void OnPowerStatus();
    void OnClearEncoderErrors();
    void OnExit();

private:
    // The controls of one axis column; the zoom axis has no counter status
    // cell and no encoder lights (null).
    struct StatusAxisRow {
        QLineEdit* axis_status;
        QLineEdit* axis_error;
        QLineEdit* counter_status;
        LedIndicator* lights[kAxisLightRowCount];
    };

    void BuildAxisLights();
    void BuildSystemLights();
    void Show(const StatusUpdate& update);
    void ShowLights(int axis, StatusWord word, uint32_t value);

    std::unique_ptr<Ui::StatusDialogForm> ui_;
    StatusAxisRow rows_[kAxisCount] = {};
    QLineEdit* flash_cells_[kFlashStatusCount] = {};
    LedIndicator* system_lights_[std::size(kSystemStatusLights)] = {};
};
