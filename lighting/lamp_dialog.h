#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "infra/widgets/dialog_kit.h"
#include "lighting/lamp_panel.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSlider;
namespace Ui {
class LampDialogForm;
}

// "Lamp Dialog": a slider and an edit per lamp (8 on the board, 9 with the
// Q tracking row, 10 with the serial controller and its segment boxes),
// the lamp parameters P026..P032 behind "LUX140", "Laser" and the "Test"
// cycle. Modeless; its timer (5 ms) sends every level that changed.
class LampDialog : public TimedDialog {
    Q_OBJECT

public:
    explicit LampDialog(QWidget* parent = nullptr);
    ~LampDialog() override;

    void OnTimer() override;
    void OnApplyLux();
    void OnTest();
    void OnOk();

    int LampCount() const { return lamp_count_; }

private:
    struct LampRow {
        QLabel* label;
        QSlider* slider;
        QLineEdit* edit;
    };
    // A row's edit text as last read and the level it asked for: the tick
    // reads the number again only when the text changed.
    struct EditReading {
        QString text;
        std::optional<TypedLevel> level;
    };
    struct ParamRow {
        QLineEdit* limit;  // rows 1, 2 and 7 only
        QCheckBox* light_mode;
        QLabel* current;
    };

    void FindWidgets();
    void ShowLampRow(int row, bool shown);
    void ShowLampRows();
    void ShowParamRows();
    void ShowRowLevel(int row);
    void FollowFirstRow(int changed_row);

    // The tick's steps.
    void UpdateLuxVisibility();
    void UpdateLaser();
    void ReadSliders();
    void ReadEdits();
    std::optional<TypedLevel> TypedEditLevel(int row);
    void ReadSegmentBoxes();
    // An edit left with a text it cannot hold shows its row's level again.
    void RestoreEdit(int row);
    void OnCheckToggled();

    std::unique_ptr<Ui::LampDialogForm> ui_;
    LampRow rows_[kLampRowMax] = {};
    EditReading edit_readings_[kLampRowMax];
    ParamRow params_[kLampParamRows] = {};
    QCheckBox* segments_[kSegmentBoxes] = {};
    QWidget* limit_labels_[3] = {};
    bool serial_ = false;
    int lamp_count_ = kBoardLampRows;
    bool lux_shown_ = false;
    bool laser_on_ = false;
    int last_limit_[kLampParamRows] = {};  // last good current limits
};
