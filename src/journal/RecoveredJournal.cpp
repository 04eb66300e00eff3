#include "journal/RecoveredJournal.h"

#include "codecs/FileNames.h"
#include "codecs/Utf8Bytes.h"
#include "files/DocumentText.h"
#include "journal/TextRebuild.h"
#include "platform/FileSystem.h"
#include "platform/JournalStorage.h"
#include "platform/TextControl.h"

#include <new>

namespace vell::journal {

namespace {

// UTF-16 units of a starting text: one a byte in the single-byte code page.
std::int64_t unitsOf(const StartingText &start, CharacterSet document)
{
    const bool utf8 = start.encoding == BaseEncoding::Utf8 || document == CharacterSet::Utf8;
    std::int64_t units = 0;
    if (start.layout)
        for (const std::int64_t n : start.layout->units)
            units += n;
    for (const QByteArray &block : start.blocks)
        units += utf8 ? utf8::utf16Length(block) : block.size();
    return units;
}

} // namespace

RecoveredJournal RecoveredJournal::examine(std::unique_ptr<JournalFile> file, JournalStorage &storage)
{
    RecoveredJournal r;
    r.file_ = std::move(file);
    ReadResult read;
    try {
        read = readJournal(*r.file_);
    } catch (const PlatformError &) {
        return r;
    } catch (const std::bad_alloc &) {
        return r;
    }
    if (read.outcome == ReadOutcome::NewerVersion)
        r.verdict_ = Verdict::NotOurs;
    if (read.outcome != ReadOutcome::Read)
        return r;
    r.contents_ = std::move(read.contents);
    const Header &h = r.contents_.header;
    if (!characterSetNamed(h.charset)) {
        r.verdict_ = Verdict::NotOurs;
        return r;
    }
    if (r.contents_.edits.empty()) {
        r.verdict_ = Verdict::NothingToGive;
        return r;
    }

    if (r.contents_.base) {
        r.start_ = std::move(*r.contents_.base);
        r.contents_.base =
            StartingText{r.start_.encoding, {}, r.start_.fingerprint, r.start_.editsBefore, std::nullopt};
    } else if (h.start == StartKind::FileBytes && h.path) {
        // No copy: the file itself, if it has not changed, else the clone
        // made beside the journal, if there is one and it holds those bytes.
        // Its text's layout alone is kept, and its bytes read again as they
        // are needed, unless they must be turned into the text first (a
        // mark, UTF-16).
        const bool held = h.byteOrderMark || isUtf16(r.characterSet());
        const bool utf8 = r.characterSet() == CharacterSet::Utf8;
        const auto read = [&](const auto &source) {
            files::FingerprintBuilder fingerprint;
            r.start_.blocks.clear();
            StartingText::Layout layout;
            source([&](QByteArray block) {
                fingerprint.add(block);
                qsizetype skip = 0;
                while (utf8 && !layout.sizes.empty() && skip < block.size() && skip < 3 &&
                       utf8::isContinuation(block[skip]))
                    ++skip;
                layout.sizes.push_back(block.size());
                layout.skips.push_back(skip);
                layout.units.push_back(utf8 ? utf8::utf16Length(QByteArrayView(block).sliced(skip))
                                            : block.size() - skip);
                // More than was opened: another file, not to be held whole.
                if (held && fingerprint.result().size <= h.origin.size)
                    r.start_.blocks.push_back(std::move(block));
            });
            if (fingerprint.result() == h.origin) {
                if (!held)
                    r.start_.layout = std::move(layout);
                return true;
            }
            r.start_.blocks.clear();
            return false;
        };
        using Sink = std::function<void(QByteArray)>;
        Verdict without = Verdict::FileChanged;
        bool found = false;
        try {
            found = read([&](const Sink &sink) { storage.readSource(decodeFileName(*h.path), sink); });
        } catch (const PlatformError &e) {
            without = e.number() == error::FileNotFound || e.number() == error::PathNotFound ? Verdict::FileGone
                                                                                             : Verdict::CannotBeGiven;
        } catch (const std::bad_alloc &) {
            return r;
        }
        r.baseFrom_ = BaseFrom::File;
        if (!found) {
            try {
                found = read([&](const Sink &sink) { r.file_->readClone(sink); });
            } catch (const PlatformError &) {
            } catch (const std::bad_alloc &) {
                return r;
            }
            r.baseFrom_ = BaseFrom::Clone;
        }
        if (!found) {
            r.verdict_ = without;
            return r;
        }
        if (r.start_.layout) {
            try {
                r.source_ =
                    r.baseFrom_ == BaseFrom::File ? storage.openSource(decodeFileName(*h.path)) : r.file_->openClone();
            } catch (const PlatformError &) {
                return r; // gone since
            }
        }
        r.start_.fingerprint = h.origin;
    } else if (h.start != StartKind::Empty) {
        return r;
    }
    // The file's own bytes of a document with a mark or in UTF-16 make the
    // text only once turned into it.
    if (r.start_.encoding == BaseEncoding::DocumentBytes && (h.byteOrderMark || isUtf16(r.characterSet()))) {
        std::optional<std::vector<QByteArray>> text;
        try {
            text = files::documentText(std::move(r.start_.blocks), r.characterSet(), h.byteOrderMark);
        } catch (const std::bad_alloc &) {
        }
        if (!text)
            return r;
        r.start_.blocks = std::move(*text);
        r.start_.encoding = BaseEncoding::Utf8;
        r.baseFrom_ = BaseFrom::Journal; // no longer the file's blocks
    }
    if (r.start_.editsBefore > std::int64_t(r.contents_.edits.size()) ||
        !r.editsFit(unitsOf(r.start_, r.characterSet())))
        return r;
    // Laid over the starting text now, so that a text that is not what its
    // checks say is never offered. Short of memory for that, it is offered
    // all the same, and the rebuild tells error 7.
    try {
        r.rebuild_ = std::make_unique<TextRebuild>(std::move(r.start_), r.characterSet(), r.source_.get());
        if (!r.rebuild_->replay(r.contents_.edits, r.contents_.checks)) {
            r.rebuild_.reset();
            r.verdict_ = Verdict::Untrusted;
            return r;
        }
    } catch (const std::bad_alloc &) {
        r.rebuild_.reset();
    }
    r.verdict_ = Verdict::Offer;
    return r;
}

bool RecoveredJournal::editsFit(std::int64_t units) const
{
    for (std::size_t i = std::size_t(start_.editsBefore); i < contents_.edits.size(); ++i) {
        const Edit &e = contents_.edits[i];
        // Comparing with the difference avoids a sum that could overflow. In a text of 10 units,
        // removing 3 at 8 fails, since only 2 are left there.
        if (e.position > units || e.removed > units - e.position)
            return false;
        // Later edits are measured against the text as this one leaves it, in UTF-16 units: an
        // inserted "é" is two bytes but adds one.
        units += utf8::utf16Length(e.inserted) - e.removed;
    }
    return true;
}

CharacterSet RecoveredJournal::characterSet() const
{
    return characterSetNamed(contents_.header.charset).value_or(CharacterSet::Windows1252);
}

QString RecoveredJournal::path() const
{
    return contents_.header.path ? decodeFileName(*contents_.header.path) : QString();
}

RecoveredJournal::RecoveredJournal() = default;
RecoveredJournal::~RecoveredJournal() = default;
RecoveredJournal::RecoveredJournal(RecoveredJournal &&) noexcept = default;
RecoveredJournal &RecoveredJournal::operator=(RecoveredJournal &&) noexcept = default;

void RecoveredJournal::rebuild(TextControl &text, const ProgressTick &tick)
{
    if (!rebuild_)
        throw PlatformError(error::OutOfMemory);
    try {
        // A starting text left in its file is read again as the text is
        // made, so that it is never held beside the text the control makes
        // room for.
        rebuild_->load(text, source_.get(), contents_.header.origin, tick);
    } catch (const std::bad_alloc &) {
        throw PlatformError(error::OutOfMemory);
    }
    rebuild_.reset();
}

} // namespace vell::journal
