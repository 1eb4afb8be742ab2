#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// Key presses typed anywhere in the program reach the Zoom dialog as well,
// while it exists: an application-wide event filter posts a copy of each key
// press that is not addressed to the Zoom dialog (or a control in it) to the
// Zoom dialog. The original press is handled normally too.
class ZoomKeyForwarder : public QObject {
    Q_OBJECT

public:
    bool eventFilter(QObject* receiver, QEvent* event) override;
};

// The Zoom dialog registers itself here when it is created; it is forgotten
// when it is destroyed (or when null is registered).
void RegisterZoomDialog(QWidget* dialog);
QWidget* RegisteredZoomDialog();
