#pragma once

#include "platform/FileSystem.h"

#include <QByteArrayView>

#include <cstdint>
#include <memory>

namespace vell::journal {

// What tells a file's bytes apart from any other: their number and their
// XXH3 hash. Cheap enough to take while the bytes pass at open and at save.
struct Fingerprint {
    std::int64_t size = 0;
    std::uint64_t hash = 0;

    bool operator==(const Fingerprint &) const = default;
};

// A fingerprint taken over bytes handed in pieces.
class FingerprintBuilder {
public:
    FingerprintBuilder();
    ~FingerprintBuilder();
    FingerprintBuilder(const FingerprintBuilder &) = delete;
    FingerprintBuilder &operator=(const FingerprintBuilder &) = delete;

    void add(QByteArrayView bytes);
    Fingerprint result() const;

private:
    struct State;
    std::unique_ptr<State> state_;
    std::int64_t size_ = 0;
};

Fingerprint fingerprintOf(QByteArrayView bytes);
Fingerprint fingerprintOf(const FileBytes &bytes);

// Passes every byte on to `write`, taking the fingerprint of what was
// written on the way: a save learns the fingerprint of the file it wrote.
ByteWriter fingerprinting(const ByteWriter &write, FingerprintBuilder &fingerprint);

} // namespace vell::journal
