// The case table and each kind's judgement. The table names the cases that are not read left
// against right, with what their reading needs (channel groups, instruments, rows).
#include "tools/ft2judge/case_judge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/ft2judge/case_render.h"

namespace duskwind::ft2judge {

namespace {

// Levels below this count as silence in the row-by-row and heard judgements.
constexpr double audibleDb = -40.0;
// The largest a row's level may stray from the recording's after the side's constant gain: the
// pan laws told apart here differ by 3 dB at the centre.
constexpr double panLawToleranceDb = 1.5;
// A row's level is taken over its middle, away from the ramps at its edges.
constexpr double rowSkipStart = 0.25;
constexpr double rowSkipEnd = 0.1;

// After the two channel groups the values are positional: neverInstrument, lastInstrument,
// leftRecording, rightRecording, heardRows. So 1, 3 in PatLoop-Various means instrument 1 must
// stay unheard and 3 must speak last, and the zeros in later rows only fill the places before the
// fields they need.
const CaseRule rules[] = {
    {"E90", CaseKind::silent, {}, {}},
    {"FineVol-LinkMem", CaseKind::silent, {}, {}},
    {"SamplePortaInInstrument", CaseKind::silent, {}, {}},
    {"PanMemory", CaseKind::images, {0}, {1}},
    {"PanOff", CaseKind::images, {0}, {1}},
    {"PanSlideZero", CaseKind::images, {0}, {1, 2, 3}},
    {"PatLoop-Various", CaseKind::speech, {}, {}, 1, 3},
    {"FT2PanLaw", CaseKind::panLaw, {}, {}, 0, 0, 2, 3},
    {"pathead", CaseKind::heard, {}, {}, 0, 0, 0, 0, 8},
};

// Builds a failing verdict. A default Verdict counts as a pass in these functions, so they create
// one and replace it only on failure.
Verdict failed(Measure measure, double seconds, const std::string& reason) {
    Verdict v;
    v.pass = false;
    v.measure = measure;
    v.failSeconds = seconds;
    v.reason = reason;
    return v;
}

double peakLevel(const StereoRender& r) {
    // The starting value is also the answer for an empty render, which therefore falls below
    // audibleDb.
    double best = -120.0;
    for (std::size_t start = 0; start < std::max(r.left.size(), r.right.size()); start += frameHop) {
        best = std::max({best, levelDb(r.left, start, start + frameHop), levelDb(r.right, start, start + frameHop)});
    }
    return best;
}

// One hop above audibleDb on either side is enough to pass; a peak of exactly -40 dB still fails.
Verdict nothingHeard(const StereoRender& r) {
    if (peakLevel(r) > audibleDb) return {};
    return failed(Measure::level, 0.0, "level: nothing is heard (never above -40 dBFS)");
}

// The frames where sound begins after at least 50 ms below audibleDb; the last of them, or -1.
double lastOnsetSeconds(const StereoRender& r) {
    double last = -1.0;
    // Starting with a full count of quiet hops lets a sound in the very first hop count as an
    // onset.
    int quiet = faultFrames;
    for (std::size_t start = 0; start < std::max(r.left.size(), r.right.size()); start += frameHop) {
        const double level = std::max(levelDb(r.left, start, start + frameHop), levelDb(r.right, start, start + frameHop));
        if (level > audibleDb) {
            // Gaps shorter than faultFrames hops do not start a new onset, so brief dips inside a
            // word leave its start where it was. Each later onset overwrites the earlier one.
            if (quiet >= faultFrames) last = static_cast<double>(start) / judgeRate;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return last;
}

// Runs the renderer and, on failure, stores the failing verdict in the result itself, so a caller
// only has to return that result.
bool render(const CaseRenderer& renderer, const RenderRequest& request, Render* out, CaseResult* result) {
    std::string reason;
    if (!renderer(request, out, &reason)) {
        result->verdict = failed(Measure::none, 0.0, "cannot be played: " + reason);
        return false;
    }
    return true;
}

}  // namespace

const char* caseKindName(CaseKind kind) {
    switch (kind) {
    case CaseKind::leftRight: return "left=right";
    case CaseKind::silent: return "silent";
    case CaseKind::images: return "images";
    case CaseKind::speech: return "speech";
    case CaseKind::panLaw: return "pan law";
    case CaseKind::heard: return "heard";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "?";
}

CaseRule caseRule(const std::string& name) {
    // The match is exact and case-sensitive, on the name as caseName gives it, without folder or
    // ending.
    for (const CaseRule& rule : rules) {
        if (name == rule.name) return rule;
    }
    return CaseRule{"", CaseKind::leftRight, {}, {}};
}

std::string caseName(const std::string& path) {
    // With no separator find_last_of gives npos, and adding 1 wraps to 0, so the whole path is
    // kept.
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    // The length test leaves a file called just ".xm" with its name instead of an empty one.
    // "songs/E90.xm" becomes "E90"; a mixed-case ending such as ".Xm" stays on.
    if (name.size() > 3 && (name.ends_with(".xm") || name.ends_with(".XM"))) name.resize(name.size() - 3);
    return name;
}

Verdict judgeLeftRight(const std::vector<float>& left, const std::vector<float>& right) {
    // Tested before the comparison, so that a render with no sound on either side cannot pass
    // merely because its sides agree.
    const Verdict quiet = nothingHeard({left, right});
    if (!quiet.pass) return quiet;
    return compareSignals(left, right, "left", "right");
}

Verdict judgeImages(const StereoRender& a, const StereoRender& b) {
    const Verdict quietA = nothingHeard(a);
    if (!quietA.pass) return quietA;
    Verdict left = compareSignals(a.left, b.left, "first group", "second group");
    Verdict right = compareSignals(a.right, b.right, "first group", "second group");
    if (!left.pass) left.reason = "left side: " + left.reason;
    if (!right.pass) right.reason = "right side: " + right.reason;
    // If the left side passes, the right side's verdict is the answer whether it passes or fails.
    // When both fail, the earlier failure is reported, and a tie goes to the left.
    if (left.pass) return right;
    if (right.pass) return left;
    return left.failSeconds <= right.failSeconds ? left : right;
}

namespace {

// Levels under this floor are raised to it before they are compared, and a rendered row at or
// below it has no say in the gain.
constexpr double panLawFloorDb = -70.0;

// A row's level over its middle, away from the ramps at its edges.
double rowLevel(const std::vector<float>& side, const RowSpan& row) {
    const auto length = static_cast<double>(row.end - row.begin);
    // Example: a row from frame 2000 to 3000 is measured from 2250 to 2900. The offsets are
    // truncated to whole frames.
    const auto begin = static_cast<std::size_t>(row.begin + static_cast<std::int64_t>(length * rowSkipStart));
    const auto end = static_cast<std::size_t>(row.end - static_cast<std::int64_t>(length * rowSkipEnd));
    return levelDb(side, begin, end);
}

}  // namespace

// The levels are printed as measured, before any gain is taken out, so a constant distance between
// a side's two columns is not a mismatch in judgePanLaw's sense.
std::string panLawTable(const StereoRender& render, const StereoRender& recording, const std::vector<RowSpan>& rows) {
    std::string out = "  row  time     left  recorded    right  recorded\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "  %3zu  %5.2f  %7.1f  %8.1f  %7.1f  %8.1f\n", i,
                      static_cast<double>(rows[i].begin) / judgeRate, rowLevel(render.left, rows[i]),
                      rowLevel(recording.left, rows[i]), rowLevel(render.right, rows[i]),
                      rowLevel(recording.right, rows[i]));
        out += line;
    }
    return out;
}

// Judges each side on its own: it measures all rows, takes the median level difference as that
// side's gain, then looks for the first row that strays from it. A constant loudness difference
// thus passes, while a level that changes wrongly from row to row fails.
Verdict judgePanLaw(const StereoRender& render, const StereoRender& recording, const std::vector<RowSpan>& rows) {
    struct Side {
        const std::vector<float>* ours;
        const std::vector<float>* theirs;
        const char* name;
    };
    const Side sides[2] = {{&render.left, &recording.left, "left"}, {&render.right, &recording.right, "right"}};
    Verdict first;
    for (const Side& side : sides) {
        std::vector<double> ourLevels;
        std::vector<double> theirLevels;
        for (const RowSpan& row : rows) {
            ourLevels.push_back(rowLevel(*side.ours, row));
            theirLevels.push_back(rowLevel(*side.theirs, row));
        }
        // The gain: the median difference over the rows where the recording is clearly heard.
        std::vector<double> heard;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (theirLevels[i] > audibleDb && ourLevels[i] > panLawFloorDb) heard.push_back(ourLevels[i] - theirLevels[i]);
        }
        // Without a shared audible row there is no gain to take. This ends the judgement at once,
        // even if the left side has already given a failure.
        if (heard.empty()) {
            return failed(Measure::panLaw, 0.0, std::string("pan law: no row where both the recording's and the ") +
                                                    "render's " + side.name + " side sound");
        }
        // Only the middle element needs its sorted place; for an even count it is the upper one,
        // such as the third smallest of four. The median keeps a few wrong rows from shifting the
        // gain. The list loses its row order here, which nothing later needs.
        std::nth_element(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(heard.size() / 2), heard.end());
        const double gain = heard[heard.size() / 2];
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Silence matches silence whatever the gain.
            const double off = std::max(ourLevels[i] - gain, panLawFloorDb) - std::max(theirLevels[i], panLawFloorDb);
            if (std::abs(off) <= panLawToleranceDb) continue;
            const double seconds = static_cast<double>(rows[i].begin) / judgeRate;
            // Rows run forward in time, so once this side's first stray row is no earlier than the
            // failure already held, its later rows cannot be either. An earlier one replaces the
            // held failure.
            if (!first.pass && first.failSeconds <= seconds) break;
            char text[160];
            std::snprintf(text, sizeof text, "pan law at %s (row %zu): %s side %+.1f dB from the recording after a gain of %+.1f dB",
                          formatSeconds(seconds).c_str(), i, side.name, off, gain);
            first = failed(Measure::panLaw, seconds, text);
            break;
        }
    }
    return first;
}

std::vector<RowSpan> rowSpans(const Render& render) {
    std::vector<RowSpan> rows;
    for (std::size_t i = 0; i < render.rows.size(); ++i) {
        // Example: rows starting at frames 0 and 5000 in a render of 12000 frames give the spans 0
        // to 5000 and 5000 to 12000.
        const std::int64_t end = i + 1 < render.rows.size() ? render.rows[i + 1].frame
                                                            : static_cast<std::int64_t>(render.left.size());
        rows.push_back({render.rows[i].frame, end});
    }
    return rows;
}

StereoRender panLawRecording(const std::vector<std::uint8_t>& module, const CaseRule& rule) {
    // The rule's instrument numbers count from 1, so the 0 of a rule without a recording gives
    // empty sides. The samples come from the module itself, whichever renderer plays the case.
    return {instrumentSample(module, rule.leftRecording), instrumentSample(module, rule.rightRecording)};
}

CaseResult judgeCase(const std::vector<std::uint8_t>& module, const std::string& name, PlayMode mode) {
    // Capturing the module by reference is enough, because the renderer is used only until the
    // call returns.
    return judgeCase(module, name, mode, [&module](const RenderRequest& request, Render* out, std::string* reason) {
        return renderModule(module, request, out, reason);
    });
}

CaseResult judgeCase(const std::vector<std::uint8_t>& module, const std::string& name, PlayMode mode,
                     const CaseRenderer& renderer) {
    const CaseRule rule = caseRule(name);
    CaseResult result;
    result.kind = rule.kind;
    // One request serves all the renders of a case: the mode is set once, and the kinds that need
    // several renders change only the channels or instruments between them.
    RenderRequest request;
    request.mode = mode;
    Render main;
    // Every kind needs this unfiltered render, if only for the length and passEnded. A pass that
    // did not end is reported in the result but does not change the verdict.
    if (!render(renderer, request, &main, &result)) return result;
    result.seconds = static_cast<double>(main.left.size()) / judgeRate;
    result.passEnded = main.passEnded;

    switch (rule.kind) {
    case CaseKind::leftRight:
        result.verdict = judgeLeftRight(main.left, main.right);
        break;
    case CaseKind::silent:
        result.verdict = judgeSilence(main.left, main.right);
        break;
    // The two groups are rendered separately from the same module, so their stereo images can be
    // compared over time. The full render gives no signal to this verdict.
    case CaseKind::images: {
        Render a, b;
        request.channels = rule.groupA;
        if (!render(renderer, request, &a, &result)) return result;
        request.channels = rule.groupB;
        if (!render(renderer, request, &b, &result)) return result;
        result.verdict = judgeImages({a.left, a.right}, {b.left, b.right});
        break;
    }
    case CaseKind::speech: {
        // Each instrument heard alone: its words are where that render sounds.
        std::vector<double> onsets;
        for (int instrument = 1; instrument <= main.instrumentCount; ++instrument) {
            Render solo;
            request.instruments = {instrument};
            if (!render(renderer, request, &solo, &result)) return result;
            const double onset = lastOnsetSeconds({solo.left, solo.right});
            onsets.push_back(onset);
            // judgeSilence passes when nothing sounds, so a failed verdict here means that the
            // instrument is heard, and failSeconds tells where.
            const Verdict heard = judgeSilence(solo.left, solo.right);
            if (instrument == rule.neverInstrument && !heard.pass) {
                result.verdict = failed(Measure::order, heard.failSeconds,
                                        "order: instrument " + std::to_string(instrument) + " is heard at " +
                                            formatSeconds(heard.failSeconds) + "; it must never be");
                return result;
            }
        }
        if (onsets.empty()) {
            result.verdict = failed(Measure::order, 0.0, "order: the module has no instrument");
            break;
        }
        // Position i holds instrument i + 1. Onsets of -1, 1.2 and 3.4 seconds select instrument
        // 3; on equal times the lower number wins.
        const auto last = std::max_element(onsets.begin(), onsets.end());
        // If even the latest onset is -1, no instrument was heard, and 0 stands for none.
        const int lastHeard = *last < 0 ? 0 : static_cast<int>(last - onsets.begin()) + 1;
        if (lastHeard != rule.lastInstrument) {
            // The clamp keeps that -1 from being reported as a time.
            result.verdict = failed(Measure::order, std::max(*last, 0.0),
                                    "order: the last word heard is instrument " + std::to_string(lastHeard) +
                                        "'s, not instrument " + std::to_string(rule.lastInstrument) + "'s");
        }
        break;
    }
    case CaseKind::panLaw:
        result.verdict = judgePanLaw({main.left, main.right}, panLawRecording(module, rule), rowSpans(main));
        break;
    case CaseKind::heard: {
        int sounding = 0;
        // A row is measured from its first frame to its last here, without the trimming of
        // rowLevel, and either side may make it count.
        for (const RowSpan& row : rowSpans(main)) {
            const auto b = static_cast<std::size_t>(row.begin);
            const auto e = static_cast<std::size_t>(row.end);
            if (std::max(levelDb(main.left, b, e), levelDb(main.right, b, e)) > audibleDb) ++sounding;
        }
        // More sounding rows than asked for also pass; the number is a minimum.
        if (sounding < rule.heardRows) {
            result.verdict = failed(Measure::level, 0.0,
                                    "level: " + std::to_string(sounding) + " rows of the first pass sound, not " +
                                        std::to_string(rule.heardRows));
        }
        break;
    }
    }
    return result;
}

}  // namespace duskwind::ft2judge
