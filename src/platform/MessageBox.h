#pragma once

#include <QString>

namespace vell {

namespace msgbox {
// The codes the handlers speak of. Style 35 asks Yes, No or Cancel with a
// question icon, 36 Yes or No, 48 shows one OK button with an exclamation
// icon. An answer other than Yes and No counts as Cancel.
enum Style : int { YesNoCancelQuestion = 35, YesNoQuestion = 36, OkExclamation = 48 };
enum Answer : int { Ok = 1, Cancel = 2, Yes = 6, No = 7 };
} // namespace msgbox

class MessageBox {
public:
    virtual ~MessageBox() = default;
    // Modal; the button pressed.
    virtual msgbox::Answer show(const QString &message, msgbox::Style style, const QString &title) = 0;
};

} // namespace vell
