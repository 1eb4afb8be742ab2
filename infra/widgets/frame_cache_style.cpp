/*
 * Draws line edit panels through a cache of pixmaps and hands other elements to the base style.
 * drawPrimitive builds a key from the style option and the device's pixel ratio, renders the panel
 * on a miss, and then copies the pixmap to the field's position. The position is not in the key,
 * so fields that look alike share one pixmap wherever they stand.
 */
#include "infra/widgets/frame_cache_style.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <cmath>

namespace {

// A few dozen looks and sizes in a program; emptied should it ever hold more.
constexpr size_t kMaxPanels = 256;

// Panels drawn inside another control (an editable combo box) or at a
// fractional pixel ratio, where a copy could differ by a pixel, are drawn
// as they are.
bool CanCache(const QStyleOptionFrame* frame, const QPainter* painter, const QWidget* widget) {
    if (!frame || frame->rect.isEmpty() || !painter->device()) return false;
    if (widget && qobject_cast<const QComboBox*>(widget->parentWidget())) return false;
    const qreal ratio = painter->device()->devicePixelRatio();
    return ratio == std::round(ratio);
}

}  // namespace

size_t FrameCacheStyle::PanelKeyHash::operator()(const PanelKey& key) const {
    // Multiplying before each part makes the order count, so 20 by 30 and 30 by 20 normally hash
    // apart.
    size_t hash = static_cast<size_t>(key.palette);
    for (const int part : {static_cast<int>(key.state), key.width, key.height, key.line_width,
                           static_cast<int>(key.features), key.direction, key.pixel_ratio}) {
        hash = hash * 1000003u ^ static_cast<size_t>(part);
    }
    return hash;
}

void FrameCacheStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    // The cast gives null for an option of another type, which CanCache turns down.
    if (element != PE_PanelLineEdit || !CanCache(frame, painter, widget)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const int ratio = static_cast<int>(painter->device()->devicePixelRatio());
    const PanelKey key{static_cast<uint>(frame->state),
                       frame->rect.width(),
                       frame->rect.height(),
                       frame->palette.cacheKey(),
                       frame->lineWidth,
                       static_cast<uint>(frame->features),
                       static_cast<int>(frame->direction),
                       ratio};
    auto found = panels_.find(key);
    if (found == panels_.end()) {
        if (panels_.size() >= kMaxPanels) panels_.clear();
        // A 100 by 24 panel at ratio 2 takes 200 by 48 pixels; setting the ratio lets it still be
        // drawn as 100 by 24.
        QPixmap panel(frame->rect.size() * ratio);
        panel.setDevicePixelRatio(ratio);
        // A new pixmap's contents are undefined, and what the panel leaves unpainted must stay
        // see-through.
        panel.fill(Qt::transparent);
        QStyleOptionFrame at_origin = *frame;
        at_origin.rect.moveTo(0, 0);
        QPainter into(&panel);
        QProxyStyle::drawPrimitive(element, &at_origin, &into, widget);
        // Painting has to end before the pixmap is copied into the map.
        into.end();
        found = panels_.emplace(key, panel).first;
    }
    const QPixmap& panel = found->second;
    painter->drawPixmap(frame->rect.topLeft(), panel);
}

void InstallProgramStyle() { QApplication::setStyle(new FrameCacheStyle); }
