/*
 * Paints a round light and keeps its accessible description in step with its state. The setters
 * store the new value and call update(), which schedules the paintEvent that reads it.
 */
#include "infra/widgets/led_indicator.h"

#include <QPainter>

LedIndicator::LedIndicator(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAccessibleDescription(QStringLiteral("off"));
}

void LedIndicator::setOn(bool on) {
    if (on_ == on) return;
    on_ = on;
    setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
    update();
}

void LedIndicator::setOnColor(const QColor& color) {
    on_color_ = color;
    update();
}

void LedIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 14 by 14 the circle is 12 wide and starts at (1, 1).
    const int side = qMin(width(), height()) - 2;
    const QRect circle((width() - side) / 2, (height() - side) / 2, side, side);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(on_ ? on_color_ : QColor(90, 90, 90));
    painter.drawEllipse(circle);
}
