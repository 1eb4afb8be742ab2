#pragma once

#include <memory>

#include "diag/watch.h"
#include "infra/widgets/dialog_kit.h"

class QComboBox;
class QLineEdit;
class QResizeEvent;
namespace Ui {
class WatchWindowForm;
}

// The family that stands in for the system's window font "Microsoft Sans
// Serif": a sans serif of the same metrics.
inline constexpr const char* kWatchFontFamily = "Liberation Sans";

// "Watch": one chosen quantity of X, Y and Z in three large cells whose font
// grows with the window (100 ms). Modeless, without an owner, resizable.
class WatchWindow : public TimedDialog {
    Q_OBJECT

public:
    explicit WatchWindow(QWidget* parent = nullptr);
    ~WatchWindow() override;

    void OnTimer() override;
    void OnOk();

    WatchChoice Choice() const;
    const WatchLayout& Layout() const { return layout_; }
    // Places the cells, "OK" and the choice list and fits the font to the
    // client size (every resize does this).
    void ApplyLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Ui::WatchWindowForm> ui_;
    QLineEdit* cells_[kWatchCells] = {};
    WatchLayout layout_;
};

// The extent of kWatchFitText in the stand-in font at a pixel height.
WatchTextExtent MeasureWatchText(int font_height);

// Brings the open watch window to the top, or creates it without an owner
// and shows it.
void OpenWatchWindow();
// The open watch window, or null.
WatchWindow* OpenedWatchWindow();
// Ends the open watch window at once (the program's end).
void CloseWatchWindow();
