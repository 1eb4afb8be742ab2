#include "motion/circular_goto_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "infra/widgets/dialog_kit.h"
#include "ui_circulargotodialog.h"

CircularGotoDialog::CircularGotoDialog(QWidget* parent)
    : QDialog(parent), ui_(new Ui::CircularGotoDialogForm) {
    ui_->setupUi(this);
    fields_[kCircleVelocity] = ui_->editVelocity;
    fields_[kCircleStartAngle] = ui_->editStartAngle;
    fields_[kCircleRelAngle] = ui_->editRelAngle;
    fields_[kCircleRadius] = ui_->editRadius;
    fields_[kCircleFeed] = ui_->editFeedDistance;
    fields_[kCirclePitch] = ui_->editPlanePitch;
    fields_[kCircleYaw] = ui_->editPlaneYaw;
    NameFieldsAfterLabels(this);
    last_good_ = CircularGotoDefaults();
    for (int field = 0; field < kCircleFieldCount; ++field) {
        fields_[field]->setText(ToQt(last_good_[field]));
    }
    connect(ui_->buttonGoto, &QPushButton::clicked, this, &CircularGotoDialog::OnGoto);
    connect(ui_->buttonStop, &QPushButton::clicked, this, &CircularGotoDialog::OnStop);
    connect(ui_->buttonExit, &QPushButton::clicked, this, &CircularGotoDialog::OnExit);
}

CircularGotoDialog::~CircularGotoDialog() = default;

CircularTexts CircularGotoDialog::TypedTexts() const {
    CircularTexts texts;
    for (int field = 0; field < kCircleFieldCount; ++field) {
        texts[field] = FromQt(fields_[field]->text());
    }
    return texts;
}

void CircularGotoDialog::OnGoto() {
    const CircularTexts texts = TypedTexts();
    CircleRefusal refusal;
    RunCircularGoto(texts, refusal);
    for (int field = 0; field < kCircleFieldCount; ++field) {
        if (refusal.refused[field]) {
            fields_[field]->setText(ToQt(last_good_[field]));
        } else {
            last_good_[field] = texts[field];
        }
    }
}

void CircularGotoDialog::OnStop() { StopCircularGoto(); }

void CircularGotoDialog::OnExit() { accept(); }
