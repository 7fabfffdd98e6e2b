// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// brindle-split's exit codes and its messages on stderr.

#include <QString>

enum Exit
{
    Ok = 0,
    CheckFailed = 1,
    Usage = 2,
    NoEncoder = 3,
    Declined = 4,
    SectionFailed = 5,
    Unreadable = 6,
    Interrupted = 130
};

// A line on stderr as it is.
void Err(const QString& text);

// A message of this program's own on stderr, in the form of other command-line tools.
void Say(const QString& text);

// What --help prints after the options.
const char* HelpEpilogue();
