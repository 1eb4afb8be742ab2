/*
 * Runs a window that shows one chosen quantity for three axes and fits itself to its size. A timer
 * tick reads the choice list, fetches three texts and puts them into the cells. Separately,
 * construction and each resize go through ApplyLayout, which places the widgets and sets the font.
 * MeasureWatchText is handed to the layout code as its yardstick for text size. The window is
 * tracked in g_watch_window, which OpenWatchWindow fills and CloseWatchWindow deletes.
 */
#include "diag/watch_window.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <array>
#include <optional>

#include "controller/board_connection.h"
#include "ui_watchwindow.h"

namespace {

// Becomes null by itself when the window is deleted, so the functions below can test it without
// being told of the deletion.
QPointer<WatchWindow> g_watch_window;

QFont WatchFont(int pixel_height) {
    QFont font(QString::fromLatin1(kWatchFontFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixel_height);
    return font;
}

void SetGeometry(QWidget* widget, const WatchRect& rect) {
    widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
}

}  // namespace

WatchTextExtent MeasureWatchText(int font_height) {
    // A font engine at a new pixel size is costly to make (about half a
    // millisecond at the large sizes), and the font cache lets go of them:
    // each height is measured once and kept, so that dragging the window's
    // edge stays smooth.
    static std::array<std::optional<WatchTextExtent>, kWatchFontHeightLimit> measured;
    // A height outside the table is still measured, but afresh on each call; the test also guards
    // both accesses to the array.
    const bool keep = font_height >= 0 && font_height < kWatchFontHeightLimit;
    if (keep && measured[font_height]) return *measured[font_height];
    const QFontMetrics metrics(WatchFont(font_height));
    const WatchTextExtent extent = {metrics.horizontalAdvance(QString::fromLatin1(kWatchFitText)),
                                    metrics.height()};
    if (keep) measured[font_height] = extent;
    return extent;
}

WatchWindow::WatchWindow(QWidget* parent) : TimedDialog(parent), ui_(new Ui::WatchWindowForm) {
    ui_->setupUi(this);
    cells_[0] = ui_->editCellX;
    cells_[1] = ui_->editCellY;
    cells_[2] = ui_->editCellZ;
    setFont(WatchFont(kWatchFallbackFontHeight));
    for (const char* name : kWatchChoiceNames) ui_->comboChoice->addItem(QString::fromLatin1(name));
    ui_->comboChoice->setCurrentIndex(static_cast<int>(WatchChoice::Lag));
    connect(ui_->buttonOk, &QPushButton::clicked, this, &WatchWindow::OnOk);
    ApplyLayout();
    StartTimer(kWatchTimerMs);
}

WatchWindow::~WatchWindow() = default;

WatchChoice WatchWindow::Choice() const {
    const int index = ui_->comboChoice->currentIndex();
    // A combo box without a selection has index -1; it counts as Lag, so the cast below only sees
    // indexes in the list.
    if (index < 0 || index >= kWatchChoiceCount) return WatchChoice::Lag;
    return static_cast<WatchChoice>(index);
}

void WatchWindow::OnTimer() {
    if (g_board_installed == 0) return;
    const WatchTexts texts = WatchCellTexts(Choice());
    for (int cell = 0; cell < kWatchCells; ++cell) SetTextIfChanged(cells_[cell], texts[cell]);
}

void WatchWindow::OnOk() { accept(); }

void WatchWindow::ApplyLayout() {
    QPushButton* ok = ui_->buttonOk;
    // The button keeps its own size and only its position comes from the layout.
    layout_ = LayoutWatchWindow(width(), height(), ok->width(), ok->height(), MeasureWatchText);
    for (int cell = 0; cell < kWatchCells; ++cell) SetGeometry(cells_[cell], layout_.cells[cell]);
    SetGeometry(ok, layout_.ok);
    const QFont font = WatchFont(layout_.font_height);
    for (QLineEdit* cell : cells_) cell->setFont(font);
    QComboBox* choice = ui_->comboChoice;
    choice->setFont(font);
    // The font must be set before this, because the size hint that gives the closed box its height
    // depends on it.
    choice->setGeometry(layout_.choice.x, layout_.choice.y, layout_.choice.width,
                        choice->sizeHint().height());
    // The list drops down as far as the layout says.
    choice->view()->setMaximumHeight(layout_.choice.height);
}

void WatchWindow::resizeEvent(QResizeEvent* event) {
    TimedDialog::resizeEvent(event);
    ApplyLayout();
}

void OpenWatchWindow() {
    if (g_watch_window == nullptr) {
        g_watch_window = new WatchWindow(nullptr);
        g_watch_window->setAttribute(Qt::WA_DeleteOnClose);
        // OnOk ends in accept(), which emits finished; deleteLater waits for the event loop, so
        // the window is not destroyed inside its own handler.
        QObject::connect(g_watch_window, &QDialog::finished, g_watch_window, &QObject::deleteLater);
    }
    g_watch_window->showNormal();
    g_watch_window->raise();
    g_watch_window->activateWindow();
}

WatchWindow* OpenedWatchWindow() { return g_watch_window.data(); }

// Deleting null does nothing, so this may be called with no window open.
void CloseWatchWindow() { delete g_watch_window.data(); }
