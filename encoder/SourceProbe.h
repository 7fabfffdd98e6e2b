// SPDX-License-Identifier: GPL-3.0-or-later
// What the front end learns of a source with libavformat before it cuts a section: its streams,
// where its timestamps start, whether its container can seek exactly, and what it holds near a
// section's end.
#pragma once

#include <string>
#include <vector>

struct ProbedStream
{
    int index = 0;
    char kind = '?'; // 'v', 'a', 's' or '?' (data, attachments)
    std::string codec;
    bool attachedPicture = false; // cover art, not a video
    bool textSubtitle = false;    // cues as text (SubRip, ASS, WebVTT, mov_text)
    int width = 0;
    int height = 0;
    int pixelFormat = -1; // AVPixelFormat
    int channels = 0;
};

struct SourceProbe
{
    bool opened = false;
    std::string format;   // the demuxer's name, "mpegts", "matroska,webm", ...
    double startTime = 0; // seconds of the first timestamp; a section's times count from here
    bool exactSeek =
        true; // an input seek lands on the frame asked for (the container has an index)
    std::vector<ProbedStream> streams;
    int mainVideo = -1; // position in `streams` of the first video that is not a picture

    const ProbedStream* MainVideo() const
    {
        return mainVideo >= 0 ? &streams[size_t(mainVideo)] : nullptr;
    }
    int Count(char kind) const;
};

// Opens the source (a local path) and reads what is above; `opened` false when it cannot.
SourceProbe ProbeSource(const std::string& path);

// How many seconds from `start` (counted from the source's start) the source's streams reach
// within a section of `duration` seconds: the end of the last frame or packet that begins in it.
// A source whose frames are sparse (a slide show in an AVI) reaches less than the section.
// Negative when that cannot be told: the file ends before the section does, or cannot be read.
double SectionReach(const std::string& path, const SourceProbe& probe, double start,
                    double duration);

// The length in seconds of a media file as its container tells it, negative when it cannot be
// read.
double MediaLength(const std::string& path);

// Writes the cues of the source's subtitle streams `streams` (stream indexes) that show within
// the section to a Matroska file at `target`, each cut to the section and timed from its start,
// with the streams' language, title and flags. False, with the reason, when that failed.
bool WriteSectionSubtitles(const std::string& path, const SourceProbe& probe,
                           const std::vector<int>& streams, double start, double duration,
                           const std::string& target, std::string& error);
