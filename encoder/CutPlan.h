// SPDX-License-Identifier: GPL-3.0-or-later
// What a lossless section does with each video frame: which frames are rebuilt (re-encoded),
// which packets are copied as they are, and which are dropped. A pure function of the frames'
// key flags, decoding order and showing times, and of the section's marks.
//
// Times are in the video stream's own time base. A group of pictures is "open" when frames
// stored after its key frame show before it (leading pictures): they refer to the group before,
// so a copy that starts on that key frame drops them, and a copy that ends before that key frame
// does not hold them either.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cut {

// Showing time standing for "to the end of the stream".
constexpr int64_t End = INT64_MAX;

// One video packet, in decoding order.
struct PlanFrame
{
    int64_t pts = 0;
    int64_t dts = 0;
    bool key = false;
};

// Frames to re-encode: those showing from `from` to before `to`. They are decoded from the
// packets of the key frame showing at `decodeFrom` (without its leading pictures) up to the key
// frame showing at `decodeTo` (End: to the end of the stream); in that decoding, `skip` frames
// show before `from` and `count` frames are rebuilt (-1: all up to the end of the stream).
struct Rebuild
{
    int64_t from = 0;
    int64_t to = End;
    int64_t decodeFrom = 0;
    int64_t decodeTo = End;
    int64_t skip = 0;
    int64_t count = -1;
};

struct CutPlan
{
    enum class Mode
    {
        Exact,     // on the marks: head, copy and tail
        KeyFrames, // from the key frame at or before the mark in to the one at or before the out
        NoFrame,   // the section holds no frame
    };
    Mode mode = Mode::NoFrame;
    std::string why; // for KeyFrames: the reason the marks cannot be kept

    // The section's frames: showing from `first` to before `end` (End: the last frame shown).
    int64_t first = 0;
    int64_t end = End;
    int64_t frames = 0;

    // Exact: the rebuilt head, the packets copied and the rebuilt tail; each may be missing.
    // Without a copy, the whole section is rebuilt as the tail.
    bool hasHead = false;
    Rebuild head;
    bool hasCopy = false;
    int64_t copyFrom = 0;          // key frame the copy starts on; its leading pictures are dropped
    int64_t copyTo = End;          // key frame the copy stops before
    int64_t copyEnd = End;         // first showing time the copy does not hold
    bool copyDropsLeading = false; // the copy's key frame opens its group: its leading pictures
    bool hasTail = false;
    Rebuild tail;

    // KeyFrames: the key frames the copy starts on and stops before (End: the stream's end).
    int64_t keyIn = 0;
    int64_t keyOut = End;
};

struct PlanOptions
{
    // The frames can be rebuilt with the stream's codec; otherwise `whyNot` says why.
    bool canRebuild = true;
    std::string whyNot;
    // A copy may start or stop on a key frame of an open group of pictures.
    bool openGop = true;
};

// Plans a section holding the frames that show at or after `markIn` and before `markOut`.
// `frames` are the video's packets in decoding order from a key frame that shows at or before
// `markIn`; they reach past the frames that show before `markOut`: up to and with the group of
// the first key frame showing at or after it and the key frame after that, or to the end of the
// stream (then the section may reach the end).
CutPlan PlanCut(const std::vector<PlanFrame>& frames, int64_t markIn, int64_t markOut,
                const PlanOptions& options = {});

} // namespace cut
