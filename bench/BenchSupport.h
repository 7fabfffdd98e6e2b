// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmarks share: running a program to its end and timing a piece of work.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <functional>

// Runs a program to its end, its messages passed through; true when it exited with 0.
inline bool Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Seconds the work took; a failed run ends the benchmark, as its figures would mean nothing.
inline double Seconds(const std::function<bool()>& work)
{
    QElapsedTimer t;
    t.start();
    if (!work()) {
        std::fprintf(stderr, "a run failed\n");
        std::exit(1);
    }
    return double(t.nsecsElapsed()) / 1e9;
}
