/*
 * Checks the application style's late-made standard icons in three stages that depend on their
 * order. A window is shown first and the process's loaded libraries are looked at; then the icons
 * are compared pixel by pixel with a separate Fusion style; last, the application's style is
 * replaced while an icon from the old one is still held.
 */
#include "gui/app/AppStyle.h"

#include "MappedLibraries.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Qt's pictures for the toolbar extension arrows and the clear button of text fields are made when
// first drawn, so that a window with a toolbar and a filter field loads no image format plugin; drawn,
// they are exactly the base style's.
TEST(AppStyleTest, LateStandardIconsLoadNoImagePluginAndDrawAsTheBaseStyle)
{
    auto* style = new AppStyle(700);
    // The application takes ownership of the style, so the raw pointer is good only until another
    // style is set.
    QApplication::setStyle(style);
    {
        QMainWindow window;
        window.addToolBar(QStringLiteral("Tools"))->addAction(QStringLiteral("One"));
        auto* field = new QLineEdit(&window);
        field->setClearButtonEnabled(true);
        window.setCentralWidget(field);
        window.show();
        // Lets the window handle its pending show and paint events before the libraries are
        // checked. The check has to precede the comparisons, whose own drawing could load a
        // plugin.
        QApplication::processEvents();
        EXPECT_FALSE(libraryMapped("imageformats/libqgif")) << "image plugins loaded for Qt's own PNGs";
        EXPECT_FALSE(libraryMapped("imageformats/libqjpeg"));
    }

    // Owned here and never given to the application, so it stays valid after the style is
    // replaced.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QList<QSize> sizes {{5, 8}, {8, 8}, {16, 16}, {20, 20}, {24, 24}, {32, 32}, {64, 64}};
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
          QStyle::SP_LineEditClearButton}) {
        // The empty optional stands for a call without a style option, a separate case from an
        // option that names a direction.
        for (const std::optional<Qt::LayoutDirection> direction :
             {std::optional<Qt::LayoutDirection>(), std::optional(Qt::LeftToRight),
              std::optional(Qt::RightToLeft)}) {
            QStyleOption option;
            if (direction)
                option.direction = *direction;
            const QStyleOption* given = direction ? &option : nullptr;
            const QIcon late = style->standardIcon(which, given);
            const QIcon base = fusion->standardIcon(which, given);
            const std::string what = std::to_string(int(which)) + " direction "
                + (direction ? std::to_string(int(*direction)) : std::string("of the application"));
            EXPECT_FALSE(late.isNull()) << what;
            EXPECT_EQ(late.availableSizes(), base.availableSizes()) << what;
            for (const QSize& size : sizes) {
                EXPECT_EQ(late.actualSize(size), base.actualSize(size)) << what;
                for (const QIcon::Mode mode :
                     {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                    // With three icons, three directions, seven sizes, four modes and two scales,
                    // 504 pairs of pictures are compared.
                    for (const qreal scale : {1.0, 2.0}) {
                        const QImage drawn = late.pixmap(size, scale, mode).toImage();
                        const QImage expected = base.pixmap(size, scale, mode).toImage();
                        EXPECT_EQ(drawn, expected) << what << " size " << size.width() << "x" << size.height()
                                                   << " mode " << int(mode) << " scale " << scale;
                        // Image equality covers size, format and pixels but not the device pixel
                        // ratio, so that is compared separately.
                        EXPECT_EQ(drawn.devicePixelRatio(), expected.devicePixelRatio()) << what;
                    }
                }
            }
        }
    }
    // The style replaced: icons made earlier still draw, from the application's style.
    const QIcon earlier = style->standardIcon(QStyle::SP_LineEditClearButton);
    // Deletes the first style, so its pointer must not be used from here on. The icon taken just
    // before has not been drawn yet: its first drawing happens after its style is gone.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    EXPECT_EQ(earlier.pixmap(QSize(16, 16)).toImage(),
              fusion->standardIcon(QStyle::SP_LineEditClearButton).pixmap(QSize(16, 16)).toImage());
}

} // namespace
