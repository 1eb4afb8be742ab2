/*
 * Moves an EncoderPage between the parameter functions and the Qt widgets, one axis at a time.
 * Loading fills the widgets and keeps a copy in shown_; applying reads the widgets over that copy,
 * so whatever has no widget read, or holds a refused number, keeps its loaded value. g_radio_last
 * names the axis the widgets belong to, so a page has to be applied before that variable moves on.
 * A timer keeps the interpolation list in step with the signal type.
 */
#include "config/encoder_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "controller/board_connection.h"
#include "homing/reference_marks.h"
#include "infra/widgets/axis_radios.h"
#include "params/shell_state.h"
#include "ui_encoderdialog.h"

namespace {
constexpr int kTimerPeriodMs = 100;

// Items go in table order up to the null text, so a combo index can be used directly as the table
// index in ShowPage and TypedPage.
void FillList(QComboBox* list, const EncoderListEntry* table) {
    for (const EncoderListEntry* entry = table; entry->text != nullptr; ++entry) {
        list->addItem(ToQt(entry->text));
    }
}
}  // namespace

EncoderDialog::EncoderDialog(QWidget* parent)
    : TimedDialog(parent), ui_(new Ui::EncoderDialogForm) {
    ui_->setupUi(this);
    // The edit widgets exist only after setupUi, so the typed fields are bound here and not in the
    // initialiser list.
    resolution_ = TypedField(ui_->editEncRes);
    fixed_increment_ = TypedField(ui_->editFixedIncrement);
    pitch_ = TypedField(ui_->editPitch);
    const int axis = ConfigDialogAxis();
    radios_ = new AxisRadios(*ui_, axis, this);
    ShowAxisControls(axis);
    // The lists need their entries before ShowPage, because setCurrentIndex on an empty combo box
    // selects nothing.
    FillLists();
    ShowPage(LoadEncoderPage(axis));
    ShowReadouts(axis);

    // Connected after the first page is shown, so filling the widgets does not run the slots.
    connect(radios_, &AxisRadios::chosen, this, &EncoderDialog::OnAxisChosen);
    connect(ui_->checkEnableRefMarkLogging, &QCheckBox::toggled, this,
            &EncoderDialog::OnLoggingToggled);
    connect(ui_->buttonExit, &QPushButton::clicked, this, &EncoderDialog::OnExit);
    StartTimer(kTimerPeriodMs);
}

// Defined here because unique_ptr needs the complete form class to delete it, and the header only
// forward-declares that class.
EncoderDialog::~EncoderDialog() = default;

void EncoderDialog::FillLists() {
    FillList(ui_->comboSignalType, kSignalTypes);
    FillList(ui_->comboInterpolation, kInterpolations);
}

// The resolution label of Q, and the controls the zoom axis has none of.
void EncoderDialog::ShowAxisControls(int axis) {
    SetLabelText(ui_->labelEncRes, EncoderResolutionLabel(axis));
    const bool stage = axis != kZoomAxis;
    // Hiding a widget does not clear it: TypedPage reads these controls for the zoom axis too, and
    // gets what ShowPage put there.
    const QList<QWidget*> stage_only = {ui_->labelInterpolation,
                                        ui_->comboInterpolation,
                                        ui_->labelSignalType,
                                        ui_->comboSignalType,
                                        ui_->checkTtlRefMarkInverted,
                                        ui_->checkAcuRiteRefMarks,
                                        ui_->checkAnalogRefMarkInverted,
                                        ui_->labelFixedIncrement,
                                        ui_->editFixedIncrement,
                                        ui_->labelPitch,
                                        ui_->editPitch};
    for (QWidget* widget : stage_only) widget->setVisible(stage);
}

void EncoderDialog::ShowPage(const EncoderPage& page) {
    // Replaced together with the widgets, since TypedValue compares each field's text with the
    // text stored here.
    shown_ = page;
    ui_->comboSignalType->setCurrentIndex(page.signal_type);
    ui_->comboInterpolation->setCurrentIndex(page.interpolation);
    // An empty optional leaves the list as the previous page or timer tick set it.
    if (page.interpolation_enabled)
        ui_->comboInterpolation->setEnabled(*page.interpolation_enabled);
    ui_->checkCountDirectionReverse->setChecked(page.count_direction_reverse);
    ui_->checkTtlRefMarkInverted->setChecked(page.ttl_ref_mark_inverted);
    ui_->checkAcuRiteRefMarks->setChecked(page.acu_rite_ref_marks);
    ui_->checkAnalogRefMarkInverted->setChecked(page.analog_ref_mark_inverted);
    {
        // The box shows the axis's flag; only the user's change switches it.
        const QSignalBlocker blocker(ui_->checkEnableRefMarkLogging);
        ui_->checkEnableRefMarkLogging->setChecked(page.ref_mark_logging);
    }
    resolution_.Show(page.resolution.text);
    fixed_increment_.Show(page.fixed_increment.text);
    pitch_.Show(page.pitch.text);
}

void EncoderDialog::ShowReadouts(int axis) {
    struct Row {
        QLabel* label;
        QLineEdit* value;
    };
    // Rows are paired with EncoderReadouts by index, so both must keep the same order.
    const Row rows[kEncoderReadoutCount] = {
        {ui_->labelReadoutEncRes, ui_->editReadoutEncRes},
        {ui_->labelReadoutEncConfig, ui_->editReadoutEncConfig},
        {ui_->labelReadoutCountDirection, ui_->editReadoutCountDirection},
        {ui_->labelReadoutTtlRefConfig, ui_->editReadoutTtlRefConfig},
    };
    const auto readouts = EncoderReadouts(axis);
    for (int i = 0; i < kEncoderReadoutCount; ++i) {
        SetLabelText(rows[i].label, readouts[i].label);
        SetTextIfChanged(rows[i].value, readouts[i].value);
        rows[i].label->setVisible(readouts[i].shown);
        rows[i].value->setVisible(readouts[i].shown);
    }
}

namespace {
// A text still as shown keeps the exact value behind it ("%f" of 1 / 3000).
template <typename Reader>
float TypedValue(TypedField& field, const ShownNumber& shown, Reader read) {
    // 1 / 3000 is shown as 0.000333; reading that back would give about 3003 counts per millimetre
    // instead of 3000.
    if (field.Text() == shown.text) return shown.value;
    // A refused text yields nothing, and the value loaded with the page stands in for it.
    return field.Read(read).value_or(shown.value);
}
}  // namespace

// Starts from shown_, so the logging flag, which is not read here, stays as loaded;
// OnLoggingToggled handles the user's change of it.
EncoderPage EncoderDialog::TypedPage() {
    EncoderPage page = shown_;
    page.signal_type = ui_->comboSignalType->currentIndex();
    page.interpolation = ui_->comboInterpolation->currentIndex();
    page.count_direction_reverse = ui_->checkCountDirectionReverse->isChecked();
    page.ttl_ref_mark_inverted = ui_->checkTtlRefMarkInverted->isChecked();
    page.acu_rite_ref_marks = ui_->checkAcuRiteRefMarks->isChecked();
    page.analog_ref_mark_inverted = ui_->checkAnalogRefMarkInverted->isChecked();
    // The resolution is read before the two lengths, because TypedEncoderLength checks a length's
    // counts at the resolution typed beside it.
    page.resolution.value = TypedValue(resolution_, shown_.resolution, TypedEncoderResolution);
    const float r = page.resolution.value;
    const auto length = [r](const std::string& text) { return TypedEncoderLength(text, r); };
    page.fixed_increment.value = TypedValue(fixed_increment_, shown_.fixed_increment, length);
    page.pitch.value = TypedValue(pitch_, shown_.pitch, length);
    return page;
}

// Writes to the axis in g_radio_last, which must still be the axis whose values the widgets hold.
void EncoderDialog::Apply() {
    const std::optional<bool> enabled = ApplyEncoderPage(g_radio_last, TypedPage());
    if (enabled) ui_->comboInterpolation->setEnabled(*enabled);
}

// ShowAxisControls changes only the label and visibility, so the old axis's values are still in
// the widgets when Apply reads them. g_radio_last moves only after that; moving it earlier would
// write the old page into the new axis.
void EncoderDialog::OnAxisChosen(int axis) {
    ShowAxisControls(axis);
    Apply();
    g_radio_last = axis;
    ShowPage(LoadEncoderPage(axis));
    ShowReadouts(axis);
}

// Takes effect at once for the current axis, without waiting for Apply.
void EncoderDialog::OnLoggingToggled(bool on) { SwitchRefMarkLogging(g_radio_last, on); }

void EncoderDialog::OnExit() {
    Apply();
    accept();
}

void EncoderDialog::OnTimer() {
    if (g_board_installed == 0) return;
    // Checked on each tick instead of on a change signal, so a newly picked TTL type gets its
    // forced "1x" at the next tick, about 100 ms later at most when the event loop is free.
    const InterpolationRule rule = InterpolationRuleFor(ui_->comboSignalType->currentIndex());
    if (rule.forced_index) ui_->comboInterpolation->setCurrentIndex(*rule.forced_index);
    ui_->comboInterpolation->setEnabled(rule.enabled);
    LogReferenceMarks();
}
