// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClipCheck.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

bool IsLostClip(const std::string& line)
{
    return line.find("Error writing trailer") != std::string::npos ||
           line.find("Error closing file") != std::string::npos;
}

// The margin is the larger of 1 s and 5 % of `wanted`: for 100 s asked, an output ending at 94 s
// (6 s missing) counts as early, one ending at 96 s does not; for 10 s the margin is 1 s.
bool EndsEarly(const FfmpegRun& run, double wanted)
{
    if (!run.known || !run.messages || wanted <= 0) {
        return false;
    }
    // `outTimeUs` is in microseconds, hence the division by 1e6.
    const double missing = wanted - double(run.outTimeUs) / 1e6;
    return missing > std::max(1.0, wanted * 0.05);
}

int CheckClip(const FfmpegRun& run, const std::string& output, double wanted)
{
    // FFmpeg's own failure is passed on as it is, before the file is looked at.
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

std::string ReadBack(const std::string& path, bool video, long long frames, long long written)
{
    // The "file:" prefix has FFmpeg open the path as a local file, whatever it contains.
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr) < 0) {
        return "FFmpeg cannot read the clip back: " + path;
    }
    // From here on every return closes the opened input.
    struct Closer
    {
        AVFormatContext* c;
        ~Closer() { avformat_close_input(&c); }
    } closer{raw};
    if (avformat_find_stream_info(raw, nullptr) < 0) {
        return "FFmpeg cannot read the clip back: " + path;
    }
    if (!video) {
        return {};
    }
    int stream = -1;
    // The first video stream that is not an attached picture is the one checked.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* s = raw->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (s->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            stream = int(i);
            break;
        }
    }
    if (stream < 0) {
        return "the clip holds no video, though the source has: " + path;
    }
    // Counting the packets reads the whole clip again, which FFmpeg's own count spares; the
    // first video packet is read in any case.
    AVPacket* packet = av_packet_alloc();
    long long count = 0;
    // With `written` known, the loop stops after the first video packet; with it unknown (-1),
    // every packet is read and counted.
    while ((written < 0 || count == 0) && av_read_frame(raw, packet) >= 0) {
        if (packet->stream_index == stream) {
            ++count;
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // Once a video packet is found, FFmpeg's count stands in for it: `written` of 0 still ends in
    // the "no video frame" reason.
    if (count > 0 && written >= 0) {
        count = written;
    }
    if (count == 0) {
        return "the clip holds no video frame, though the source has: " + path;
    }
    // A clip with fewer frames than the section asks for fails.
    if (count < frames) {
        return "the clip holds " + std::to_string(count) + " of the section's " +
               std::to_string(frames) + " video frames: " + path;
    }
    return {};
}
