// At a device pixel ratio of 2 the windows keep their proportions: places
// and sizes in twips follow the logical resolution, not the pixels.

#include "textarea/qt/QtTextControl.h"
#include "windows/AboutBox.h"
#include "windows/MainWindow.h"
#include "windows/QtTwips.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(HighResolution, TwipsGiveTheSameLogicalLayoutAtRatioTwo)
{
    QtTextControl text;
    MainWindow window(text);
    window.placeInitially();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_DOUBLE_EQ(window.devicePixelRatio(), 2.0);
    QTest::qWait(0);
    // 7455 twips at 96 logical dots per inch, whatever the pixel ratio.
    EXPECT_NEAR(window.width(), 7455, 15);
    EXPECT_EQ(window.frameGeometry().width(), 497);

    AboutBox box;
    EXPECT_EQ(box.size(), QSize(229, 210));
    auto *ok = box.findChild<QPushButton *>("Commande1");
    EXPECT_EQ(ok->geometry(), QRect(92, 170, 77, 29));
    // The pictures are drawn for the physical pixels they cover.
    auto *icon = box.findChild<QLabel *>("Image1");
    EXPECT_EQ(icon->size(), QSize(32, 32));
    EXPECT_EQ(icon->pixmap().size(), QSize(64, 64));
}

} // namespace
} // namespace vell

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
