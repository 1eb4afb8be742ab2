/*
 * Builds the live view of the board's status words and keeps it current from a timer. The
 * constructor gathers the form's cells and the lights made here into tables indexed by axis, flash
 * item and system light, and Show walks those tables to write a StatusUpdate. The last-shown
 * values outlive the window while its cells start blank, so the constructor asks for a forced
 * refresh and the timer then asks for changes. The tables have to be filled before the first Show,
 * which uses the system lights without a null test.
 */
#include "diag/status_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "controller/board_connection.h"
#include "diag/power_dialog.h"
#include "infra/prompts.h"
#include "infra/widgets/led_indicator.h"
#include "ui_statusdialog.h"

namespace {

constexpr int kTimerPeriodMs = 100;
constexpr int kFirstLightRow = 7;  // of the cell grid, below "System Status"
constexpr int kSystemLightsPerColumn = 5;
const QColor kLitColor(220, 30, 30);

constexpr const char* kNoHardwareText =
    "This button does not do anything with no hardware attached";
constexpr const char* kPowerCaption = "Power";

// The object-name part of a light's name: "SW Limit -" gives "SWLimitMinus",
// "HW Limit +" "HWLimitPlus", "E-Stop" "EStop".
QString LightKey(const char* name) {
    const QString text = QString::fromLatin1(name);
    QString key;
    // Spaces are dropped, while a sign becomes a word, since the plus and minus lights of one
    // limit would otherwise get the same key. A hyphen counts as minus at the start or after a
    // space; in "E-Stop" it follows the E and is left out.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isLetterOrNumber()) {
            key += c;
        } else if (c == QLatin1Char('+')) {
            key += QLatin1String("Plus");
        } else if (c == QLatin1Char('-') && (i == 0 || text[i - 1] == QLatin1Char(' '))) {
            key += QLatin1String("Minus");
        }
    }
    return key;
}

// The Qt parent takes ownership, so the pointers kept in the tables are never deleted here.
LedIndicator* MakeLight(QWidget* parent, const QString& object_name, const QString& name) {
    auto* light = new LedIndicator(parent);
    light->setObjectName(object_name);
    light->setAccessibleName(name);
    light->setOnColor(kLitColor);
    return light;
}

}  // namespace

StatusDialog::StatusDialog(QWidget* parent) : TimedDialog(parent), ui_(new Ui::StatusDialogForm) {
    ui_->setupUi(this);
    // The index is the axis number used by StatusUpdate::axes and kAxisNames, so the order X, Y,
    // Z, Q, Zoom must hold. The trailing {} leaves every light null until BuildAxisLights puts one
    // in.
    rows_[0] = {ui_->editAxisStatusX, ui_->editAxisErrorX, ui_->editCounterStatusX, {}};
    rows_[1] = {ui_->editAxisStatusY, ui_->editAxisErrorY, ui_->editCounterStatusY, {}};
    rows_[2] = {ui_->editAxisStatusZ, ui_->editAxisErrorZ, ui_->editCounterStatusZ, {}};
    rows_[3] = {ui_->editAxisStatusQ, ui_->editAxisErrorQ, ui_->editCounterStatusQ, {}};
    rows_[4] = {ui_->editAxisStatusZoom, ui_->editAxisErrorZoom, nullptr, {}};
    QLineEdit* const original[] = {ui_->editFlashOriginalX, ui_->editFlashOriginalY,
                                   ui_->editFlashOriginalZ, ui_->editFlashOriginalQ};
    QLineEdit* const copy[] = {ui_->editFlashCopyX, ui_->editFlashCopyY, ui_->editFlashCopyZ,
                               ui_->editFlashCopyQ};
    // Cells are stored in the order of kFlashStatusItems, the order StatusUpdate::flash uses too.
    // Item 5, for example, is {245, Copy, 1} and lands on editFlashCopyY.
    for (int item = 0; item < kFlashStatusCount; ++item) {
        const FlashStatusItem& entry = kFlashStatusItems[item];
        flash_cells_[item] = (entry.copy == FlashCopy::Original ? original : copy)[entry.column];
    }
    // Both builders must run before the first refresh. ShowLights passes over a null light, so a
    // light made later would stay dark until its word changed again.
    BuildAxisLights();
    BuildSystemLights();
    connect(ui_->buttonPowerStatus, &QPushButton::clicked, this, &StatusDialog::OnPowerStatus);
    connect(ui_->buttonClearEncoderErrors, &QPushButton::clicked, this,
            &StatusDialog::OnClearEncoderErrors);
    connect(ui_->buttonExit, &QPushButton::clicked, this, &StatusDialog::OnExit);
    // However the window closes (Exit, close box, Escape), it stops polling.

    if (g_board_installed != 0) Show(RefreshStatus(true));
    // Started without a board as well; OnTimer tests the board flag on every tick.
    StartTimer(kTimerPeriodMs);
}

// Defined here because the header only forward-declares Ui::StatusDialogForm, and unique_ptr needs
// the complete type to delete it.
StatusDialog::~StatusDialog() = default;

void StatusDialog::BuildAxisLights() {
    for (int row = 0; row < kAxisLightRowCount; ++row) {
        const AxisLightRow& entry = kAxisLightRows[row];
        const QString name = QString::fromLatin1(AxisLightName(entry));
        auto* label = new QLabel(name, this);
        label->setObjectName(QLatin1String("labelLight") + LightKey(AxisLightName(entry)));
        // Column 0 holds the row's name and the axes follow from column 1, so table row 2 for axis
        // 3 (Q) sits in grid row 9, column 4.
        ui_->layoutAxes->addWidget(label, kFirstLightRow + row, 0);
        for (int axis = 0; axis < kAxisCount; ++axis) {
            // A skipped combination keeps its null pointer in rows_, which is how ShowLights knows
            // there is nothing to switch.
            if (!AxisLightShown(entry, axis)) continue;
            const QString axis_name = QString::fromLatin1(kAxisNames[axis]);
            LedIndicator* light =
                MakeLight(this, QLatin1String("led") + LightKey(AxisLightName(entry)) + axis_name,
                          name + QLatin1Char(' ') + axis_name);
            ui_->layoutAxes->addWidget(light, kFirstLightRow + row, 1 + axis, Qt::AlignCenter);
            rows_[axis].lights[row] = light;
        }
    }
}

void StatusDialog::BuildSystemLights() {
    for (int index = 0; index < int(std::size(kSystemStatusLights)); ++index) {
        const char* text = kSystemStatusLights[index].name;
        const QString name = QString::fromLatin1(text);
        // Lights fill downward, five to a column, and each column takes two grid columns for label
        // and light. Index 7 gives row 2, with its label in column 2 and its light in column 3.
        const int row = index % kSystemLightsPerColumn;
        const int column = 2 * (index / kSystemLightsPerColumn);
        auto* label = new QLabel(name, this);
        label->setObjectName(QLatin1String("labelSystem") + LightKey(text));
        ui_->layoutSystemLights->addWidget(label, row, column);
        LedIndicator* light = MakeLight(this, QLatin1String("ledSystem") + LightKey(text), name);
        ui_->layoutSystemLights->addWidget(light, row, column + 1, Qt::AlignLeft);
        system_lights_[index] = light;
    }
}

// `value` holds one status word, so rows that belong to another word are left as they are; testing
// their bits against it would light them wrongly.
void StatusDialog::ShowLights(int axis, StatusWord word, uint32_t value) {
    for (int row = 0; row < kAxisLightRowCount; ++row) {
        const AxisLightRow& entry = kAxisLightRows[row];
        LedIndicator* light = rows_[axis].lights[row];
        if (entry.word == word && light != nullptr) light->setOn((value & entry.bit) != 0);
    }
}

void StatusDialog::Show(const StatusUpdate& update) {
    for (int axis = 0; axis < kAxisCount; ++axis) {
        const StatusUpdate::Axis& shown = update.axes[axis];
        const StatusAxisRow& row = rows_[axis];
        // An empty optional means the value needs no rewriting, so the cell and its lights keep
        // what they show.
        if (shown.status) {
            SetTextIfChanged(row.axis_status, StatusHexText(*shown.status));
            ShowLights(axis, StatusWord::AxisStatus, *shown.status);
        }
        if (shown.error) {
            SetTextIfChanged(row.axis_error, StatusHexText(*shown.error));
            ShowLights(axis, StatusWord::AxisError, *shown.error);
        }
        // The zoom axis has a null counter cell, so it is tested before use.
        if (shown.counter && row.counter_status != nullptr) {
            SetTextIfChanged(row.counter_status, StatusHexText(*shown.counter));
            ShowLights(axis, StatusWord::CounterStatus, *shown.counter);
        }
    }
    if (update.system) {
        SetTextIfChanged(ui_->editSystemStatus, StatusHexText(*update.system));
        // system_lights_ was filled in the order of kSystemStatusLights, so one index serves both
        // the bit and its light.
        for (int index = 0; index < int(std::size(kSystemStatusLights)); ++index) {
            system_lights_[index]->setOn((*update.system & kSystemStatusLights[index].bit) != 0);
        }
    }
    for (int item = 0; item < kFlashStatusCount; ++item) {
        if (update.flash[item])
            SetTextIfChanged(flash_cells_[item], FlashStatusText(*update.flash[item]));
    }
}

// An unforced refresh reports differences from the last-shown values, so its result must go to
// Show; a dropped update would leave a cell stale until the value changed again.
void StatusDialog::OnTimer() {
    if (g_board_installed != 0) Show(RefreshStatus(false));
}

void StatusDialog::OnPowerStatus() {
    // Looked up before the board test, so a "Power" window that is already open comes to the front
    // even with no board.
    if (PowerDialog* power = OpenPowerDialog()) {
        power->raise();
        power->activateWindow();
        return;
    }
    if (g_board_installed == 0) {
        AskUser(parentWidget(), kNoHardwareText, kPowerCaption, PromptButtons::Ok);
        return;
    }
    // "Power" has the main window as owner, not this window, so it stays
    // open when "Status" closes.
    ShowPowerDialog(parentWidget());
}

// Changes no light itself; the next timer tick reads the words back and shows what was cleared.
void StatusDialog::OnClearEncoderErrors() { ClearEncoderErrors(); }

// Escape and the close box of a QDialog also end in reject(), so every way out takes the same
// path.
void StatusDialog::OnExit() { reject(); }
