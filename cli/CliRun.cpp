#include "CliRun.h"

#include "CliReport.h"
#include "CliRequest.h"
#include "app/TimeCodes.h"
#include "preview/Player.h"
#include "split/SplitJob.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A safety net only: the player reports a source it cannot open at once.
constexpr int LoadTimeoutMs = 120000;

int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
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

class SplitCommand : public QObject
{
public:
    SplitCommand(AppPaths paths, SplitRequest request, CliHost* host, bool quiet)
        : m_paths(std::move(paths)), m_request(std::move(request)), m_host(host),
          m_job(m_paths, host), m_quiet(quiet), m_tty(::isatty(STDERR_FILENO))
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
            const QString clip = PlanSection(m_job.Plan(), index).outputPath;
            const QList<SectionFailure>& failures = m_job.Failures();
            const bool failed = !failures.isEmpty() && failures.last().index == index;
            if (!failed && QFileInfo::exists(clip)) {
                if (m_tty && !m_quiet) {
                    std::fputs("\r\x1b[K", stderr);
                    m_lastLine.clear();
                }
                std::printf("%s\n", qPrintable(clip));
                std::fflush(stdout);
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
            QCoreApplication::exit(CheckFailed);
            return;
        }
        m_clock.start();
    }

    void Interrupt()
    {
        if (!m_job.IsRunning()) {
            QCoreApplication::exit(Interrupted);
            return;
        }
        m_job.Cancel();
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
        switch (outcome) {
        case SplitJob::Outcome::Completed:
            // stdout carries only the clips' paths.
            Err(QStringLiteral("Splitting is completed successfully."));
            QCoreApplication::exit(Ok);
            return;
        case SplitJob::Outcome::Failed:
            Say(SplitJob::FailureMessage());
            QCoreApplication::exit(NoEncoder);
            return;
        case SplitJob::Outcome::Declined:
            QCoreApplication::exit(Declined);
            return;
        case SplitJob::Outcome::SectionsFailed:
            Say(QStringLiteral("splitting failed. ") +
                SplitJob::FailureReport(m_job.Failures(), m_job.Plan().count,
                                        m_job.Failures().size()));
            QCoreApplication::exit(SectionFailed);
            return;
        case SplitJob::Outcome::Cancelled:
            Say(QStringLiteral("stopped; the clips written so far stay."));
            // Leave once the encoder has closed the clip it was writing.
            if (m_job.EncodersAlive() == 0) {
                QCoreApplication::exit(Interrupted);
            } else {
                connect(&m_job, &SplitJob::encodersGone, this,
                        [] { QCoreApplication::exit(Interrupted); });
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
    qint32 m_section = 0;
    qint32 m_count = 0;
    int m_current = 0;
    int m_total = 0;
    qint64 m_elapsed = 0;
    QString m_lastLine;
};

} // namespace

int RunSplit(const CliOptions& options, const AppPaths& paths, SplitRequest request)
{
    CliHost host;
    host.mode = options.noOverwrite ? OverwriteMode::Never
                : options.overwrite ? OverwriteMode::Always
                                    : OverwriteMode::Preference;

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
        struct sigaction action
        {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
    }

    // The duration comes from the player, as in the window.
    QCoreApplication* app = QCoreApplication::instance();
    Player player;
    SplitCommand* command = nullptr;
    bool begun = false;
    const QString endText = ProgramTime(options.end, request.decimalSeparator);
    auto begin = [&] {
        if (begun) {
            return;
        }
        begun = true;
        request.sourceDurationMs = player.DurationMs();
        if (options.endGiven) {
            request.endText = endText;
        } else {
            request.endText = QStringLiteral("0:0:") +
                              QString::number(double(request.sourceDurationMs) / 1000.0, 'f', 3)
                                  .replace(u'.', request.decimalSeparator);
        }
        if (options.dryRun) {
            auto checked = CheckAndPlan(request, paths);
            if (auto* failure = std::get_if<CheckFailure>(&checked)) {
                Say(failure->caption + QStringLiteral(": ") + failure->message);
                QCoreApplication::exit(CheckFailed);
                return;
            }
            // Existing clips are settled as the job settles them, with no question asked.
            host.mayAsk = false;
            const SplitPlan& plan = std::get<SplitPlan>(checked);
            for (qint32 i = 1; i <= plan.count; ++i) {
                const SectionPlan section = PlanSection(plan, i);
                if (!plan.overwrite && QFileInfo::exists(section.outputPath) &&
                    !host.ConfirmOverwrite(section.outputPath)) {
                    if (plan.equalSections) {
                        continue;
                    }
                    QCoreApplication::exit(Declined);
                    return;
                }
                std::printf("%s%s\n", qPrintable(paths.EncoderPath()), qPrintable(section.command));
            }
            QCoreApplication::exit(Ok);
            return;
        }
        command = new SplitCommand(paths, request, &host, options.quiet);
        command->setParent(app);
        command->Start();
    };

    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, app, [&] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        if (command) {
            command->Interrupt();
        } else {
            QCoreApplication::exit(Interrupted);
        }
    });

    if (IsSourceValid(request.sourcePath)) {
        QObject::connect(&player, &Player::loaded, app, [&](bool) { begin(); });
        QTimer::singleShot(LoadTimeoutMs, app, begin);
        player.Load(QFileInfo(request.sourcePath).absoluteFilePath(), false);
    } else {
        QTimer::singleShot(0, app, begin); // the first check reports it
    }
    return QCoreApplication::exec();
}
