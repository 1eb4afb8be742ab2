#pragma once

#include <QPixmap>
#include <QProxyStyle>
#include <unordered_map>

// The program's style: the platform's own, with the panels of line edits
// drawn once for each look and size and copied from a cache after
// that. A readout that changes every tick then repaints its text, not the
// antialiased outline around it, which costs most of a line edit's paint.
class FrameCacheStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    // Everything a line edit's panel depends on: its state, size, palette
    // and frame, the layout direction and the pixel ratio.
    struct PanelKey {
        uint state;
        int width;
        int height;
        qint64 palette;
        int line_width;
        uint features;
        int direction;
        int pixel_ratio;

        bool operator==(const PanelKey&) const = default;
    };
    struct PanelKeyHash {
        size_t operator()(const PanelKey& key) const;
    };

    mutable std::unordered_map<PanelKey, QPixmap, PanelKeyHash> panels_;
};

// Makes FrameCacheStyle the application's style (after QApplication exists).
void InstallProgramStyle();
