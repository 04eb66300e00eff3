#pragma once

#include <QString>

namespace vell {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString &text) = 0;
    // The empty text when the clipboard holds no text.
    virtual QString getText() const = 0;
};

} // namespace vell
