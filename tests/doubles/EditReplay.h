#pragma once

#include "platform/TextControl.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vell {

// A text control's textEdited events applied in turn to a copy of its text
// as it stood before them, so that a test can hold the copy against the
// text itself. Faults are gathered for the test to assert on, not asserted
// here: a handler may run where an assertion could not stop the test.
class EditReplay {
public:
    void start(const QString &text)
    {
        copy = text;
        edits = 0;
        unexplainedChanges = 0;
        faults.clear();
        following_ = true;
    }

    void edited(std::int64_t position, std::int64_t removed, QByteArrayView inserted)
    {
        ++edits;
        if (!following_)
            return;
        if (position < 0 || removed < 0 || position + removed > copy.size()) {
            fault("an edit outside the text: " + std::to_string(removed) + " removed at " + std::to_string(position) +
                  " of " + std::to_string(copy.size()));
            return;
        }
        if (removed == 0 && inserted.isEmpty())
            fault("an edit that changes nothing, at " + std::to_string(position));
        if (!inserted.isValidUtf8())
            fault("an inserted text that is not UTF-8, at " + std::to_string(position));
        // QString::fromUtf8 drops a byte-order mark at the start.
        QString text = QString::fromUtf8(inserted);
        if (inserted.startsWith("\xEF\xBB\xBF"))
            text.prepend(QChar(0xFEFF));
        copy.replace(position, removed, text);
    }

    // The text as the control holds it when the edit is raised: with that
    // edit in and no later one.
    void textAtEdit(const QString &text)
    {
        if (following_ && text != copy)
            fault("the text at an edit is not the text with that edit in");
    }

    // At each textChange: the edits that came before it should explain it;
    // only a load, which raises none, leaves one unexplained.
    void changed(const QString &text)
    {
        if (following_ && text != copy)
            ++unexplainedChanges;
    }

    QString copy;
    int edits = 0;
    int unexplainedChanges = 0;
    std::vector<std::string> faults;

private:
    void fault(std::string what) { faults.push_back(std::move(what)); }

    bool following_ = false;
};

// A control's events as the tests hear them: the text each Change handler
// saw, and every edit followed by an EditReplay. Tests add the rest.
class FollowedEvents : public TextControlEvents {
public:
    explicit FollowedEvents(const TextControl &control) : control_(control) {}

    void textChange() override
    {
        textsAtChange.push_back(control_.text());
        replay.changed(textsAtChange.back());
    }
    void textEdited(std::int64_t position, std::int64_t removed, QByteArrayView inserted) override
    {
        replay.edited(position, removed, inserted);
        replay.textAtEdit(control_.text());
    }

    std::vector<QString> textsAtChange;
    EditReplay replay;

protected:
    const TextControl &control_;
};

} // namespace vell
