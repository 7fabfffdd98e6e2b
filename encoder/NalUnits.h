// SPDX-License-Identifier: GPL-3.0-or-later
// Walks the NAL units of an H.264 or HEVC packet, in either of the forms containers keep them:
// each unit behind its length (MP4, Matroska: `lengthSize` bytes, from the stream's avcC or
// hvcC record) or behind a start code (MPEG-TS and the like: `lengthSize` 0).
#pragma once

#include <cstddef>
#include <cstdint>

// Hands `visit` the first byte of each unit (its header) in turn. Returns true when every unit
// was visited; false when `visit` returned false or a unit's length runs past the packet.
template <typename Byte, typename Visit>
bool ForEachNalUnit(Byte* data, size_t size, size_t lengthSize, Visit visit)
{
    if (lengthSize > 0) {
        size_t at = 0;
        while (at + lengthSize < size) {
            size_t length = 0;
            for (size_t i = 0; i < lengthSize; ++i) {
                length = (length << 8) | data[at + i];
            }
            at += lengthSize;
            if (length == 0 || at + length > size) {
                return false;
            }
            if (!visit(data + at)) {
                return false;
            }
            at += length;
        }
        return true;
    }
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (!visit(data + i + 3)) {
                return false;
            }
            i += 2;
        }
    }
    return true;
}
