#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "app/board_commands.h"
#include "app/dialog_opener.h"
#include "app/main_tick.h"
#include "app/zoom_control.h"
#include "controller/axes.h"
#include "controller/board_connection.h"
#include "infra/widgets/dialog_kit.h"
#include "infra/widgets/shared_timer.h"
#include "params/param_fields.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace Ui {
class MainWindowForm;
}

// The main window "stagetune": start-up, the 10 ms readout tick and the
// shutdown paths (main_window.cpp), the axis parameter panel
// (main_window_panel.cpp) and the command buttons (main_window_commands.cpp).
// Every handler is a plain member function; the timer and the buttons only
// trigger them.
class MainWindow : public QDialog {
    Q_OBJECT

public:
    // Creating the window runs its start-up (the board is opened, the
    // parameters are read and the timer is started).
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // ---- Life cycle and tick ----
    void OnInitDialog();
    void OnTimer();
    void StartTimer();
    void KillTimer();
    bool IsTimerRunning() const;
    // For the refusal of a second instance: the process ends without any of
    // the window's shutdown paths.
    void LeaveWithoutShutdown() { shut_down_ = true; }
    MainTick& tick() { return tick_; }

    // ---- Axis parameter panel ----
    void RefreshPanel();
    // The panel's fields into the axis's values; false when a field was
    // refused (it shows its value again): a goto then moves nothing.
    bool ApplyPanel(int axis);
    // Axis radio buttons and "Display Param Number"; `source` is the control
    // whose state changed, or null for a command the program posts itself
    // (refresh only).
    void OnAxisCommand(QAbstractButton* source);
    void OnUnitsCommand();
    void OnApply();
    // After a modal dialog that may have changed g_radio_last: checks its
    // axis radio button (the axis command does not run) and shows "Home" and
    // "Continuous Home" for Zoom only.
    void SyncRadios();

    // ---- Commands ----
    void OnExit();
    void OnSaveToFlash();
    void OnDelNewFlash();
    void OnReRead();
    void OnLoadFromFile();
    void OnSaveToFile();
    void OnReset();
    void OnClearCount();
    void OnGoto();
    void OnContinuousGoto();
    void OnStop();
    void OnHome();
    void OnContinuousHome();
    void OnZeroReadout(int axis);
    void OnVideo();
    void OnAutoHome();
    // A dialog button of the main window's table: its before-actions, the
    // dialog, its after-actions.
    void OnDialogButton(const DialogButton& entry);
    DialogOpener& dialogs() { return dialogs_; }
    // The hidden timing command 9999.
    void OnReadTimingTest();

    const CompanionProgram& companion_program() const { return video_; }

signals:
    // The quit message (code 0) of the shutdown paths; the entry point ends
    // its message loop on it.
    void quitPosted(int code);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape does not close the main window.
    void reject() override {}

private:
    struct PanelRow {
        const ParamField* field;
        QLabel* label;
        QLineEdit* edit;
    };

    void ConnectCommands();
    void ConnectPanel();
    void ShowVersions(const BoardVersionTexts& versions);
    void AddToolTips();
    void ApplyTickTexts(const TickTexts& texts);
    void SetHomeButtonsVisible();
    int CheckedAxisRadio() const;
    void ShowUnitLabels();
    void ShowMaxFollowing();
    void StopTestSequences() { tick_.StopTestSequences(); }
    // For the gotos: a refused field stops them before anything is written.
    bool ApplyAndWriteParams();
    void PostInitDialog();

    std::unique_ptr<Ui::MainWindowForm> ui_;
    SharedTimer timer_;  // its wakeups shared with the dialogs that tick as often
    MainTick tick_;
    ServiceZoomControl zoom_control_;
    CompanionProgram video_;
    DialogOpener dialogs_{this};
    std::vector<PanelRow> panel_rows_;
    QRadioButton* axis_radios_[kAxisCount] = {};
    QPushButton* zero_buttons_[kAxisCount] = {};
    QLineEdit* axis_fields_[kAxisCount] = {};
    bool shut_down_ = false;  // a shutdown path has run
};

// The main window handle of the entry point: set once the window exists,
// cleared by its shutdown paths.
extern MainWindow* g_main_window;
