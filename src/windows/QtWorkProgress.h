#pragma once

#include "platform/WorkProgress.h"

#include <QElapsedTimer>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

namespace vell {

// The progress window: modal over `owner`, shown only once the work has
// run for half a second, with a bar and « Annuler » (Escape too). While it
// shows, the work's own advance() calls let the events run every 20 ms at
// most, so that the windows paint and the window manager is answered; the
// modality keeps the user's input off the other windows. An owner not yet
// on screen (the start's load) is shown first through `showOwner`.
// `busyChanged` is told when work begins and ends, so that queued work can
// wait for its end.
class QtWorkProgress : public WorkProgress {
public:
    QtWorkProgress(QWidget *owner, std::function<void()> showOwner, std::function<void(bool busy)> busyChanged = {});
    ~QtWorkProgress() override;
    QtWorkProgress(const QtWorkProgress &) = delete;
    QtWorkProgress &operator=(const QtWorkProgress &) = delete;

    void begin(const QString &what) override;
    bool advance(std::int64_t done, std::int64_t total) override;
    void end() override;

    // Runs `then` now when no work is under way; otherwise stops the work
    // and runs it once the work is over, from the event loop.
    void stopThen(std::function<void()> then);

    // The window, while it shows; for tests.
    QDialog *window() const;

    static constexpr qint64 ShowAfterMs = 500;
    static constexpr qint64 PumpEveryMs = 20;

private:
    void show();
    void cancel();

    QWidget *owner_;
    std::function<void()> showOwner_;
    std::function<void(bool)> busyChanged_;
    QPointer<QDialog> dialog_;
    QLabel *label_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QElapsedTimer clock_;
    qint64 nextPump_ = 0;
    int depth_ = 0;
    bool cancelled_ = false;
    std::vector<std::function<void()>> afterWork_;
};

} // namespace vell
