#pragma once

#include <QObject>
#include <array>

#include "controller/axes.h"

class QRadioButton;

// The five axis radio buttons "X", "Y", "Z", "Q", "Zoom" of the main window
// or a configuration dialog. `chosen` reports the axis the user picks: when a button becomes
// checked (by click, keyboard or an assistive tool), and when the checked
// button is clicked again.
class AxisRadios : public QObject {
    Q_OBJECT

public:
    AxisRadios(const std::array<QRadioButton*, kAxisCount>& radios, QObject* parent);
    // The radios of a form that names them radioAxisX .. radioAxisZoom, with
    // `axis` checked (without reporting it).
    template <typename Form>
    AxisRadios(const Form& form, int axis, QObject* parent)
        : AxisRadios({form.radioAxisX, form.radioAxisY, form.radioAxisZ, form.radioAxisQ,
                      form.radioAxisZoom},
                     parent) {
        Check(axis);
    }

    // Checks the axis's button without reporting it.
    void Check(int axis);

signals:
    void chosen(int axis);

private:
    std::array<QRadioButton*, kAxisCount> radios_;
    int toggled_on_ = -1;  // the button the present click has checked
};
