// Helpers shared by the benchmarks: clocks, the process's memory, files of
// a given shape, the file dialogs' answers, child processes timed from
// outside and saved files compared with what they should hold.
#pragma once

#include "platform/Clipboard.h"
#include "platform/CommonDialog.h"
#include "platform/MessageBox.h"

#include <QByteArray>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace bench {

// The file dialogs answer with the path they are given, as a user would.
class ChosenPath : public vell::CommonDialogBackend {
public:
    bool show(int, vell::CommonDialogProperties &p) override
    {
        p.FileName = path;
        return true;
    }
    QString path;
};

// The editors a benchmark starts keep their journals of unsaved text in a
// folder of the benchmark's own, gone at its end: an editor a benchmark
// ends with its text changed leaves one, which would put the start's
// question to the next editor started, and fill the user's own folder.
inline void keepJournalsApart()
{
    static QTemporaryDir state(QDir::tempPath() + QStringLiteral("/vell-bench-state-XXXXXX"));
    if (!state.isValid()) {
        std::fprintf(stderr, "cannot make a folder for the journals\n");
        std::exit(1);
    }
    setenv("XDG_STATE_HOME", state.path().toLocal8Bit().constData(), 1);
}

// Counts the paints of the widget it filters.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Until a turn of the event loop paints nothing more.
inline void waitUntilIdle(const PaintCounter &paints)
{
    for (;;) {
        const int drawn = paints.paints;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        if (paints.paints == drawn)
            return;
    }
}

// Message boxes say OK and keep what they said.
class Silent : public vell::MessageBox {
public:
    vell::msgbox::Answer show(const QString &message, vell::msgbox::Style, const QString &) override
    {
        last = message;
        return vell::msgbox::Answer(1);
    }
    QString last;
};

class HeldClipboard : public vell::Clipboard {
public:
    void setText(const QString &text) override { held = text; }
    QString getText() const override { return held; }
    QString held;
};

// The same sequence in every run, so that the files of a shape and size are
// always the same.
class Xorshift {
public:
    std::uint64_t operator()()
    {
        seed_ ^= seed_ << 13;
        seed_ ^= seed_ >> 7;
        seed_ ^= seed_ << 17;
        return seed_;
    }

private:
    std::uint64_t seed_ = 0x9E3779B97F4A7C15ull;
};

// Opened empty for writing, or the benchmark ends.
inline void openForWriting(QFile &f)
{
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
}

inline double nowSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A field of /proc/self/status in KiB ("VmHWM:", "VmRSS:").
inline long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Bytes of memory the machine can still give (MemAvailable).
inline std::int64_t availableBytes()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Bytes free for an unprivileged user in the file system holding `path`.
inline std::int64_t freeDiskBytes(const QString &path)
{
    struct statvfs s {};
    if (::statvfs(path.toLocal8Bit().constData(), &s) != 0)
        return 0;
    return std::int64_t(s.f_bavail) * std::int64_t(s.f_frsize);
}

// Words of ordinary text in Windows-1252, about one character in twelve
// beyond ASCII, some of them in 0x80-0x9F.
inline const char *const shortLineWords[] = {"le",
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

// The shapes of text the benchmarks open, all in Windows-1252:
//   short  lines of 40-100 bytes ended by CR LF, about one character in
//          twelve above 0x7F
//   single one line of minified-JSON-like words, no line end
//   few    four such lines, ended by CR LF
//   french French prose: mostly ASCII, some accents, lines of 60-460 bytes
//   c1     lines of 70 bytes all in 0x80-0x9F (three bytes each in UTF-8)
// `marks`: byte offsets where the word "ZQXJKV" (found nowhere else) starts
// instead of what would be there; the file is exactly `bytes` long.
inline void generateFile(const QString &path, long long bytes, const std::string &shape,
                         const std::vector<long long> &marks = {})
{
    static const char *const json[] = {"\"nom\":", "\"valeur\":", "\"\xE9t\xE9\"", "12345,",          "{",       "},",
                                       "[",        "],",          "true,",         "\"fen\xEAtre\",", "\"abc\","};
    static const char *const french[] = {"le",
                                         "de",
                                         "la",
                                         "et",
                                         "les",
                                         "des",
                                         "un",
                                         "une",
                                         "dans",
                                         "pour",
                                         "que",
                                         "qui",
                                         "pas",
                                         "sur",
                                         "est",
                                         "\xE9t\xE9",
                                         "apr\xE8s",
                                         "m\xEAme",
                                         "o\xF9",
                                         "tr\xE8s",
                                         "d\xE9j\xE0",
                                         "plus",
                                         "ann\xE9"
                                         "e",
                                         "soci\xE9t\xE9",
                                         "gouvernement",
                                         "premi\xE8re",
                                         "fran\xE7"
                                         "ais",
                                         "ville",
                                         "histoire"};
    QFile f(path);
    openForWriting(f);
    Xorshift next;
    auto pick = [&](const auto &words) { return words[next() % (sizeof words / sizeof *words)]; };
    const long long lineBytes = shape == "single" ? bytes + 1 : shape == "few" ? bytes / 4 : 0;
    long long nextBreak = lineBytes;
    QByteArray block;
    long long written = 0;
    while (written < bytes) {
        block.clear();
        while (block.size() < (1 << 20)) {
            if (shape == "c1") {
                for (int k = 0; k < 70; ++k)
                    block += char(0x80 + next() % 32);
                block += "\r\n";
            } else if (shape == "single" || shape == "few") {
                block += pick(json);
                if (shape == "few" && written + block.size() >= nextBreak && nextBreak < bytes) {
                    block += "\r\n";
                    nextBreak += lineBytes;
                }
            } else {
                const bool prose = shape == "french";
                const int lineLength = prose ? 60 + int(next() % 400) : 40 + int(next() % 61);
                const qsizetype start = block.size();
                while (block.size() - start < lineLength) {
                    block += prose ? pick(french) : pick(shortLineWords);
                    block += prose && next() % 9 == 0 ? ", " : " ";
                }
                block += prose ? ".\r\n" : "\r\n";
            }
        }
        block.truncate(qsizetype(std::min<long long>(block.size(), bytes - written)));
        for (const long long mark : marks) {
            const long long from = std::max(mark, written), to = std::min(mark + 6, written + block.size());
            for (long long at = from; at < to; ++at)
                block[qsizetype(at - written)] = "ZQXJKV"[at - mark];
        }
        f.write(block);
        written += block.size();
    }
}

// A child process: its wall time from fork to exit, its peak memory, and
// what it printed when `capture`. The child finds its start time in
// BENCH_START. A child still running after `timeoutSeconds` (0: never) is
// killed; what it printed until then is kept.
struct Run {
    double wall = 0;
    long peakKb = 0;
    std::string said;
    bool timedOut = false;
    bool failed = false;
};

inline Run runChild(const std::vector<std::string> &argv, bool capture, double timeoutSeconds = 0)
{
    int fds[2];
    if (capture && ::pipe(fds) != 0)
        std::exit(1);
    const double start = nowSeconds();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(capture ? fds[1] : null, 1);
        ::dup2(null, 2);
        setenv("BENCH_START", std::to_string(start).c_str(), 1);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    Run r;
    const int exited = int(::syscall(SYS_pidfd_open, pid, 0));
    int output = -1;
    if (capture) {
        ::close(fds[1]);
        output = fds[0];
    }
    // Until the child has ended and its output is drained, or the time is up.
    bool ended = false;
    while (!ended || output >= 0) {
        pollfd waits[2] = {{exited, POLLIN, 0}, {output, POLLIN, 0}};
        int wait = -1;
        if (timeoutSeconds > 0 && !ended) {
            const double left = start + timeoutSeconds - nowSeconds();
            if (left <= 0) {
                ::kill(pid, SIGKILL);
                r.timedOut = true;
                ended = true;
                continue;
            }
            wait = int(left * 1000) + 1;
        }
        if (::poll(ended ? waits + 1 : waits, ended ? 1 : 2, wait) < 0 && errno != EINTR)
            break;
        if (!ended && (waits[0].revents & POLLIN))
            ended = true;
        if (output >= 0 && (waits[1].revents & (POLLIN | POLLHUP))) {
            char buffer[4096];
            const ssize_t n = ::read(output, buffer, sizeof buffer);
            if (n > 0) {
                r.said.append(buffer, size_t(n));
            } else {
                ::close(output);
                output = -1;
            }
        }
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (exited >= 0)
        ::close(exited);
    r.wall = nowSeconds() - start;
    r.peakKb = usage.ru_maxrss;
    r.failed = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (r.failed && !r.timedOut)
        std::fprintf(stderr, "  (%s ended with status %d)\n", argv[0].c_str(), status);
    return r;
}

inline Run runShell(const std::string &command)
{
    return runChild({"/bin/sh", "-c", command}, false);
}

// "key=value key=value" as printed by the children.
inline std::map<std::string, double> fields(const std::string &said)
{
    std::map<std::string, double> values;
    size_t pos = 0;
    while (pos < said.size()) {
        const size_t eq = said.find('=', pos);
        size_t end = said.find_first_of(" \n", pos);
        if (end == std::string::npos)
            end = said.size();
        if (eq != std::string::npos && eq < end)
            values[said.substr(pos, eq - pos)] = std::atof(said.substr(eq + 1, end - eq - 1).c_str());
        pos = end + 1;
    }
    return values;
}

// Whether the file at `saved` holds the file at `original` with each of
// `overwrites` written over it at its offset and `tail` after its end,
// read side by side a block at a time. Where they first differ goes to
// `differsAt` (-1 when they do not).
struct Overwrite {
    long long at;
    std::string bytes;
};

inline bool holdsEdited(const std::string &original, const std::string &saved, const std::vector<Overwrite> &overwrites,
                        const std::string &tail, long long &differsAt)
{
    differsAt = 0;
    std::FILE *a = std::fopen(original.c_str(), "rb");
    std::FILE *b = std::fopen(saved.c_str(), "rb");
    if (!a || !b) {
        if (a)
            std::fclose(a);
        if (b)
            std::fclose(b);
        return false;
    }
    const size_t blockSize = size_t(1) << 24;
    std::vector<char> expected(blockSize + tail.size()), got(blockSize + tail.size());
    long long at = 0;
    bool same = true, last = false;
    while (same && !last) {
        size_t n = std::fread(expected.data(), 1, blockSize, a);
        for (const Overwrite &o : overwrites)
            for (long long k = std::max(o.at, at);
                 k < std::min<long long>(o.at + (long long)o.bytes.size(), at + (long long)n); ++k)
                expected[size_t(k - at)] = o.bytes[size_t(k - o.at)];
        last = n < blockSize;
        if (last) {
            std::memcpy(expected.data() + n, tail.data(), tail.size());
            n += tail.size();
        }
        // One byte more than expected at the end tells a longer file.
        const size_t m = std::fread(got.data(), 1, last ? n + 1 : n, b);
        const size_t common = std::min(n, m);
        const auto mismatch = std::mismatch(expected.begin(), expected.begin() + long(common), got.begin());
        if (mismatch.first != expected.begin() + long(common) || m != n) {
            same = false;
            differsAt = at + (mismatch.first - expected.begin());
        }
        at += (long long)n;
    }
    std::fclose(a);
    std::fclose(b);
    if (same)
        differsAt = -1;
    return same;
}

inline double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace bench
