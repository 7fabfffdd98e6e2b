// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A split job: the checks, then one encoder run per section, one after the other.

#include "Progress.h"
#include "SplitPlan.h"
#include "base/AppPaths.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <optional>

class EncoderRun;

// What the job asks the program that runs it. The job itself never shows a window.
class SplitHost
{
public:
    virtual ~SplitHost() = default;
    // A clip exists at path and the overwrite preference is off. True replaces the clip.
    // In the equal-sections mode false skips the section; in the one-clip mode it ends the job.
    virtual bool ConfirmOverwrite(const QString& path) = 0;
};

// A section whose encoder failed: it exited non-zero, was ended by a signal that was not ours,
// or left no clip.
struct SectionFailure
{
    qint32 index = 0;
    QString outputPath;
    QString reason;        // one sentence
    QStringList lastLines; // the encoder's last lines of output, progress reports left out
};

// A clip written, but not as asked: the encoder's own line that says how (a lossless clip cut
// on key frames instead of on its marks, and how far its start lies from the mark).
struct SectionNote
{
    qint32 index = 0;
    QString outputPath;
    QString text;
};

class SplitJob : public QObject
{
    Q_OBJECT
public:
    enum class Outcome
    {
        Completed,      // every section succeeded or was skipped: the completion actions follow
        Cancelled,      // Cancel(): the running encoder was stopped
        Failed,         // the encoder could not be started: FailureMessage() says so
        Declined,       // No to the overwrite question in the one-clip mode
        SectionsFailed, // every section ran, and Failures() names those that failed
    };
    Q_ENUM(Outcome)

    SplitJob(AppPaths paths, SplitHost* host, QObject* parent = nullptr);
    ~SplitJob() override;

    // Runs the checks. The first failure is returned and nothing else happens. Otherwise the
    // job begins (begun() is emitted before this returns) and runs its sections from the event
    // loop; finished() tells how it ended.
    std::optional<CheckFailure> Start(const SplitRequest& request);

    // Cancel requested: acted on at once, even while the encoder is silent. Does nothing
    // unless a job is running.
    void Cancel();

    // 0 idle, 1 splitting, 2 cancel requested.
    int State() const { return m_state; }
    bool IsRunning() const { return m_state != 0; }
    const SplitPlan& Plan() const { return m_plan; }
    const ChunkProgress& Progress() const { return m_progress; }
    // Encoder processes of this job not yet gone (a stopped one lingers until it has closed
    // its clip, at most EncoderRun::KillDelayMs).
    int EncodersAlive() const { return m_alive; }

    // The failed sections of the last job, in order.
    const QList<SectionFailure>& Failures() const { return m_failures; }

    // The notes of the last job's written clips, in order.
    const QList<SectionNote>& Notes() const { return m_notes; }
    // The lines of an encoder's output that tell the user how a clip was cut (see SectionNote),
    // without the encoder's name.
    static QStringList NoteLines(const QByteArray& output);
    // "Splitting is completed successfully." with a line for each note after it.
    static QString CompletionMessage(const QList<SectionNote>& notes);

    // "Error. Please re-install " + the product name.
    static QString FailureMessage();
    // The report of failed sections: each clip, why, and the encoder's last lines. At most
    // `limit` sections are told; a closing line counts the others.
    static QString FailureReport(const QList<SectionFailure>& failures, qint32 count,
                                 qsizetype limit = 10);
    // The last `count` lines of an encoder's output that are not progress reports.
    static QStringList LastLines(const QByteArray& output, qsizetype count = 6);

signals:
    void begun(const SplitPlan& plan);
    void sectionStarted(const SectionPlan& section, qint32 count);
    void progress(int current, int total);
    void sectionEnded(qint32 index);
    void finished(SplitJob::Outcome outcome);
    // The last encoder process of the job has gone.
    void encodersGone();

private:
    void NextSection();
    void RunSection(const SectionPlan& section);
    void OnChunk(const QByteArray& data);
    void OnSectionEnded();
    void JudgeSection(const EncoderRun& run);
    void Finish(Outcome outcome);

    AppPaths m_paths;
    SplitHost* m_host;
    SplitPlan m_plan;
    int m_state = 0;
    qint32 m_index = 0;
    double m_sectionDuration = 0.0;
    ChunkProgress m_progress;
    QPointer<EncoderRun> m_run;
    QString m_outputPath;
    QList<SectionFailure> m_failures;
    QList<SectionNote> m_notes;
    int m_alive = 0;
};
