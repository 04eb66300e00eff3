#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace vell {

// File names are bytes to the system and need not be UTF-8 (an old
// archive's Latin-1 names). The editor holds them as text: bytes that form
// UTF-8 become their characters, and every other byte becomes the lone
// surrogate U+DC80..U+DCFF of its value, so that encoding gives back
// exactly the bytes that were decoded. Qt's own conversions replace such
// bytes and lose them: every name the system gives or takes goes through
// these two.
QString decodeFileName(QByteArrayView bytes);

// The bytes of a name. A lone surrogate that no decoding gives (a high one,
// or a low one outside U+DC80..U+DCFF) becomes U+FFFD, as Qt writes it.
QByteArray encodeFileName(QStringView name);

// True when Qt's own encoding of the name gives other bytes than ours, so
// that Qt's file classes would look at another file.
bool qtCannotReach(QStringView name);

// A name for the eye: a byte kept as a lone surrogate, which no screen can
// draw, shows as U+FFFD, as Qt's own decoding and upper case show it.
QString displayFileName(QStringView name);

// The program's arguments, the program's name first, decoded as names.
QStringList decodeArguments(int argc, char *const argv[]);

// The process's current directory, decoded as a name.
QString currentFolder();

} // namespace vell
