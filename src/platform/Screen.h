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

// The hourglass for as long as it lives: the arrow comes back however the
// work ends, a return or an error.
class HourglassWhile {
public:
    explicit HourglassWhile(Screen &screen) : screen_(screen) { screen_.setMousePointer(pointer::Hourglass); }
    ~HourglassWhile() { screen_.setMousePointer(pointer::Default); }
    HourglassWhile(const HourglassWhile &) = delete;
    HourglassWhile &operator=(const HourglassWhile &) = delete;

private:
    Screen &screen_;
};

} // namespace vell
