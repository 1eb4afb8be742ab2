#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <functional>

#include "infra/widgets/dialog_kit.h"
#include "tests/support/board_test.h"

// The board fixture for tests through the real dialogs offscreen: find a
// widget by object name, click, type, toggle, run a dialog's timer on the
// manual clock, act inside a modal loop. Prompts are scripted (`prompts`).
class DialogTest : public BoardTest {
protected:
    // The child of `root` with that object name; a test failure when there
    // is none (or it has another type).
    template <typename Widget = QWidget>
    static Widget* Find(const QWidget* root, const char* name) {
        auto* widget = root->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << "no widget " << name;
        return widget;
    }

    // A click as the user's: nothing happens on a hidden or disabled button.
    static void Click(const QWidget* root, const char* name);
    // Replaces a field's text as typing would, then leaves the field
    // (editingFinished), as a user tabbing on would.
    static void Type(const QWidget* root, const char* name, const QString& text);
    static QString Text(const QWidget* root, const char* name);
    // Checks or unchecks a check box or radio button as the user would.
    static void SetChecked(const QWidget* root, const char* name, bool checked);
    // Toggles through the accessibility interface, as an assistive tool does.
    static void ToggleAccessibly(const QWidget* root, const char* name);
    static void ToggleAccessibly(QWidget* widget);
    static void Choose(const QWidget* root, const char* name, int index);

    // Runs the dialog's timer 1 for `ms` of manual-clock time: the clock
    // advances one period, then the timer handler runs.
    static void RunTimer(TimedDialog& dialog, int ms);

    // Runs `act` with the modal dialog or box that `open` starts, inside its
    // loop; `act` must close it. `open` returns when it has closed.
    static void WhileModal(const std::function<void()>& open,
                           const std::function<void(QWidget* modal)>& act);
};
