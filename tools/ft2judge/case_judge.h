// Judging one playback case: how each case of the FT2 case set is read (left against right,
// silent, two channel groups' stereo images, the order of spoken words, the pan law against
// its recording, a song that must be heard at all), rendered in a playing mode and judged by
// the signal comparison. A module not in the table is read left against right. Any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sequencer/player.h"
#include "tools/ft2judge/case_render.h"
#include "tools/ft2judge/signal_compare.h"

namespace duskwind::ft2judge {

enum class CaseKind { leftRight, silent, images, speech, panLaw, heard };
const char* caseKindName(CaseKind kind);

struct CaseRule {
    const char* name;  // the module's file name without .xm
    CaseKind kind;
    std::vector<int> groupA, groupB;  // images: the channels (from 0) of each render
    int neverInstrument = 0;          // speech: never heard (from 1)
    int lastInstrument = 0;           // speech: the last word heard
    int leftRecording = 0;            // pan law: instruments holding the recording's sides
    int rightRecording = 0;
    int heardRows = 0;                // heard: rows of the first pass that must sound
};
// The rule for a case by its name; leftRight for a name not in the table.
CaseRule caseRule(const std::string& name);

// What a render is judged on: ours by default; tests give others (a render altered on purpose).
struct CaseResult {
    CaseKind kind = CaseKind::leftRight;
    Verdict verdict;
    double seconds = 0;       // the first pass's length as rendered
    bool passEnded = true;    // false: the pass did not end within the render limit
};

// Renders the module in the mode as the case's rule asks and judges it. A module that cannot be
// loaded fails with the loader's reason.
CaseResult judgeCase(const std::vector<std::uint8_t>& module, const std::string& name, PlayMode mode);
// The same with another renderer: it renders the module's first pass for a request (whose mode
// it may ignore), or says why it cannot (a renderer that cannot keep only some channels or
// instruments cannot judge the cases that need it).
using CaseRenderer = std::function<bool(const RenderRequest& request, Render* render, std::string* reason)>;
CaseResult judgeCase(const std::vector<std::uint8_t>& module, const std::string& name, PlayMode mode,
                     const CaseRenderer& renderer);

// The case's name from a path: the file name without its .xm ending.
std::string caseName(const std::string& path);

// The parts of the judgement, for tests that feed in altered renders.
Verdict judgeLeftRight(const std::vector<float>& left, const std::vector<float>& right);
struct StereoRender {
    std::vector<float> left, right;
};
// A case's recording of the other tracker, for the pan law: its two sides, or empty ones.
StereoRender panLawRecording(const std::vector<std::uint8_t>& module, const CaseRule& rule);
Verdict judgeImages(const StereoRender& a, const StereoRender& b);
// Each row's level on each side against the recording's, after one gain per side.
struct RowSpan {
    std::int64_t begin, end;  // frames
};
Verdict judgePanLaw(const StereoRender& render, const StereoRender& recording, const std::vector<RowSpan>& rows);
// The rows' levels (dBFS over each row's middle) of the render and the recording, side by side.
std::string panLawTable(const StereoRender& render, const StereoRender& recording, const std::vector<RowSpan>& rows);
// The rows of a render as spans of frames, each to the next row's start (the last to the end).
std::vector<RowSpan> rowSpans(const Render& render);

}  // namespace duskwind::ft2judge
