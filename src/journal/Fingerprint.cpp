/*
 * Takes the byte count and XXH3 hash of some bytes, in one call or piece by piece through a
 * builder. Both ways agree for the same bytes, so a fingerprint taken while streaming can be
 * compared with one taken whole.
 */
#include "journal/Fingerprint.h"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace vell::journal {

struct FingerprintBuilder::State {
    XXH3_state_t xxh;
};

FingerprintBuilder::FingerprintBuilder() : state_(std::make_unique<State>())
{
    XXH3_64bits_reset(&state_->xxh);
}

FingerprintBuilder::~FingerprintBuilder() = default;

void FingerprintBuilder::add(QByteArrayView bytes)
{
    XXH3_64bits_update(&state_->xxh, bytes.data(), size_t(bytes.size()));
    size_ += bytes.size();
}

Fingerprint FingerprintBuilder::result() const
{
    return {size_, XXH3_64bits_digest(&state_->xxh)};
}

Fingerprint fingerprintOf(QByteArrayView bytes)
{
    return {bytes.size(), XXH3_64bits(bytes.data(), size_t(bytes.size()))};
}

Fingerprint fingerprintOf(const FileBytes &bytes)
{
    FingerprintBuilder builder;
    for (const QByteArray &block : bytes.blocks)
        builder.add(block);
    return builder.result();
}

ByteWriter fingerprinting(const ByteWriter &write, FingerprintBuilder &fingerprint)
{
    // The builder is captured by reference and must outlive the returned writer. It counts bytes
    // after `write` returns, so a write that throws adds nothing.
    return [write, &fingerprint](QByteArrayView bytes) {
        write(bytes);
        fingerprint.add(bytes);
    };
}

} // namespace vell::journal
