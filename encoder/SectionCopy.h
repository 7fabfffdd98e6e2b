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
#include <utility>
#include <vector>

struct AVFormatContext;
struct AVPacket;
struct AVCodecParameters;

// Frames of the video rebuilt by an encoder in this process: those decoded from the packets of
// the key frame showing at `decodeFrom` up to the key frame showing at `decodeTo` (INT64_MAX: to
// the end), of which those showing before `from` (`skip` of them) are left out and `count` are
// encoded (-1: all).
struct SectionRebuild
{
    long long decodeFrom = 0;
    long long decodeTo = INT64_MAX;
    long long from = 0;
    long long skip = 0;
    long long count = -1;
    std::string encoder;                                      // libx264, mpeg4
    std::vector<std::pair<std::string, std::string>> options; // the encoder's
};

struct SectionCopy
{
    AVFormatContext* in = nullptr; // the source, open; it is seeked and read
    int video = -1;                // the source's main video, the clip's first stream
    long long keyPts = 0;          // the key frame the copy starts on, in the video's time base
    long long copyTo = INT64_MAX;  // the key frame the copy stops before (frames < 0)
    long long frames = -1;         // video frames to copy; -1: up to `copyTo` or `end`
    double from = 0;               // the time shown at the clip's start, in the source's seconds
    double end = 0;                // where the section ends, in the source's seconds
    std::vector<int> streams;      // the source's further streams the clip keeps, in its order
    std::string output;            // the clip; its container follows from its name
    std::string avoidNegative;     // the muxer's avoid_negative_ts, if one is asked for
    // For a section on its marks: the frames before and after the copy, rebuilt with the
    // codec's encoder, the copy between them (`hasCopy`). A copy that starts on a key frame of an
    // open group drops the pictures shown before it, which the head rebuilds: the head is then
    // decoded through that key frame, on a thread of its own, as is a tail after a copy.
    bool hasHead = false;
    SectionRebuild head;
    bool hasCopy = true;
    bool hasTail = false;
    SectionRebuild tail;
    long long firstPts = 0; // the section's first frame, which shows at the clip's start
};

// Seeks to a key frame of the video at or before `ts` (its time base). Some containers seek
// only roughly, so the seek aims earlier and earlier until the first video key frame read shows
// no later than `ts`; failing that, it goes back to the beginning.
void SeekBefore(AVFormatContext* in, int video, int64_t ts);

// True when a part rebuilt on a thread of its own would keep no more than about 256 MiB of
// encoded frames in memory until the clip takes them (rebuilt frames take up to half a byte a
// pixel).
bool FitsApart(const SectionRebuild& part, int width, int height);

// MPEG-2 and MPEG-4 Part 2 keep their sequence header (VOL) in the container where a key frame
// does not repeat it: true when the packet starts with its own.
bool CarriesHeaders(const AVPacket* pkt, const AVCodecParameters* par);
// Puts the stream's headers in front of the packet.
void PrependHeaders(AVPacket* pkt, const AVCodecParameters* par);

// True when every stream of the source but the video is one the copy carries as it is (sound,
// and streams the clip leaves out), so that no picture, attachment or subtitle needs the care
// of FFmpeg's own command line.
bool CanCopySection(const AVFormatContext* in, int video);

// Writes the clip: the copy alone, or with its rebuilt head and tail. Returns 0; 1 after a failure,
// said on standard error (a clip that could not be written to its end is removed); or 128 + SIGTERM
// when a stop signal came. `onSeconds` gets the clip's length so far; `written` the video frames
// written.
int CopySection(const SectionCopy& copy, const std::function<void(double)>& onSeconds,
                long long& written);
