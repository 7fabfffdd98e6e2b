// SPDX-License-Identifier: GPL-3.0-or-later
#include "EncoderRun.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// How often a stopped encoder's group is looked at until it has gone.
constexpr int WatchIntervalMs = 50;
// After the kill, how long to go on looking for the group before giving up on it.
constexpr int AfterKillMs = 5000;

} // namespace

EncoderRun::EncoderRun(QObject* parent) : QObject(parent), m_process(new QProcess(this))
{
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // The encoder never reads the terminal or the window's input.
    m_process->setStandardInputFile(QProcess::nullDevice());
    // A group of its own: stopping reaches the encoder and whatever it started, and nothing
    // of ours.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });

    connect(m_process, &QProcess::started, this, [this] { m_pid = m_process->processId(); });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &EncoderRun::ReadAvailable);
    connect(m_process, &QProcess::finished, this, &EncoderRun::OnFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) {
            return;
        }
        if (!m_ended && !m_stopped) {
            m_ended = true;
            emit failedToStart();
        } else if (m_stopped) {
            deleteLater();
        }
    });
}

EncoderRun::~EncoderRun()
{
    if (m_pid <= 0 || m_process->state() == QProcess::NotRunning) {
        return;
    }
    // Nothing waited for this encoder: give it its polite signal (once) and its time to close
    // the clip here, since QProcess's own destructor would kill it outright.
    m_process->disconnect(this);
    const pid_t group = pid_t(m_pid);
    if (!m_stopped) {
        ::kill(-group, SIGTERM);
    }
    if (!m_process->waitForFinished(m_killDelayMs)) {
        ::kill(-group, SIGKILL);
        m_process->waitForFinished(AfterKillMs);
    }
}

void EncoderRun::Start(const QString& program, const QStringList& arguments,
                       const QStringList& environment)
{
    if (!environment.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment) {
            const qsizetype equals = entry.indexOf('=');
            env.insert(entry.left(equals), entry.mid(equals + 1));
        }
        m_process->setProcessEnvironment(env);
    }
    m_process->start(program, arguments, QIODevice::ReadOnly);
}

bool EncoderRun::IsRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

void EncoderRun::ReadAvailable()
{
    while (m_process->bytesAvailable() > 0) {
        const QByteArray data = m_process->read(ChunkSize);
        if (data.isEmpty()) {
            break;
        }
        m_tail += data;
        if (m_tail.size() > TailSize) {
            m_tail.remove(0, m_tail.size() - TailSize);
        }
        if (!m_stopped) {
            emit chunk(data);
        }
    }
}

void EncoderRun::OnFinished(int exitCode, QProcess::ExitStatus status)
{
    ReadAvailable();
    m_exit.crashed = status == QProcess::CrashExit;
    m_exit.code = exitCode;
    // Once stopped, nobody listens any more.
    if (!m_ended && !m_stopped) {
        m_ended = true;
        emit outputEnded();
    }
    if (m_stopped) {
        WatchGroup();
    }
}

bool EncoderRun::GroupAlive() const
{
    return m_pid > 0 && (::kill(-pid_t(m_pid), 0) == 0 || errno == EPERM);
}

void EncoderRun::Stop()
{
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    if (m_pid <= 0) {
        if (m_process->state() == QProcess::NotRunning) {
            deleteLater();
        } else {
            // Still starting: there is no group yet to signal.
            m_process->kill();
        }
        return;
    }
    ::kill(-pid_t(m_pid), SIGTERM);
    WatchGroup();
}

void EncoderRun::WatchGroup()
{
    if (m_watch) {
        return;
    }
    m_watch = new QTimer(this);
    m_watch->setInterval(WatchIntervalMs);
    m_watchClock.start();
    auto look = [this] {
        const bool leaderGone = m_process->state() == QProcess::NotRunning;
        if (leaderGone && !GroupAlive()) {
            m_watch->stop();
            deleteLater();
            return;
        }
        if (!m_killed && m_watchClock.elapsed() >= m_killDelayMs) {
            m_killed = true;
            ::kill(-pid_t(m_pid), SIGKILL);
        }
        if (m_killed && m_watchClock.elapsed() >= m_killDelayMs + AfterKillMs && leaderGone) {
            m_watch->stop();
            deleteLater(); // what is left is no longer ours to wait for
        }
    };
    connect(m_watch, &QTimer::timeout, this, look);
    m_watch->start();
    look();
}
