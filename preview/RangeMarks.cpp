// SPDX-License-Identifier: GPL-3.0-or-later
#include "RangeMarks.h"

#include "base/Rounding.h"
#include "base/TimeCodes.h"

namespace {

// This is the mark's fraction of the track. With max 0 there is nothing to divide by, so any mark
// above 0 counts as the whole width.
double Share(qint64 seconds, qint64 max)
{
    if (max == 0) {
        return seconds > 0 ? 1.0 : 0.0;
    }
    return double(seconds) / double(max);
}

} // namespace

int StartMarkerLeft(qint64 selStart, qint64 max, TrackGeometry track)
{
    return int(RoundHalfEven(Share(selStart, max) * track.width + track.left));
}

int EndMarkerLeft(qint64 selEnd, qint64 max, int labelWidth, TrackGeometry track)
{
    // For selEnd 30, max 60 and a 50-pixel label: 0.5 × 296 + 39 - 50 = 137, so the label ends at
    // 187.
    return int(RoundHalfEven(Share(selEnd, max) * track.width + track.left - labelWidth));
}

int EndMarkerTop(int startLeft, int startWidth, int startTop, int endLeft, int endWidth)
{
    // Labels whose edges are equal count as touching, not apart.
    const bool apart = startLeft + startWidth < endLeft || endLeft + endWidth < startLeft;
    return apart ? startTop : startTop + 10;
}

QString LengthText(double start, double end)
{
    if (start < end) {
        return QStringLiteral("The length of the marked rang is ") + FormatTime(end - start);
    }
    return QStringLiteral("The End Time should be later than the Start Time.");
}
