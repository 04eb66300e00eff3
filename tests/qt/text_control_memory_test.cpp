// The real control when Scintilla itself runs out of memory in the middle of
// a load: the test runs again in a child process whose address space is
// limited, so that the shortage is real.

#include "textarea/qt/QtTextControl.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <new>

namespace vell {
namespace {

std::int64_t mappedBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

class Changes : public TextControlEvents {
public:
    void textChange() override { ++count; }
    void textKeyPress(char16_t &) override {}
    void textDragDrop(int, double, double) override {}
    void textShortOfMemory() override { ++shortages; }
    int count = 0;
    int shortages = 0;
};

// Lifts the limit again when the test is done with it, whatever happens.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_AS, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_AS, &limited) == 0;
    }
    ~AddressSpaceLimit() { lift(); }
    void lift()
    {
        if (active_)
            setrlimit(RLIMIT_AS, &old_);
        active_ = false;
    }
    bool active() const { return active_; }

private:
    rlimit old_{};
    bool active_ = false;
};

// Run only inside the child that the test below starts.
TEST(TextControlShortOfMemory, DISABLED_InTheChild)
{
    QWidget window;
    QtTextControl control(&window);
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    control.setFocus();
    control.setText(QStringLiteral("keep"));
    control.setSelStart(4);
    QTest::keyClicks(control.widget(), QStringLiteral("me"));
    ASSERT_EQ(control.text(), QStringLiteral("keepme"));
    control.setSelStart(1);
    control.setSelLength(3);
    Changes changes;
    control.setEvents(&changes);

    const QByteArray piece(1 << 20, 'x');
    for (const std::int64_t sizeHint : {std::int64_t(0), std::int64_t(8) << 30}) {
        SCOPED_TRACE(testing::Message() << "size hint " << sizeHint);
        bool shortage = false;
        {
            AddressSpaceLimit limit(rlim_t(mappedBytes() + (256 << 20)));
            ASSERT_TRUE(limit.active());
            try {
                std::int64_t given = 0;
                control.loadUtf8(
                    [&](QByteArray &chunk) {
                        if (given >= (std::int64_t(8) << 30))
                            return false;
                        chunk = piece;
                        given += piece.size();
                        return true;
                    },
                    sizeHint);
            } catch (const std::bad_alloc &) {
                shortage = true;
            }
        }
        EXPECT_TRUE(shortage);
        EXPECT_EQ(control.text(), QStringLiteral("keepme"));
        EXPECT_EQ(control.length(), 6);
        EXPECT_EQ(control.selStart(), 1);
        EXPECT_EQ(control.selLength(), 3);
        EXPECT_EQ(changes.count, 0);
    }

    // A drop of more text than memory holds: told, not let out through Qt's
    // event loop, which would end the program.
    {
        QMimeData mime;
        mime.setText(QString(300 << 20, QLatin1Char('y')));
        QWidget *viewport = static_cast<QAbstractScrollArea *>(control.widget())->viewport();
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        AddressSpaceLimit limit(rlim_t(mappedBytes() + (128 << 20)));
        ASSERT_TRUE(limit.active());
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
    }
    EXPECT_EQ(changes.shortages, 1);
    EXPECT_EQ(control.text(), QStringLiteral("keepme"));
    EXPECT_EQ(changes.count, 0);

    // The control still works: a key, and the history from before.
    control.setSelStart(6);
    QTest::keyClick(control.widget(), 's');
    EXPECT_EQ(control.text(), QStringLiteral("keepmes"));
    EXPECT_EQ(changes.count, 1);
    // Scintilla may merge the "s" with the "me" typed before the load.
    QTest::keyClick(control.widget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(control.text() == QStringLiteral("keepme") || control.text() == QStringLiteral("keep"))
        << control.text().toStdString();
    // The drop's insertion that never came left the index right.
    EXPECT_EQ(control.diagnostics().missedChangeRecounts(), 0);
}

TEST(TextControlShortOfMemory, ALoadScintillaCannotHoldLeavesTheTextAndTheControlWhole)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=TextControlShortOfMemory.DISABLED_InTheChild")});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace
} // namespace vell
