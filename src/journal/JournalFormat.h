#pragma once

#include "files/Fingerprint.h"
#include "shared/CharacterSet.h"

#include <QByteArray>
#include <QByteArrayView>

#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>

namespace vell {
class JournalFile;
}

namespace vell::journal {

// A journal file is 8 bytes of magic and a 32-bit version, then records:
//
//   u64 payload length | u8 type | payload | u64 XXH3-64 of the record's bytes before it
//
// Numbers are little-endian. A record that runs past the end of the file or
// whose hash does not match ends the journal there: it is what a write cut
// short leaves, and whatever follows it cannot be trusted.
inline constexpr std::uint32_t FormatVersion = 2;
// Version 1 wrote no checks; it reads as it is.
inline constexpr std::uint32_t OldestVersion = 1;
inline constexpr qsizetype StartBytes = 12;
inline constexpr qsizetype RecordHeadBytes = 9;
inline constexpr qsizetype RecordTailBytes = 8;

QByteArray fileStart();

// The names the header gives the documents' character sets.
inline constexpr char Windows1252[] = "windows-1252";
inline constexpr char Utf8[] = "utf-8";
inline constexpr char Utf16LittleEndian[] = "utf-16le";
inline constexpr char Utf16BigEndian[] = "utf-16be";
QByteArray charsetName(CharacterSet set);
// None for a name this editor does not know.
std::optional<CharacterSet> characterSetNamed(QByteArrayView name);

enum class RecordType : std::uint8_t {
    Header = 'H',    // first: what the document is
    Edit = 'E',      // one change of the text
    BaseBytes = 'B', // a piece of a starting text
    BaseDone = 'D',  // a starting text complete, with its fingerprint
    Check = 'C',     // what the text is after the edits before it
};

// How the document's text began when the journal started.
enum class StartKind : std::uint8_t {
    Empty = 0,     // a new document
    FileBytes = 1, // the file's bytes as opened or saved, known by their fingerprint
    TextOnly = 2,  // a text the file does not hold (characters its code page could not)
};

struct Header {
    // As the file system names it; none for an unnamed document.
    std::optional<QByteArray> path;
    QByteArray charset;
    StartKind start = StartKind::Empty;
    files::Fingerprint origin; // FileBytes only
    std::int64_t createdMsecs = 0;
    std::int64_t pid = 0;
    // The file begins with a byte-order mark that the text does not hold.
    // Last, and left out when false, so that journals without it read as
    // before.
    bool byteOrderMark = false;
};

// Positions and lengths count UTF-16 units, as the text control does.
struct Edit {
    std::int64_t position = 0;
    std::int64_t removed = 0;
    QByteArray inserted; // UTF-8
};

enum class BaseEncoding : std::uint8_t {
    DocumentBytes = 0, // in the document's character set, as its file holds them
    Utf8 = 1,          // the text itself, taken from the text control
};

// The starting text of `generation` is complete: the edits from the
// `editsBefore`-th on apply to it.
struct BaseDone {
    std::uint32_t generation = 0;
    BaseEncoding encoding = BaseEncoding::DocumentBytes;
    files::Fingerprint fingerprint;
    std::int64_t editsBefore = 0;
};

// What the text was after the edits before it, as the text control had it:
// its length, and a hash of its units around the last edit's end (UTF-16
// units as the machine holds them). A rebuild that disagrees is not the
// user's text.
struct Check {
    std::int64_t length = 0;
    std::int64_t from = 0;
    std::int64_t units = 0;
    std::uint64_t hash = 0;
};
// The units a check hashes: about `CheckReach` either side of `end`.
inline constexpr std::int64_t CheckReach = 32;

// The hash of a check, over UTF-16 handed in pieces.
class CheckHash {
public:
    CheckHash();
    ~CheckHash();
    CheckHash(const CheckHash &) = delete;
    CheckHash &operator=(const CheckHash &) = delete;
    void add(QStringView units);
    std::uint64_t result() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Each appends one whole record.
void appendHeader(QByteArray &out, const Header &header);
void appendEdit(QByteArray &out, std::int64_t position, std::int64_t removed, QByteArrayView inserted);
void appendBaseBytes(QByteArray &out, std::uint32_t generation, QByteArrayView bytes);
void appendBaseDone(QByteArray &out, const BaseDone &done);
void appendCheck(QByteArray &out, const Check &check);

struct Record {
    RecordType type = RecordType::Header;
    // BaseBytes: the generation comes apart from the bytes, which stay
    // whole in `payload` for the text control.
    std::uint32_t generation = 0;
    QByteArray payload;
};

std::optional<Header> parseHeader(QByteArrayView payload);
std::optional<Edit> parseEdit(const QByteArray &payload);
std::optional<BaseDone> parseBaseDone(QByteArrayView payload);
std::optional<Check> parseCheck(QByteArrayView payload);

// Reads a journal's records in order, checking each.
class RecordReader {
public:
    explicit RecordReader(const JournalFile &file);

    enum class Start { Ok, NotAJournal, NewerVersion };
    Start start();
    // The next whole, checked record; none at the end or at a torn tail.
    std::optional<Record> next();
    // Where the last whole record ends.
    std::int64_t goodEnd() const { return goodEnd_; }
    // Bytes after the last whole record: a write cut short, or damage.
    bool tornTail() const { return goodEnd_ < size_; }

private:
    QByteArray take(std::int64_t at, std::int64_t length);

    const JournalFile &file_;
    std::int64_t size_;
    std::int64_t goodEnd_ = 0;
    QByteArray buffer_;
    std::int64_t bufferAt_ = 0;
};

} // namespace vell::journal
