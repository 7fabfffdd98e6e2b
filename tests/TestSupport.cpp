// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "GeneratedClips.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

// Creates the "Profiles" folder at once, so a fixture can write profiles into it straight away;
// the whole temporary folder goes away with m_dir when the object ends.
TempAppDir::TempAppDir()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("Profiles"));
}

QString TempAppDir::WriteFile(const QString& relative, const QByteArray& content) const
{
    const QString path = Path(relative);
    // Parent folders are made first, so a relative path such as "Profiles/a.apf" can be written
    // into a fresh folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncate replaces what an existing file held; a file that cannot be opened ends the whole
    // run with qFatal instead of letting a test go on without its input.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("cannot write %s", qPrintable(path));
    }
    file.write(content);
    return path;
}

void TempAppDir::InstallFakeEncoder(const QByteArray& script) const
{
    const QString encoder = Paths().EncoderPath();
    // The old encoder is removed first because QFile::link does not replace an existing file; the
    // encoder then becomes a link to the fake encoder named by BRINDLE_FAKE_ENCODER.
    QFile::remove(encoder);
    if (!QFile::link(QStringLiteral(BRINDLE_FAKE_ENCODER), encoder)) {
        qFatal("cannot install the fake encoder");
    }
    WriteFile(QStringLiteral("wmaspi.dll.script"), script);
    // The record of earlier runs (the encoder path plus ".args") is removed, so RecordedRuns
    // reports only runs after this install.
    QFile::remove(encoder + QStringLiteral(".args"));
}

QList<QStringList> TempAppDir::RecordedRuns() const
{
    QList<QStringList> runs;
    QFile file(Paths().EncoderPath() + QStringLiteral(".args"));
    // No record file means no run yet, so the list is empty.
    if (!file.open(QIODevice::ReadOnly)) {
        return runs;
    }
    // Each nonempty line is one run, its arguments split on the unit separator 0x1f so that spaces
    // inside an argument survive: "a\x1fb c" gives {"a", "b c"}.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) {
            runs += QString::fromUtf8(line).split(QChar(0x1f));
        }
    }
    return runs;
}

namespace TestRegistry {

std::vector<Factory>& Factories()
{
    // A function-local static exists before its first use, so a Registrar's push_back during
    // static initialisation always finds the vector.
    static std::vector<Factory> factories;
    return factories;
}

int RunAll(int argc, char** argv)
{
    int status = 0;
    for (const Factory& make : Factories()) {
        const auto test = make();
        // Exit statuses are ORed: the result is nonzero when any class failed, and every class
        // still runs after a failure.
        status |= QTest::qExec(test.get(), argc, argv);
    }
    return status;
}

} // namespace TestRegistry

int RunProgram(const QString& program, const QStringList& args, QByteArray* output,
               QByteArray* error, int timeoutMs)
{
    QProcess process;
    process.start(program, args);
    // A program that does not start within EventWaitMs counts as not run: -1.
    if (!process.waitForStarted(EventWaitMs)) {
        return -1;
    }
    // Closing its input lets a program that reads it see the end at once instead of waiting.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        // After a timeout the process is killed and waited for, so QProcess is not destroyed while
        // it still runs.
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output) {
        *output = process.readAllStandardOutput();
    }
    if (error) {
        *error = process.readAllStandardError();
    }
    // A crash gives -1 whatever exit code was reported.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString MakeClip(const QString& path, double seconds, const QStringList& ffmpegArgs,
                 const QString& size, int rate)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray error;
    if (RunProgram("ffmpeg", GeneratedClips::ClipCommand(path, seconds, ffmpegArgs, size, rate),
                   nullptr, &error) != 0) {
        // FFmpeg's error output goes into the warning; the empty return lets the caller's check
        // fail.
        qWarning("ffmpeg failed: %s", error.constData());
        return {};
    }
    return path;
}

TmpfsMount::TmpfsMount(const QString& folder, const QString& options) : m_folder(folder)
{
    QDir().mkpath(folder);
    QByteArray error;
    const int status =
        RunProgram("mount", {"-t", "tmpfs", "-o", options, "tmpfs", folder}, nullptr, &error);
    // Only a successful mount is recorded, and the destructor unmounts only then.
    m_mounted = status == 0;
    if (!m_mounted) {
        m_reason = QStringLiteral("cannot mount a tmpfs here (needs root): ") +
                   QString::fromLocal8Bit(error).trimmed();
    }
}

TmpfsMount::~TmpfsMount()
{
    if (m_mounted && RunProgram("umount", {m_folder}) != 0) {
        // A lazy unmount detaches the folder even while files in it are open.
        RunProgram("umount", {"-l", m_folder}); // still busy: detach it
    }
}

// PATH is saved before it is replaced, so the destructor can restore it.
ScopedPath::ScopedPath(const QByteArray& path) : m_saved(qgetenv("PATH"))
{
    qputenv("PATH", path);
}

ScopedPath::~ScopedPath()
{
    qputenv("PATH", m_saved);
}

SplitProgram::SplitProgram(const QStringList& profiles)
{
    const QString programDir = QStringLiteral(BRINDLE_APPDIR);
    split = app.Path("brindle-split");
    QFile::copy(programDir + "/brindle-split", split);
    QFile::link(programDir + "/wmaspi.dll", app.Paths().EncoderPath());
    for (const QString& name : QDir(programDir + "/Profiles").entryList(QDir::Files)) {
        // completeBaseName turns "a.apf" into "a" for comparing with the names asked for; an empty
        // list copies every profile.
        if (profiles.isEmpty() || profiles.contains(QFileInfo(name).completeBaseName())) {
            QFile::copy(programDir + "/Profiles/" + name, app.Path("Profiles/" + name));
        }
    }
    QDir().mkpath(app.Path("out"));
}

bool AnyProcessMentions(const QString& text)
{
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        // Entries without a readable cmdline file are skipped because open fails.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text.toUtf8())) {
            return true;
        }
    }
    return false;
}

bool RunFfmpeg(const QStringList& args)
{
    QByteArray err;
    // -nostdin keeps FFmpeg from reading input, and -y lets it overwrite an existing output.
    const bool ok = RunProgram("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + args,
                               nullptr, &err) == 0;
    if (!ok) {
        qWarning("ffmpeg %s: %s", qPrintable(args.join(' ')), err.constData());
    }
    return ok;
}
