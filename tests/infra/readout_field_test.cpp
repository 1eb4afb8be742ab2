// A readout field shows its numbers exactly as a plain field does, in the
// font it inherits, only at a lower cost per new text.
#include <gtest/gtest.h>

#include <QFont>
#include <QLineEdit>
#include <QWidget>

#include "infra/widgets/dialog_kit.h"
#include "tests/infra/rendered_image.h"

namespace {

QImage RenderedField(const QString& text, bool readout, int point_size) {
    QWidget parent;
    QFont font = parent.font();
    font.setPointSize(point_size);
    parent.setFont(font);
    auto* field = new QLineEdit(&parent);
    field->setReadOnly(true);
    field->resize(140, 26 + point_size);
    if (readout) ShowAsReadout(field);
    field->setText(text);
    return Rendered(*field);
}

TEST(ReadoutField, NumbersLookAsInAPlainField) {
    // Every character a readout shows, next to each other in many pairs.
    const char* const texts[] = {"-0123456789.", "9876543210", "-1.1111", "0.00001",
                                 "-47.0000",     "1234567890", "10.7700"};
    for (const int point_size : {9, 12}) {
        for (const char* text : texts) {
            const QString number = QString::fromLatin1(text);
            const QImage plain = RenderedField(number, false, point_size);
            ASSERT_GT(LargestDifference(plain, RenderedField({}, false, point_size)), 0)
                << "no text drawn";
            EXPECT_EQ(LargestDifference(RenderedField(number, true, point_size), plain), 0)
                << text << " at " << point_size << " pt";
        }
    }
}

TEST(ReadoutField, KeepsFollowingItsParentsFont) {
    QWidget parent;
    auto* field = new QLineEdit(&parent);
    ShowAsReadout(field);
    QFont larger = parent.font();
    larger.setPointSize(larger.pointSize() + 5);
    larger.setBold(true);
    parent.setFont(larger);
    EXPECT_EQ(field->font().pointSize(), larger.pointSize());
    EXPECT_TRUE(field->font().bold());
    EXPECT_EQ(field->font().family(), larger.family());
}

}  // namespace
