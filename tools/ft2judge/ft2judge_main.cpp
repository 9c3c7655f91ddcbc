// ft2judge: renders each playback case given (module files, or folders of them) in a playing
// mode and prints one line per case: PASS or FAIL, how the case is read, the first pass's
// length, and for a failure where the first fault begins and in which measure. Exit status 0
// when every case passes, 1 when one fails or cannot be read, 2 for a usage error.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/common/arguments.h"
#include "tools/common/messages.h"
#include "tools/common/module_file.h"
#include "tools/ft2judge/case_judge.h"

using namespace duskwind;

namespace {

// Covers this tool's own options; those that takeCommonOption handles are described by
// commonOptionsHelp. A new option here needs both a branch in main's loop and a line in this text.
std::string usage() {
    return std::string("usage: ft2judge [--mode ft2|intro] [--detail] MODULE.xm|FOLDER...\n"
                       "  --mode M     the playing mode to render in (default ft2)\n"
                       "  --detail     after a left/right case's line, its frames around the first fault\n"
                       "               (or its first second when it passes): levels, spectrum distance, pitch\n") +
           commonOptionsHelp();
}

}  // namespace

int main(int argc, char** argv) {
    Messages messages;
    messages.tool = "ft2judge";
    CommonOptions common;
    PlayMode mode = PlayMode::ft2;
    bool detail = false;
    std::vector<std::string> paths;
    ArgumentReader reader(argc, argv);
    while (reader.next()) {
        // Shared options are tried first, so the branches below see only what takeCommonOption did
        // not take.
        if (takeCommonOption(reader, &common)) continue;
        if (reader.isOption("--mode")) {
            const char* value = reader.value();
            // A missing value becomes an empty string, since building a std::string from a null
            // pointer is undefined; it then ends in the usage error below like an unknown mode.
            const std::string text = value != nullptr ? value : "";
            if (text == "ft2") {
                mode = PlayMode::ft2;
            } else if (text == "intro") {
                mode = PlayMode::intro;
            } else {
                printUsageError(messages, "--mode wants ft2 or intro, not '" + text + "'");
                return 2;
            }
        } else if (reader.isFlag("--detail")) {
            detail = true;
        } else if (reader.isOperand()) {
            paths.emplace_back(reader.word());
        } else {
            printUsageError(messages, std::string("unknown option ") + reader.word());
            return 2;
        }
    }
    // Answered only after the whole command line is read, so a bad option still gives status 2
    // even beside a request for help. It must come before the check for paths, or asking for help
    // without a module would be a usage error.
    if (answerHelpOrVersion(common, "ft2judge", usage())) return 0;
    if (paths.empty()) {
        printUsageError(messages, "no module given");
        return 2;
    }
    std::vector<std::string> modules;
    for (const std::string& path : paths) {
        std::error_code error;
        // With the error_code overload a path that does not exist gives false instead of throwing,
        // so it joins the modules as a file and is reported when it is read.
        if (std::filesystem::is_directory(path, error)) {
            std::vector<std::string> found;
            // Lists the folder itself, not its subfolders. The suffix test applies only here: a
            // file named on the command line is taken whatever its ending.
            for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
                const std::string name = entry.path().string();
                if (name.ends_with(".xm") || name.ends_with(".XM")) found.push_back(name);
            }
            // A directory iterator promises no order, so each folder's cases are sorted to keep
            // the output the same from run to run. The arguments themselves stay in the order
            // given.
            std::sort(found.begin(), found.end());
            modules.insert(modules.end(), found.begin(), found.end());
        } else {
            modules.push_back(path);
        }
    }

    int passed = 0;
    int failed = 0;
    for (const std::string& path : modules) {
        std::vector<std::uint8_t> bytes;
        std::string reason;
        if (!readModuleFile(path.c_str(), &bytes, &reason)) {
            printError(messages, path, reason);
            // An unreadable module counts as a failure and the run goes on, so passed and failed
            // together add up to modules.size().
            ++failed;
            continue;
        }
        const std::string name = duskwind::ft2judge::caseName(path);
        const duskwind::ft2judge::CaseResult result = duskwind::ft2judge::judgeCase(bytes, name, mode);
        char line[512];
        // snprintf cuts a reason too long for the buffer; the newline is added by the printf
        // below, so even a cut line ends properly.
        std::snprintf(line, sizeof line, "%-26s %s  %-10s %7.2f s%s  %s", name.c_str(),
                      result.verdict.pass ? "PASS" : "FAIL", duskwind::ft2judge::caseKindName(result.kind), result.seconds,
                      result.passEnded ? " " : "+", result.verdict.reason.c_str());
        std::printf("%s\n", line);
        (result.verdict.pass ? passed : failed) += 1;
        // The detail tables need the samples, so the case is rendered again in the same mode. Here
        // the table goes by row spans and failSeconds is not used.
        if (detail && result.kind == ft2judge::CaseKind::panLaw) {
            ft2judge::RenderRequest request;
            request.mode = mode;
            ft2judge::Render render;
            if (ft2judge::renderModule(bytes, request, &render, &reason)) {
                std::printf("%s", ft2judge::panLawTable({render.left, render.right},
                                                        ft2judge::panLawRecording(bytes, ft2judge::caseRule(name)),
                                                        ft2judge::rowSpans(render)).c_str());
            }
        }
        if (detail && result.kind == ft2judge::CaseKind::images) {
            const ft2judge::CaseRule rule = ft2judge::caseRule(name);
            ft2judge::RenderRequest request;
            request.mode = mode;
            ft2judge::Render a, b;
            // One request serves both renders, with only the channels replaced in between. An
            // empty group would mean all channels.
            request.channels = rule.groupA;
            const bool okA = ft2judge::renderModule(bytes, request, &a, &reason);
            request.channels = rule.groupB;
            if (okA && ft2judge::renderModule(bytes, request, &b, &reason)) {
                // Turns the fault's time into a frame index: 1.5 s * 44100 / 441 = frame 150, so
                // the table runs from frame 140 to 180, both included.
                const auto at = static_cast<std::size_t>(result.verdict.failSeconds * ft2judge::judgeRate /
                                                         static_cast<double>(ft2judge::frameHop));
                // The test keeps the unsigned subtraction from wrapping: a fault at frame 4 starts
                // the table at 0. The far end needs no such care, as frameTable stops at the
                // longer side's last frame.
                const std::size_t from = at > 10 ? at - 10 : 0;
                std::printf("left sides, first group against second\n%s",
                            ft2judge::frameTable(ft2judge::analyse(a.left), ft2judge::analyse(b.left), from, from + 40).c_str());
                std::printf("right sides, first group against second\n%s",
                            ft2judge::frameTable(ft2judge::analyse(a.right), ft2judge::analyse(b.right), from, from + 40).c_str());
            }
        }
        if (detail && result.kind == ft2judge::CaseKind::leftRight) {
            ft2judge::RenderRequest request;
            request.mode = mode;
            ft2judge::Render render;
            if (ft2judge::renderModule(bytes, request, &render, &reason)) {
                const auto at = static_cast<std::size_t>(result.verdict.failSeconds * ft2judge::judgeRate /
                                                         static_cast<double>(ft2judge::frameHop));
                const std::size_t from = at > 10 ? at - 10 : 0;
                // Left is side a and right is side b, so a pitch of +0.25 means the right lies a
                // quarter semitone above the left.
                std::printf("%s", ft2judge::frameTable(ft2judge::analyse(render.left), ft2judge::analyse(render.right),
                                                       from, from + 40).c_str());
            }
        }
    }
    std::printf("%d of %zu cases pass in the %s mode (+: the pass did not end within the render limit)\n", passed,
                modules.size(), mode == PlayMode::ft2 ? "ft2" : "intro");
    return failed == 0 ? 0 : 1;
}
