/*
 * Turns journal records into bytes and back. Each append function frames its payload between
 * openRecord, which writes length and type, and closeRecord, which hashes all from the record's
 * start; the parse functions take a bare payload and yield nothing when a field is missing or out
 * of range. RecordReader walks a file with goodEnd_ as its cursor, moved past a record only once
 * its length, hash and type have passed, so a failed read leaves it behind the last good one. Its
 * start() must succeed before next(), since it sets that cursor behind the magic and version.
 */
#include "journal/JournalFormat.h"

#include "platform/JournalStorage.h"

#include <QtEndian>

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <cstring>

namespace vell::journal {

namespace {

// The first byte lies outside ASCII, so no plain ASCII text matches. There is no closing zero,
// hence sizeof Magic wherever it is used.
constexpr char Magic[8] = {'\x89', 'V', 'E', 'L', 'L', 'J', 'N', 'L'};
// Records read through a buffer of this size; larger ones are read whole.
constexpr qsizetype BufferBytes = qsizetype(1) << 20;

// The width of T is the width in the file, so callers name T outright: another type here is
// another format.
template <typename T> void put(QByteArray &out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T> T get(const char *at)
{
    return qFromLittleEndian<T>(at);
}

// Opens a record of `payloadBytes`; returns where it starts.
qsizetype openRecord(QByteArray &out, RecordType type, qsizetype payloadBytes)
{
    out.reserve(out.size() + RecordHeadBytes + payloadBytes + RecordTailBytes);
    // An offset, not a pointer, because later appends may move the buffer.
    const qsizetype start = out.size();
    put<std::uint64_t>(out, std::uint64_t(payloadBytes));
    put<std::uint8_t>(out, std::uint8_t(type));
    return start;
}

// The hash covers length and type as well as payload. The bytes appended since openRecord must
// number exactly the payloadBytes given there, for that length is already written.
void closeRecord(QByteArray &out, qsizetype start)
{
    put<std::uint64_t>(out, XXH3_64bits(out.constData() + start, size_t(out.size() - start)));
}

// Reads fields in turn; any read past the end fails the whole parse.
class Fields {
public:
    explicit Fields(QByteArrayView bytes) : bytes_(bytes) {}

    // A failed read gives zero and ok_ stays false from then on, so a parser can read all its
    // fields and test once at the end.
    template <typename T> T number()
    {
        if (!has(sizeof(T))) {
            ok_ = false;
            return T{};
        }
        const T value = get<T>(bytes_.data() + at_);
        at_ += sizeof(T);
        return value;
    }

    QByteArrayView bytes(std::uint64_t length)
    {
        if (!has(length)) {
            ok_ = false;
            return {};
        }
        const QByteArrayView view = bytes_.sliced(at_, qsizetype(length));
        at_ += qsizetype(length);
        return view;
    }

    // done() also demands that nothing is left over; ok() is for payloads whose tail is optional
    // or of free length.
    bool done() const { return ok_ && at_ == bytes_.size(); }
    bool ok() const { return ok_; }
    qsizetype at() const { return at_; }

private:
    // Compares with what remains instead of adding to at_, so a huge length from a damaged file
    // cannot overflow. at_ never passes the end, so the difference is not negative.
    bool has(std::uint64_t length) const { return ok_ && length <= std::uint64_t(bytes_.size() - at_); }

    QByteArrayView bytes_;
    qsizetype at_ = 0;
    bool ok_ = true;
};

} // namespace

QByteArray fileStart()
{
    QByteArray start(Magic, sizeof Magic);
    put<std::uint32_t>(start, FormatVersion);
    return start;
}

void appendHeader(QByteArray &out, const Header &header)
{
    // Built apart, since openRecord needs the payload's length before the first byte of it.
    QByteArray payload;
    put<std::uint8_t>(payload, header.path ? 1 : 0);
    const QByteArray path = header.path.value_or(QByteArray());
    put<std::uint64_t>(payload, std::uint64_t(path.size()));
    payload.append(path);
    put<std::uint8_t>(payload, std::uint8_t(header.charset.size()));
    payload.append(header.charset.left(255));
    put<std::uint8_t>(payload, std::uint8_t(header.start));
    put<std::int64_t>(payload, header.origin.size);
    put<std::uint64_t>(payload, header.origin.hash);
    put<std::int64_t>(payload, header.createdMsecs);
    put<std::int64_t>(payload, header.pid);
    if (header.byteOrderMark)
        put<std::uint8_t>(payload, 1);
    const qsizetype start = openRecord(out, RecordType::Header, payload.size());
    out.append(payload);
    closeRecord(out, start);
}

void appendEdit(QByteArray &out, std::int64_t position, std::int64_t removed, QByteArrayView inserted)
{
    // 16 is the two 64-bit numbers; the inserted text needs no length of its own, being the rest
    // of the payload. Inserting 3 bytes makes a payload of 19 and a record of 36.
    const qsizetype start = openRecord(out, RecordType::Edit, 16 + inserted.size());
    put<std::int64_t>(out, position);
    put<std::int64_t>(out, removed);
    out.append(inserted);
    closeRecord(out, start);
}

void appendBaseBytes(QByteArray &out, std::uint32_t generation, QByteArrayView bytes)
{
    const qsizetype start = openRecord(out, RecordType::BaseBytes, 4 + bytes.size());
    put<std::uint32_t>(out, generation);
    out.append(bytes);
    closeRecord(out, start);
}

void appendBaseDone(QByteArray &out, const BaseDone &done)
{
    const qsizetype start = openRecord(out, RecordType::BaseDone, 4 + 1 + 8 + 8 + 8);
    put<std::uint32_t>(out, done.generation);
    put<std::uint8_t>(out, std::uint8_t(done.encoding));
    put<std::int64_t>(out, done.fingerprint.size);
    put<std::uint64_t>(out, done.fingerprint.hash);
    put<std::int64_t>(out, done.editsBefore);
    closeRecord(out, start);
}

void appendCheck(QByteArray &out, const Check &check)
{
    const qsizetype start = openRecord(out, RecordType::Check, 8 * 4);
    put<std::int64_t>(out, check.length);
    put<std::int64_t>(out, check.from);
    put<std::int64_t>(out, check.units);
    put<std::uint64_t>(out, check.hash);
    closeRecord(out, start);
}

std::optional<Check> parseCheck(QByteArrayView payload)
{
    Fields f(payload);
    Check c;
    c.length = f.number<std::int64_t>();
    c.from = f.number<std::int64_t>();
    c.units = f.number<std::int64_t>();
    c.hash = f.number<std::uint64_t>();
    // The subtraction keeps the range inside the text without overflow: with length 100 and from
    // 90, 10 units pass and 11 fail. A from beyond the length makes the right side negative, which
    // refuses even 0 units.
    if (!f.done() || c.length < 0 || c.from < 0 || c.units < 0 || c.units > c.length - c.from)
        return std::nullopt;
    return c;
}

// Defined here so that the header needs no xxhash; the destructor is defaulted below this for the
// same reason, as unique_ptr needs the whole type to delete it.
struct CheckHash::State {
    XXH3_state_t xxh;
};

CheckHash::CheckHash() : state_(std::make_unique<State>())
{
    XXH3_64bits_reset(&state_->xxh);
}

CheckHash::~CheckHash() = default;

void CheckHash::add(QStringView units)
{
    // The hash runs over the units' bytes as one stream, so where the pieces are split does not
    // matter: "ab" then "c" gives the same as "abc".
    XXH3_64bits_update(&state_->xxh, units.utf16(), size_t(units.size()) * sizeof(char16_t));
}

std::uint64_t CheckHash::result() const
{
    return XXH3_64bits_digest(&state_->xxh);
}

std::optional<Header> parseHeader(QByteArrayView payload)
{
    Fields f(payload);
    Header h;
    const auto hasPath = f.number<std::uint8_t>();
    const QByteArrayView path = f.bytes(f.number<std::uint64_t>());
    // An unnamed document must carry an empty path; any flag other than 0 or 1 is damage.
    if (hasPath == 1)
        h.path = path.toByteArray();
    else if (hasPath != 0 || !path.isEmpty())
        return std::nullopt;
    h.charset = f.bytes(f.number<std::uint8_t>()).toByteArray();
    const auto start = f.number<std::uint8_t>();
    // Checked before the cast, so that h.start holds only named values.
    if (start > std::uint8_t(StartKind::TextOnly))
        return std::nullopt;
    h.start = StartKind(start);
    h.origin.size = f.number<std::int64_t>();
    h.origin.hash = f.number<std::uint64_t>();
    h.createdMsecs = f.number<std::int64_t>();
    h.pid = f.number<std::int64_t>();
    // Bytes left here are the optional mark; without it the payload ends at the pid. The done()
    // below then refuses anything after it.
    if (f.ok() && !f.done())
        h.byteOrderMark = f.number<std::uint8_t>() == 1;
    if (!f.done() || h.origin.size < 0)
        return std::nullopt;
    return h;
}

std::optional<Edit> parseEdit(const QByteArray &payload)
{
    Fields f(payload);
    Edit e;
    e.position = f.number<std::int64_t>();
    e.removed = f.number<std::int64_t>();
    if (!f.ok() || e.position < 0 || e.removed < 0)
        return std::nullopt;
    // Whatever follows the two numbers is the text, possibly none, as for a plain deletion.
    e.inserted = payload.sliced(f.at());
    return e;
}

std::optional<BaseDone> parseBaseDone(QByteArrayView payload)
{
    Fields f(payload);
    BaseDone d;
    d.generation = f.number<std::uint32_t>();
    const auto encoding = f.number<std::uint8_t>();
    d.fingerprint.size = f.number<std::int64_t>();
    d.fingerprint.hash = f.number<std::uint64_t>();
    d.editsBefore = f.number<std::int64_t>();
    if (!f.done() || encoding > std::uint8_t(BaseEncoding::Utf8) || d.fingerprint.size < 0 || d.editsBefore < 0)
        return std::nullopt;
    d.encoding = BaseEncoding(encoding);
    return d;
}

// The size is taken once: records appended later are not seen by this reader, and the file must
// outlive it.
RecordReader::RecordReader(const JournalFile &file) : file_(file), size_(file.size()) {}

QByteArray RecordReader::take(std::int64_t at, std::int64_t length)
{
    if (length >= BufferBytes)
        return file_.read(at, length);
    // A miss refills from `at` itself. With the buffer holding 0 to 1048576, 9 bytes at 1048570
    // would end at 1048579, so the next buffer begins at 1048570.
    if (at < bufferAt_ || at + length > bufferAt_ + buffer_.size()) {
        buffer_ = file_.read(at, BufferBytes);
        bufferAt_ = at;
    }
    const qsizetype from = qsizetype(at - bufferAt_);
    // Gives fewer bytes than asked when the read fell short; callers compare sizes.
    return buffer_.sliced(from, std::min<qsizetype>(qsizetype(length), buffer_.size() - from));
}

RecordReader::Start RecordReader::start()
{
    const QByteArray start = take(0, StartBytes);
    if (start.size() < StartBytes || std::memcmp(start.constData(), Magic, sizeof Magic) != 0)
        return Start::NotAJournal;
    const auto version = get<std::uint32_t>(start.constData() + sizeof Magic);
    if (version > FormatVersion)
        return Start::NewerVersion;
    if (version < OldestVersion)
        return Start::NotAJournal;
    goodEnd_ = StartBytes;
    return Start::Ok;
}

std::optional<Record> RecordReader::next()
{
    const std::int64_t at = goodEnd_;
    if (size_ - at < RecordHeadBytes + RecordTailBytes)
        return std::nullopt;
    const QByteArray head = take(at, RecordHeadBytes);
    const auto length = get<std::uint64_t>(head.constData());
    const auto type = RecordType(std::uint8_t(head[8]));
    // Tested before anything of that length is read or made signed. With 40 bytes left, 17 go to
    // head and tail, so a payload may claim at most 23.
    if (length > std::uint64_t(size_ - at - RecordHeadBytes - RecordTailBytes))
        return std::nullopt;

    Record record;
    record.type = type;
    std::int64_t payloadAt = at + RecordHeadBytes;
    std::int64_t payloadBytes = std::int64_t(length);
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, head.constData(), size_t(head.size()));
    // The generation is split off but still hashed, in file order, so the digest equals the one
    // closeRecord made in a single pass.
    if (type == RecordType::BaseBytes) {
        if (payloadBytes < 4)
            return std::nullopt;
        const QByteArray generation = take(payloadAt, 4);
        XXH3_64bits_update(&state, generation.constData(), 4);
        record.generation = get<std::uint32_t>(generation.constData());
        payloadAt += 4;
        payloadBytes -= 4;
    }
    record.payload = take(payloadAt, payloadBytes);
    const QByteArray tail = take(payloadAt + payloadBytes, RecordTailBytes);
    // A short read ends the journal here, before eight bytes are taken from the tail.
    if (record.payload.size() != payloadBytes || tail.size() != RecordTailBytes)
        return std::nullopt;
    XXH3_64bits_update(&state, record.payload.constData(), size_t(record.payload.size()));
    if (XXH3_64bits_digest(&state) != get<std::uint64_t>(tail.constData()))
        return std::nullopt;
    switch (type) {
    case RecordType::Header:
    case RecordType::Edit:
    case RecordType::BaseBytes:
    case RecordType::BaseDone:
    case RecordType::Check: break;
    default: return std::nullopt; // checked, yet unknown: damage all the same
    }
    // Holds with the generation split off too: a BaseBytes record at 12 with length 1004 has its
    // payload at 25, 1000 bytes long, and ends at 1033.
    goodEnd_ = payloadAt + payloadBytes + RecordTailBytes;
    return record;
}

QByteArray charsetName(CharacterSet set)
{
    switch (set) {
    case CharacterSet::Utf8: return QByteArray(Utf8);
    case CharacterSet::Utf16LittleEndian: return QByteArray(Utf16LittleEndian);
    case CharacterSet::Utf16BigEndian: return QByteArray(Utf16BigEndian);
    case CharacterSet::Windows1252: break;
    }
    return QByteArray(Windows1252);
}

// The inverse of charsetName, so a set added to one belongs in both. The match is exact: "UTF-8"
// in capitals gives none.
std::optional<CharacterSet> characterSetNamed(QByteArrayView name)
{
    if (name == Windows1252)
        return CharacterSet::Windows1252;
    if (name == Utf8)
        return CharacterSet::Utf8;
    if (name == Utf16LittleEndian)
        return CharacterSet::Utf16LittleEndian;
    if (name == Utf16BigEndian)
        return CharacterSet::Utf16BigEndian;
    return std::nullopt;
}

} // namespace vell::journal
