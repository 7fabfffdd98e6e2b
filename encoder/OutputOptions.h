// SPDX-License-Identifier: GPL-3.0-or-later
// What the front end adds to a profile's options for one section, where they leave it open:
// where to seek, which streams to keep, a filter or channel count the codec needs, and faster
// settings for an encoder that would otherwise crawl. Whatever the profile sets itself stays.
#pragma once

#include "SourceProbe.h"

#include <string>
#include <vector>

struct OutputPlan
{
    std::string inputSeek;  // seconds for -ss before -i
    std::string outputSeek; // seconds for -ss after -i (exact), empty when the input seek is exact
    // Source subtitle streams to cut to the section into a side file, read as FFmpeg's second
    // input: the options below refer to it as input 1.
    std::vector<int> subtitles;
    // The options for the output: the front end's, then the profile's.
    std::vector<std::string> options;
};

// Plans a section of the source from `start` seconds (counted from the source's start) with
// the profile's `options`, written to `output`.
OutputPlan PlanOutput(const SourceProbe& probe, double start,
                      const std::vector<std::string>& options, const std::string& output);

// Seconds in plain decimal to the microsecond, FFmpeg's own precision for times.
std::string PlainSeconds(double seconds);
