#pragma once

#include <cstdint>
#include <memory>

#include "diag/gpio.h"
#include "infra/widgets/dialog_kit.h"

class LedIndicator;
class QCheckBox;
class QComboBox;
namespace Ui {
class GpioDialogForm;
}

// "GPIO": the level and function state of the eight lines live (100 ms),
// their directions and output levels set by hand, both function lists
// (firmware newer than 0x2000A), the firmware speed, axis-lock and Z-track
// states, the software-button presses in the log, and the loop-back
// "Test". Modeless; "OK" stores the functions, the close box does not.
class GpioDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit GpioDialog(QWidget* parent = nullptr);
    ~GpioDialog() override;

    void OnTimer() override;
    void OnTest();
    void OnOk();

private:
    // One row of the line table: the line's bit and its controls.
    struct GpioLine {
        uint8_t mask;
        LedIndicator* status;
        QCheckBox* direction;
        QCheckBox* output;
        LedIndicator* sw_function;
        QComboBox* firmware;
        QComboBox* software;
    };

    void FillFunctionLists();
    void HideFunctionLists();
    GpioFunctionPage ChosenFunctions() const;
    void ShowReadings();

    std::unique_ptr<Ui::GpioDialogForm> ui_;
    GpioLine lines_[kGpioLineCount] = {};
    bool lists_shown_ = false;
    GpioFunctionPage loaded_;  // as stored when the window opened
    GpioReadings readings_;
};
