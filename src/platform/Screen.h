#pragma once

namespace vell {

class SelectableText;

namespace pointer {
inline constexpr int Default = 0;
inline constexpr int Hourglass = 11;
} // namespace pointer

class Screen {
public:
    virtual ~Screen() = default;
    // The focused control of the active window if it holds selectable text,
    // otherwise null.
    virtual SelectableText *activeControl() const = 0;
    virtual void setMousePointer(int pointer) = 0;
};

} // namespace vell
