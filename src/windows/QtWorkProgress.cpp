/*
 * Counts nested work and shows a progress window for the outermost piece once it has lasted.
 * begin() and end() must pair, since they move the depth; advance() between them moves the bar and
 * lets events run. A cancel just sets a flag, which the work learns from advance() returning
 * false: it has to stop by itself and still call end(), which then releases what stopThen()
 * queued.
 */
#include "windows/QtWorkProgress.h"

#include "codecs/FileNames.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vell {

namespace {

constexpr int BarSteps = 1000;

// Escape and the close box stop the work as « Annuler » does; the window
// itself stays until the work is over.
class ProgressDialog : public QDialog {
public:
    ProgressDialog(QWidget *owner, std::function<void()> cancel) : QDialog(owner), cancel_(std::move(cancel)) {}

    void reject() override { cancel_(); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        cancel_();
    }

private:
    std::function<void()> cancel_;
};

} // namespace

QtWorkProgress::QtWorkProgress(QWidget *owner, std::function<void()> showOwner, std::function<void(bool)> busyChanged)
    : owner_(owner), showOwner_(std::move(showOwner)), busyChanged_(std::move(busyChanged))
{
}

QtWorkProgress::~QtWorkProgress()
{
    // A parent may have deleted the dialog already; the pointer is null then and the delete does
    // nothing.
    delete dialog_.data();
}

void QtWorkProgress::begin(const QString &what)
{
    // A nested begin() keeps the running clock and a pending cancel, but still changes the caption
    // and empties the bar.
    if (depth_++ == 0) {
        clock_.start();
        nextPump_ = ShowAfterMs;
        cancelled_ = false;
        if (busyChanged_)
            busyChanged_(true);
    }
    if (!dialog_) {
        // Made once and kept: it shows only for work that lasts.
        dialog_ = new ProgressDialog(owner_, [this] { cancel(); });
        dialog_->setObjectName(QStringLiteral("Progress"));
        dialog_->setWindowModality(Qt::ApplicationModal);
        auto *layout = new QVBoxLayout(dialog_);
        label_ = new QLabel(dialog_);
        label_->setObjectName(QStringLiteral("What"));
        label_->setMinimumWidth(320);
        bar_ = new QProgressBar(dialog_);
        bar_->setObjectName(QStringLiteral("Bar"));
        bar_->setRange(0, BarSteps);
        auto *buttons = new QDialogButtonBox(dialog_);
        QPushButton *cancelButton = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
        cancelButton->setObjectName(QStringLiteral("Annuler"));
        QObject::connect(cancelButton, &QPushButton::clicked, dialog_, [this] { cancel(); });
        layout->addWidget(label_);
        layout->addWidget(bar_);
        layout->addWidget(buttons);
    }
    dialog_->setWindowTitle(displayFileName(what));
    label_->setText(displayFileName(what));
    bar_->setValue(0);
}

bool QtWorkProgress::advance(std::int64_t done, std::int64_t total)
{
    // Stands before the time check, so that after a cancel the next call fails at once.
    if (cancelled_)
        return false;
    const qint64 now = clock_.elapsed();
    if (depth_ == 0 || now < nextPump_)
        return true;
    nextPump_ = now + PumpEveryMs;
    if (!dialog_->isVisible())
        show();
    total = std::max<std::int64_t>(total, 1);
    // The double keeps the product from overflowing for large counts. With 500 done of 2000 the
    // bar stands at 500 * 1000 / 2000 = 250; a total of zero or less counts as 1.
    bar_->setValue(int(double(std::clamp<std::int64_t>(done, 0, total)) * BarSteps / double(total)));
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Read again, because the events just run may have included the click on the button.
    return !cancelled_;
}

void QtWorkProgress::end()
{
    if (depth_ == 0 || --depth_ > 0)
        return;
    if (dialog_ && dialog_->isVisible())
        dialog_->hide();
    if (busyChanged_)
        busyChanged_(false);
    cancelled_ = false;
    // The list is emptied first, and the timers fire from the event loop after end() has returned.
    for (std::function<void()> &then : std::exchange(afterWork_, {}))
        QTimer::singleShot(0, std::move(then));
}

void QtWorkProgress::stopThen(std::function<void()> then)
{
    if (depth_ == 0) {
        then();
        return;
    }
    afterWork_.push_back(std::move(then));
    cancel();
}

QDialog *QtWorkProgress::window() const
{
    return dialog_ && dialog_->isVisible() ? dialog_.data() : nullptr;
}

void QtWorkProgress::show()
{
    // The start's load: the window, empty as at start, comes first.
    if (owner_ && !owner_->isVisible() && showOwner_)
        showOwner_();
    dialog_->adjustSize();
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

void QtWorkProgress::cancel()
{
    if (depth_ > 0)
        cancelled_ = true;
}

} // namespace vell
