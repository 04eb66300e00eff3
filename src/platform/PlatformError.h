#pragma once

#include <QString>

#include <stdexcept>

namespace vell {

// A failing platform operation. Handlers either skip the failing step or
// jump to their recovery step, as each command says; the number and the
// description are what an error box shows.
class PlatformError : public std::runtime_error {
public:
    PlatformError(int number, const QString &description)
        : std::runtime_error(description.toStdString()), number_(number), description_(description)
    {
    }

    int number() const { return number_; }
    QString description() const { return description_; }

private:
    int number_;
    QString description_;
};

namespace error {
inline constexpr int OutOfMemory = 7;
inline constexpr int InvalidPropertyValue = 380;
inline constexpr int Cancelled = 32755;
} // namespace error

// Runs one step of a handler whose failing steps are skipped.
template <typename Step>
void skipOnFailure(Step &&step)
{
    try {
        step();
    } catch (const PlatformError &) {
    }
}

} // namespace vell
