// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliRun.h"

#include "CliReport.h"
#include "CliRequest.h"
#include "base/TimeCodes.h"
#include "preview/Player.h"
#include "split/SplitJob.h"

#include <mpv/client.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A safety net only: the player reports a source it cannot open at once.
constexpr int LoadTimeoutMs = 120000;

int g_signalPipe[2] = {-1, -1};
// Set by Ctrl+C or SIGTERM, for the loops that run without the event loop.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

enum class OverwriteMode
{
    Preference,
    Always,
    Never
};

class CliHost : public SplitHost
{
public:
    OverwriteMode mode = OverwriteMode::Preference;
    bool mayAsk = true; // false: a question is answered No without being asked

    bool ConfirmOverwrite(const QString& path) override
    {
        if (mode == OverwriteMode::Never || !mayAsk || !::isatty(STDIN_FILENO)) {
            Say(QStringLiteral("keeping the existing %1").arg(path));
            return false;
        }
        std::fprintf(stderr, "\n%s\nThe output file is existent. Overwrite it? [y/N] ",
                     qPrintable(path));
        std::fflush(stderr);
        char answer[64] = {};
        if (!std::fgets(answer, sizeof answer, stdin)) {
            return false;
        }
        return answer[0] == 'y' || answer[0] == 'Y';
    }
};

// How bad an exit code is, for the worst of a batch: stopped, no front end, failed sections,
// unreadable sources, failed checks, kept clips, success.
int Severity(int code)
{
    switch (code) {
    case Ok:
        return 0;
    case Declined:
        return 1;
    case CheckFailed:
        return 2;
    case Unreadable:
        return 3;
    case SectionFailed:
        return 4;
    case NoEncoder:
        return 5;
    case Interrupted:
        return 7;
    default:
        return 6;
    }
}

// The clip path and the chapter's title beside it.
QString ChapterLine(const SectionPlan& section)
{
    return QStringLiteral("  %1  \"%2\"").arg(section.outputPath, section.title);
}

// One source's job: progress on stderr, each clip written on stdout, and its exit code to
// `done` once the job has ended (and, when stopped, its encoder has gone).
class SplitCommand : public QObject
{
public:
    SplitCommand(AppPaths paths, SplitRequest request, CliHost* host, bool quiet,
                 std::function<void(int)> done)
        : m_paths(std::move(paths)), m_request(std::move(request)), m_host(host),
          m_job(m_paths, host), m_quiet(quiet), m_tty(::isatty(STDERR_FILENO)),
          m_done(std::move(done))
    {
        connect(&m_job, &SplitJob::sectionStarted, this, [this](const SectionPlan& s, qint32 n) {
            m_section = s.index;
            m_count = n;
            m_current = 0;
            Show();
        });
        connect(&m_job, &SplitJob::progress, this, [this](int current, int total) {
            m_current = current;
            m_total = total;
            Show();
        });
        connect(&m_job, &SplitJob::sectionEnded, this, [this](qint32 index) {
            // Each clip written, on a line of its own, for scripts to take up.
            const SectionPlan section = PlanSection(m_job.Plan(), index);
            const QList<SectionFailure>& failures = m_job.Failures();
            const bool failed = !failures.isEmpty() && failures.last().index == index;
            if (!failed && QFileInfo::exists(section.outputPath)) {
                if (m_tty && !m_quiet) {
                    std::fputs("\r\x1b[K", stderr);
                    m_lastLine.clear();
                }
                std::printf("%s\n", qPrintable(section.outputPath));
                std::fflush(stdout);
                // A clip not cut as asked is told on stderr, even with -q.
                for (const SectionNote& note : m_job.Notes()) {
                    if (note.index == index) {
                        Say(section.outputPath + QStringLiteral(": ") + note.text);
                    }
                }
                if (!m_job.Plan().ranges.isEmpty()) {
                    m_chapters << ChapterLine(section);
                }
            }
        });
        connect(&m_job, &SplitJob::finished, this, &SplitCommand::Finished);
        m_clock.setInterval(1000);
        connect(&m_clock, &QTimer::timeout, this, [this] {
            ++m_elapsed;
            Show();
        });
    }

    void Start()
    {
        if (const auto failure = m_job.Start(m_request)) {
            Say(failure->caption + QStringLiteral(": ") + failure->message);
            m_done(CheckFailed);
            return;
        }
        m_clock.start();
    }

    // False when no job runs (a stop has nothing to wait for).
    bool Interrupt()
    {
        if (!m_job.IsRunning()) {
            return false;
        }
        m_job.Cancel();
        return true;
    }

private:
    void Show()
    {
        if (m_quiet || m_section == 0) {
            return;
        }
        const QString line =
            QStringLiteral("Section %1/%2  current %3%  total %4%  elapsed %5  remaining %6")
                .arg(m_section)
                .arg(m_count)
                .arg(m_current, 3)
                .arg(m_total, 3)
                .arg(FormatTime(double(m_elapsed)))
                .arg(FormatTime(double(RemainingSeconds(m_elapsed, m_total))));
        if (line == m_lastLine) {
            return;
        }
        m_lastLine = line;
        if (m_tty) {
            std::fprintf(stderr, "\r%s\x1b[K", qPrintable(line));
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(line));
        }
        std::fflush(stderr);
    }

    void Finished(SplitJob::Outcome outcome)
    {
        m_clock.stop();
        if (m_tty && !m_quiet && m_section != 0) {
            std::fputs("\n", stderr);
        }
        if (!m_chapters.isEmpty()) {
            Err(QStringLiteral("Chapters written:\n") + m_chapters.join(u'\n'));
        }
        switch (outcome) {
        case SplitJob::Outcome::Completed:
            // stdout carries only the clips' paths.
            Err(QStringLiteral("Splitting is completed successfully."));
            m_done(Ok);
            return;
        case SplitJob::Outcome::Failed:
            Say(SplitJob::FailureMessage());
            m_done(NoEncoder);
            return;
        case SplitJob::Outcome::Declined:
            m_done(Declined);
            return;
        case SplitJob::Outcome::SectionsFailed:
            Say(QStringLiteral("splitting failed. ") +
                SplitJob::FailureReport(m_job.Failures(), m_job.Plan().count,
                                        m_job.Failures().size()));
            m_done(SectionFailed);
            return;
        case SplitJob::Outcome::Cancelled:
            Say(QStringLiteral("stopped; the clips written so far stay."));
            // Leave once the encoder has closed the clip it was writing.
            if (m_job.EncodersAlive() == 0) {
                m_done(Interrupted);
            } else {
                connect(&m_job, &SplitJob::encodersGone, this, [this] { m_done(Interrupted); });
            }
            return;
        }
    }

    AppPaths m_paths;
    SplitRequest m_request;
    CliHost* m_host;
    SplitJob m_job;
    QTimer m_clock;
    bool m_quiet;
    bool m_tty;
    std::function<void(int)> m_done;
    qint32 m_section = 0;
    qint32 m_count = 0;
    int m_current = 0;
    int m_total = 0;
    qint64 m_elapsed = 0;
    QString m_lastLine;
    QStringList m_chapters;
};

// The chapters libmpv found in the loaded file; each ends where the next begins, the last at
// the end of the file.
QList<Chapter> ReadChapters(const Player& player)
{
    QList<Chapter> chapters;
    if (!player.Handle()) {
        return chapters;
    }
    mpv_node list{};
    if (mpv_get_property(player.Handle(), "chapter-list", MPV_FORMAT_NODE, &list) < 0) {
        return chapters;
    }
    if (list.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < list.u.list->num; ++i) {
            const mpv_node& item = list.u.list->values[i];
            if (item.format != MPV_FORMAT_NODE_MAP) {
                continue;
            }
            Chapter c;
            bool timed = false;
            for (int k = 0; k < item.u.list->num; ++k) {
                const char* key = item.u.list->keys[k];
                const mpv_node& value = item.u.list->values[k];
                if (qstrcmp(key, "time") == 0 && value.format == MPV_FORMAT_DOUBLE) {
                    c.start = value.u.double_;
                    timed = true;
                } else if (qstrcmp(key, "time") == 0 && value.format == MPV_FORMAT_INT64) {
                    c.start = double(value.u.int64);
                    timed = true;
                } else if (qstrcmp(key, "title") == 0 && value.format == MPV_FORMAT_STRING) {
                    c.title = QString::fromUtf8(value.u.string);
                }
            }
            if (timed) {
                chapters << c;
            }
        }
    }
    mpv_free_node_contents(&list);
    const double duration = double(player.DurationMs()) / 1000.0;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        chapters[i].end = i + 1 < chapters.size() ? chapters[i + 1].start : duration;
    }
    return chapters;
}

// The sources one after the other with the same settings; the exit code is the worst of theirs.
class Batch : public QObject
{
public:
    Batch(const CliOptions& options, const AppPaths& paths) : m_options(options), m_paths(paths)
    {
        m_host.mode = options.noOverwrite ? OverwriteMode::Never
                      : options.overwrite ? OverwriteMode::Always
                                          : OverwriteMode::Preference;
        // A dry run settles existing clips as the job does, with no question asked.
        m_host.mayAsk = !options.dryRun;
        connect(&m_player, &Player::loaded, this, [this](bool ok) {
            if (m_loading && !m_finished) {
                Loaded(ok);
            }
        });
        m_loadTimer.setSingleShot(true);
        m_loadTimer.setInterval(LoadTimeoutMs);
        connect(&m_loadTimer, &QTimer::timeout, this, [this] {
            if (m_loading && !m_finished) {
                Loaded(false);
            }
        });
    }

    void Next()
    {
        if (m_finished) {
            return;
        }
        if (m_next >= m_options.sources.size()) {
            Finish();
            return;
        }
        const QString source = m_options.sources[m_next++];
        m_request = SplitRequest();
        if (const auto failed = BuildRequest(m_options, m_paths, source, m_request)) {
            SourceDone(*failed);
            return;
        }
        if (m_options.sources.size() > 1) {
            Err(QStringLiteral("Source %1/%2: %3")
                    .arg(m_next)
                    .arg(m_options.sources.size())
                    .arg(source));
        }
        if (!IsSourceValid(m_request.sourcePath)) {
            Begin(false); // the first check reports it
            return;
        }
        // The duration comes from the player, as in the window.
        m_loading = true;
        m_loadTimer.start();
        m_player.Load(QFileInfo(m_request.sourcePath).absoluteFilePath(), false);
    }

    void Interrupt()
    {
        if (m_finished) {
            return;
        }
        m_stopped = true;
        if (m_command && m_command->Interrupt()) {
            return; // the job reports once its encoder has gone
        }
        m_worst = Interrupted;
        if (m_outcomes.size() < m_next) {
            m_outcomes << Interrupted; // the source being loaded
        }
        Finish();
    }

private:
    void Loaded(bool ok)
    {
        m_loading = false;
        m_loadTimer.stop();
        // Told before any time is checked: no time can be right for a source that is not there.
        if (!ok) {
            Say(QStringLiteral("%1: cannot be read as a video (empty, damaged, cut short or not "
                               "a video at all).")
                    .arg(m_request.sourcePath));
            SourceDone(Unreadable);
            return;
        }
        if (m_player.DurationMs() <= 0) {
            Say(QStringLiteral("%1: has no duration, so there is nothing to cut.")
                    .arg(m_request.sourcePath));
            SourceDone(Unreadable);
            return;
        }
        Begin(true);
    }

    // loaded: the player holds this source (else it may still hold the one before).
    void Begin(bool loaded)
    {
        m_request.sourceDurationMs = loaded ? m_player.DurationMs() : 0;
        if (m_options.endGiven) {
            m_request.endText = ProgramTime(m_options.end, m_request.decimalSeparator);
        } else {
            m_request.endText = QStringLiteral("0:0:") +
                                QString::number(double(m_request.sourceDurationMs) / 1000.0, 'f', 3)
                                    .replace(u'.', m_request.decimalSeparator);
        }
        if (m_options.everyGiven) {
            m_request.everyText = ProgramTime(m_options.every, m_request.decimalSeparator);
        }
        if (m_options.chapters) {
            m_request.byChapters = true;
            if (loaded) {
                m_request.chapters = ReadChapters(m_player);
            }
        }
        if (m_options.dryRun) {
            SourceDone(DryRun());
            return;
        }
        delete m_command;
        m_command =
            new SplitCommand(m_paths, m_request, &m_host, m_options.quiet, [this](int code) {
                // Not from inside the job's own signal.
                QTimer::singleShot(0, this, [this, code] { SourceDone(code); });
            });
        m_command->setParent(this);
        m_command->Start();
    }

    // Prints the front end's command line for each section that would be written.
    int DryRun()
    {
        auto checked = CheckAndPlan(m_request, m_paths);
        if (auto* failure = std::get_if<CheckFailure>(&checked)) {
            Say(failure->caption + QStringLiteral(": ") + failure->message);
            return CheckFailed;
        }
        const SplitPlan& plan = std::get<SplitPlan>(checked);
        for (qint32 i = 1; i <= plan.count; ++i) {
            // A count has no upper limit: Ctrl+C must end the listing at once.
            if (g_stop) {
                m_stopped = true;
                return Interrupted;
            }
            const SectionPlan section = PlanSection(plan, i);
            if (!plan.overwrite && QFileInfo::exists(section.outputPath) &&
                !m_host.ConfirmOverwrite(section.outputPath)) {
                if (plan.equalSections) {
                    continue;
                }
                return Declined;
            }
            if (!plan.ranges.isEmpty()) {
                Err(ChapterLine(section));
            }
            std::printf("%s%s\n", qPrintable(m_paths.EncoderPath()), qPrintable(section.command));
        }
        std::fflush(stdout);
        return Ok;
    }

    void SourceDone(int code)
    {
        if (m_finished) {
            return;
        }
        m_outcomes << code;
        if (m_command) {
            m_command->deleteLater();
            m_command = nullptr;
        }
        if (Severity(code) > Severity(m_worst)) {
            m_worst = code;
        }
        // Without a front end, or once stopped, no further source runs.
        if (code == Interrupted || code == NoEncoder || m_stopped || g_stop) {
            if (m_stopped || g_stop) {
                m_worst = Interrupted;
            }
            Finish();
            return;
        }
        // From the event loop: a long list of sources that fail at once never deepens the
        // stack, and Ctrl+C is heard between them.
        QTimer::singleShot(0, this, [this] { Next(); });
    }

    void Finish()
    {
        if (!m_finished) {
            m_finished = true;
            if (m_options.sources.size() > 1) {
                Summary();
            }
            QCoreApplication::exit(m_worst);
        }
    }

    // One line per source: how it ended.
    void Summary() const
    {
        QStringList lines;
        qsizetype split = 0;
        for (qsizetype i = 0; i < m_options.sources.size(); ++i) {
            const int code = i < m_outcomes.size() ? m_outcomes[i] : -1;
            split += code == Ok ? 1 : 0;
            lines << QStringLiteral("  %1: %2").arg(m_options.sources[i], OutcomeText(code));
        }
        Err(QStringLiteral("%1 of %2 sources split:\n").arg(split).arg(m_options.sources.size()) +
            lines.join(u'\n'));
    }

    static QString OutcomeText(int code)
    {
        switch (code) {
        case Ok:
            return QStringLiteral("done");
        case CheckFailed:
            return QStringLiteral("a check failed");
        case NoEncoder:
            return QStringLiteral("the encoder front end could not be started");
        case Declined:
            return QStringLiteral("the existing clip was kept");
        case SectionFailed:
            return QStringLiteral("sections failed");
        case Unreadable:
            return QStringLiteral("cannot be read");
        case Interrupted:
            return QStringLiteral("stopped");
        case -1:
            return QStringLiteral("not run");
        default:
            return QStringLiteral("failed");
        }
    }

    const CliOptions& m_options;
    const AppPaths& m_paths;
    CliHost m_host;
    Player m_player;
    QTimer m_loadTimer;
    bool m_loading = false;
    bool m_stopped = false;
    bool m_finished = false;
    qsizetype m_next = 0;
    SplitRequest m_request;
    SplitCommand* m_command = nullptr;
    int m_worst = Ok;
    QList<int> m_outcomes; // the exit code of each source that has ended
};

} // namespace

int RunSplit(const CliOptions& options, const AppPaths& paths)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
        struct sigaction action
        {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    }

    Batch batch(options, paths);
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &batch, [&] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        batch.Interrupt();
    });
    QTimer::singleShot(0, &batch, [&] { batch.Next(); });
    return QCoreApplication::exec();
}
