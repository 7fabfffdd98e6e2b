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
// FFmpeg runs through the one runner (FfmpegRunner.h), and a clip passes the checks of
// ClipCheck.h before its section counts as written.
#include "ClipCheck.h"
#include "FfmpegRunner.h"
#include "SmartCut.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// Seconds in plain decimal to the microsecond, FFmpeg's own precision for times.
std::string PlainSeconds(double seconds)
{
    char text[64];
    if (seconds >= 1e9) {
        std::snprintf(text, sizeof text, "%.0f", seconds);
        return text;
    }
    const long long us = std::llround(seconds * 1e6);
    std::snprintf(text, sizeof text, "%lld.%06lld", us / 1000000, us % 1000000);
    std::string plain(text);
    while (plain.back() == '0') {
        plain.pop_back();
    }
    if (plain.back() == '.') {
        plain.pop_back();
    }
    return plain;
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

// ffmpeg with progress reports on descriptor 3 for the section.
std::vector<std::string> SectionCommand(const std::string& ffmpeg, const Section& s)
{
    std::vector<std::string> command{
        ffmpeg, "-nostdin", "-nostats", "-loglevel", "warning",           "-progress", "pipe:3",
        "-y",   "-ss",      s.start,    "-i",        LocalFile(s.source), "-t",        s.duration};
    command.insert(command.end(), s.options.begin(), s.options.end());
    command.push_back(LocalFile(s.output));
    return command;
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
    double lastReport = 0.0;
    const FfmpegRun run =
        RunFfmpeg(SectionCommand(ffmpeg, section),
                  [&](long long outTimeUs, bool end) { ReportTime(outTimeUs, end, lastReport); });
    double wanted = 0;
    if (!ReadSeconds(section.duration, wanted)) {
        wanted = 0;
    }
    return CheckClip(run, section.output, wanted);
}
