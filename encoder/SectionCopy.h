// SPDX-License-Identifier: GPL-3.0-or-later
// A section of whole groups of pictures, copied packet for packet from the open source straight
// into the clip, in this process: what "ffmpeg -ss FROM -i SOURCE -map ... -c copy -t LENGTH"
// would write, without starting FFmpeg for it. The video starts on the key frame at FROM and
// holds the section's frames; every other stream keeps its packets that begin inside the
// section; the clip keeps the source's metadata, each stream's metadata, disposition and side
// data (a phone's rotation), and the chapters that overlap the section, moved and trimmed to it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVFormatContext;

struct SectionCopy
{
    AVFormatContext* in = nullptr; // the source, open; it is seeked and read
    int video = -1;                // the source's main video, the clip's first stream
    long long keyPts = 0;          // the key frame the clip starts on, in the video's time base
    long long frames = -1;         // video frames to copy; -1: those showing before `end`
    double from = 0;               // the key frame's time, in the source's seconds
    double end = 0;                // where the section ends, in the source's seconds
    std::vector<int> streams;      // the source's further streams the clip keeps, in its order
    std::string output;            // the clip; its container follows from its name
    std::string avoidNegative;     // the muxer's avoid_negative_ts, if one is asked for
};

// Seeks to a key frame of the video at or before `ts` (its time base). Some containers seek
// only roughly, so the seek aims earlier and earlier until the first video key frame read shows
// no later than `ts`; failing that, it goes back to the beginning.
void SeekBefore(AVFormatContext* in, int video, int64_t ts);

// True when every stream of the source but the video is one the copy carries as it is (sound,
// and streams the clip leaves out), so that no picture, attachment or subtitle needs the care
// of FFmpeg's own command line.
bool CanCopySection(const AVFormatContext* in, int video);

// Writes the clip. Returns 0; 1 after a failure, said on standard error (a clip that could not be
// written to its end is removed); or 128 + SIGTERM when a stop signal came. `onSeconds` gets the
// clip's length so far; `written` the video frames written.
int CopySection(const SectionCopy& copy, const std::function<void(double)>& onSeconds,
                long long& written);
