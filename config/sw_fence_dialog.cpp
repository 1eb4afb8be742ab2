/*
 * Shows the fence page of the selected axis and applies it whenever the user leaves that axis or
 * the dialog. Load fills the widgets and `shown_` from LoadFencePage; Apply collects the widgets
 * into a page, hands it to ApplyFencePage and puts back any text that was refused. Both use
 * g_radio_last, so an axis switch must apply, then change the global, then load. No way out of the
 * dialog discards the edits.
 */
#include "config/sw_fence_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "infra/prompts.h"
#include "infra/widgets/typed_field.h"
#include "params/shell_state.h"
#include "ui_swfencedialog.h"

namespace {
constexpr const char* kTitle = "SW Fence";
constexpr const char* kWriteFailedText =
    "The software fence could not be written to the board. The board keeps its previous fence.";
}  // namespace

SwFenceDialog::SwFenceDialog(QWidget* parent) : QDialog(parent), ui_(new Ui::SwFenceDialogForm) {
    ui_->setupUi(this);
    axis_radios_[0] = ui_->radioAxisX;
    axis_radios_[1] = ui_->radioAxisY;
    axis_radios_[2] = ui_->radioAxisZ;
    for (int axis = 0; axis < kFenceAxisCount; ++axis) {
        // Switching radios toggles two buttons, the old one off and the new one on; the test lets
        // just the new one through.
        connect(axis_radios_[axis], &QRadioButton::toggled, this, [this, axis](bool checked) {
            if (checked) OnAxis(axis);
        });
    }
    connect(ui_->buttonOk, &QPushButton::clicked, this, &SwFenceDialog::OnOk);

    // g_radio_last may hold an axis without a fence, which would index past the three radio
    // buttons.
    if (!IsFenceAxis(g_radio_last)) g_radio_last = kXAxis;
    CheckWithoutCommand(axis_radios_[g_radio_last]);
    Load();
}

// The destructor body runs before the members are destroyed, so the widgets can still be read. No
// message box is raised from a window that is going away.
SwFenceDialog::~SwFenceDialog() { Apply(false); }

void SwFenceDialog::Load() {
    shown_ = LoadFencePage(g_radio_last);
    ui_->checkSwFenceEnabled->setChecked(shown_.enabled);
    ui_->editFencePlus->setText(ToQt(shown_.live_plus));
    ui_->editFenceMinus->setText(ToQt(shown_.live_minus));
    ui_->editStoredPlus->setText(ToQt(shown_.stored_plus));
    ui_->editStoredMinus->setText(ToQt(shown_.stored_minus));
    const FenceLabels labels = FenceLabelTexts(g_radio_last);
    SetLabelText(ui_->labelFencePlus, labels.live_plus);
    SetLabelText(ui_->labelFenceMinus, labels.live_minus);
    SetLabelText(ui_->labelStoredPlus, labels.stored_plus);
    SetLabelText(ui_->labelStoredMinus, labels.stored_minus);
    SetTextIfChanged(ui_->checkSwFenceEnabled, labels.enabled);
}

void SwFenceDialog::Apply(bool report) {
    // Starting from the loaded page keeps the fields that are not read back, such as the stored
    // lower fence.
    FencePage page = shown_;
    page.enabled = ui_->checkSwFenceEnabled->isChecked();
    page.live_plus = FromQt(ui_->editFencePlus->text());
    page.live_minus = FromQt(ui_->editFenceMinus->text());
    page.stored_plus = FromQt(ui_->editStoredPlus->text());
    const FenceApplied applied = ApplyFencePage(g_radio_last, page);
    if (applied.plus_taken) {
        // An accepted text becomes the one to return to if a later entry for this axis is refused.
        shown_.live_plus = page.live_plus;
    } else {
        RefuseTypedText(ui_->editFencePlus, shown_.live_plus);
    }
    if (applied.minus_taken) {
        shown_.live_minus = page.live_minus;
    } else {
        RefuseTypedText(ui_->editFenceMinus, shown_.live_minus);
    }
    if (report && !applied.board_took) {
        AskUser(static_cast<const QWidget*>(this), kWriteFailedText, kTitle, PromptButtons::Ok,
                PromptIcon::Warning);
    }
}

void SwFenceDialog::OnAxis(int axis) {
    // Choosing the current axis again does nothing, so it neither writes to the board nor reloads
    // the fields.
    if (!IsFenceAxis(axis) || axis == g_radio_last) return;
    Apply(true);
    g_radio_last = axis;
    Load();
}

void SwFenceDialog::OnOk() {
    Apply(true);
    accept();
}

void SwFenceDialog::reject() {
    // Escape and the close box arrive here, and QDialog would otherwise drop the edits.
    Apply(true);
    QDialog::reject();
}
