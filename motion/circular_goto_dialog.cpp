/*
 * Connects a form of seven text fields and three buttons to the circular goto logic. The
 * constructor builds the form and fills in the default texts; Goto gathers the texts, runs the
 * move and then marks or redisplays each field according to the refusal marks.
 */
#include "motion/circular_goto_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "infra/widgets/dialog_kit.h"
#include "ui_circulargotodialog.h"

CircularGotoDialog::CircularGotoDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui::CircularGotoDialogForm) {
    ui_->setupUi(this);
    // Must follow the order of CircularField, since one index serves fields, texts and refusal
    // marks alike.
    QLineEdit* const edits[kCircleFieldCount] = {
        ui_->editVelocity,     ui_->editStartAngle, ui_->editRelAngle, ui_->editRadius,
        ui_->editFeedDistance, ui_->editPlanePitch, ui_->editPlaneYaw};
    NameFieldsAfterLabels(this);
    for (int field = 0; field < kCircleFieldCount; ++field) {
        fields_[field] = TypedField(edits[field]);
        fields_[field].Show(CircularGotoDefaults()[field]);
    }
    connect(ui_->buttonGoto, &QPushButton::clicked, this, &CircularGotoDialog::OnGoto);
    connect(ui_->buttonStop, &QPushButton::clicked, this, &CircularGotoDialog::OnStop);
    connect(ui_->buttonExit, &QPushButton::clicked, this, &CircularGotoDialog::OnExit);
}

// Defined here, where the form type is complete; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
CircularGotoDialog::~CircularGotoDialog() = default;

CircularTexts CircularGotoDialog::TypedTexts() const {
    CircularTexts texts;
    for (int field = 0; field < kCircleFieldCount; ++field) {
        texts[field] = fields_[field].Text();
    }
    return texts;
}

void CircularGotoDialog::OnGoto() {
    const CircularTexts texts = TypedTexts();
    CircleRefusal refusal;
    RunCircularGoto(texts, refusal);
    for (int field = 0; field < kCircleFieldCount; ++field) {
        if (refusal.refused[field]) {
            fields_[field].Refuse();
        } else {
            fields_[field].Show(texts[field]);
        }
    }
}

void CircularGotoDialog::OnStop() { StopCircularGoto(); }

void CircularGotoDialog::OnExit() { accept(); }
