// SPDX-License-Identifier: GPL-3.0-or-later
// Frame-exact stream copy for the lossless profile ("smart cut").
//
// A section of a stream copy would otherwise start on the key frame before its mark and so
// repeat the end of the section before it. Here the frames from the mark to the next key frame
// (the head) and from the last key frame to the end mark (the tail) are re-encoded with the
// source's codec and picture parameters, everything between is copied packet for packet, and
// the parts are joined with the source's other streams, chapters and metadata. Where that cannot
// be done safely, the section runs from the key frame at or before its start to the key frame at
// or before its end, so that consecutive sections still tile the range; the section that ends
// the range (BRINDLE_LAST_SECTION=1 in the environment, set by the split job) runs on to the key
// frame after its end instead, so that the range's last frames are in a clip too.
#pragma once

#include <string>
#include <vector>

// True when the options after the contract's duration are those of the lossless profile: every
// stream copied ("-map 0 -c copy"), with nothing else than "-avoid_negative_ts", "-vn" and "-an".
bool IsLosslessCopy(const std::vector<std::string>& args);

// Runs one section of the contract's command line (-y -i SOURCE -ss START -t DURATION options
// OUTPUT) as described above, printing progress as "time=<seconds> " on standard output.
// Returns the exit status.
int RunLosslessSection(const std::string& ffmpeg, const std::vector<std::string>& args);
