/*
 * Keeps the board history's window source in step with the user's latest input or timer event. An
 * application-wide event filter finds the receiver's window and passes on its title, or an empty
 * string for the main window. Events are only observed, and go on to their receivers.
 */
#include "app/window_source.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include "controller/board_history.h"

namespace {

// Other types, such as paint events, leave the source as it was.
bool NamesTheWindow(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::Timer:
        case QEvent::Wheel: return true;
        default: return false;
    }
}

// The window an object belongs to: its own for a widget, its nearest
// widget ancestor's for a timer or another helper object.
QWidget* WindowOf(QObject* object) {
    for (; object != nullptr; object = object->parent()) {
        if (object->isWidgetType()) return static_cast<QWidget*>(object)->window();
    }
    return nullptr;
}

class WindowSourceFilter : public QObject {
public:
    explicit WindowSourceFilter(QWidget* main_window)
        : QObject(main_window), main_window_(main_window) {}

    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!NamesTheWindow(event->type())) return false;
        QWidget* window = WindowOf(receiver);
        // A receiver with no widget among its ancestors keeps the previous source.
        if (window == nullptr) return false;
        SetHistoryWindowSource(window == main_window_ ? std::string()
                                                      : window->windowTitle().toStdString());
        return false;
    }

private:
    // Becomes null when the window is destroyed, so the comparison never uses a stale address.
    QPointer<QWidget> main_window_;
};

}  // namespace

void InstallWindowSource(QWidget* main_window) {
    qApp->installEventFilter(new WindowSourceFilter(main_window));
}
