// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliReport.h"

#include <cstdio>

void Err(const QString& text)
{
    // Appends the newline itself, so callers pass text without one; qPrintable converts to the
    // local 8-bit encoding.
    std::fputs(qPrintable(text + u'\n'), stderr);
}

void Say(const QString& text)
{
    // Prefixes the program name, e.g. "brindle-split: the profile has no row named ..." on stderr.
    Err(QStringLiteral("brindle-split: ") + text);
}

const char* HelpEpilogue()
{
    // A raw string literal has static storage, so the returned pointer stays valid for the caller
    // to print after the parser's help text.
    return R"help(
TIME is h:m:s as the window takes it (0:01:30 or 0:01:30.5, with your decimal separator),
or as FFmpeg takes it: seconds (90, 90.5), m:s (1:30) or h:m:s (00:01:30.5).

Each clip written is printed on stdout, one path a line; progress and messages go to stderr.

Exit status:
  0    every section was written (or skipped as an existing clip)
  1    a check failed (the message says which), or a profile could not be read
  2    the command line is wrong
  3    the encoder front end (wmaspi.dll) could not be started
  4    the one clip exists and was not replaced
  5    a section failed: each failed clip and FFmpeg's last lines are on stderr
  6    a SOURCE could not be read (empty, damaged, not a video) or has no duration
  130  stopped by Ctrl+C or SIGTERM; the clips written so far stay

With several sources each is split in turn; a source that fails does not stop the others
(except 3 and 130: no further source runs). The status is then the worst of theirs, in this
order: 130, 3, 5, 6, 1, 4, 0. So it is 0 only when every clip of every source was written.

Examples:
  brindle-split -p "MP4 (H.264 + AAC)" -s 1:00 -e 2:30 -o ~/clips video.avi
  brindle-split -n 4 --no-overwrite --dry-run video.mp4
  brindle-split --every 10:00 -o ~/parts lecture.mp4
  brindle-split --chapters -p "Settings of the source file." audiobook.mp4
  brindle-split -e 0:30 -o ~/intros *.mp4
)help";
}
