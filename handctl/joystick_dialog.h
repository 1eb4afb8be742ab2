#pragma once

#include <memory>

#include "handctl/joystick.h"
#include "infra/widgets/dialog_kit.h"

class LedIndicator;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
namespace Ui {
class JoystickDialogForm;
}

// "Joystick": the stick's rates, range, dead band and direction per axis,
// the button configuration (its controls follow the firmware), the live
// deflection, velocity and buttons (100 ms), an external output, Apply and
// the two calibrations. Modeless; "Exit" and the close box close it.
class JoystickDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit JoystickDialog(QWidget* parent = nullptr);
    ~JoystickDialog() override;

    void OnTimer() override;
    void OnApply();
    void OnCalibrate();
    void OnCalibrateLong();
    void OnExit();

private:
    struct AxisControls {
        QLineEdit* coarse;
        QLineEdit* fine;
        QLineEdit* maximum;
        QLineEdit* centre;
        QLineEdit* minimum;
        QLineEdit* dead_band;
        QLineEdit* velocity;  // X, Y, Z
        QLineEdit* current;   // X, Y, Z
        QCheckBox* invert;
        QCheckBox* enable;  // X, Y, Z
    };

    void FindWidgets();
    void FillLists();
    void ApplyLayout(const JoystickLayout& layout);
    void SetLabels();
    // Display: the page from the parameters into the widgets.
    void Display();
    void ShowPage(const JoystickPage& page);
    // The page as entered; a field whose text the stored word cannot hold
    // shows its last good value again and keeps it.
    JoystickPage TypedPage();
    void Apply();
    void ShowReadings();

    std::unique_ptr<Ui::JoystickDialogForm> ui_;
    AxisControls axes_[kJoystickAxes] = {};
    QComboBox* buttons_[kJoystickButtons] = {};
    QComboBox* config2_[kJoystickButtons] = {};
    QLabel* button_labels_[kJoystickButtons] = {};
    LedIndicator* button_lights_[kJoystickButtons] = {};
    QCheckBox* functions_[3] = {};
    uint32_t firmware_ = 0;
    bool five_ = false;   // a five-button stick, as the last Display read it
    JoystickPage shown_;  // the last good values of the fields
};
