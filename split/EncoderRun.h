// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One run of the external encoder for one section.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QStringList>

class QTimer;

// Starts the encoder in its own process group with standard output and standard error merged
// into one pipe, and hands its output on in chunks of at most 4095 bytes, in order, as it
// arrives. Nothing here blocks the caller's thread.
//
// How a run ends, reported once by exactly one signal:
//  - outputEnded(): the encoder exited and all it wrote has been handed on; Result() says how
//    it exited. What else of its group still runs is stopped with it (Stop()).
//  - failedToStart(): the program could not be started.
// After Stop() neither signal is sent any more.
class EncoderRun : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 ChunkSize = 4095;
    // How long a stopped encoder may take to close its clip before it is killed: FFmpeg
    // rewrites a whole "+faststart" MP4 after its last packet, gigabytes for a long section.
    static constexpr int KillDelayMs = 30000;
    // How much of the encoder's latest output is kept for a failure report.
    static constexpr qsizetype TailSize = 8192;

    struct Exit
    {
        bool crashed = false; // ended by a signal (not ours: a stopped run reports nothing)
        int code = 0;         // the exit code, or the signal's number when crashed
    };

    explicit EncoderRun(QObject* parent = nullptr);
    // Stops a running encoder and, unlike Stop(), waits for it: only for teardown paths that
    // did not wait for encodersGone.
    ~EncoderRun() override;

    // `environment`: further "NAME=value" entries for the encoder's environment.
    void Start(const QString& program, const QStringList& arguments,
               const QStringList& environment = {});

    // StopEncoder: one SIGTERM to the encoder's process group (the front end hands exactly
    // one on to FFmpeg, which then writes the clip's trailer), then SIGKILL to whatever of the
    // group is still there KillDelay() later. The group is signalled even when its leader has
    // already exited, so nothing it left behind keeps running. Calling it again does nothing.
    // The object deletes itself once the process and its group are gone.
    void Stop();

    bool IsRunning() const;
    qint64 ProcessId() const { return m_pid; }
    const Exit& Result() const { return m_exit; }
    // The last TailSize bytes the encoder wrote (standard output and standard error).
    const QByteArray& Tail() const { return m_tail; }

    int KillDelay() const { return m_killDelayMs; }
    void SetKillDelay(int ms) { m_killDelayMs = ms; }

signals:
    void chunk(const QByteArray& data);
    void outputEnded();
    void failedToStart();

private:
    void ReadAvailable();
    void OnFinished(int exitCode, QProcess::ExitStatus status);
    void WatchGroup();
    bool GroupAlive() const;

    QProcess* m_process;
    qint64 m_pid = 0;
    Exit m_exit;
    QByteArray m_tail;
    int m_killDelayMs = KillDelayMs;
    bool m_ended = false;
    bool m_stopped = false;
    bool m_killed = false;
    QTimer* m_watch = nullptr;
    QElapsedTimer m_watchClock;
};
