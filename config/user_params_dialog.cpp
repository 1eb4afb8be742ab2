/*
 * Shows the working user data fields of one axis and of the whole machine in a Qt form, and writes
 * the typed values back. Load turns the fields into a UserPage that ShowPage puts into the
 * widgets; on the way back TypedPage collects the widgets for Apply. Both directions work on the
 * axis in g_radio_last, so an axis switch has to apply the old page before that number changes.
 * The Here handlers alter the working fields directly and then reload the page. A timer keeps
 * their buttons in step with homing and runs the zoom service.
 */
#include "config/user_params_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "controller/board_connection.h"
#include "params/shell_state.h"
#include "ui_userparamsdialog.h"
#include "zoom/zoom_service.h"

namespace {
constexpr int kTimerPeriodMs = 10;

std::string FieldText(const QLineEdit* field) { return FromQt(field->text()); }
}  // namespace

UserParamsDialog::UserParamsDialog(QWidget* parent)
    : TimedDialog(parent), ui_(new Ui::UserParamsDialogForm) {
    ui_->setupUi(this);
    axis_radios_[0] = ui_->radioAxisX;
    axis_radios_[1] = ui_->radioAxisY;
    axis_radios_[2] = ui_->radioAxisZ;
    axis_radios_[3] = ui_->radioAxisQ;
    axis_radios_[4] = ui_->radioAxisZoom;
    // Element i is the field of Zoom Pos i + 1, the order of UserPage::zoom_position. Swapping two
    // entries would show and store positions beside the wrong label.
    QLineEdit* const zoom_positions[] = {ui_->editZoomPos1, ui_->editZoomPos2, ui_->editZoomPos3,
                                         ui_->editZoomPos4, ui_->editZoomPos5, ui_->editZoomPos6,
                                         ui_->editZoomPos7, ui_->editZoomPos8, ui_->editZoomPos9,
                                         ui_->editZoomPos10};
    std::copy(std::begin(zoom_positions), std::end(zoom_positions), zoom_positions_);

    // Carried through load and apply, never shown.
    const QList<QWidget*> hidden = {
        ui_->labelMemoryInitialized, ui_->editMemoryInitialized, ui_->checkStartupZeroingEnabled,
        ui_->labelZoomAxis,          ui_->editZoomAxis,          ui_->labelFlickDecel,
        ui_->editFlickDecel};
    for (QWidget* widget : hidden) widget->hide();
    // What "Test" should do is not settled; it stays in the form, unavailable.
    ui_->buttonTest->setEnabled(false);

    for (int axis = 0; axis < kAxisCount; ++axis) {
        // The signal fires for the radio that loses its check as well as for the one that gains
        // it; acting on the checked one alone gives a single OnAxis per switch. The axis is
        // captured by value, so each handler keeps its own number.
        connect(axis_radios_[axis], &QRadioButton::toggled, this, [this, axis](bool checked) {
            if (checked) OnAxis(axis);
        });
    }
    connect(ui_->buttonApply, &QPushButton::clicked, this, &UserParamsDialog::OnApply);
    connect(ui_->buttonOk, &QPushButton::clicked, this, &UserParamsDialog::OnOk);
    connect(ui_->buttonZeroOffsetHere, &QPushButton::clicked, this,
            &UserParamsDialog::OnZeroOffsetHere);
    connect(ui_->buttonSwFencePlusHere, &QPushButton::clicked, this,
            [this] { OnFenceHere(FenceSide::Plus); });
    connect(ui_->buttonSwFenceMinusHere, &QPushButton::clicked, this,
            [this] { OnFenceHere(FenceSide::Minus); });

    // The position in the list is the value kept in zeroing_method, so the names go in unsorted,
    // and before Load, whose ShowPage selects by index.
    for (const char* name : kZeroingMethodNames) ui_->comboZeroingMethod->addItem(name);
    ui_->comboZeroingMethod->setCurrentIndex(0);
    Load();
    ShowAxisRows(g_radio_last);
    // Values outside 0 to 3 fall to the Zoom radio, which also keeps the array index in range: 2
    // checks Z, while 4 and -1 both check Zoom.
    const int checked = g_radio_last >= 0 && g_radio_last <= 3 ? g_radio_last : kZoomAxis;
    CheckWithoutCommand(axis_radios_[checked]);
    // The buttons follow the axis' homing from the first tick on; until then
    // "Here" waits for a homed axis too.
    for (QPushButton* here :
         {ui_->buttonZeroOffsetHere, ui_->buttonSwFencePlusHere, ui_->buttonSwFenceMinusHere}) {
        here->setEnabled(HereAllowed(g_radio_last));
    }
    StartTimer(kTimerPeriodMs);
}

// Defined here, where the form type is complete; the header merely forward-declares it, and
// unique_ptr cannot delete an incomplete type.
UserParamsDialog::~UserParamsDialog() = default;

void UserParamsDialog::ShowPage(const UserPage& page) {
    // Kept as the starting point of the next Load, because LoadUserPage leaves some rows
    // untouched: after a switch from Q to Zoom the stepper fields go on showing Q's last loaded
    // texts.
    page_ = page;
    ui_->checkHomingEnabled->setChecked(page.homing_enabled);
    ui_->checkHomingScanDirection->setChecked(page.homing_scan_direction);
    ui_->checkHomingFindStartLimit->setChecked(page.homing_find_start_limit);
    ui_->comboZeroingMethod->setCurrentIndex(page.zeroing_method);
    ui_->checkStartupZeroingEnabled->setChecked(page.startup_zeroing_enabled);
    ui_->editZeroOffset->setText(ToQt(page.zero_offset));
    ui_->editAutoHomeVelocity->setText(ToQt(page.auto_home_velocity));
    ui_->checkSwFenceEnabled->setChecked(page.sw_fence_enabled);
    ui_->editSwFencePlus->setText(ToQt(page.sw_fence_plus));
    ui_->editSwFenceMinus->setText(ToQt(page.sw_fence_minus));
    ui_->editStepsPerRev->setText(ToQt(page.steps_per_rev));
    ui_->editMicroSteps->setText(ToQt(page.microsteps));
    ui_->editDistancePerRev->setText(ToQt(page.distance_per_rev));
    ui_->editMemoryInitialized->setText(ToQt(page.memory_initialized));
    ui_->editZoomAxis->setText(ToQt(page.zoom_axis));
    ui_->editZoomBacklash->setText(ToQt(page.zoom_backlash));
    for (int i = 0; i < BrvUserBoxData::kZoomPositionCount; ++i) {
        zoom_positions_[i]->setText(ToQt(page.zoom_position[i]));
    }
    ui_->checkFlickDisabled->setChecked(page.flick_disabled);
    ui_->checkLampRs232->setChecked(page.lamp_rs232);
    ui_->editFlickDecel->setText(ToQt(page.flick_decel));
    ui_->editHomeStartPos->setText(ToQt(page.zoom_park));
    ui_->editCountsPer360->setText(ToQt(page.counts_per_360_q));
}

// Collects the controls without checking the texts; ApplyUserPage judges the numbers later. Each
// UserPage member must be read here, since one left out would reach Apply with its default, such
// as an empty text or false, instead of the value on show.
UserPage UserParamsDialog::TypedPage() const {
    UserPage page;
    page.homing_enabled = ui_->checkHomingEnabled->isChecked();
    page.homing_scan_direction = ui_->checkHomingScanDirection->isChecked();
    page.homing_find_start_limit = ui_->checkHomingFindStartLimit->isChecked();
    page.zeroing_method = ui_->comboZeroingMethod->currentIndex();
    page.startup_zeroing_enabled = ui_->checkStartupZeroingEnabled->isChecked();
    page.zero_offset = FieldText(ui_->editZeroOffset);
    page.auto_home_velocity = FieldText(ui_->editAutoHomeVelocity);
    page.sw_fence_enabled = ui_->checkSwFenceEnabled->isChecked();
    page.sw_fence_plus = FieldText(ui_->editSwFencePlus);
    page.sw_fence_minus = FieldText(ui_->editSwFenceMinus);
    page.steps_per_rev = FieldText(ui_->editStepsPerRev);
    page.microsteps = FieldText(ui_->editMicroSteps);
    page.distance_per_rev = FieldText(ui_->editDistancePerRev);
    page.memory_initialized = FieldText(ui_->editMemoryInitialized);
    page.zoom_axis = FieldText(ui_->editZoomAxis);
    page.zoom_backlash = FieldText(ui_->editZoomBacklash);
    for (int i = 0; i < BrvUserBoxData::kZoomPositionCount; ++i) {
        page.zoom_position[i] = FieldText(zoom_positions_[i]);
    }
    page.flick_disabled = ui_->checkFlickDisabled->isChecked();
    page.lamp_rs232 = ui_->checkLampRs232->isChecked();
    page.flick_decel = FieldText(ui_->editFlickDecel);
    page.zoom_park = FieldText(ui_->editHomeStartPos);
    page.counts_per_360_q = FieldText(ui_->editCountsPer360);
    return page;
}

void UserParamsDialog::SetLabels() {
    struct Control {
        UserLabel label;
        QLabel* text_label;
        QAbstractButton* check;  // a check box is its own label
    };
    // clang-format off
    const Control controls[] = {
        {UserLabel::MemoryInitialized,     ui_->labelMemoryInitialized, nullptr},
        {UserLabel::HomingEnabled,         nullptr, ui_->checkHomingEnabled},
        {UserLabel::HomingScanDirection,   nullptr, ui_->checkHomingScanDirection},
        {UserLabel::HomingFindStartLimit,  nullptr, ui_->checkHomingFindStartLimit},
        {UserLabel::ZeroingMethod,         ui_->labelZeroingMethod, nullptr},
        {UserLabel::StartupZeroingEnabled, nullptr, ui_->checkStartupZeroingEnabled},
        {UserLabel::ZeroOffset,            ui_->labelZeroOffset, nullptr},
        {UserLabel::AutoHomeVelocity,      ui_->labelAutoHomeVelocity, nullptr},
        {UserLabel::ZoomAxis,              ui_->labelZoomAxis, nullptr},
        {UserLabel::ZoomBacklash,          ui_->labelZoomBacklash, nullptr},
        {UserLabel::SwFenceEnabled,        nullptr, ui_->checkSwFenceEnabled},
        {UserLabel::FlickDisabled,         nullptr, ui_->checkFlickDisabled},
        {UserLabel::LampRs232,             nullptr, ui_->checkLampRs232},
        {UserLabel::FlickDecel,            ui_->labelFlickDecel, nullptr},
        {UserLabel::SwFencePlus,           ui_->labelSwFencePlus, nullptr},
        {UserLabel::SwFenceMinus,          ui_->labelSwFenceMinus, nullptr},
        {UserLabel::HomeStartPos,          ui_->labelHomeStartPos, nullptr},
        {UserLabel::StepsPerRev,           ui_->labelStepsPerRev, nullptr},
        {UserLabel::MicroSteps,            ui_->labelMicroSteps, nullptr},
        {UserLabel::DistancePerRev,        ui_->labelDistancePerRev, nullptr},
        {UserLabel::CountsPer360,          ui_->labelCountsPer360, nullptr},
    };
    // clang-format on
    QLabel* const zoom_labels[] = {ui_->labelZoomPos1, ui_->labelZoomPos2, ui_->labelZoomPos3,
                                   ui_->labelZoomPos4, ui_->labelZoomPos5, ui_->labelZoomPos6,
                                   ui_->labelZoomPos7, ui_->labelZoomPos8, ui_->labelZoomPos9,
                                   ui_->labelZoomPos10};
    for (const UserLabelRow& row : UserLabelRows()) {
        const std::string text = UserLabelText(row, g_radio_last);
        // ZoomPos1 to ZoomPos10 are consecutive enum values, so the difference is the index into
        // zoom_labels: ZoomPos3 gives 2. Labels listed before ZoomPos1 give a negative number and
        // SwFenceEnabled, the first after ZoomPos10, gives 10; both go on to the search below.
        const int zoom = static_cast<int>(row.label) - static_cast<int>(UserLabel::ZoomPos1);
        if (zoom >= 0 && zoom < BrvUserBoxData::kZoomPositionCount) {
            SetLabelText(zoom_labels[zoom], text);
            continue;
        }
        // A label with no entry in controls matches nothing and its row is passed over silently,
        // so a new UserLabel needs an entry there to get its caption.
        for (const Control& control : controls) {
            if (control.label != row.label) continue;
            if (control.text_label) SetLabelText(control.text_label, text);
            if (control.check) SetTextIfChanged(control.check, text);
        }
    }
    // The "Here" buttons are named after their rows for screen readers.
    ui_->buttonZeroOffsetHere->setAccessibleName(ui_->labelZeroOffset->text() + " Here");
    ui_->buttonSwFencePlusHere->setAccessibleName(ui_->labelSwFencePlus->text() + " Here");
    ui_->buttonSwFenceMinusHere->setAccessibleName(ui_->labelSwFenceMinus->text() + " Here");
}

// Shows or hides the fence controls as a set. The stepper rows are not touched and stay in view
// for Zoom as well.
void UserParamsDialog::ShowAxisRows(int axis) {
    const bool fences = HasUserFenceRows(axis);
    const QList<QWidget*> fence_rows = {ui_->checkSwFenceEnabled,   ui_->labelSwFencePlus,
                                        ui_->editSwFencePlus,       ui_->buttonSwFencePlusHere,
                                        ui_->labelSwFenceMinus,     ui_->editSwFenceMinus,
                                        ui_->buttonSwFenceMinusHere};
    for (QWidget* widget : fence_rows) widget->setVisible(fences);
}

// Typing not yet applied is lost here: the page starts from page_, which holds loaded values, and
// not from TypedPage. SetLabels comes along because the captions depend on the same axis.
void UserParamsDialog::Load() {
    UserPage page = page_;
    LoadUserPage(g_radio_last, page);
    ShowPage(page);
    SetLabels();
}

// Must run while g_radio_last still names the axis whose values are on show. A text that
// ApplyUserPage refuses leaves its own field alone.
void UserParamsDialog::Apply() { ApplyUserPage(g_radio_last, TypedPage()); }

// Going from X to Y, Apply stores the typed page with g_radio_last still 0, then the number
// becomes 1 and Load brings in Y's fields; with the assignment first, X's values would be written
// into Y. Asking for the axis already chosen does nothing, so unapplied typing survives.
void UserParamsDialog::OnAxis(int axis) {
    if (!IsAxis(axis) || axis == g_radio_last) return;
    ShowAxisRows(axis);
    Apply();
    g_radio_last = axis;
    Load();
    EnableHere();
}

// The page is applied and shown again: a refused text shows its field's
// value, and the steps and microsteps show what their bytes keep.
void UserParamsDialog::OnApply() {
    Apply();
    Load();
}

void UserParamsDialog::OnOk() {
    Apply();
    accept();
}

// "Here" changes one field and shows the page again from the working
// fields: a fence is taken relative to the machine zero offset the block
// holds, so a zero offset typed but not applied must not stay on show and
// be stored after it.
void UserParamsDialog::OnZeroOffsetHere() {
    if (TakeZeroOffsetHere(g_radio_last)) Load();
}

// When TakeFenceHere refuses, the page is not reloaded and typed text stays as it is.
void UserParamsDialog::OnFenceHere(FenceSide side) {
    if (TakeFenceHere(g_radio_last, side)) Load();
}

void UserParamsDialog::EnableHere() {
    const bool allowed = HereAllowed(g_radio_last);
    ui_->buttonZeroOffsetHere->setEnabled(allowed);
    ui_->buttonSwFencePlusHere->setEnabled(allowed);
    ui_->buttonSwFenceMinusHere->setEnabled(allowed);
}

// Homing can change while the dialog is open, so the buttons are polled. Until the board has been
// opened a tick does nothing: the buttons keep the state last given to them and ZoomTimer is not
// called.
void UserParamsDialog::OnTimer() {
    if (g_board_installed == 0) return;
    EnableHere();
    ZoomTimer();
}
