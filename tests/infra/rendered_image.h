#pragma once

#include <QImage>
#include <QRgb>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

// A widget drawn on white, as it would be on screen.
inline QImage Rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
}

// The largest difference of one colour channel between two images of one size.
inline int LargestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y);
            const QRgb pb = b.pixel(x, y);
            for (int shift : {0, 8, 16, 24}) {
                largest = std::max(largest,
                                   std::abs(int((pa >> shift) & 0xFF) - int((pb >> shift) & 0xFF)));
            }
        }
    }
    return largest;
}
