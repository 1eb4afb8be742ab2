#pragma once

#include <QColor>
#include <QWidget>

// A small read-only light: a filled circle in its "on" colour, or grey when
// off. Screen readers read its name and "on" or "off".
class LedIndicator : public QWidget {
    Q_OBJECT

public:
    explicit LedIndicator(QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    // Repaints only when the state changes.
    void setOn(bool on);
    void setOnColor(const QColor& color);
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
    QColor on_color_ = QColor(0, 200, 0);
};
