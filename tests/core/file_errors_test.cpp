// Error numbers and descriptions, and where the settings file lives.

#include "platform/FileSystem.h"
#include "settings/SettingsLocation.h"

#include "Fakes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace vell {
namespace {

TEST(FileErrors, NumbersHaveTheirFrenchDescriptions)
{
    // Each pair is checked twice, through the lookup function and through an error built from the
    // number alone, so the two cannot drift apart.
    struct Row {
        int number;
        const char *description;
    };
    const Row rows[] = {
        {53, "Fichier introuvable"},    {76, "Chemin d'accès introuvable"},
        {70, "Permission refusée"},     {75, "Erreur d'accès au chemin ou au fichier"},
        {61, "Disque plein"},           {57, "Erreur d'entrée/sortie de périphérique"},
        {7, "Mémoire insuffisante"},    {64, "Nom de fichier incorrect"},
        {67, "Trop de fichiers"},       {5, "Argument ou appel de procédure incorrect"},
        {6, "Dépassement de capacité"}, {380, "Valeur de propriété non valide"},
        {482, "Erreur d'imprimante"},   {32755, "Annulation"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(errorDescription(r.number), QString::fromUtf8(r.description)) << r.number;
        const PlatformError e = PlatformError(r.number);
        EXPECT_EQ(e.number(), r.number);
        EXPECT_EQ(e.description(), QString::fromUtf8(r.description)) << r.number;
    }
}

// One description an error, whoever raises it: a detail only follows it.
TEST(FileErrors, ADetailFollowsTheCataloguesDescription)
{
    // The detail is joined to the catalogue's text with " : ", and the number stays the one passed
    // in.
    const PlatformError e(error::PrinterError, QStringLiteral("aucune imprimante"));
    EXPECT_EQ(e.number(), 482);
    EXPECT_EQ(e.description(), QStringLiteral("Erreur d'imprimante : aucune imprimante"));
}

TEST(FileErrors, SystemErrorsMapToTheNumbersUsersSee)
{
    struct Row {
        const char *name;
        int errnum;
        // Tells apart two cases that the system reports with the same ENOENT: 53 when the folder
        // is there, 76 when the folder itself is missing.
        bool folderMissing;
        int number;
    };
    // Several system errors share one number: EACCES, EPERM and EROFS give 70, ENOSPC and EDQUOT
    // give 61. EBUSY has no number of its own and shows the fallback, 75.
    const Row rows[] = {
        {"missing file", ENOENT, false, 53},
        {"missing file in a missing folder", ENOENT, true, 76},
        {"a file where a folder should be", ENOTDIR, false, 76},
        {"permission", EACCES, false, 70},
        {"not permitted", EPERM, false, 70},
        {"read-only file system", EROFS, false, 70},
        {"a folder", EISDIR, false, 75},
        {"disk full", ENOSPC, false, 61},
        {"quota", EDQUOT, false, 61},
        {"input/output", EIO, false, 57},
        {"memory", ENOMEM, false, 7},
        {"name too long", ENAMETOOLONG, false, 64},
        {"too many open files", EMFILE, false, 67},
        {"anything else", EBUSY, false, 75},
    };
    for (const Row &r : rows)
        EXPECT_EQ(errorFromErrno(r.errnum, r.folderMissing).number(), r.number) << r.name;
}

TEST(SettingsLocation, FollowsWindirElseTheUserConfigurationFolder)
{
    struct Row {
        const char *name;
        // An optional keeps "unset" apart from "set but empty"; the rows expect both to lead to
        // the same choice.
        std::optional<QString> windir;
        std::optional<QString> xdgConfigHome;
        std::optional<QString> home;
        QString path;
        bool inUserConfig;
    };
    // The order is windir, then an absolute XDG_CONFIG_HOME, then .config under HOME. The file
    // name is appended with a "/" whatever the folder ends in, hence "/opt/win//VellEdit.INI".
    // inUserConfig is false just when windir decided the place.
    const Row rows[] = {
        {"windir", "/opt/win", "/x/config", "/home/u", "/opt/win/VellEdit.INI", false},
        {"windir with a trailing separator: nothing removed",
         "/opt/win/",
         {},
         "/home/u",
         "/opt/win//VellEdit.INI",
         false},
        {"windir kept as written", "C:\\WINDOWS", {}, "/home/u", "C:\\WINDOWS/VellEdit.INI", false},
        {"no windir: XDG_CONFIG_HOME", {}, "/x/config", "/home/u", "/x/config/VellEdit.INI", true},
        {"no windir, no XDG_CONFIG_HOME: ~/.config", {}, {}, "/home/u", "/home/u/.config/VellEdit.INI", true},
        {"empty XDG_CONFIG_HOME counts as unset", {}, "", "/home/u", "/home/u/.config/VellEdit.INI", true},
        {"relative XDG_CONFIG_HOME is ignored", {}, "rel/conf", "/home/u", "/home/u/.config/VellEdit.INI", true},
        {"empty windir counts as unset", "", "/x/config", "/home/u", "/x/config/VellEdit.INI", true},
    };
    for (const Row &r : rows) {
        // A new process for each row, so that no variable set for one row is still there for the
        // next.
        FakeProcess process;
        // A variable without a value is left out of the environment altogether, not set to an
        // empty string.
        if (r.windir)
            process.env["windir"] = *r.windir;
        if (r.xdgConfigHome)
            process.env["XDG_CONFIG_HOME"] = *r.xdgConfigHome;
        if (r.home)
            process.env["HOME"] = *r.home;
        const SettingsLocation where = settingsLocation(process);
        EXPECT_EQ(where.path, r.path) << r.name;
        EXPECT_EQ(where.inUserConfig, r.inUserConfig) << r.name;
    }
}

} // namespace
} // namespace vell
