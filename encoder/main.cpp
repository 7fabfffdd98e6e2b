// SPDX-License-Identifier: GPL-3.0-or-later
// The encoder front end, installed in the program folder as "wmaspi.dll".
//
// It takes the split job's command line
//     -y -i SOURCE -ss START -t DURATION [options...] OUTPUT
// and runs the ffmpeg found beside it or on PATH as
//     ffmpeg -nostdin -nostats -progress pipe:3 -y -ss START -i SOURCE -t DURATION [options...]
//     OUTPUT
// -ss in front of -i seeks in the input instead of decoding everything before the start; in a
// container without an index (MPEG transport and program streams) that seek is coarse, ahead of
// the start, and a second -ss after -i finds the frame exactly. Where the profile's options leave
// it open, the front end adds what the source needs (OutputOptions.h): the streams to keep,
// subtitles cut to the section from a side file, an even frame size, a channel count the codec
// takes, a usable VP9 speed. A
// negative START is clamped to 0 and DURATION shortened by as much; DURATION reaches FFmpeg in
// plain decimal. Both paths reach it as local files whatever their text ("file:" before a
// relative path), so no name is read as a protocol or an option.
// Each progress report of FFmpeg becomes "time=<seconds written> " on standard output, the form
// the program reads; FFmpeg's own messages reach standard error as they are. The exit status is
// FFmpeg's (128 + the signal's number when a signal ended it). A command line of any other form
// goes to FFmpeg unchanged.
//
// FFmpeg runs through the one runner (FfmpegRunner.h), and a clip passes the checks of
// ClipCheck.h before its section counts as written.
#include "ClipCheck.h"
#include "FfmpegRunner.h"
#include "OutputOptions.h"
#include "SmartCut.h"
#include "SourceProbe.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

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

// Prints each progress report as "time=<seconds written> ".
void ReportTime(long long outTimeUs, bool end, double& lastReport)
{
    if (end) {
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

// Runs one section: the source looked at, the profile's options completed where they leave
// things open, the subtitles cut to the section. A section that fails leaves no empty clip.
int RunSection(const std::string& ffmpeg, const Section& section)
{
    SourceProbe probe = ProbeSource(section.source);
    double start = 0;
    const bool timed = ReadSeconds(section.start, start);
    double wanted = 0;
    if (!ReadSeconds(section.duration, wanted)) {
        wanted = 0;
    }
    OutputPlan plan;
    if (timed) {
        plan = PlanOutput(probe, start, section.options, section.output);
    } else {
        plan.inputSeek = section.start;
        plan.options = section.options;
    }
    // Made only when there are subtitles to cut: a front end that is killed leaves it behind.
    std::optional<SideFile> cues;
    if (!plan.subtitles.empty()) {
        cues.emplace();
        std::string error;
        if (cues->Path().empty() || wanted <= 0 ||
            !WriteSectionSubtitles(section.source, probe, plan.subtitles, start, wanted,
                                   cues->Path(), error)) {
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
    double lastReport = 0.0;
    const FfmpegRun run =
        RunFfmpeg(SectionCommand(ffmpeg, section, plan,
                                 plan.subtitles.empty() ? std::string() : cues->Path()),
                  [&](long long outTimeUs, bool end) { ReportTime(outTimeUs, end, lastReport); });
    // Sparse frames (a slide show) end before the section does, and FFmpeg's last report lags
    // the clip's end by as many frames as the encoder holds back: the clip as written, measured
    // against what the source has in the section, tells whether the source ended early.
    FfmpegRun measured = run;
    if (timed && probe.opened && EndsEarly(run, wanted)) {
        const double reach = SectionReach(section.source, probe, start, wanted);
        const double length = MediaLength(section.output);
        if (reach >= 0 && length >= 0) {
            wanted = std::min(wanted, reach);
            measured.outTimeUs = std::max(measured.outTimeUs, std::llround(length * 1e6));
        }
    }
    const int status = CheckClip(measured, section.output, wanted);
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
    InstallStopHandling();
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
        return RunFfmpeg(command, nullptr).status;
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
