// SPDX-License-Identifier: GPL-3.0-or-later
#include "CutPlan.h"

#include <algorithm>

namespace cut {

namespace {

struct Group
{
    size_t index = 0;    // of the key frame, in decoding order
    int64_t pts = 0;     // of the key frame
    int64_t leadMin = 0; // earliest showing time of the group: before `pts` when it is open
};

int64_t CountIn(const std::vector<int64_t>& shown, int64_t from, int64_t to)
{
    const auto a = std::lower_bound(shown.begin(), shown.end(), from);
    const auto b = to == End ? shown.end() : std::lower_bound(shown.begin(), shown.end(), to);
    return b > a ? int64_t(b - a) : 0;
}

} // namespace

CutPlan PlanCut(const std::vector<PlanFrame>& frames, int64_t markIn, int64_t markOut,
                const PlanOptions& options)
{
    CutPlan plan;
    std::vector<Group> groups;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].key) {
            groups.push_back({i, frames[i].pts, frames[i].pts});
        } else if (!groups.empty()) {
            groups.back().leadMin = std::min(groups.back().leadMin, frames[i].pts);
        }
    }
    // Frames stored before the first key frame cannot be decoded from it: left out.
    std::vector<int64_t> shown;
    for (size_t i = groups.empty() ? frames.size() : groups.front().index; i < frames.size(); ++i) {
        shown.push_back(frames[i].pts);
    }
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());

    const auto first = std::lower_bound(shown.begin(), shown.end(), markIn);
    const auto end = std::lower_bound(shown.begin(), shown.end(), markOut);
    if (groups.empty() || first >= end) {
        plan.mode = CutPlan::Mode::NoFrame;
        return plan;
    }
    plan.first = *first;
    plan.end = end == shown.end() ? End : *end;
    plan.frames = int64_t(end - first);

    if (!options.canRebuild) {
        plan.mode = CutPlan::Mode::KeyFrames;
        plan.why = options.whyNot;
        plan.keyIn = groups.front().pts;
        for (const Group& g : groups) {
            if (g.pts <= markIn && g.pts > plan.keyIn) {
                plan.keyIn = g.pts;
            }
        }
        plan.keyOut = plan.end == End ? End : plan.keyIn;
        if (plan.end != End) {
            for (const Group& g : groups) {
                if (g.pts <= plan.end && g.pts > plan.keyOut) {
                    plan.keyOut = g.pts;
                }
            }
        }
        return plan;
    }

    plan.mode = CutPlan::Mode::Exact;
    auto rebuild = [&](int64_t from, int64_t to) {
        Rebuild r;
        r.from = from;
        r.to = to;
        size_t start = 0; // the key frame showing last at or before `from`
        for (size_t g = 1; g < groups.size(); ++g) {
            if (groups[g].pts <= from && groups[g].pts > groups[start].pts) {
                start = g;
            }
        }
        r.decodeFrom = groups[start].pts;
        r.decodeTo = End;
        if (to != End) {
            for (size_t g = start + 1; g < groups.size(); ++g) {
                if (groups[g].leadMin >= to) {
                    r.decodeTo = groups[g].pts;
                    break;
                }
            }
        }
        r.skip = CountIn(shown, r.decodeFrom, from);
        r.count = to == End ? -1 : CountIn(shown, from, to);
        return r;
    };

    // The copy starts on the section's earliest key frame that can start one.
    const Group* copyStart = nullptr;
    for (const Group& g : groups) {
        const bool inside = g.pts >= plan.first && (plan.end == End || g.pts < plan.end);
        const bool usable = options.openGop || g.leadMin == g.pts;
        if (inside && usable && (!copyStart || g.pts < copyStart->pts)) {
            copyStart = &g;
        }
    }
    // It stops before the later key frame whose group (with its leading pictures) starts last
    // but not after the section's end, or runs to the stream's end with the section.
    if (copyStart) {
        int64_t best = copyStart->pts;
        for (const Group& g : groups) {
            if (g.index > copyStart->index && g.leadMin > best &&
                (plan.end == End || g.leadMin <= plan.end)) {
                best = g.leadMin;
                plan.copyTo = g.pts;
            }
        }
        if (plan.end == End) {
            best = End;
            plan.copyTo = End;
        }
        if (best > copyStart->pts) {
            plan.hasCopy = true;
            plan.copyFrom = copyStart->pts;
            plan.copyEnd = best;
            plan.copyDropsLeading = copyStart->leadMin < copyStart->pts;
        }
    }
    if (!plan.hasCopy) {
        plan.copyTo = End;
        plan.copyEnd = End;
        plan.hasTail = true;
        plan.tail = rebuild(plan.first, plan.end);
        return plan;
    }
    if (plan.first < plan.copyFrom) {
        plan.hasHead = true;
        plan.head = rebuild(plan.first, plan.copyFrom);
    }
    if (plan.copyEnd != End && plan.copyEnd < plan.end) {
        plan.hasTail = true;
        plan.tail = rebuild(plan.copyEnd, plan.end);
    }
    return plan;
}

} // namespace cut
