#pragma once

#include "platform/Clipboard.h"

namespace vell {

// The system clipboard, plain text only.
class QtClipboard : public Clipboard {
public:
    void setText(const QString &text) override;
    QString getText() const override;
};

} // namespace vell
