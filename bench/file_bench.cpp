// Opens a large Windows-1252 file with CR LF line ends into the real text
// control through the Open command, saves it back through Save, and prints
// wall times and peak memory beside `cat`, `cp` + `sync` and `vim -es`
// measured in the same run. Prints figures; asserts nothing.
//
//   file_bench [--sizes-mb 100,1000] [--dir DIR]
//
// The 1 GB run happens only when the machine has the memory for it.

#include "app/QtEditor.h"
#include "editor/Editeur.h"
#include "files/Files.h"
#include "platform/QtCoreFileSystem.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Text of lines of 40-100 characters with CR LF, about one character in
// twelve from the upper half of the code page.
void generate(const QString &path, long long bytes)
{
    static const char *const words[] = {"le",
                                        "chat",
                                        "mange",
                                        "une",
                                        "souris",
                                        "dans",
                                        "la",
                                        "cuisine",
                                        "pendant",
                                        "que",
                                        "tout",
                                        "dort",
                                        "\xE9t\xE9",
                                        "\x80",
                                        "\x9C"
                                        "uvre",
                                        "fen\xEAtre",
                                        "\xE0",
                                        "gar\xE7on",
                                        "No\xEBl",
                                        "\x85"};
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    QByteArray block;
    long long written = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < (1 << 20)) {
            const int lineLength = 40 + int(next() % 61);
            qsizetype start = block.size();
            while (block.size() - start < lineLength) {
                block += words[next() % (sizeof words / sizeof *words)];
                block += ' ';
            }
            block += "\r\n";
        }
        const long long n = std::min<long long>(block.size(), bytes - written);
        f.write(block.constData(), n);
        written += n;
    }
}

struct Outside {
    double wall = 0;
    long peakKb = 0;
};

// Runs a command through the shell, with its wall time and peak memory.
Outside runCommand(const std::string &command)
{
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Outside o;
    o.wall = seconds(start);
    o.peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "  (\"%s\" ended with status %d)\n", command.c_str(), status);
    return o;
}

// The dialogs answer with the path they are given, as a user would.
class ChosenPath : public vell::CommonDialogBackend {
public:
    bool show(int, vell::CommonDialogProperties &p) override
    {
        p.FileName = path;
        return true;
    }
    QString path;
};

// Times the calls the commands make to the file system.
class TimedFileSystem : public vell::QtCoreFileSystem {
public:
    vell::FileBytes readFile(const QString &path, std::int64_t maxBytes) override
    {
        const auto start = Clock::now();
        vell::FileBytes bytes = QtCoreFileSystem::readFile(path, maxBytes);
        readSeconds = seconds(start);
        return bytes;
    }
    double readSeconds = 0;
};

// One editor in a process of its own, so that its peak memory is its own.
int runEditor(int argc, char **argv, const QString &file, const QString &copy)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vell::installTextAccessibility();
    QApplication app(argc, argv);
    ChosenPath dialogs;
    TimedFileSystem fileSystem;
    vell::PlatformOverrides overrides;
    overrides.dialogs = &dialogs;
    overrides.fileSystem = &fileSystem;
    vell::QtEditor vell(QStringList{QStringLiteral("file_bench")}, overrides);
    vell::Editeur &editor = vell.editor();
    vell::QtTextControl &text = vell.text();
    vell::MainWindow &window = vell.window();
    window.placeInitially();
    window.show();
    app.processEvents();
    const long baseKb = statusKb("VmHWM:");

    dialogs.path = file;
    auto start = Clock::now();
    editor.M11_Click();
    app.processEvents(); // the first screen of text drawn
    const double openSeconds = seconds(start);
    const double readSeconds = fileSystem.readSeconds;
    const long openKb = statusKb("VmHWM:");
    const long long length = text.length();

    dialogs.path = copy;
    start = Clock::now();
    editor.M12_Click();
    const double saveSeconds = seconds(start);
    const long saveKb = statusKb("VmHWM:");

    std::printf("open=%.3f read=%.3f save=%.3f base_kb=%ld open_kb=%ld save_kb=%ld chars=%lld modified=%d\n",
                openSeconds, readSeconds, saveSeconds, baseKb, openKb, saveKb, length, int(editor.state().Modified));
    return 0;
}

std::map<std::string, double> parse(const std::string &line)
{
    std::map<std::string, double> values;
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t eq = line.find('=', pos);
        size_t end = line.find(' ', pos);
        if (end == std::string::npos)
            end = line.size();
        if (eq != std::string::npos && eq < end)
            values[line.substr(pos, eq - pos)] = std::atof(line.substr(eq + 1, end - eq - 1).c_str());
        pos = end + 1;
    }
    return values;
}

bool sameBytes(const QString &a, const QString &b)
{
    const std::string cmd = "cmp -s '" + a.toStdString() + "' '" + b.toStdString() + "'";
    return std::system(cmd.c_str()) == 0;
}

void measure(const char *self, const QString &dir, long long bytes, bool haveVim)
{
    const QString file = dir + QStringLiteral("/bench-%1.txt").arg(bytes);
    const QString copy = dir + QStringLiteral("/bench-%1-cp.txt").arg(bytes);
    const QString saved = dir + QStringLiteral("/bench-%1-saved.txt").arg(bytes);
    const double mb = double(bytes) / 1e6;
    std::printf("\n== %.0f MB, Windows-1252, CR LF (%s)\n", mb, qPrintable(file));
    std::fflush(stdout);
    auto start = Clock::now();
    generate(file, bytes);
    std::printf("generated in %.2f s\n", seconds(start));

    const std::string f = file.toStdString();
    runCommand("cat '" + f + "' > /dev/null"); // the file is in the page cache for everyone
    const Outside cat = runCommand("cat '" + f + "' > /dev/null");
    const Outside cp = runCommand("cp '" + f + "' '" + copy.toStdString() + "' && sync");
    Outside vim;
    if (haveVim)
        vim = runCommand("vim -es -c q '" + f + "' < /dev/null");

    // The editor, in a child process of its own.
    const std::string cmd = std::string("'") + self + "' --editor '" + f + "' '" + saved.toStdString() + "'";
    FILE *pipe = ::popen(cmd.c_str(), "r");
    char buffer[512] = {};
    std::string line;
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        line += buffer;
    if (pipe)
        ::pclose(pipe);
    const auto v = parse(line);
    const bool identical = sameBytes(file, saved);

    const double fileMb = double(bytes) / 1048576.0;
    std::printf("%-34s %9s %12s\n", "", "wall (s)", "peak (MB)");
    std::printf("%-34s %9.3f %12s\n", "cat FILE > /dev/null", cat.wall, "");
    std::printf("%-34s %9.3f %12s\n", "cp FILE COPY && sync", cp.wall, "");
    if (haveVim)
        std::printf("%-34s %9.3f %12.0f\n", "vim -es -c q FILE", vim.wall, vim.peakKb / 1024.0);
    else
        std::printf("%-34s %9s\n", "vim -es -c q FILE", "(no vim)");
    std::printf("%-34s %9.3f %12.0f   (of which reading the bytes %.3f s)\n", "editor: Open (M11) into QtTextControl",
                v.count("open") ? v.at("open") : -1, v.count("open_kb") ? v.at("open_kb") / 1024.0 : -1,
                v.count("read") ? v.at("read") : -1);
    std::printf("%-34s %9.3f %12.0f\n", "editor: Save (M12)", v.count("save") ? v.at("save") : -1,
                v.count("save_kb") ? v.at("save_kb") / 1024.0 : -1);
    if (v.count("base_kb")) {
        std::printf("editor before opening: %.0f MB; peak growth while opening: %.0f MB = %.2f x the file\n",
                    v.at("base_kb") / 1024.0, (v.at("open_kb") - v.at("base_kb")) / 1024.0,
                    (v.at("open_kb") - v.at("base_kb")) / 1024.0 / fileMb);
        std::printf("peak of the whole editor process: %.2f x the file\n", v.at("save_kb") / 1024.0 / fileMb);
        std::printf("save / (cp + sync): %.2f; characters in the control: %.0f; saved file identical: %s\n",
                    v.at("save") / cp.wall, v.at("chars"), identical ? "yes" : "NO");
    } else {
        std::printf("the editor run printed nothing usable: %s\n", line.c_str());
    }
    std::fflush(stdout);
    QFile::remove(file);
    QFile::remove(copy);
    QFile::remove(saved);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--editor") == 0)
        return runEditor(argc, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    std::vector<long long> sizes = {100'000'000LL, 1'000'000'000LL};
    QString dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sizes-mb") == 0) {
            sizes.clear();
            for (const QByteArray &s : QByteArray(argv[i + 1]).split(','))
                sizes.push_back(s.toLongLong() * 1'000'000LL);
        } else if (std::strcmp(argv[i], "--dir") == 0) {
            dir = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    QTemporaryDir temporary(QDir::tempPath() + QStringLiteral("/vell-bench-XXXXXX"));
    if (dir.isEmpty())
        dir = temporary.path();
    const bool haveVim = std::system("command -v vim > /dev/null 2>&1") == 0;
    vell::QtCoreFileSystem fs;
    for (long long bytes : sizes) {
        // The bytes, the text and the copies around them.
        const std::int64_t needed = 4 * bytes;
        if (fs.availableMemory() < needed) {
            std::printf("\n== %.0f MB skipped: %.0f MB of memory available, %.0f MB wanted\n", bytes / 1e6,
                        fs.availableMemory() / 1e6, needed / 1e6);
            continue;
        }
        measure(argv[0], dir, bytes, haveVim);
    }
    return 0;
}
