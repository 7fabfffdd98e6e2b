#include "ClipCheck.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {

void Say(const std::string& text)
{
    WriteAll(2, "wmaspi.dll: " + text + "\n");
}

} // namespace

bool IsLostClip(const std::string& line)
{
    return line.find("Error writing trailer") != std::string::npos ||
           line.find("Error closing file") != std::string::npos;
}

bool EndsEarly(const FfmpegRun& run, double wanted)
{
    if (!run.known || !run.messages || wanted <= 0) {
        return false;
    }
    const double missing = wanted - double(run.outTimeUs) / 1e6;
    return missing > std::max(1.0, wanted * 0.05);
}

int CheckClip(const FfmpegRun& run, const std::string& output, double wanted)
{
    if (run.status != 0) {
        return run.status;
    }
    if (run.lost) {
        Say("FFmpeg could not write the clip to its end: " + output);
        return 1;
    }
    struct stat st
    {};
    if (::stat(output.c_str(), &st) != 0) {
        Say("FFmpeg wrote no clip: " + output);
        return 1;
    }
    // Only a file can be checked for its size: a device or a pipe is written as it is.
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        Say("FFmpeg wrote an empty clip: " + output);
        return 1;
    }
    if (EndsEarly(run, wanted)) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "the clip ends at %.3f s of the %.3f s asked for: the source ended early "
                      "(cut short or damaged).",
                      double(run.outTimeUs) / 1e6, wanted);
        Say(text);
        return 1;
    }
    return 0;
}
