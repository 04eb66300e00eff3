#include "files/Files.h"

#include "files/Windows1252.h"
#include "platform/TextControl.h"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>

namespace vell::files {

namespace {
// Big enough to keep per-call costs out of sight, small beside any file
// that takes time.
constexpr qsizetype PieceBytes = qsizetype(1) << 20;
} // namespace

QString dialogFilter()
{
    return QStringLiteral("Texte (*.txt) |*.txt") + QStringLiteral("|Commande (*.bat) |*.bat") +
           QStringLiteral("|Copie (*.bak) |*.bak") + QStringLiteral("|Système (*.sys) |*.sys") +
           QStringLiteral("|Initialisation (*.ini) |*.ini") + QStringLiteral("|Tous fichiers (*.*) |*.*");
}

QString errorTitle(int number)
{
    return QStringLiteral("Erreur ") + QString::number(number) + QStringLiteral(" !");
}

std::int64_t editableSizeLimit(const FileSystem &fs)
{
    return fs.availableMemory() / 3;
}

void loadBytes(TextControl &text, FileBytes bytes)
{
    std::int64_t utf8Bytes = 0;
    for (const QByteArray &block : bytes.blocks)
        utf8Bytes += cp1252::utf8SizeBound(block);
    std::size_t block = 0;
    qsizetype offset = 0;
    try {
        text.loadUtf8(
            [&](QByteArray &chunk) {
                while (block < bytes.blocks.size() && offset >= bytes.blocks[block].size()) {
                    bytes.blocks[block] = QByteArray();
                    ++block;
                    offset = 0;
                }
                if (block == bytes.blocks.size())
                    return false;
                const QByteArray &current = bytes.blocks[block];
                const qsizetype n = std::min(PieceBytes, current.size() - offset);
                chunk.resize(0);
                cp1252::toUtf8(QByteArrayView(current.constData() + offset, n), chunk);
                offset += n;
                return true;
            },
            utf8Bytes);
    } catch (const std::bad_alloc &) {
        throw fileError(error::OutOfMemory);
    }
}

std::int64_t writeText(const TextControl &text, const ByteWriter &write)
{
    cp1252::Utf8Encoder encoder;
    QByteArray buffer;
    buffer.reserve(PieceBytes + 1);
    // The first failure is kept and raised once the control has handed over
    // its pieces, so that no exception crosses the control's own code.
    std::optional<PlatformError> failure;
    std::exception_ptr other;
    text.readUtf8(0, text.length(), [&](QByteArrayView piece) {
        if (failure || other)
            return;
        try {
            // Long pieces are split so that the buffer stays small.
            while (!piece.isEmpty()) {
                const QByteArrayView part = piece.first(std::min(PieceBytes, piece.size()));
                piece = piece.sliced(part.size());
                encoder.encode(part, buffer);
                if (buffer.size() >= PieceBytes) {
                    write(buffer);
                    buffer.resize(0);
                }
            }
        } catch (const PlatformError &e) {
            failure = e;
        } catch (...) {
            other = std::current_exception();
        }
    });
    if (failure)
        throw *failure;
    if (other)
        std::rethrow_exception(other);
    encoder.finish(buffer);
    if (!buffer.isEmpty())
        write(buffer);
    return encoder.unmappable();
}

} // namespace vell::files
