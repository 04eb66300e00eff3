#pragma once

#include "platform/TextControl.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace vell {

// The text area as a plain QString, for the core's tests. It keeps the
// contract of the real control (tests/contract checks both) and plays the
// user's keys.
class FakeTextControl : public TextControl {
public:
    void setEvents(TextControlEvents *events) override { events_ = events; }

    QString text() const override
    {
        if (onRead)
            onRead();
        return text_;
    }
    void setText(const QString &text) override;
    void load(const LoadSource &next, std::int64_t sizeHint, const LoadWaiting &waiting) override;
    std::int64_t length() const override { return text_.size(); }
    void readText(std::int64_t from, std::int64_t to,
                  const std::function<void(QStringView piece)> &sink) const override;
    // A lone surrogate, which UTF-8 cannot hold, comes as U+FFFD.
    void readUtf8(std::int64_t from, std::int64_t to,
                  const std::function<void(QByteArrayView piece)> &sink) const override;

    QString selText() const override { return text_.mid(selStart_, selLength_); }
    void setSelText(const QString &text) override;
    std::int64_t selStart() const override { return selStart_; }
    void setSelStart(std::int64_t start) override;
    std::int64_t selLength() const override { return selLength_; }
    void setSelLength(std::int64_t length) override;

    std::uint32_t backColor() const override { return backColor_; }
    void setBackColor(std::uint32_t colour) override { backColor_ = colour; }
    QString fontName() const override { return fontName_; }
    void setFontName(const QString &name) override;
    double fontSize() const override { return fontSize_; }
    void setFontSize(double points) override;
    bool fontBold() const override { return fontBold_; }
    void setFontBold(bool bold) override { fontBold_ = bold; }
    bool fontItalic() const override { return fontItalic_; }
    void setFontItalic(bool italic) override { fontItalic_ = italic; }
    void refresh() override { ++refreshCount; }

    void setTop(double twips) override;
    void setLeft(double twips) override;
    void setWidth(double twips) override;
    void setHeight(double twips) override;
    double top() const override { return top_; }
    double left() const override { return left_; }
    double width() const override { return width_; }
    double height() const override { return height_; }

    void setFocus() override { ++focusCount; }

    // A typed character: KeyPress first (its handler may change the code,
    // and 0 swallows the key), then 13 types the text's line end, 8 deletes
    // backwards, anything else replaces the selection. One Change if the
    // text changed.
    void typeChar(char16_t code);
    void typeText(const QString &text);
    // The Delete key: the selection, or the character after the caret (CR LF
    // and surrogate pairs whole). No KeyPress; one Change if anything went.
    void userDelete();
    // Back to the text and selection before the last change made by a call
    // or a key; false when there is none. One step per change, where the
    // real control merges a run of typed characters into one.
    bool undo();
    // Files dropped from a file manager.
    void dropFiles(const QStringList &paths);

    int refreshCount = 0;
    int focusCount = 0;
    // Runs before text(), readText() and readUtf8() hand anything over: a
    // test's way to make reading the whole text fail.
    std::function<void()> onRead;
    // What the last load was told to expect, and what it was given.
    std::int64_t lastLoadHint = -1;
    std::int64_t lastLoadBytes = -1;
    // A load calls its waiting function after each chunk, as the real
    // control may while its thread fills the text.
    bool waitsAfterEachChunk = false;
    bool waitingNow = false; // while it calls the waiting function

private:
    struct Snapshot {
        QString text;
        std::int64_t selStart;
        std::int64_t selLength;
    };

    // Replaces `count` units at `from`, leaving the caret after `with`.
    // Returns whether the text changed; the change is undoable and told.
    bool edit(std::int64_t from, std::int64_t count, const QString &with);
    // The text becomes `after`, told as one edit: what lies between the
    // parts both share at their start and at their end, surrogate pairs whole.
    void becomes(const QString &after);
    void deleteBack();
    QString lineEnd() const;
    bool insidePair(std::int64_t position) const;
    void raiseChange();
    void raiseEdited(std::int64_t position, std::int64_t removed, const QString &inserted);
    void replaceLoaded(const QString &loaded);

    TextControlEvents *events_ = nullptr;
    QString text_;
    std::int64_t selStart_ = 0;
    std::int64_t selLength_ = 0;
    std::vector<Snapshot> undo_;

    std::uint32_t backColor_ = 0x00FFFFFF;
    QString fontName_ = QStringLiteral("MS Sans Serif");
    double fontSize_ = 8.25;
    bool fontBold_ = true;
    bool fontItalic_ = false;
    double top_ = 0, left_ = 0, width_ = 0, height_ = 0;
};

} // namespace vell
