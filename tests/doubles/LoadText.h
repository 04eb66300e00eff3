#pragma once

#include "platform/TextControl.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

namespace vell {

// A load of UTF-16 chunks, for tests and benchmarks that make their text as
// QStrings: converted chunk by chunk for loadUtf8, a surrogate pair that two
// chunks split given whole with the second.
inline void loadText(TextControl &control, const std::function<bool(QString &chunk)> &next, std::int64_t sizeHint = 0)
{
    QString chunk;
    QString held;
    control.loadUtf8(
        [&](QByteArray &utf8) {
            chunk.clear();
            if (!next(chunk)) {
                if (held.isEmpty())
                    return false;
                utf8 = std::exchange(held, QString()).toUtf8();
                return true;
            }
            if (!held.isEmpty())
                chunk.prepend(std::exchange(held, QString()));
            if (!chunk.isEmpty() && chunk.back().isHighSurrogate()) {
                held = chunk.back();
                chunk.chop(1);
            }
            utf8 = chunk.toUtf8();
            return true;
        },
        sizeHint);
}

} // namespace vell
