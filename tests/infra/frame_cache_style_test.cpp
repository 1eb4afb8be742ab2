// The program's style draws line edits as the platform's style does, also
// the second time, when the panel comes from its cache.
#include "infra/widgets/frame_cache_style.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QStyleFactory>
#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

QImage Rendered(QLineEdit& field) {
    QImage image(field.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    field.render(&image);
    return image;
}

// The largest difference of one colour channel between two images.
int LargestDifference(const QImage& a, const QImage& b) {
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

TEST(FrameCacheStyle, LineEditsLookAsWithThePlatformStyleAlsoFromTheCache) {
    std::unique_ptr<QStyle> platform(QStyleFactory::create(QStringLiteral("Fusion")));
    FrameCacheStyle cached;  // over the application's default style, Fusion offscreen
    for (const bool read_only : {false, true}) {
        for (const QSize size : {QSize(90, 22), QSize(37, 40)}) {
            QLineEdit field(QStringLiteral("-12.3456"));
            field.setReadOnly(read_only);
            field.resize(size);
            field.setStyle(platform.get());
            const QImage expected = Rendered(field);
            field.setStyle(&cached);
            EXPECT_LE(LargestDifference(Rendered(field), expected), 1) << size.width();
            field.setText(QStringLiteral("7.0000"));
            field.setStyle(platform.get());
            const QImage expected_again = Rendered(field);
            field.setStyle(&cached);
            EXPECT_LE(LargestDifference(Rendered(field), expected_again), 1) << "from the cache";
        }
    }
}

}  // namespace
