// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the profile operations on generated profiles of 10, 10^3 and 10^5 parameters and
// on two files of 100 MB (a few parameters followed by unrelated keys, and parameters only):
// the time of LoadProfile, BuildProfileArgs and SaveProfile, and the peak memory of each run.
// Targets: time linear in the file's size, and under 50 ms per operation for 10^3 parameters.
// Usage: ini_bench [rounds (default 3)]
#include "profiles/ProfileFile.h"
#include "profiles/ProfileStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace {

// One parameter section; kinds cycle through pick list, free and fixed.
QByteArray ParameterSection(qint64 n)
{
    const QByteArray name = "Parameter " + QByteArray::number(n);
    QByteArray s = '[' + name + "]\nSort=" + QByteArray::number(n % 3 + 1) + "\ncmd=-p" +
                   QByteArray::number(n) + '\n';
    switch (n % 3) {
    case 0:
        s += "Caption=Low,Medium,High,\nValue=1,2,3,\nIndex=1\n";
        break;
    case 1:
        s += "List=0\nCaption=800k\nValue=800k\n";
        break;
    default:
        s += "List=0\nReadOnly=1\nCaption=On\nValue=\\\n";
        break;
    }
    return s + '\n';
}

QByteArray MainSection(qint64 count)
{
    QByteArray s = "[Main]\nType=mkv\nPara=" + QByteArray::number(count) + '\n';
    for (qint64 n = 0; n < count; ++n) {
        s += QByteArray::number(n) + "=Parameter " + QByteArray::number(n) + '\n';
    }
    return s + '\n';
}

QByteArray Profile(qint64 count)
{
    QByteArray data = MainSection(count);
    for (qint64 n = 0; n < count; ++n) {
        data += ParameterSection(n);
    }
    return data;
}

// Ten parameters, then unrelated keys up to the given size.
QByteArray PaddedProfile(qint64 size)
{
    QByteArray data = Profile(10) + "[Notes]\n";
    const QByteArray line(70, 'x');
    for (qint64 n = 0; data.size() < size; ++n) {
        data += "Note" + QByteArray::number(n) + '=' + line + '\n';
    }
    return data;
}

// Parameters only, as many as fill the given size.
QByteArray ProfileOfSize(qint64 size)
{
    const qint64 perParameter = MainSection(1000).size() / 1000 + Profile(3).size() / 3;
    return Profile(size / perParameter);
}

// The peak memory of the process since the last reset, in MB.
void ResetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) {
        f.write("5");
    }
}

double PeakMemoryMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
        }
    }
    return 0;
}

struct Times
{
    double wall = 1e300; // milliseconds
    double cpu = 1e300;  // milliseconds of this thread's processor time: steadier on a busy machine
};

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The best of rounds runs.
Times Milliseconds(int rounds, const std::function<void()>& work)
{
    Times best;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        const double cpu = ThreadCpuMs();
        t.start();
        work();
        best.wall = std::min(best.wall, double(t.nsecsElapsed()) / 1e6);
        best.cpu = std::min(best.cpu, ThreadCpuMs() - cpu);
    }
    return best;
}

void Measure(const QString& folder, const char* label, const QByteArray& data, int rounds)
{
    const QString path = folder + QStringLiteral("/bench.apf");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    }
    ResetPeakMemory();
    const double base = PeakMemoryMb();
    ProfileStore store;
    const Times load = Milliseconds(rounds, [&] {
        if (LoadProfile(path, store)) {
            std::fprintf(stderr, "load failed\n");
            std::exit(1);
        }
    });
    qsizetype argsSize = 0;
    const Times build = Milliseconds(rounds, [&] {
        QString args;
        if (BuildProfileArgs(path, store, args)) {
            std::fprintf(stderr, "argument build failed\n");
            std::exit(1);
        }
        argsSize = args.size();
    });
    const Times save = Milliseconds(rounds, [&] {
        if (SaveProfile(path, store)) {
            std::fprintf(stderr, "save failed\n");
            std::exit(1);
        }
    });
    const int rows = store.RowCount(ProfileGroup::Video) + store.RowCount(ProfileGroup::Audio) +
                     store.RowCount(ProfileGroup::Advanced);
    std::printf("%-28s %6.1f MB %7d  %9.1f %9.1f  %9.1f %9.1f  %9.1f %9.1f  %6.0f MB\n", label,
                double(data.size()) / 1e6, rows, load.wall, load.cpu, build.wall, build.cpu,
                save.wall, save.cpu, PeakMemoryMb() - base);
    if (argsSize == 0) {
        std::fprintf(stderr, "no arguments were built\n");
        std::exit(1);
    }
    std::fflush(stdout);
    QFile::remove(path);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString(argv[1]).toInt()) : 3;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::printf("%-28s %9s %7s  %19s  %19s  %19s  %9s\n", "", "", "", "load (ms)", "arguments (ms)",
                "save (ms)", "peak");
    std::printf("%-28s %9s %7s  %9s %9s  %9s %9s  %9s %9s  %9s\n", "profile", "size", "rows",
                "wall", "cpu", "wall", "cpu", "wall", "cpu", "memory");
    Measure(dir.path(), "10 parameters", Profile(10), rounds);
    Measure(dir.path(), "1000 parameters", Profile(1000), rounds);
    Measure(dir.path(), "100000 parameters", Profile(100000), rounds);
    Measure(dir.path(), "100 MB: 10 parameters+notes", PaddedProfile(100'000'000), 1);
    Measure(dir.path(), "100 MB of parameters", ProfileOfSize(100'000'000), 1);
    return 0;
}
