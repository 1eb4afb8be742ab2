#pragma once

// The main window offscreen against the simulated board: the fixture that
// opens it, ticks it on the manual clock and reaches its controls.
#include <QLabel>
#include <QLineEdit>
#include <QSize>
#include <memory>
#include <ostream>

#include "app/main_window.h"
#include "controller/qbc140.h"
#include "tests/support/dialog_test.h"

// Sizes in failure messages as "width x height".
inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << " x " << size.height();
}

// The target the board's loop data last reported for `axis`.
inline int32_t BoardTarget(int axis) {
    int32_t data[QBC_LOOP_DATA_COUNT] = {};
    QBC_GetAxisLoopData(0, axis, data);
    return data[0];
}

class MainWindowTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        prompts.when_empty = PromptAnswer::Ok;
    }
    void TearDown() override {
        window.reset();
        DialogTest::TearDown();
    }

    void Open() {
        window = std::make_unique<MainWindow>();
        quits = 0;
        QObject::connect(window.get(), &MainWindow::quitPosted, [this](int code) {
            EXPECT_EQ(code, 0);
            ++quits;
        });
    }

    template <typename Widget>
    Widget* Find(const char* name) {
        return DialogTest::Find<Widget>(window.get(), name);
    }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
    QString Text(const char* name) { return Edit(name)->text(); }
    QString LabelText(const char* name) { return Find<QLabel>(name)->text(); }
    void Click(const char* name) { DialogTest::Click(window.get(), name); }
    using DialogTest::ToggleAccessibly;
    void Type(const char* name, const char* text) { Edit(name)->setText(text); }

    // Timer ticks 10 ms apart.
    void Tick(int ms) {
        for (int t = 0; t < ms; t += 10) {
            AdvanceClock(10);
            window->OnTimer();
        }
    }
    // Runs what the window posted to itself (Re-Read, Reset).
    void RunPosted() { QCoreApplication::sendPostedEvents(window.get(), QEvent::MetaCall); }

    std::unique_ptr<MainWindow> window;
    int quits = 0;
};
