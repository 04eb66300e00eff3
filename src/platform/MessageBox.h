#pragma once

#include <QString>

namespace vell {

namespace msgbox {
inline constexpr int YesNoCancelQuestion = 35;
inline constexpr int YesNoQuestion = 36;
inline constexpr int OkExclamation = 48;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
} // namespace msgbox

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Modal; returns the answer code of the button pressed.
    virtual int show(const QString &message, int style, const QString &title) = 0;
};

} // namespace vell
