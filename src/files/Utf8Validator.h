#pragma once

#include <QByteArrayView>

namespace vell::utf8 {

// Checks bytes handed over in pieces for UTF-8 in its strict form: no
// overlong form, no encoded surrogate, nothing above U+10FFFF, no byte that
// begins no character. A piece may end inside a character.
class Validator {
public:
    // Takes the next bytes; false once the bytes so far cannot be UTF-8, and
    // from then on.
    bool feed(QByteArrayView bytes);
    bool valid() const { return valid_; }
    // The bytes taken are UTF-8 to their end: valid, no character cut off.
    bool complete() const { return valid_ && pendingSize_ == 0; }
    // A byte taken so far lies outside ASCII: in valid UTF-8, a character of
    // several bytes.
    bool beyondAscii() const { return beyondAscii_; }

private:
    bool valid_ = true;
    bool beyondAscii_ = false;
    // The start of a character the last piece cut off.
    unsigned char pending_[3] = {};
    int pendingSize_ = 0;
};

// Whether `bytes` are UTF-8 whole, in the strict form.
bool isValid(QByteArrayView bytes);

} // namespace vell::utf8
