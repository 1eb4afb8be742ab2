// The program's style draws line edits as the platform's style does, also
// the second time, when the panel comes from its cache.
#include "infra/widgets/frame_cache_style.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStyleFactory>
#include <memory>

#include "tests/infra/rendered_image.h"

namespace {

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
