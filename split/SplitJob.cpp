// SPDX-License-Identifier: GPL-3.0-or-later
#include "SplitJob.h"

#include "EncoderContract.h"
#include "EncoderRun.h"
#include "base/ProgramInfo.h"

#include <QFileInfo>
#include <QTimer>

SplitJob::SplitJob(AppPaths paths, SplitHost* host, QObject* parent)
    : QObject(parent), m_paths(std::move(paths)), m_host(host)
{}

SplitJob::~SplitJob()
{
    // Stop() only signals the group. The run is a child of this job and is destroyed with it, and
    // its destructor waits for the encoder up to its kill delay.
    if (m_run) {
        m_run->Stop();
    }
}

QString SplitJob::FailureMessage()
{
    return QStringLiteral("Error. Please re-install ") +
           QString::fromLatin1(ProgramInfo::ProductName);
}

std::optional<CheckFailure> SplitJob::Start(const SplitRequest& request)
{
    // While a job runs, Start changes nothing and returns the same empty result as a successful
    // start.
    if (m_state != 0) {
        return std::nullopt;
    }
    auto checked = CheckAndPlan(request, m_paths);
    if (auto* failure = std::get_if<CheckFailure>(&checked)) {
        return *failure;
    }
    m_plan = std::get<SplitPlan>(std::move(checked));
    // The state is set before begun() so its handlers already see the job running; the previous
    // job's failures and notes are dropped here.
    m_state = 1;
    m_index = 0;
    m_progress = {};
    m_failures.clear();
    m_notes.clear();
    emit begun(m_plan);
    // The sections run from the event loop, so the host finishes its own start first.
    QTimer::singleShot(0, this, [this] { NextSection(); });
    return std::nullopt;
}

void SplitJob::NextSection()
{
    // Skipped sections loop here instead of recursing: a count has no upper limit.
    while (m_state == 1) {
        // m_index counts the sections begun, so this ends the job after the last one, and a plan
        // with count 0 completes without starting an encoder.
        if (m_index >= m_plan.count) {
            Finish(m_failures.isEmpty() ? Outcome::Completed : Outcome::SectionsFailed);
            return;
        }
        ++m_index;
        const SectionPlan section = PlanSection(m_plan, m_index);
        if (!m_plan.overwrite && QFileInfo::exists(section.outputPath)) {
            // With no host, the answer counts as No.
            const bool replace = m_host && m_host->ConfirmOverwrite(section.outputPath);
            // The host may have called Cancel while asking, in which case Finish has already run.
            if (m_state != 1) {
                return; // cancelled while the question was open
            }
            if (!replace) {
                if (m_plan.equalSections) {
                    // A skipped section records no failure and no note, and the loop goes on to
                    // the next index.
                    continue;
                }
                Finish(Outcome::Declined);
                return;
            }
        }
        RunSection(section);
        return;
    }
}

void SplitJob::RunSection(const SectionPlan& section)
{
    m_sectionDuration = section.duration;
    m_outputPath = section.outputPath;
    // The reset stops this section's encoder times from being compared against the previous
    // section's largest time.
    m_progress.lastEncoderTime = 0.0;
    emit sectionStarted(section, m_plan.count);

    auto* run = new EncoderRun(this);
    m_run = run;
    // m_alive counts runs not yet destroyed. A stopped run deletes itself only once its group is
    // gone, so encodersGone may come well after finished().
    ++m_alive;
    connect(run, &QObject::destroyed, this, [this] {
        if (--m_alive == 0) {
            emit encodersGone();
        }
    });
    connect(run, &EncoderRun::chunk, this, &SplitJob::OnChunk);
    connect(run, &EncoderRun::outputEnded, this, &SplitJob::OnSectionEnded);
    // A program that cannot start ends the whole job, not only this section.
    connect(run, &EncoderRun::failedToStart, this, [this] { Finish(Outcome::Failed); });
    // The front end is told which section ends the range: where it can only cut on key frames,
    // that clip runs on to the next key frame rather than leave the range's last frames out.
    run->Start(m_paths.EncoderPath(),
               BuildEncoderArguments({m_plan.sourcePath, section.start, section.duration,
                                      m_plan.profileArgs, section.outputPath}),
               m_index == m_plan.count ? QStringList{"BRINDLE_LAST_SECTION=1"} : QStringList{});
}

void SplitJob::OnChunk(const QByteArray& data)
{
    if (m_state != 1) {
        return;
    }
    m_progress = ApplyChunk(m_progress, data, m_sectionDuration, m_index, m_plan.count);
    emit progress(m_progress.current, m_progress.total);
}

void SplitJob::OnSectionEnded()
{
    if (m_state != 1) {
        return;
    }
    m_progress.current = 0;
    m_progress.lastEncoderTime = 0.0;
    if (m_run) {
        // The run is judged before Stop() because the exit and tail were filled in before
        // outputEnded was sent. m_run is then cleared so Finish does not stop it a second time.
        JudgeSection(*m_run);
        m_run->Stop();
        m_run = nullptr;
    }
    emit sectionEnded(m_index);
    // The call is queued rather than made here, so the next encoder starts only after this signal
    // handler has returned.
    QTimer::singleShot(0, this, [this] { NextSection(); });
}

void SplitJob::JudgeSection(const EncoderRun& run)
{
    const EncoderRun::Exit& exit = run.Result();
    QString reason;
    if (exit.crashed) {
        reason = QStringLiteral("The encoder was ended by signal %1.").arg(exit.code);
    } else if (!exit.crashed && exit.code != 0) {
        reason = QStringLiteral("The encoder exited with code %1.").arg(exit.code);
    } else if (QFileInfo(m_outputPath).size() <= 0) {
        reason = QStringLiteral("The encoder wrote no clip.");
    }
    if (!reason.isEmpty()) {
        m_failures += {m_index, m_outputPath, reason, LastLines(run.Tail())};
        return;
    }
    // Notes are taken only from sections that did not fail.
    for (const QString& line : NoteLines(run.Tail())) {
        m_notes += {m_index, m_outputPath, line};
    }
}

QStringList SplitJob::NoteLines(const QByteArray& output)
{
    // The front end tells of a key-frame cut last, so the line is within the output's tail.
    static const QString KeyFrames =
        QStringLiteral("wmaspi.dll: cutting on key frames, not on the marks");
    QStringList notes;
    for (const QByteArray& raw : QByteArray(output).replace('\r', '\n').split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(KeyFrames)) {
            // The first word, the encoder's name with its colon, is dropped and the rest of the
            // line kept.
            notes += line.mid(line.indexOf(u' ') + 1);
        }
    }
    return notes;
}

QString SplitJob::CompletionMessage(const QList<SectionNote>& notes)
{
    QString text = QStringLiteral("Splitting is completed successfully.");
    for (const SectionNote& note : notes) {
        text += u'\n' + QFileInfo(note.outputPath).fileName() + QStringLiteral(": ") + note.text;
    }
    return text;
}

QStringList SplitJob::LastLines(const QByteArray& output, qsizetype count)
{
    QStringList lines;
    // FFmpeg ends its status lines with a carriage return, its messages with a line feed.
    for (const QByteArray& raw : QByteArray(output).replace('\r', '\n').split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty() && !line.startsWith(QStringLiteral("time="))) {
            lines += line;
        }
    }
    return lines.mid(qMax<qsizetype>(0, lines.size() - count));
}

QString SplitJob::FailureReport(const QList<SectionFailure>& failures, qint32 count,
                                qsizetype limit)
{
    // A single-clip job gets the singular sentence whatever the list holds; otherwise the report
    // begins, for example, "2 of 12 clips ...".
    QString text = count == 1 ? QStringLiteral("The clip was not written correctly.")
                              : QStringLiteral("%1 of %2 clips were not written correctly.")
                                    .arg(failures.size())
                                    .arg(count);
    for (qsizetype i = 0; i < failures.size() && i < limit; ++i) {
        const SectionFailure& f = failures[i];
        text += QStringLiteral("\n\n") + f.outputPath + u'\n' + f.reason;
        for (const QString& line : f.lastLines) {
            text += QStringLiteral("\n    ") + line;
        }
    }
    // With 12 failures and limit 10, ten are told and "... and 2 more." follows.
    if (failures.size() > limit) {
        text += QStringLiteral("\n\n... and %1 more.").arg(failures.size() - limit);
    }
    return text;
}

void SplitJob::Cancel()
{
    if (m_state != 1) {
        return;
    }
    // State 2 lasts only until Finish sets it back to 0.
    m_state = 2;
    Finish(Outcome::Cancelled);
}

void SplitJob::Finish(Outcome outcome)
{
    if (m_run) {
        m_run->Stop();
        m_run = nullptr;
    }
    // The state is set to idle before finished() so IsRunning() is already false in its handlers.
    m_state = 0;
    emit finished(outcome);
}
