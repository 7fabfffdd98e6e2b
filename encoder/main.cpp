// The encoder front end, installed in the program folder as "wmaspi.dll".
//
// It takes the split job's command line
//     -y -i SOURCE -ss START -t DURATION [options...] OUTPUT
// and runs the ffmpeg found beside it or on PATH as
//     ffmpeg -nostdin -nostats -progress pipe:3 -y -ss START -i SOURCE -t DURATION [options...]
//     OUTPUT
// -ss in front of -i seeks in the input instead of decoding everything before the start. A
// negative START is clamped to 0 and DURATION shortened by as much; DURATION reaches FFmpeg in
// plain decimal. Both paths reach it as local files whatever their text ("file:" before a
// relative path), so no name is read as a protocol or an option.
// Each progress report of FFmpeg becomes "time=<seconds written> " on standard output, the form
// the program reads; FFmpeg's own messages reach standard error as they are. The exit status is
// FFmpeg's (128 + the signal's number when a signal ended it). A command line of any other form
// goes to FFmpeg unchanged.
//
// FFmpeg runs in a process group of its own, so a stop signal for this program's group reaches
// it only through this program, exactly once: a second one would make FFmpeg abandon the
// trailer and leave a clip no player opens. Killed, this program takes FFmpeg with it
// (PR_SET_PDEATHSIG).
#include "OutputOptions.h"
#include "SmartCut.h"
#include "SourceProbe.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_stopped = 0;

// SIGTERM, SIGINT and SIGHUP all ask FFmpeg, once, to finish the clip (FFmpeg itself would die
// of SIGHUP at once).
void OnStop(int)
{
    if (g_stopped) {
        return;
    }
    g_stopped = 1;
    if (g_child > 0) {
        ::kill(g_child, SIGTERM);
    }
}

constexpr int StopSignals[] = {SIGTERM, SIGINT, SIGHUP};

bool IsExecutable(const std::string& path)
{
    struct stat st
    {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string FindFfmpeg()
{
    std::vector<char> self(4096);
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    if (n > 0) {
        std::string dir(self.data(), size_t(n));
        dir.erase(dir.rfind('/') + 1);
        if (IsExecutable(dir + "ffmpeg")) {
            return dir + "ffmpeg";
        }
    }
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t from = 0;
    while (from <= rest.size()) {
        size_t colon = rest.find(':', from);
        if (colon == std::string::npos) {
            colon = rest.size();
        }
        std::string candidate(colon > from ? rest.substr(from, colon - from) : std::string("."));
        candidate.append("/ffmpeg");
        if (IsExecutable(candidate)) {
            return candidate;
        }
        from = colon + 1;
    }
    return {};
}

bool IsContractForm(const std::vector<std::string>& a)
{
    return a.size() >= 8 && a[0] == "-y" && a[1] == "-i" && a[3] == "-ss" && a[5] == "-t";
}

// One section of the contract's command line: its paths as typed, its times as FFmpeg is to be
// given them.
struct Section
{
    std::string source;
    std::string start;
    std::string duration;
    std::vector<std::string> options;
    std::string output;
    const SourceProbe* probe = nullptr; // the source as libavformat sees it, when it could
};

// A path FFmpeg opens as a local file whatever its text: "concat:x.mp4", "-out/clip.mp4".
std::string LocalFile(const std::string& path)
{
    return !path.empty() && path[0] == '/' ? path : "file:" + path;
}

bool ReadSeconds(const std::string& text, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end != text.c_str() && *end == '\0' && std::isfinite(value);
}

// The contract's arguments as a section: a negative start clamped to 0 with the duration
// shortened by as much, a duration in exponent form written out. False, with the reason, for
// a section with nothing to cut.
bool ReadSection(const std::vector<std::string>& a, Section& section, std::string& error)
{
    section.source = a[2];
    section.start = a[4];
    section.duration = a[6];
    section.options.assign(a.begin() + 7, a.end() - 1);
    section.output = a.back();
    double start = 0;
    double duration = 0;
    if (!ReadSeconds(a[4], start) || !ReadSeconds(a[6], duration)) {
        return true; // FFmpeg reports what it cannot read
    }
    const bool exponent = a[6].find_first_of("eE") != std::string::npos;
    const bool clamped = start < 0;
    if (clamped) {
        duration += start;
        section.start = PlainSeconds(0);
    }
    if (std::llround(duration * 1e6) <= 0) {
        error = "the section from " + a[4] + " s lasting " + a[6] +
                " s has nothing to cut (it ends at or before the start of the video, or is " +
                "shorter than a microsecond).";
        return false;
    }
    if (exponent || clamped) {
        section.duration = PlainSeconds(duration);
    }
    return true;
}

// ffmpeg with progress reports on descriptor 3 for the section as planned; `cues`, when not
// empty, is the side file with the section's subtitles.
std::vector<std::string> SectionCommand(const std::string& ffmpeg, const Section& s,
                                        const OutputPlan& plan, const std::string& cues)
{
    std::vector<std::string> command{ffmpeg,    "-nostdin",     "-nostats", "-loglevel",
                                     "warning", "-progress",    "pipe:3",   "-y",
                                     "-ss",     plan.inputSeek, "-i",       LocalFile(s.source)};
    if (!cues.empty()) {
        // Timed from the section's start, as the exact seek after the input counts.
        command.insert(
            command.end(),
            {"-itsoffset", plan.outputSeek.empty() ? "0" : plan.outputSeek, "-i", LocalFile(cues)});
    }
    if (!plan.outputSeek.empty()) {
        command.insert(command.end(), {"-ss", plan.outputSeek});
    }
    command.insert(command.end(), {"-t", s.duration});
    command.insert(command.end(), plan.options.begin(), plan.options.end());
    command.push_back(LocalFile(s.output));
    return command;
}

void WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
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

double Now()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The program reads only the first "time" of each piece of output it receives, so the final
// report must not reach it in one piece with the one before: it follows that one by at least
// this long.
constexpr double FinalReportGap = 0.02;

// One "key=value" line of FFmpeg's progress output.
void ProgressLine(const std::string& line, long long& outTimeUs, bool& known, double& lastReport)
{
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
            outTimeUs = us;
            known = true;
        }
    } else if (key == "progress" && known) {
        if (value == "end") {
            const double wait = lastReport + FinalReportGap - Now();
            if (wait > 0) {
                const timespec pause{0, long(wait * 1e9)};
                ::nanosleep(&pause, nullptr);
            }
        }
        lastReport = Now();
        char text[64];
        std::snprintf(text, sizeof text, "time=%lld.%06lld \n", outTimeUs / 1000000,
                      outTimeUs % 1000000);
        WriteAll(STDOUT_FILENO, text);
    }
}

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

// FFmpeg 5 exits with 0 when the clip's last bytes could not be written (a full disk, a
// vanished folder): only its messages tell.
bool IsLostClip(const std::string& line)
{
    return line.find("Error writing trailer") != std::string::npos ||
           line.find("Error closing file") != std::string::npos;
}

// What FFmpeg said of a section while it ran.
struct SectionReport
{
    bool lost = false;       // a message said the clip was not written to its end
    bool messages = false;   // it printed anything at all (warnings and errors only)
    long long outTimeUs = 0; // the clip's length by its last progress report
    bool known = false;      // whether any progress report gave a length
};

// A clip that stops well short of its section, while FFmpeg complained about its input: the
// source ended early (cut short or damaged while the job ran). FFmpeg still exits with 0 then.
// The margin leaves alone the frame or two by which streams and container disagree. `reach`,
// when not negative, is how far the source's frames reach into the section.
bool EndsEarly(const SectionReport& report, const std::string& duration, double reach)
{
    double wanted = 0;
    if (!report.known || !report.messages || !ReadSeconds(duration, wanted)) {
        return false;
    }
    if (reach >= 0) {
        wanted = std::min(wanted, reach);
    }
    const double missing = wanted - double(report.outTimeUs) / 1e6;
    return missing > std::max(1.0, wanted * 0.05);
}

// Relays FFmpeg's progress reports (descriptor `reports`) as "time=" lines and its messages
// (descriptor `messages`) unchanged to standard error, until it has closed both.
SectionReport RelaySection(int reports, int messages)
{
    SectionReport report;
    long long& outTimeUs = report.outTimeUs;
    bool& known = report.known;
    double lastReport = 0.0;
    bool& lost = report.lost;
    std::string reportLine;
    std::string messageLine;
    pollfd fds[2] = {{reports, POLLIN, 0}, {messages, POLLIN, 0}};
    char buffer[4096];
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
            if (n <= 0) {
                ::close(f.fd);
                f.fd = -1;
                continue;
            }
            if (&f == &fds[0]) {
                Lines(reportLine, buffer, size_t(n), [&](const std::string& line) {
                    ProgressLine(line, outTimeUs, known, lastReport);
                });
            } else {
                WriteAll(STDERR_FILENO, std::string(buffer, size_t(n)));
                report.messages = true;
                Lines(messageLine, buffer, size_t(n),
                      [&](const std::string& line) { lost = lost || IsLostClip(line); });
            }
        }
    }
    lost = lost || IsLostClip(messageLine);
    return report;
}

// Runs FFmpeg to its end and returns its exit status. For a section (`section` not null) its
// progress reports (descriptor 3) and messages are relayed, and a clip FFmpeg could not finish
// writing, or one cut short by a source that ended early, makes the status 1 although
// FFmpeg's is 0.
int RunFfmpeg(std::vector<std::string> command, const Section* section)
{
    std::vector<char*> argv;
    for (std::string& s : command) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    int reports[2] = {-1, -1};
    int messages[2] = {-1, -1};
    if (section && (::pipe(reports) != 0 || ::pipe(messages) != 0)) {
        std::perror("wmaspi.dll: pipe");
        return 126;
    }

    // A reader that has gone must not take this program, and FFmpeg's clip, with it.
    ::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop
    {};
    stop.sa_handler = OnStop;
    sigemptyset(&stop.sa_mask);
    sigset_t stopSet;
    sigemptyset(&stopSet);
    for (int sig : StopSignals) {
        ::sigaction(sig, &stop, nullptr);
        sigaddset(&stopSet, sig);
    }
    // Held back over the fork: a stop that comes now is handed on once FFmpeg's id is known.
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &stopSet, &before);
    if (g_stopped) {
        return 128 + SIGTERM; // stopped before FFmpeg started: nothing was written
    }

    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("wmaspi.dll: fork");
        return 126;
    }
    if (child == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            _exit(126);
        }
        struct sigaction dfl
        {};
        dfl.sa_handler = SIG_DFL;
        for (int sig : StopSignals) {
            ::sigaction(sig, &dfl, nullptr);
        }
        ::sigaction(SIGPIPE, &dfl, nullptr);
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        if (section) {
            ::close(reports[0]);
            ::close(messages[0]);
            ::dup2(messages[1], STDERR_FILENO);
            ::dup2(reports[1], 3);
            if (reports[1] != 3) {
                ::close(reports[1]);
            }
            if (messages[1] != 3 && messages[1] != STDERR_FILENO) {
                ::close(messages[1]);
            }
        }
        ::execv(argv[0], argv.data());
        std::fprintf(stderr, "wmaspi.dll: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(126);
    }
    g_child = child;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);

    SectionReport report;
    if (section) {
        ::close(reports[1]);
        ::close(messages[1]);
        report = RelaySection(reports[0], messages[0]);
    }

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return 1;
        }
    }
    const int exitStatus = ExitStatus(status);
    if (exitStatus != 0 || !section) {
        return exitStatus;
    }
    if (report.lost) {
        return 1;
    }
    // Sparse frames (a slide show) end before the section does: measured against what the
    // source has in it, such a clip is whole.
    double start = 0;
    double duration = 0;
    if (EndsEarly(report, section->duration, -1) &&
        (!section->probe || !ReadSeconds(section->start, start) ||
         !ReadSeconds(section->duration, duration) ||
         EndsEarly(report, section->duration,
                   SectionReach(section->source, *section->probe, start, duration)))) {
        std::fprintf(stderr,
                     "wmaspi.dll: the clip ends at %.3f s of the %s s asked for: the source "
                     "ended early (cut short or damaged).\n",
                     double(report.outTimeUs) / 1e6, section->duration.c_str());
        return 1;
    }
    return 0;
}

// A temporary file for a section's subtitles, removed with the object.
class SideFile
{
public:
    SideFile()
    {
        const char* dir = std::getenv("TMPDIR");
        std::string name = std::string(dir && *dir ? dir : "/tmp") + "/brindle-cues-XXXXXX.mkv";
        const int fd = ::mkstemps(name.data(), 4);
        if (fd >= 0) {
            ::close(fd);
            m_path = name;
        }
    }
    ~SideFile()
    {
        if (!m_path.empty()) {
            ::unlink(m_path.c_str());
        }
    }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Runs one section: the source looked at, the profile's options completed where they leave
// things open, the subtitles cut to the section. A section that fails leaves no empty clip.
int RunSection(const std::string& ffmpeg, Section& section)
{
    SourceProbe probe = ProbeSource(section.source);
    if (probe.opened) {
        section.probe = &probe;
    }
    double start = 0;
    const bool timed = ReadSeconds(section.start, start);
    OutputPlan plan;
    if (timed) {
        plan = PlanOutput(probe, start, section.options, section.output);
    } else {
        plan.inputSeek = section.start;
        plan.options = section.options;
    }
    SideFile cues;
    double duration = 0;
    if (!plan.subtitles.empty()) {
        std::string error;
        if (cues.Path().empty() || !ReadSeconds(section.duration, duration) ||
            !WriteSectionSubtitles(section.source, probe, plan.subtitles, start, duration,
                                   cues.Path(), error)) {
            std::fprintf(stderr, "wmaspi.dll: the clip is made without subtitles: %s.\n",
                         error.empty() ? "no temporary file" : error.c_str());
            for (ProbedStream& s : probe.streams) {
                if (s.kind == 's') {
                    s.kind = '?';
                }
            }
            plan = PlanOutput(probe, start, section.options, section.output);
        }
    }
    const int status = RunFfmpeg(
        SectionCommand(ffmpeg, section, plan, plan.subtitles.empty() ? std::string() : cues.Path()),
        &section);
    struct stat st
    {};
    if (status != 0 && ::stat(section.output.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size == 0) {
        ::unlink(section.output.c_str());
        std::fprintf(stderr, "wmaspi.dll: %s was not made; the empty file is removed.\n",
                     section.output.c_str());
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string ffmpeg = FindFfmpeg();
    if (ffmpeg.empty()) {
        std::fprintf(stderr, "wmaspi.dll: ffmpeg was not found beside this program or on PATH; "
                             "install FFmpeg (Debian package \"ffmpeg\").\n");
        return 127;
    }
    if (!IsContractForm(args)) {
        std::vector<std::string> command{ffmpeg};
        command.insert(command.end(), args.begin(), args.end());
        return RunFfmpeg(command, nullptr);
    }
    Section section;
    std::string error;
    if (!ReadSection(args, section, error)) {
        std::fprintf(stderr, "wmaspi.dll: %s\n", error.c_str());
        return 1;
    }
    if (IsLosslessCopy(args)) {
        // The smart cut opens both paths as local files itself.
        std::vector<std::string> times = args;
        times[4] = section.start;
        times[6] = section.duration;
        return RunLosslessSection(ffmpeg, times);
    }
    return RunSection(ffmpeg, section);
}
