#include "infra/widgets/axis_radios.h"

#include <QRadioButton>
#include <QSignalBlocker>

AxisRadios::AxisRadios(const std::array<QRadioButton*, kAxisCount>& radios, QObject* parent)
    : QObject(parent), radios_(radios) {
    for (int axis = 0; axis < kAxisCount; ++axis) {
        QRadioButton* radio = radios_[axis];
        // Every click (mouse, keyboard, click()) starts with `pressed`.
        connect(radio, &QRadioButton::pressed, this, [this] { toggled_on_ = -1; });
        connect(radio, &QRadioButton::toggled, this, [this, axis](bool checked) {
            if (!checked) return;
            toggled_on_ = axis;
            emit chosen(axis);
        });
        // A click on the button that is checked already toggles nothing, and
        // still chooses its axis again.
        connect(radio, &QRadioButton::clicked, this, [this, axis] {
            const bool just_toggled = toggled_on_ == axis;
            toggled_on_ = -1;
            if (!just_toggled && radios_[axis]->isChecked()) emit chosen(axis);
        });
    }
}

void AxisRadios::Check(int axis) {
    if (!IsAxis(axis)) return;
    const QSignalBlocker blocker(radios_[axis]);
    radios_[axis]->setChecked(true);
    // The exclusive group unchecks the others; their signals do nothing.
}
