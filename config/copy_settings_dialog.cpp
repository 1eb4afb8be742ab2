/*
 * Lets the user pick a source axis and target axes, and passes them to CopyAxisSettings as a
 * number and a bit mask. The source lives in the shared g_radio_last, so a choice made here
 * outlasts the dialog.
 */
#include "config/copy_settings_dialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>

#include "config/copy_settings.h"
#include "infra/prompts.h"
#include "infra/widgets/dialog_kit.h"
#include "params/shell_state.h"
#include "ui_copysettingsdialog.h"

namespace {
constexpr const char* kTitle = "Copy Settings";
constexpr const char* kWriteFailedText =
    "Not every copied parameter could be written to the board.";
}  // namespace

CopySettingsDialog::CopySettingsDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui::CopySettingsDialogForm) {
    ui_->setupUi(this);
    // Both arrays must follow the axis numbers, X as 0 to Zoom as 4, because the loop uses the
    // position as the axis.
    QRadioButton* const sources[] = {ui_->radioSourceX, ui_->radioSourceY, ui_->radioSourceZ,
                                     ui_->radioSourceQ, ui_->radioSourceZoom};
    QCheckBox* const targets[] = {ui_->checkTargetX, ui_->checkTargetY, ui_->checkTargetZ,
                                  ui_->checkTargetQ, ui_->checkTargetZoom};
    for (int axis = 0; axis < kAxisCount; ++axis) {
        sources_[axis] = sources[axis];
        targets_[axis] = targets[axis];
        connect(sources_[axis], &QRadioButton::toggled, this, [this, axis](bool checked) {
            // Changing the source toggles two buttons, and the one being switched off must not
            // store its axis.
            if (checked) OnSource(axis);
        });
    }
    connect(ui_->buttonCopy, &QPushButton::clicked, this, &CopySettingsDialog::OnCopy);
    connect(ui_->buttonExit, &QPushButton::clicked, this, &CopySettingsDialog::reject);

    // A remembered value outside the axes falls back to X, so the index on the next line stays
    // within the array.
    if (g_radio_last < 1 || g_radio_last > 4) g_radio_last = kXAxis;
    CheckWithoutCommand(sources_[g_radio_last]);
}

CopySettingsDialog::~CopySettingsDialog() = default;

void CopySettingsDialog::OnSource(int axis) {
    if (IsAxis(axis)) g_radio_last = axis;
}

void CopySettingsDialog::OnCopy() {
    uint8_t mask = 0;
    for (int axis = 0; axis < kAxisCount; ++axis) {
        // The source may be checked as well: CopyAxisSettings skips it. With nothing checked the
        // mask is 0 and nothing is copied.
        if (targets_[axis]->isChecked()) mask |= AxisBit(axis);
    }
    if (!CopyAxisSettings(g_radio_last, mask)) {
        AskUser(static_cast<const QWidget*>(this), kWriteFailedText, kTitle, PromptButtons::Ok,
                PromptIcon::Warning);
    }
}
