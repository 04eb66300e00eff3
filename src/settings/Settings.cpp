/*
 * Carries the preferences between the settings file, the shared EditorState and the text area.
 * Loading decodes the file, cuts it into lines and stores the value of a known key in the state;
 * the background colour reaches the control as its line is read, the font after the last line.
 * Saving takes the colour back from the control and the rest from the state.
 */
#include "settings/Settings.h"

#include "files/Files.h"
#include "files/Windows1252.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "platform/TextControl.h"
#include "settings/ColourSplitter.h"
#include "settings/NumberReader.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsLocation.h"
#include "shared/EditorState.h"

#include <QFileInfo>

#include <algorithm>

namespace vell {

namespace {

// Keys whose value is taken as it stands, character for character.
struct TextSetting {
    const char *key;
    QString EditorState::*field;
};
// The keys are in capitals and end in the equals sign because load() compares them in that form.
const TextSetting textSettings[] = {
    {"POLICE=", &EditorState::PrefFontName},      {"BOLD=", &EditorState::PrefBold},
    {"ITALIC=", &EditorState::PrefItalic},        {"PATTERN=", &EditorState::PrefPattern},
    {"REPERTOIRE=", &EditorState::PrefDirectory},
};

PlatformError missingComma()
{
    return PlatformError(error::InvalidCall);
}

bool isYes(const QString &word)
{
    const QString upper = word.toUpper();
    return upper == QLatin1String("OUI") || upper == QLatin1String("VRAI");
}

// For the control 300 becomes 255 and -5 becomes 0; the state keeps the number read.
std::uint32_t component(std::int16_t value)
{
    return std::uint32_t(std::clamp<int>(value, 0, 255));
}

} // namespace

void Settings::load()
{
    try {
        const QString content = cp1252::decode(
            fileSystem_.readFile(settingsLocation(process_).path, files::editableSizeLimit(fileSystem_)).joined());
        // The lines are views into content, which must stay alive and unchanged through the loop.
        for (QStringView line : settings::lines(content)) {
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            if (equals < 0)
                continue;
            const QString key = line.left(equals + 1).toString().toUpper();
            const QStringView value = line.mid(equals + 1);

            if (key == QLatin1String("COULEUR=")) {
                const qsizetype first = value.indexOf(QLatin1Char(','));
                if (first < 0)
                    throw missingComma();
                // Values are stored as they are read: "10,20" sets red to 10, then throws at the
                // missing second comma, so green, blue and the background stay as they were.
                state_.PrefRed = readNumber(value.left(first));
                const QStringView rest = value.mid(first + 1);
                const qsizetype second = rest.indexOf(QLatin1Char(','));
                if (second < 0)
                    throw missingComma();
                state_.PrefGreen = readNumber(rest.left(second));
                state_.PrefBlue = readNumber(rest.mid(second + 1));
                // A negative component counts as 0, so that no value read
                // here can name a system colour.
                text_.setBackColor(component(state_.PrefRed) + 256 * component(state_.PrefGreen) +
                                   65536 * component(state_.PrefBlue));
            } else if (key == QLatin1String("TAILLE=")) {
                state_.PrefFontSize = readNumber(value);
            } else {
                for (const TextSetting &setting : textSettings)
                    if (key == QLatin1String(setting.key))
                        state_.*setting.field = value.toString();
            }
        }
    } catch (const PlatformError &) {
        // A failing line ends the reading; what was read stays.
    }

    // One guard for each property, so that a refused name or size does not keep the others from
    // being applied.
    skipOnFailure([&] { text_.setFontName(state_.PrefFontName); });
    skipOnFailure([&] { text_.setFontSize(state_.PrefFontSize); });
    skipOnFailure([&] { text_.setFontBold(isYes(state_.PrefBold)); });
    skipOnFailure([&] { text_.setFontItalic(isYes(state_.PrefItalic)); });
}

void Settings::save()
{
    // Nothing can be shown at close; a failure leaves the old file whole.
    skipOnFailure([&] {
        QString colour = QString::number(static_cast<std::int32_t>(text_.backColor()));
        // Must run before fileText(), which writes the three components stored here; 33023 is
        // 0080FF in hexadecimal and gives 255, 128, 0.
        settings::Epluche(colour, state_);
        const QByteArray bytes = cp1252::encode(settings::fileText(state_));

        const SettingsLocation where = settingsLocation(process_);
        // Guarded apart, so that after a failure to make the folder the write is still tried.
        if (where.inUserConfig)
            skipOnFailure([&] { fileSystem_.makePath(QFileInfo(where.path).path()); });
        fileSystem_.replaceFile(where.path, [&](const ByteWriter &write) { write(bytes); });
    });
}

} // namespace vell
