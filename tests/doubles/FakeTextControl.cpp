/*
 * Keeps a text in one QString with a selection and an undo stack, and tells an events object what
 * happens to it. Keys, deletions and setSelText go through edit, which takes a snapshot, replaces
 * a range and reports it; setText and undo report the difference between two whole texts through
 * becomes. Both tell textEdited and leave Change to their callers, which raise it once the
 * selection is placed. A load gathers its chunks first and swaps the text at the end, with no
 * textEdited and an empty undo stack. Positions and lengths count UTF-16 units.
 */
#include "FakeTextControl.h"

#include "codecs/Utf8Validator.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vell {

namespace {

// The real control hands out pieces of at most 64 KiB of UTF-8.
constexpr std::int64_t PieceUnits = 64 * 1024;

[[noreturn]] void refuse()
{
    throw PlatformError(error::InvalidPropertyValue);
}

} // namespace

void FakeTextControl::raiseChange()
{
    if (events_)
        events_->textChange();
}

bool FakeTextControl::insidePair(std::int64_t position) const
{
    return position > 0 && position < text_.size() && text_[position - 1].isHighSurrogate() &&
           text_[position].isLowSurrogate();
}

// As the real control: once the change is in, before its Change.
void FakeTextControl::raiseEdited(std::int64_t position, std::int64_t removed, const QString &inserted)
{
    if (events_)
        events_->textEdited(position, removed, inserted.toUtf8());
}

bool FakeTextControl::edit(std::int64_t from, std::int64_t count, const QString &with)
{
    const bool changes = QStringView(text_).mid(from, count) != with;
    if (changes) {
        undo_.push_back({text_, selStart_, selLength_});
        text_.replace(from, count, with);
        raiseEdited(from, count, with);
    }
    // The caret moves even when the text stays equal: replacing a selected "ab" at 3 with "ab"
    // makes no undo step and no event, but the selection collapses to 5.
    selStart_ = from + with.size();
    selLength_ = 0;
    return changes;
}

void FakeTextControl::becomes(const QString &after)
{
    if (after == text_)
        return;
    const QString before = std::exchange(text_, after);
    // The shared start and end may not overlap. From "aa" to "aaa" the head takes 2, which leaves
    // 0 for the tail, so the edit told is "a" inserted at 2 with nothing removed.
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    // Two different pairs can share their high surrogate: D83D DE00 to D83D DE01 matches one unit,
    // and stepping back to 0 tells both units as replaced instead of half a character.
    if (head > 0 && before[head - 1].isHighSurrogate())
        --head;
    qsizetype tail = 0;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    if (tail > 0 && before[before.size() - tail].isLowSurrogate())
        --tail;
    raiseEdited(head, before.size() - head - tail, after.mid(head, after.size() - head - tail));
}

void FakeTextControl::setText(const QString &text)
{
    const bool changes = text != text_;
    if (changes) {
        undo_.push_back({text_, selStart_, selLength_});
        becomes(text);
    }
    // The selection goes to the start even for an equal text. Change comes after, so its handler
    // already finds the caret at 0.
    selStart_ = selLength_ = 0;
    if (changes)
        raiseChange();
}

void FakeTextControl::load(const LoadSource &next, std::int64_t sizeHint, const LoadWaiting &waiting)
{
    QByteArray bytes;
    QByteArray chunk;
    std::vector<CountedBytes> counts;
    while (next(chunk, counts)) {
        // Counts told must be those of the chunk: the real control takes
        // them unchecked.
        if (!counts.empty()) {
            qsizetype at = 0;
            for (const CountedBytes &c : counts) {
                const QByteArray stretch = chunk.mid(at, c.bytes);
                qsizetype units = 0;
                // Counts UTF-16 units from the bytes: continuation bytes add 0, a lead byte from
                // F0 up adds 2 for its surrogate pair, others add 1. A 3-byte character gives 1, a
                // 4-byte one 2.
                for (const char b : stretch)
                    units += (b & 0xC0) == 0x80 ? 0 : static_cast<unsigned char>(b) >= 0xF0 ? 2 : 1;
                if (!utf8::isValid(stretch) || units != c.units)
                    ADD_FAILURE() << "a load's counts are not those of its chunk, at byte " << bytes.size() + at;
                at += c.bytes;
            }
            if (at != chunk.size())
                ADD_FAILURE() << "a load's counts do not cover its chunk";
        }
        bytes += chunk;
        chunk.clear();
        counts.clear();
        // As the real control waits for its fill thread.
        if (waitsAfterEachChunk && waiting) {
            waitingNow = true;
            try {
                waiting();
            } catch (...) {
                // The flag is cleared on the throwing path too. The exception then leaves load
                // before replaceLoaded, so the old text, selection and undo stack stay.
                waitingNow = false;
                throw;
            }
            waitingNow = false;
        }
    }
    lastLoadHint = sizeHint;
    lastLoadBytes = bytes.size();
    // Callers vouch for the bytes; the core's tests hold them to it.
    if (!utf8::isValid(bytes))
        ADD_FAILURE() << "loadUtf8 was handed bytes that are not UTF-8";
    // Not QString::fromUtf8, which drops a byte-order mark at the start.
    QString text = QString::fromUtf8(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text.prepend(QChar(0xFEFF));
    replaceLoaded(text);
}

// A load cannot be undone: the stack is emptied even when the loaded text equals the old one,
// though Change is raised only for a difference.
void FakeTextControl::replaceLoaded(const QString &loaded)
{
    const bool changes = loaded != text_;
    text_ = loaded;
    selStart_ = selLength_ = 0;
    undo_.clear();
    if (changes)
        raiseChange();
}

void FakeTextControl::readText(std::int64_t from, std::int64_t to,
                               const std::function<void(QStringView piece)> &sink) const
{
    if (onRead)
        onRead();
    from = std::clamp<std::int64_t>(from, 0, text_.size());
    to = std::clamp<std::int64_t>(to, 0, text_.size());
    // 100000 units go out as 65536 and 34464. A piece border may split a surrogate pair here,
    // unlike in readUtf8.
    for (std::int64_t at = from; at < to; at += PieceUnits)
        sink(QStringView(text_).mid(at, std::min(PieceUnits, to - at)));
}

void FakeTextControl::readUtf8(std::int64_t from, std::int64_t to,
                               const std::function<void(QByteArrayView piece)> &sink) const
{
    if (onRead)
        onRead();
    from = std::clamp<std::int64_t>(from, 0, text_.size());
    to = std::clamp<std::int64_t>(to, 0, text_.size());
    // Checked before the bounds widen, so an empty range inside a pair yields nothing rather than
    // the whole pair.
    if (from >= to)
        return;
    if (insidePair(from))
        --from;
    if (insidePair(to))
        ++to;
    for (std::int64_t at = from; at < to;) {
        std::int64_t end = std::min(at + PieceUnits, to);
        if (insidePair(end))
            ++end;
        QString piece = text_.mid(at, end - at);
        for (qsizetype k = 0; k < piece.size(); ++k) {
            if (piece[k].isHighSurrogate() && k + 1 < piece.size() && piece[k + 1].isLowSurrogate())
                ++k;
            else if (piece[k].isSurrogate())
                piece[k] = QChar::ReplacementCharacter;
        }
        sink(piece.toUtf8());
        at = end;
    }
}

void FakeTextControl::setSelText(const QString &text)
{
    if (edit(selStart_, selLength_, text))
        raiseChange();
}

// A position inside a surrogate pair moves to the pair's start, as the real
// control cannot place its caret there.
void FakeTextControl::setSelStart(std::int64_t start)
{
    selStart_ = std::clamp<std::int64_t>(start, 0, text_.size());
    if (insidePair(selStart_))
        --selStart_;
    // Setting the start drops the selection, so a caller must set the length afterwards.
    selLength_ = 0;
}

// A selection that would end inside a surrogate pair takes the whole pair.
void FakeTextControl::setSelLength(std::int64_t length)
{
    std::int64_t end = selStart_ + std::clamp<std::int64_t>(length, 0, text_.size() - selStart_);
    if (insidePair(end))
        ++end;
    selLength_ = end - selStart_;
}

void FakeTextControl::setFontName(const QString &name)
{
    if (name.isEmpty())
        refuse();
    fontName_ = name;
}

void FakeTextControl::setFontSize(double points)
{
    if (!std::isfinite(points) || points <= 0 || points > 2048)
        refuse();
    fontSize_ = points;
}

void FakeTextControl::setTop(double twips)
{
    if (!std::isfinite(twips))
        refuse();
    top_ = twips;
}

void FakeTextControl::setLeft(double twips)
{
    if (!std::isfinite(twips))
        refuse();
    left_ = twips;
}

void FakeTextControl::setWidth(double twips)
{
    if (!std::isfinite(twips) || twips < 0)
        refuse();
    width_ = twips;
}

void FakeTextControl::setHeight(double twips)
{
    if (!std::isfinite(twips) || twips < 0)
        refuse();
    height_ = twips;
}

QString FakeTextControl::lineEnd() const
{
    // The first break decides for the whole text: one CR followed later by a CR LF gives CR. A
    // text without breaks gets LF.
    const auto end = std::find_if(text_.begin(), text_.end(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    if (end == text_.end() || *end == u'\n')
        return QStringLiteral("\n");
    return end + 1 != text_.end() && end[1] == u'\n' ? QStringLiteral("\r\n") : QStringLiteral("\r");
}

void FakeTextControl::deleteBack()
{
    if (selLength_ > 0) {
        if (edit(selStart_, selLength_, QString()))
            raiseChange();
        return;
    }
    const std::int64_t at = selStart_;
    if (at == 0)
        return;
    const bool pair = insidePair(at - 1) || (at >= 2 && text_[at - 2] == u'\r' && text_[at - 1] == u'\n');
    const std::int64_t width = pair ? 2 : 1;
    if (edit(at - width, width, QString()))
        raiseChange();
}

void FakeTextControl::typeChar(char16_t code)
{
    if (events_)
        events_->textKeyPress(code);
    switch (code) {
    case 0: return;
    case 8: deleteBack(); return;
    case 13:
        // lineEnd reads the text before the edit, so a selection that holds the only CR LF is
        // still replaced by CR LF.
        if (edit(selStart_, selLength_, lineEnd()))
            raiseChange();
        return;
    default:
        if (edit(selStart_, selLength_, QString(QChar(code))))
            raiseChange();
    }
}

// Each UTF-16 unit is a key of its own, so a surrogate pair makes two KeyPress events and two
// edits. A CR becomes the text's line end while an LF goes in as it is: CR LF typed into an empty
// text gives two LF.
void FakeTextControl::typeText(const QString &text)
{
    for (const QChar c : text)
        typeChar(c.unicode());
}

void FakeTextControl::userDelete()
{
    std::int64_t count = selLength_;
    if (count == 0 && selStart_ < text_.size()) {
        const bool pair = insidePair(selStart_ + 1) ||
                          (text_[selStart_] == u'\r' && selStart_ + 1 < text_.size() && text_[selStart_ + 1] == u'\n');
        count = pair ? 2 : 1;
    }
    // The count is still 0 when nothing is selected and the caret is at the end of the text, where
    // the key does nothing.
    if (count > 0 && edit(selStart_, count, QString()))
        raiseChange();
}

void FakeTextControl::dropFiles(const QStringList &paths)
{
    if (events_)
        events_->textFilesDropped(paths);
}

bool FakeTextControl::undo()
{
    if (undo_.empty())
        return false;
    // Copied, because pop_back destroys the element while its text and selection are still needed.
    const Snapshot last = undo_.back();
    undo_.pop_back();
    becomes(last.text);
    selStart_ = last.selStart;
    selLength_ = last.selLength;
    raiseChange();
    return true;
}

} // namespace vell
