// SPDX-License-Identifier: GPL-3.0-or-later
// The checks a clip passes before its section counts as written. FFmpeg exits with 0 in cases
// where the clip is not what was asked for: a full disk or a vanished folder (only its messages
// tell), a source that ended early (cut short or damaged while the job ran).
#pragma once

#include "FfmpegRunner.h"

#include <string>

// True for a message of FFmpeg's that says its output was not written to its end.
bool IsLostClip(const std::string& line);

// True when the output stops well short of the `wanted` seconds while FFmpeg complained about
// its input. The margin leaves alone the frame or two by which streams and container disagree.
bool EndsEarly(const FfmpegRun& run, double wanted);

// The exit status a section ends with after FFmpeg wrote `output`, `wanted` seconds long:
// FFmpeg's own when it failed, otherwise 1 (with the reason on standard error) for a clip that
// was lost, is missing or empty, or ends early; 0 when it passes. `wanted` of 0 or less skips
// the check of its length.
int CheckClip(const FfmpegRun& run, const std::string& output, double wanted);

// Reads the clip at `path` back as a player would: empty when it opens and holds a video
// stream (when `video`) with at least `frames` frames; otherwise the reason it fails, one
// sentence. `written` is FFmpeg's count of the video frames it wrote (-1: unknown, then the
// clip's packets are counted).
std::string ReadBack(const std::string& path, bool video, long long frames, long long written);
