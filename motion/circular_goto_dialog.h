#pragma once

#include <QDialog>
#include <memory>

#include "infra/widgets/typed_field.h"
#include "motion/circular_goto.h"

namespace Ui {
class CircularGotoDialogForm;
}

// "Circular goto": one circular or helical test move from seven typed
// inputs. Modeless, once; "Exit" and the close box end it and change
// nothing else.
class CircularGotoDialog : public QDialog {
    Q_OBJECT

public:
    explicit CircularGotoDialog(QWidget* parent = nullptr);
    ~CircularGotoDialog() override;

    void OnGoto();
    void OnStop();
    void OnExit();

private:
    CircularTexts TypedTexts() const;

    std::unique_ptr<Ui::CircularGotoDialogForm> ui_;
    TypedField fields_[kCircleFieldCount];
};
