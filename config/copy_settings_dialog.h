#pragma once

#include <QDialog>
#include <memory>

#include "controller/axes.h"

class QCheckBox;
class QRadioButton;
namespace Ui {
class CopySettingsDialogForm;
}

// "Copy Settings": copies the parameter blocks of the source axis (the
// main window's axis) onto the checked target axes and writes what
// changed to the board. Modal; it stays open for further copies. "Exit"
// and the close box close it.
class CopySettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit CopySettingsDialog(QWidget* parent = nullptr);
    ~CopySettingsDialog() override;

    void OnSource(int axis);
    void OnCopy();

private:
    std::unique_ptr<Ui::CopySettingsDialogForm> ui_;
    QRadioButton* sources_[kAxisCount] = {};
    QCheckBox* targets_[kAxisCount] = {};
};
