// Helpers shared by the benchmarks: clocks, the process's memory, files of
// a given shape, and child processes timed from outside.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace bench {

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

// Windows-1252 text of `bytes` bytes. Shapes: short (lines of 40-100 bytes
// ended by CR LF, about one character in twelve above 0x7F), single (one
// line, no line end), few (four such lines), french (French prose: mostly
// ASCII, some accents, lines of 60-460 bytes), c1 (lines of 70 bytes all in
// 0x80-0x9F, most of them three bytes each in UTF-8).
inline void generateFile(const QString &path, long long bytes, const std::string &shape)
{
    static const char *const cp1252[] = {"le",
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
                continue;
            }
            if (shape == "single" || shape == "few") {
                block += cp1252[next() % (sizeof cp1252 / sizeof *cp1252)];
                block += next() % 4 ? "," : " ";
                if (shape == "few" && written + block.size() >= nextBreak) {
                    block += "\r\n";
                    nextBreak += lineBytes;
                }
                continue;
            }
            const bool prose = shape == "french";
            const int lineLength = prose ? 60 + int(next() % 400) : 40 + int(next() % 61);
            const qsizetype start = block.size();
            while (block.size() - start < lineLength) {
                block += prose ? french[next() % (sizeof french / sizeof *french)]
                               : cp1252[next() % (sizeof cp1252 / sizeof *cp1252)];
                block += prose && next() % 9 == 0 ? ", " : " ";
            }
            block += prose ? ".\r\n" : "\r\n";
        }
        const long long n = std::min<long long>(block.size(), bytes - written);
        f.write(block.constData(), n);
        written += n;
    }
}

// A child process: its wall time from fork to exit, its peak memory, and
// what it printed when `capture`. The child finds its start time in
// LAUNCH_BENCH_START.
struct Run {
    double wall = 0;
    long peakKb = 0;
    std::string said;
};

inline Run runChild(const std::vector<std::string> &argv, bool capture)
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
        setenv("LAUNCH_BENCH_START", std::to_string(start).c_str(), 1);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    Run r;
    if (capture) {
        ::close(fds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
            r.said.append(buffer, size_t(n));
        ::close(fds[0]);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    r.wall = nowSeconds() - start;
    r.peakKb = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "  (%s ended with status %d)\n", argv[0].c_str(), status);
    return r;
}

} // namespace bench
