// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/AppPaths.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

// How long a test waits for an event (a signal, a process, a frame, a condition): far above any
// real need, so that a loaded machine or a sanitizer build is never taken for a fault. A wait
// ends as soon as its event comes, so this costs nothing when the test passes.
inline constexpr int EventWaitMs = 60000;

// QtTest's QTRY_* macros without a timeout wait five seconds; here they wait EventWaitMs.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, EventWaitMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, message) QTRY_VERIFY2_WITH_TIMEOUT(expr, message, EventWaitMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, EventWaitMs)

// A program folder on a temporary folder: "Profiles/" inside, and on request the scripted
// fake encoder installed as "wmaspi.dll".
class TempAppDir
{
public:
    TempAppDir();

    AppPaths Paths() const { return AppPaths(m_dir.path()); }
    QString Path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

    // Writes a file (folders created as needed) and returns its full path.
    QString WriteFile(const QString& relative, const QByteArray& content) const;

    // Installs the fake encoder with this script (see tests/fake-encoder/main.cpp).
    void InstallFakeEncoder(const QByteArray& script) const;
    // The argument lists of the fake encoder's runs so far, in order.
    QList<QStringList> RecordedRuns() const;

private:
    QTemporaryDir m_dir;
};

// Several QtTest classes in one executable per subsystem.
namespace TestRegistry {
using Factory = std::function<std::unique_ptr<QObject>()>;
std::vector<Factory>& Factories();
int RunAll(int argc, char** argv);

template <typename T> struct Registrar
{
    Registrar()
    {
        Factories().push_back([] { return std::make_unique<T>(); });
    }
};
} // namespace TestRegistry

#define BRINDLE_TEST_CLASS(Class) static TestRegistry::Registrar<Class> registrar_##Class;

// Runs a program to its end (at most timeoutMs) and returns its exit code, -1 when it could
// not be run or did not end in time; output and error, when given, receive what it printed.
int RunProgram(const QString& program, const QStringList& args, QByteArray* output = nullptr,
               QByteArray* error = nullptr, int timeoutMs = 120000);

// Runs ffmpeg quietly with `args` (overwriting its output); false, with FFmpeg's message as a
// warning, when it fails.
bool RunFfmpeg(const QStringList& args);

// Makes a small clip with FFmpeg's lavfi sources: a test picture and a tone. ffmpegArgs are the
// output options (codecs); returns the clip's path, or an empty text when FFmpeg failed.
QString MakeClip(const QString& path, double seconds, const QStringList& ffmpegArgs,
                 const QString& size = QStringLiteral("320x240"), int rate = 30);

// A program folder of its own with brindle-split, the real front end and the shipped profiles:
// every one, or only those named (display names). Its "out" folder exists.
struct SplitProgram
{
    TempAppDir app;
    QString split;

    explicit SplitProgram(const QStringList& profiles = {});
};

// True while some process's command line holds text (an FFmpeg still writing a clip, say).
bool AnyProcessMentions(const QString& text);

// A tmpfs mounted on `folder` (made if needed) for the life of the object, for tests of a full
// disk ("size=16k") or a read-only folder ("ro"). Mounting needs root; without it Mounted() is
// false and Reason() says why, for the test to skip with.
class TmpfsMount
{
public:
    TmpfsMount(const QString& folder, const QString& options);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool Mounted() const { return m_mounted; }
    const QString& Reason() const { return m_reason; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_reason;
};

// Sets PATH for the programs a test starts, and restores it.
class ScopedPath
{
public:
    explicit ScopedPath(const QByteArray& path);
    ~ScopedPath();

private:
    QByteArray m_saved;
};
