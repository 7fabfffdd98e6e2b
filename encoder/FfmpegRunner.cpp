// SPDX-License-Identifier: GPL-3.0-or-later
#include "FfmpegRunner.h"

#include "ClipCheck.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// FFmpeg's process id while a stop may be sent to it, 0 otherwise; OnStop reads it, so it is only
// written while the stop signals are blocked.
volatile sig_atomic_t g_child = 0;
// Set once by the first stop signal and never cleared; StopRequested and RunFfmpeg read it.
volatile sig_atomic_t g_stopped = 0;
bool g_installed = false;

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler runs with every stop signal held back, so it never runs twice at once.
void OnStop(int)
{
    // A later stop signal does nothing, so FFmpeg gets at most one SIGTERM.
    if (g_stopped) {
        return;
    }
    g_stopped = 1;
    // With no FFmpeg running, the stop is only recorded; RunFfmpeg checks it before forking.
    if (g_child > 0) {
        ::kill(g_child, SIGTERM);
    }
}

// The same set serves as the handler's mask and for blocking the signals around the fork and the
// reaping.
sigset_t StopSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : StopSignals) {
        sigaddset(&set, sig);
    }
    return set;
}

// Shell-style status: an exit of 3 gives 3, and death by SIGTERM (15) gives 128 + 15 = 143.
int ExitStatus(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return 1;
}

// Splits a stream into lines and hands each complete one, without its line end, to `take`.
template <typename Take> void Lines(std::string& pending, const char* data, size_t n, Take take)
{
    // `pending` carries an unfinished line across calls, so text split over two reads still makes
    // one line; "a=1\r\n" reaches `take` as "a=1".
    for (size_t i = 0; i < n; ++i) {
        if (data[i] == '\n') {
            if (!pending.empty() && pending.back() == '\r') {
                pending.pop_back();
            }
            take(pending);
            pending.clear();
        } else {
            pending += data[i];
        }
    }
}

// Relays FFmpeg's progress reports (descriptor `reports`) to `onReport` and its messages
// (descriptor `messages`) unchanged to standard error, until it has closed both.
void Relay(int reports, int messages, const ProgressReport& onReport, FfmpegRun& run)
{
    std::string reportLine;
    std::string messageLine;
    pollfd fds[2] = {{reports, POLLIN, 0}, {messages, POLLIN, 0}};
    char buffer[4096];
    // A descriptor is set to -1 once it reaches its end, and poll skips negative descriptors, so
    // the loop ends when both are closed.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (pollfd& f : fds) {
            if (f.fd < 0 || f.revents == 0) {
                continue;
            }
            const ssize_t n = ::read(f.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A read of 0 is the end of the pipe; a failed read is treated the same way.
            if (n <= 0) {
                ::close(f.fd);
                f.fd = -1;
                continue;
            }
            if (&f == &fds[0]) {
                // FFmpeg writes "key=value" lines and ends each block with "progress=continue" or
                // "progress=end". onReport is therefore called once per block with the latest
                // valid time, and only after a valid time has been seen.
                Lines(reportLine, buffer, size_t(n), [&](const std::string& line) {
                    const size_t eq = line.find('=');
                    if (eq == std::string::npos) {
                        return;
                    }
                    const std::string key = line.substr(0, eq);
                    const std::string value = line.substr(eq + 1);
                    if (key == "out_time_us") {
                        char* end = nullptr;
                        errno = 0;
                        const long long us = std::strtoll(value.c_str(), &end, 10);
                        // Early reports say N/A or a negative time; neither is progress.
                        if (errno == 0 && end != value.c_str() && *end == '\0' && us >= 0) {
                            run.outTimeUs = us;
                            run.known = true;
                        }
                    } else if (key == "frame") {
                        char* end = nullptr;
                        errno = 0;
                        const long long frames = std::strtoll(value.c_str(), &end, 10);
                        if (errno == 0 && end != value.c_str() && *end == '\0' && frames >= 0) {
                            run.frames = frames;
                        }
                    } else if (key == "progress" && run.known) {
                        onReport(run.outTimeUs, value == "end");
                    }
                });
            } else {
                // The raw bytes are forwarded before they are split into lines, so a partial
                // message appears without waiting for its line end.
                WriteAll(STDERR_FILENO, std::string(buffer, size_t(n)));
                run.messages = true;
                Lines(messageLine, buffer, size_t(n),
                      [&](const std::string& line) { run.lost = run.lost || IsLostClip(line); });
            }
        }
    }
    // A final message with no line end is still checked for a lost clip.
    run.lost = run.lost || IsLostClip(messageLine);
}

} // namespace

void InstallStopHandling()
{
    if (g_installed) {
        return;
    }
    g_installed = true;
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop
    {};
    stop.sa_handler = OnStop;
    // Every stop signal is blocked while the handler runs.
    stop.sa_mask = StopSet();
    for (int sig : StopSignals) {
        ::sigaction(sig, &stop, nullptr);
    }
}

bool StopRequested()
{
    return g_stopped != 0;
}

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    // A partial write continues from `done`; an error other than EINTR, such as EPIPE from an
    // ignored SIGPIPE, ends the write quietly.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += size_t(n);
    }
}

void Say(const std::string& text)
{
    WriteAll(STDERR_FILENO, "wmaspi.dll: " + text + "\n");
}

FfmpegRun RunFfmpeg(const std::vector<std::string>& command, const ProgressReport& onReport)
{
    InstallStopHandling();
    FfmpegRun run;
    // execv takes non-const pointers, so the pointers point into this copy, which stays alive
    // until execv.
    std::vector<std::string> words = command;
    std::vector<char*> argv;
    for (std::string& s : words) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    const bool relay = bool(onReport);
    int reports[2] = {-1, -1};
    int messages[2] = {-1, -1};
    // If only the second pipe fails, the loop below still closes the first pipe; entries still at
    // -1 are skipped.
    if (relay && (::pipe(reports) != 0 || ::pipe(messages) != 0)) {
        std::perror("wmaspi.dll: pipe");
        for (int fd : {reports[0], reports[1], messages[0], messages[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        run.status = 126;
        return run;
    }

    // Held back over the fork: a stop that comes now is handed on once FFmpeg's id is known.
    const sigset_t stopSet = StopSet();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &stopSet, &before);
    // The check comes after blocking, so a stop that arrives after it is held and handed to FFmpeg
    // once g_child is set.
    if (g_stopped) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        for (int fd : {reports[0], reports[1], messages[0], messages[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        run.status = 128 + SIGTERM; // stopped before FFmpeg started: nothing was written
        return run;
    }

    // Recorded before fork so the child can tell whether its parent died before PR_SET_PDEATHSIG
    // took effect.
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        std::perror("wmaspi.dll: fork");
        for (int fd : {reports[0], reports[1], messages[0], messages[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        run.status = 126;
        return run;
    }
    if (child == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent is already gone, so the death signal would never come.
        if (::getppid() != parent) {
            _exit(126);
        }
        // Ignored dispositions and the blocked mask survive execv, so FFmpeg gets the defaults and
        // the mask from before the fork.
        struct sigaction dfl
        {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : StopSignals) {
            ::sigaction(sig, &dfl, nullptr);
        }
        ::sigaction(SIGPIPE, &dfl, nullptr);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (relay) {
            ::close(reports[0]);
            ::close(messages[0]);
            ::dup2(messages[1], STDERR_FILENO);
            ::dup2(reports[1], 3);
            // When pipe() already returned 3, dup2 does nothing, and closing it would lose the
            // report descriptor.
            if (reports[1] != 3) {
                ::close(reports[1]);
            }
            if (messages[1] != 3 && messages[1] != STDERR_FILENO) {
                ::close(messages[1]);
            }
        }
        ::execv(argv[0], argv.data());
        // Reached only if execv failed.
        std::fprintf(stderr, "wmaspi.dll: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(126);
    }
    // Set while the signals are still blocked; a stop held over the fork is delivered on
    // unblocking and reaches FFmpeg.
    g_child = child;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);

    // Without closing the parent's write ends, Relay would never see the pipes end.
    if (relay) {
        ::close(reports[1]);
        ::close(messages[1]);
        Relay(reports[0], messages[0], onReport, run);
    }

    // Waited for without reaping first: until FFmpeg's id is forgotten, with the stop signals
    // held back, no stop can be sent to a process id that the system has given to another.
    siginfo_t info{};
    // WNOWAIT leaves FFmpeg unreaped, so its id cannot be reused while OnStop may still signal it.
    while (::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ::sigprocmask(SIG_BLOCK, &stopSet, nullptr);
    // Cleared with the stop signals blocked, before waitpid frees the id.
    g_child = 0;
    int status = 0;
    pid_t reaped = -1;
    while ((reaped = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    // If waitpid failed, the run counts as failed with status 1.
    run.status = reaped == child ? ExitStatus(status) : 1;
    return run;
}
