/*
 * Drives a dialog's real widgets by object name and turns a missing widget, a wrong state or a
 * modal loop that never ran into a test failure rather than a crash. The helpers that act on a
 * named widget look it up through Find, which records the failure and returns null, so they just
 * stop. Timers run on the manual clock, modal steps from the event loop.
 */
#include "tests/support/dialog_test.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTimer>

#include "infra/clock.h"

void DialogTest::Click(const QWidget* root, const char* name) {
    auto* button = Find<QAbstractButton>(root, name);
    if (button == nullptr) return;
    // click() on a disabled button does nothing, so without this check the step would be skipped
    // unnoticed.
    EXPECT_TRUE(button->isEnabled()) << name << " is disabled";
    button->click();
}

void DialogTest::Type(const QWidget* root, const char* name, const QString& text) {
    auto* field = Find<QLineEdit>(root, name);
    if (field == nullptr) return;
    field->setText(text);
    // setText() does not emit this signal, so a handler that commits on leaving the field would
    // not run.
    emit field->editingFinished();
}

QString DialogTest::Text(const QWidget* root, const char* name) {
    // Not through Find: a miss on one type is normal until the last one.
    if (auto* field = root->findChild<QLineEdit*>(QString::fromLatin1(name))) return field->text();
    if (auto* label = root->findChild<QLabel*>(QString::fromLatin1(name))) return label->text();
    if (auto* button = root->findChild<QAbstractButton*>(QString::fromLatin1(name))) {
        return button->text();
    }
    if (auto* combo = root->findChild<QComboBox*>(QString::fromLatin1(name))) {
        return combo->currentText();
    }
    ADD_FAILURE() << "no text widget " << name;
    return {};
}

void DialogTest::SetChecked(const QWidget* root, const char* name, bool checked) {
    auto* button = Find<QAbstractButton>(root, name);
    if (button == nullptr) return;
    // A click rather than setChecked(), so that clicked() handlers run too.
    if (button->isChecked() != checked) button->click();
    EXPECT_EQ(button->isChecked(), checked) << name;
}

void DialogTest::ToggleAccessibly(const QWidget* root, const char* name) {
    if (auto* widget = Find<QWidget>(root, name)) ToggleAccessibly(widget);
}

void DialogTest::ToggleAccessibly(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
}

void DialogTest::Choose(const QWidget* root, const char* name, int index) {
    if (auto* combo = Find<QComboBox>(root, name)) combo->setCurrentIndex(index);
}

void DialogTest::RunTimer(TimedDialog& dialog, int ms) {
    // A period of zero or less counts as 1 ms, so that the loop ends. Part periods round up: 250
    // ms at a period of 100 runs the handler three times.
    const int period = dialog.TimerPeriodMs() > 0 ? dialog.TimerPeriodMs() : 1;
    for (int elapsed = 0; elapsed < ms; elapsed += period) {
        AdvanceClock(period);
        dialog.OnTimer();
    }
}

void DialogTest::WhileModal(const std::function<void()>& open,
                            const std::function<void(QWidget* modal)>& act) {
    bool acted = false;
    // Queued first, because open() blocks until the modal closes; the timer then fires inside the
    // modal's own loop.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        EXPECT_NE(modal, nullptr) << "no modal dialog open";
        acted = true;
        if (modal != nullptr) act(modal);
    });
    open();
    EXPECT_TRUE(acted) << "the modal loop did not run";
}
