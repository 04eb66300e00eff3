/*
 * Reads a journal record by record into one ReadResult. The first record must be a readable
 * header; edits and checks then pile up in file order, while a starting text arrives as blocks
 * that count only once a closing record's fingerprint matches them. Damage after the header does
 * not fail the read: what came before it is kept, with goodEnd marking where that ends.
 */
#include "journal/JournalReader.h"

namespace vell::journal {

ReadResult readJournal(const JournalFile &file)
{
    ReadResult result;
    RecordReader reader(file);
    switch (reader.start()) {
    case RecordReader::Start::NotAJournal: return result;
    case RecordReader::Start::NewerVersion: result.outcome = ReadOutcome::NewerVersion; return result;
    case RecordReader::Start::Ok: break;
    }
    std::optional<Record> first = reader.next();
    std::optional<Header> header;
    if (first && first->type == RecordType::Header)
        header = parseHeader(first->payload);
    // The outcome is still its default here, NotAJournal.
    if (!header)
        return result;

    JournalContents &c = result.contents;
    c.header = std::move(*header);
    c.goodEnd = reader.goodEnd();
    // The starting text being gathered: one generation at a time, in order.
    std::uint32_t gathering = 0;
    std::vector<QByteArray> blocks;
    std::optional<files::FingerprintBuilder> fingerprint;
    bool damaged = false;
    while (std::optional<Record> r = reader.next()) {
        switch (r->type) {
        case RecordType::Edit:
            if (auto e = parseEdit(r->payload))
                c.edits.push_back(std::move(*e));
            else
                damaged = true;
            break;
        case RecordType::BaseBytes:
            // A new generation drops the blocks of a copy that was never completed.
            if (!fingerprint || r->generation != gathering) {
                gathering = r->generation;
                blocks.clear();
                fingerprint.emplace();
            }
            c.lastGeneration = std::max(c.lastGeneration, r->generation);
            fingerprint->add(r->payload);
            blocks.push_back(std::move(r->payload));
            break;
        case RecordType::BaseDone:
            if (const std::optional<BaseDone> done = parseBaseDone(r->payload)) {
                c.lastGeneration = std::max(c.lastGeneration, done->generation);
                // With no blocks gathered for this generation, only the fingerprint of zero bytes
                // can match, as for an empty text.
                const bool gathered = fingerprint && gathering == done->generation;
                const files::Fingerprint found =
                    gathered ? fingerprint->result() : files::fingerprintOf(QByteArrayView());
                // Bytes other than the ones recorded make no text to give.
                // A copy of the text holds every edit written before it; the
                // writer may have dropped some of those its owner counted.
                const std::int64_t before =
                    done->encoding == BaseEncoding::Utf8 ? std::int64_t(c.edits.size()) : done->editsBefore;
                if (found == done->fingerprint) {
                    // A UTF-8 copy completed after five edits gets 5 here, so replay starts at
                    // edits[5]. On a mismatch the earlier base stays and reading goes on.
                    c.base = StartingText{done->encoding, std::move(blocks), done->fingerprint, before, std::nullopt};
                    // What the checks so far said is now the copy's to say.
                    if (done->encoding == BaseEncoding::Utf8)
                        c.checks.clear();
                }
                // Later blocks start a new gathering, even under the same generation number.
                blocks = {};
                fingerprint.reset();
            } else {
                damaged = true;
            }
            break;
        case RecordType::Check:
            if (const std::optional<Check> check = parseCheck(r->payload))
                c.checks.push_back({c.edits.size(), *check});
            else
                damaged = true;
            break;
        case RecordType::Header: damaged = true; break;
        }
        if (damaged)
            break;
        // Moved only past records that parsed, so a damaged one lies beyond goodEnd.
        c.goodEnd = reader.goodEnd();
    }
    c.tornTail = damaged || reader.tornTail();
    result.outcome = ReadOutcome::Read;
    return result;
}

} // namespace vell::journal
