// SPDX-License-Identifier: GPL-3.0-or-later
// The one way the front end runs FFmpeg, for the plain path and for every step of the smart cut.
//
// FFmpeg runs in a process group of its own, so a stop signal for the front end's group reaches
// it only through the front end, and exactly once: a second one would make FFmpeg abandon the
// trailer and leave a clip no player opens. SIGTERM, SIGINT and SIGHUP all count as that stop
// (FFmpeg itself would die of SIGHUP at once); after it no further FFmpeg starts. SIGPIPE is
// ignored: a reader of the front end's output that has gone must not take the front end, its
// temporary folder and FFmpeg's clip with it. Killed, the front end takes FFmpeg with it
// (PR_SET_PDEATHSIG).
#pragma once

#include <functional>
#include <string>
#include <vector>

// Installs the stop handling described above. Safe to call more than once.
void InstallStopHandling();

// True once a stop signal has come.
bool StopRequested();

// What one FFmpeg run ended with, and what it said on the way.
struct FfmpegRun
{
    int status = 0;          // FFmpeg's exit status; 128 + the signal's number if one ended it;
                             // 126 if it could not be started, 128 + SIGTERM if stopped before
    bool lost = false;       // a message said the output was not written to its end
    bool messages = false;   // it printed anything at all
    long long outTimeUs = 0; // the output's length by the last progress report
    bool known = false;      // whether any progress report gave a length
    long long frames = -1;   // video frames written by the last progress report, -1: none
};

// Called on each of FFmpeg's progress reports with the output's length so far (microseconds);
// `end` is true for the last report.
using ProgressReport = std::function<void(long long outTimeUs, bool end)>;

// Runs `command` (the program first) to its end. With `onReport`, the command is expected to ask
// for progress on descriptor 3 ("-progress pipe:3"): those reports go to `onReport`, and FFmpeg's
// messages are passed on to standard error as they come and watched. Without it, FFmpeg shares
// the front end's standard input, output and error and only its exit status is known.
FfmpegRun RunFfmpeg(const std::vector<std::string>& command, const ProgressReport& onReport);

// Writes all of `text` to the descriptor, retrying after interruptions; gives up silently when
// the reader has gone.
void WriteAll(int fd, const std::string& text);

// Tells the user `text` on standard error, as a line of the front end's ("wmaspi.dll: ...").
void Say(const std::string& text);
