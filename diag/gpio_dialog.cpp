/*
 * Connects the rows of controls to the GPIO logic: the constructor builds a table of rows, loads
 * the stored functions and starts the timer. Each tick turns the check boxes into two bytes,
 * passes them to GpioTick and shows what came back on the lights. The function lists take no part
 * in the ticks; they are read only on "OK", with loaded_ standing in for a list that has no
 * choice.
 */
#include "diag/gpio_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "controller/board_connection.h"
#include "diag/gpio_test.h"
#include "infra/log_channel.h"
#include "infra/widgets/led_indicator.h"
#include "ui_gpiodialog.h"

namespace {
constexpr int kTimerPeriodMs = 100;

// The list position chosen, or `kept` when nothing is chosen.
uint8_t Chosen(const QComboBox* list, uint8_t kept) {
    // currentIndex() is -1 when no entry is selected, which must not be cast to a code.
    const int index = list->currentIndex();
    return index < 0 ? kept : static_cast<uint8_t>(index);
}
}  // namespace

GpioDialog::GpioDialog(QWidget* parent) : TimedDialog(parent), ui_(new Ui::GpioDialogForm) {
    ui_->setupUi(this);
    // clang-format off
    const GpioLine table[kGpioLineCount] = {
        {GpioLineBit(1), ui_->ledStatus1, ui_->checkDirection1, ui_->checkOutput1, ui_->ledSwFunction1, ui_->comboFirmwareFunction1, ui_->comboSoftwareFunction1},
        {GpioLineBit(2), ui_->ledStatus2, ui_->checkDirection2, ui_->checkOutput2, ui_->ledSwFunction2, ui_->comboFirmwareFunction2, ui_->comboSoftwareFunction2},
        {GpioLineBit(3), ui_->ledStatus3, ui_->checkDirection3, ui_->checkOutput3, ui_->ledSwFunction3, ui_->comboFirmwareFunction3, ui_->comboSoftwareFunction3},
        {GpioLineBit(4), ui_->ledStatus4, ui_->checkDirection4, ui_->checkOutput4, ui_->ledSwFunction4, ui_->comboFirmwareFunction4, ui_->comboSoftwareFunction4},
        {GpioLineBit(5), ui_->ledStatus5, ui_->checkDirection5, ui_->checkOutput5, ui_->ledSwFunction5, ui_->comboFirmwareFunction5, ui_->comboSoftwareFunction5},
        {GpioLineBit(6), ui_->ledStatus6, ui_->checkDirection6, ui_->checkOutput6, ui_->ledSwFunction6, ui_->comboFirmwareFunction6, ui_->comboSoftwareFunction6},
        {GpioLineBit(7), ui_->ledStatus7, ui_->checkDirection7, ui_->checkOutput7, ui_->ledSwFunction7, ui_->comboFirmwareFunction7, ui_->comboSoftwareFunction7},
        {GpioLineBit(8), ui_->ledStatus8, ui_->checkDirection8, ui_->checkOutput8, ui_->ledSwFunction8, ui_->comboFirmwareFunction8, ui_->comboSoftwareFunction8},
    };
    // clang-format on
    std::copy(std::begin(table), std::end(table), lines_);
    connect(ui_->buttonTest, &QPushButton::clicked, this, &GpioDialog::OnTest);
    connect(ui_->buttonOk, &QPushButton::clicked, this, &GpioDialog::OnOk);
    // Only "OK" stores; however the window closes, it stops polling
    // (TimedDialog::done).
    OpenGpioLines();
    // Decided once here and used again by OnOk, so showing and storing the lists always agree.
    lists_shown_ = GpioHasFunctionLists(g_total_fwversion);
    // Must precede FillFunctionLists, which selects the entries from loaded_.
    loaded_ = LoadGpioFunctions();
    if (lists_shown_) {
        FillFunctionLists();
    } else {
        HideFunctionLists();
    }
    // OnTimer walks lines_, so the table is filled before polling begins.
    StartTimer(kTimerPeriodMs);
}

// Defined here because the header only forward-declares Ui::GpioDialogForm, and unique_ptr needs
// the complete type to delete it.
GpioDialog::~GpioDialog() = default;

void GpioDialog::FillFunctionLists() {
    for (int line = 1; line <= kGpioLineCount; ++line) {
        const GpioLine& row = lines_[line - 1];
        // Entries are added in code order because the list position is later stored as the code
        // itself.
        for (int code = 0; code < kGpioFirmwareFunctionCount; ++code) {
            row.firmware->addItem(QString::fromLatin1(GpioFirmwareFunctionName(line, code)));
        }
        for (int entry = 0; entry < GpioSoftwareFunctionCount(line); ++entry) {
            row.software->addItem(QString::fromLatin1(kGpioSoftwareFunctions[entry].name));
        }
        // A stored code beyond the list shows no choice and is kept by "OK".
        row.firmware->setCurrentIndex(
            loaded_.firmware[line] < row.firmware->count() ? loaded_.firmware[line] : -1);
        row.software->setCurrentIndex(
            loaded_.software[line] < row.software->count() ? loaded_.software[line] : -1);
    }
}

// The combo boxes are left empty as well as hidden, since FillFunctionLists is not called in this
// case.
void GpioDialog::HideFunctionLists() {
    for (const GpioLine& row : lines_) {
        row.firmware->hide();
        row.software->hide();
    }
    for (QLabel* label : {ui_->labelFirmwareFunction1, ui_->labelSoftwareFunction1,
                          ui_->labelFirmwareFunction5, ui_->labelSoftwareFunction5}) {
        label->hide();
    }
}

// Builds a complete page, because ApplyGpioFunctions rewrites all eight lines and not just the
// changed ones.
GpioFunctionPage GpioDialog::ChosenFunctions() const {
    GpioFunctionPage page;
    for (int line = 1; line <= kGpioLineCount; ++line) {
        const GpioLine& row = lines_[line - 1];
        page.firmware[line] = Chosen(row.firmware, loaded_.firmware[line]);
        page.software[line] = Chosen(row.software, loaded_.software[line]);
    }
    return page;
}

// Works from readings_ alone and makes no board calls; each row's mask picks its bit from the
// level byte and the active byte.
void GpioDialog::ShowReadings() {
    for (const GpioLine& row : lines_) {
        row.status->setOn((readings_.levels & row.mask) != 0);
        row.sw_function->setOn((readings_.active & row.mask) != 0);
    }
    ui_->ledSpeed->setOn((readings_.functions & kGpioSpeedOn) != 0);
    ui_->ledAxisLock->setOn((readings_.functions & kGpioAxisLockOn) != 0);
    ui_->ledZTrack->setOn((readings_.functions & kGpioZTrackOn) != 0);
}

void GpioDialog::OnTimer() {
    uint8_t direction = 0, output = 0;
    // The bytes are rebuilt from the check boxes on every tick, so the boxes need no change
    // signals of their own; GpioTick decides whether anything is sent. With boxes 1 and 3 ticked
    // the byte is 0x05.
    for (const GpioLine& row : lines_) {
        if (row.direction->isChecked()) direction |= row.mask;
        if (row.output->isChecked()) output |= row.mask;
    }
    // readings_ is a member so that a failed read keeps the earlier values. Without a board the
    // lights stay as they were.
    if (GpioTick(direction, output, readings_)) ShowReadings();
}

// The test drives the lines itself and finally resends the pair in g_gpio_lines_sent, so the next
// tick can go on comparing against that pair. The result goes to the log; the returned error count
// is not used here.
void GpioDialog::OnTest() { GPIO_TEST(); }

void GpioDialog::OnOk() {
    // Without the lists there is nothing the user could have changed, so the stored functions are
    // left alone.
    if (lists_shown_) ApplyGpioFunctions(ChosenFunctions());
    accept();
}
