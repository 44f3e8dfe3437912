/*
 * Paints one scheme swatch into an image and reads pixels back to check its background, its letter
 * and its clear corners.
 */
#include "core/themes/Theme.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

TEST(ThemeSwatch, FillsWithTheBackgroundAndDrawsTheLetterInTheForeground)
{
    const Theme theme = Theme::named("Dracula", {});
    QImage image(40, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before any pixel is read, so all drawing is finished by
        // then.
        QPainter painter(&image);
        EXPECT_TRUE(Theme::drawSwatch(theme, painter, QRectF(0, 0, 40, 24)));
    }
    EXPECT_EQ(image.pixelColor(4, 12), QColor(0x28, 0x2A, 0x36));
    bool letter = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            letter = letter || image.pixelColor(x, y) == QColor(0x8B, 0xE9, 0xFD);
    EXPECT_TRUE(letter);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "rounded corners stay clear";
}
