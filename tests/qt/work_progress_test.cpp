// The real progress window: never for short work, modal after half a
// second, stopped by « Annuler », Escape or its close box; queued work
// waits for the work's end.

#include "windows/QtEventQueue.h"
#include "windows/QtWorkProgress.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace vell {
namespace {

class WorkProgressTest : public ::testing::Test {
protected:
    WorkProgressTest()
        : progress(
              &owner, [this] { owner.show(); }, [this](bool busy) { busyLog.push_back(busy); })
    {
    }

    // Advances until the window shows; the time it took, in milliseconds.
    qint64 untilShown()
    {
        QElapsedTimer clock;
        clock.start();
        for (std::int64_t k = 0; !progress.window() && clock.elapsed() < 10000; ++k)
            EXPECT_TRUE(progress.advance(k % 1000, 1000));
        return clock.elapsed();
    }

    QWidget owner;
    std::vector<bool> busyLog;
    QtWorkProgress progress;
};

TEST_F(WorkProgressTest, ShortWorkShowsNothing)
{
    progress.begin(QStringLiteral("Recherche..."));
    for (int k = 0; k < 1000; ++k)
        EXPECT_TRUE(progress.advance(k, 1000));
    EXPECT_EQ(progress.window(), nullptr);
    progress.end();
    EXPECT_FALSE(owner.isVisible());
    EXPECT_EQ(busyLog, (std::vector<bool>{true, false}));
}

// Shown after half a second, over an owner it shows first, modal, with
// what the work does and how far it has come.
TEST_F(WorkProgressTest, LongWorkShowsAModalWindowAfterHalfASecond)
{
    progress.begin(QStringLiteral("Ouverture de « lettre.txt »..."));
    EXPECT_GE(untilShown(), QtWorkProgress::ShowAfterMs);
    QDialog *window = progress.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(owner.isVisible());
    EXPECT_EQ(window->parentWidget(), &owner);
    EXPECT_TRUE(window->isModal());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Ouverture de « lettre.txt »..."));
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("What"))->text(),
              QStringLiteral("Ouverture de « lettre.txt »..."));
    QProgressBar *bar = window->findChild<QProgressBar *>(QStringLiteral("Bar"));
    ASSERT_NE(bar, nullptr);
    QElapsedTimer clock;
    clock.start();
    while (bar->value() != 750 && clock.elapsed() < 10000)
        progress.advance(3, 4);
    EXPECT_EQ(bar->value(), 750);
    progress.end();
    EXPECT_EQ(progress.window(), nullptr);
}

TEST_F(WorkProgressTest, AnnulerEscapeAndTheCloseBoxStopTheWork)
{
    struct Row {
        const char *name;
        std::function<void(QDialog *)> stop;
    };
    for (const Row &row : {
             Row{"Annuler",
                 [](QDialog *w) {
                     QPushButton *button = w->findChild<QPushButton *>(QStringLiteral("Annuler"));
                     ASSERT_NE(button, nullptr);
                     EXPECT_EQ(button->text(), QStringLiteral("Annuler"));
                     button->click();
                 }},
             Row{"Escape", [](QDialog *w) { QTest::keyClick(w, Qt::Key_Escape); }},
             Row{"close box", [](QDialog *w) { w->close(); }},
         }) {
        SCOPED_TRACE(row.name);
        progress.begin(QStringLiteral("Enregistrement..."));
        untilShown();
        ASSERT_NE(progress.window(), nullptr);
        row.stop(progress.window());
        EXPECT_FALSE(progress.advance(1, 2));
        EXPECT_FALSE(progress.advance(2, 2)); // until the work is over
        progress.end();
        EXPECT_EQ(progress.window(), nullptr);
        // The next work starts afresh.
        progress.begin(QStringLiteral("Recherche..."));
        EXPECT_TRUE(progress.advance(0, 1));
        progress.end();
    }
}

TEST_F(WorkProgressTest, StopThenRunsAtOnceWithoutWorkAndAfterItOtherwise)
{
    int ran = 0;
    progress.stopThen([&] { ++ran; });
    EXPECT_EQ(ran, 1);

    progress.begin(QStringLiteral("Impression..."));
    progress.stopThen([&] { ++ran; });
    EXPECT_FALSE(progress.advance(0, 1));
    EXPECT_EQ(ran, 1);
    progress.end();
    QTRY_COMPARE_WITH_TIMEOUT(ran, 2, 10000);
}

// Work queued while long work runs (the journal's wake, say) waits for its
// end, then runs in its order, before work queued after it.
TEST(HeldEventQueueTest, QueuedWorkWaitsWhileHeldAndKeepsItsOrder)
{
    QtEventQueue queue;
    std::vector<int> ran;
    queue.post([&] { ran.push_back(1); });
    queue.setHeld(true);
    queue.post([&] { ran.push_back(2); });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran.empty());
    queue.setHeld(false);
    queue.post([&] { ran.push_back(3); });
    QTRY_COMPARE_WITH_TIMEOUT(ran.size(), std::size_t(3), 10000);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace vell
