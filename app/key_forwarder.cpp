/*
 * Posts copies of key presses to the one registered dialog and lets the originals go on. The
 * registration is a QPointer, so a destroyed dialog reads as null and the filter then does
 * nothing.
 */
#include "app/key_forwarder.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {
QPointer<QWidget> g_zoom_dialog;

// A key press travels from the focus widget of a window up through its
// parents; only its first delivery counts.
bool IsFirstDelivery(const QWidget* receiver) {
    const QWidget* window = receiver->window();
    const QWidget* focus = window->focusWidget();
    // If a line edit ignores a key, its parent receives the same press next, but only the edit
    // matches here, so one copy is posted. Without a focus widget the window itself counts as the
    // first receiver.
    return receiver == (focus ? focus : window);
}
}  // namespace

void RegisterZoomDialog(QWidget* dialog) { g_zoom_dialog = dialog; }
QWidget* RegisteredZoomDialog() { return g_zoom_dialog; }

bool ZoomKeyForwarder::eventFilter(QObject* receiver, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    QWidget* zoom = g_zoom_dialog;
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!zoom || !widget) return false;
    // The posted copy passes through this filter too; skipping the Zoom dialog as receiver keeps
    // it from being copied again without end.
    if (widget == zoom || zoom->isAncestorOf(widget) || !IsFirstDelivery(widget)) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // postEvent takes ownership and delivers later, so the copy must be on the heap.
    QCoreApplication::postEvent(
        zoom, new QKeyEvent(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                            key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                            key->isAutoRepeat(), key->count()));
    return false;
}
