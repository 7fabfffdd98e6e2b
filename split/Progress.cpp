// SPDX-License-Identifier: GPL-3.0-or-later
#include "Progress.h"

#include "base/Rounding.h"
#include "base/TimeCodes.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace {

int Bar(double value)
{
    // The value is clamped after rounding, so a ratio past 100 percent or below zero still gives a
    // bar value in 0..100.
    return static_cast<int>(std::clamp<qint64>(RoundHalfEven(value), 0, 100));
}

} // namespace

ChunkProgress ApplyChunk(ChunkProgress state, QByteArrayView chunk, double sectionDuration,
                         qint32 i, qint32 n)
{
    const qsizetype nul = chunk.indexOf('\0');
    if (nul >= 0) {
        chunk = chunk.first(nul);
    }
    const qsizetype p = chunk.indexOf(QByteArrayView("time"));
    if (p >= 0 && p + 5 <= chunk.size()) {
        // Starting at p + 5 skips "time" and the character after it, so "time=12.50 bitrate" reads
        // 12.50.
        const QByteArrayView tail = chunk.sliced(p + 5);
        const qsizetype blank = tail.indexOf(' ');
        if (blank >= 0) {
            const auto v = ReadDecimal(QString::fromLatin1(tail.first(blank)), u'.');
            // Smaller or repeated times are ignored, so the current bar never moves back within a
            // section.
            if (v && *v > state.lastEncoderTime && *v < 1e9) {
                state.lastEncoderTime = *v;
            }
        }
    }
    if (sectionDuration != 0) {
        state.current = Bar(state.lastEncoderTime / sectionDuration * 100);
    }
    const double total = double(state.current) + (double(i) - 1) * 100;
    // Earlier sections count as full: section 3 of 4 at 60 gives (60 + 200) / 4 = 65.
    state.total = n != 0 ? Bar(total / n) : 100;
    return state;
}

qint64 RemainingSeconds(qint64 elapsed, int totalPercent)
{
    if (totalPercent == 0) {
        return 0;
    }
    // For example, 30 seconds at 25 percent gives 30 / 0.25 - 30 = 90 seconds left.
    return RoundHalfEven(double(elapsed) / (double(totalPercent) / 100) - double(elapsed));
}
