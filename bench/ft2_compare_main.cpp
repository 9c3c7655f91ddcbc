// ft2_compare: our engine's playing modes beside Debian's libopenmpt and libxmp, two ways.
//   ft2_compare cases FOLDER
//     Every playback case in the folder judged by the case judge for each renderer (libopenmpt,
//     libxmp, ours in the intro mode, ours in the FT2 mode): a table of PASS/FAIL with the
//     measure of the first fault, and the totals.
//   ft2_compare modules [FOLDER] [--seconds S]
//     The real modules (by default the fetched cache, ${XDG_CACHE_HOME:-~/.cache}/duskwind/modules)
//     that use E commands that change what is heard. Each is rendered for libopenmpt's first
//     pass (at most S seconds, default 120) by all four; each render's level envelope (50 ms RMS
//     in dB, per side) is compared with libopenmpt's, after one constant gain per side, as the
//     mean distance in dB over the frames where either is heard. A table: module, each renderer's
//     distance, the second where ours in the FT2 mode strays most, the E commands used; then the
//     totals, and the same distances with both sides mixed to one (what differs besides panning).
//     --detail NAME adds the per-second distances of the modules whose path holds NAME.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/ft2_compare_peers.h"
#include "music/xm_loader.h"
#include "tools/common/module_file.h"
#include "tools/ft2judge/case_judge.h"
#include "tools/ft2judge/case_render.h"

using namespace duskwind;

namespace {

constexpr std::int32_t rate = 44100;

std::vector<std::string> modulesIn(const std::string& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().string();
        if (name.ends_with(".xm") || name.ends_with(".XM")) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

bool readBytes(const std::string& path, std::vector<std::uint8_t>* bytes) {
    std::string reason;
    if (readModuleFile(path.c_str(), bytes, &reason)) return true;
    std::fprintf(stderr, "ft2_compare: %s: %s\n", path.c_str(), reason.c_str());
    return false;
}

// The rows of a peer's render are not known; the row timing of ours in the intro mode stands in
// (the cases that need rows change no timing).
ft2judge::CaseRenderer peerRenderer(ft2compare::Peer peer, const std::vector<std::uint8_t>& module) {
    return [peer, &module](const ft2judge::RenderRequest& request, ft2judge::Render* render, std::string* reason) {
        std::vector<std::uint8_t> edited;
        if (!ft2compare::editModule(module, request, &edited, reason)) return false;
        if (!ft2compare::renderPeer(peer, edited, 0, render, reason)) return false;
        ft2judge::Render timing;
        ft2judge::RenderRequest ours = request;
        ours.mode = PlayMode::intro;
        if (ft2judge::renderModule(module, ours, &timing, reason)) render->rows = timing.rows;
        render->instrumentCount = timing.instrumentCount;
        return true;
    };
}

int runCases(const std::string& folder) {
    const std::vector<std::string> paths = modulesIn(folder);
    if (paths.empty()) {
        std::fprintf(stderr, "ft2_compare: no .xm files in %s\n", folder.c_str());
        return 1;
    }
    const char* names[4] = {"libopenmpt", "libxmp", "ours intro", "ours ft2"};
    int passes[4] = {0, 0, 0, 0};
    std::printf("%-26s %-14s %-14s %-14s %-14s\n", "case", names[0], names[1], names[2], names[3]);
    for (const std::string& path : paths) {
        std::vector<std::uint8_t> bytes;
        if (!readBytes(path, &bytes)) continue;
        const std::string name = ft2judge::caseName(path);
        ft2judge::CaseResult results[4] = {
            ft2judge::judgeCase(bytes, name, PlayMode::intro, peerRenderer(ft2compare::Peer::libopenmpt, bytes)),
            ft2judge::judgeCase(bytes, name, PlayMode::intro, peerRenderer(ft2compare::Peer::libxmp, bytes)),
            ft2judge::judgeCase(bytes, name, PlayMode::intro),
            ft2judge::judgeCase(bytes, name, PlayMode::ft2),
        };
        std::printf("%-26s", name.c_str());
        for (int i = 0; i < 4; ++i) {
            const ft2judge::Verdict& v = results[i].verdict;
            char cell[32];
            if (v.pass) {
                std::snprintf(cell, sizeof cell, "PASS");
                ++passes[i];
            } else {
                std::snprintf(cell, sizeof cell, "FAIL %s %.2f", ft2judge::measureName(v.measure), v.failSeconds);
            }
            if (std::getenv("FT2_COMPARE_LENGTHS") != nullptr) {
                std::snprintf(cell + std::strlen(cell), sizeof cell - std::strlen(cell), " /%.2f", results[i].seconds);
            }
            std::printf(" %-14s", cell);
        }
        std::printf("\n");
        for (int i = 0; i < 4; ++i) {
            if (!results[i].verdict.pass) std::printf("    %-11s %s\n", names[i], results[i].verdict.reason.c_str());
        }
    }
    std::printf("%-26s", "passed");
    for (int i = 0; i < 4; ++i) std::printf(" %-14s", (std::to_string(passes[i]) + " of " + std::to_string(paths.size())).c_str());
    std::printf("\n");
    return 0;
}

// E sub-commands that change what is heard (not E0 filter, E8, EF), with a non-zero parameter,
// in the patterns the order list plays.
std::string heardExtendedUses(const std::vector<std::uint8_t>& bytes) {
    LoadFailure failure = LoadFailure::none;
    Song* song = loadSongFromMemory(bytes.data(), bytes.size(), nullptr, &failure, nullptr);
    if (song == nullptr) return "";
    std::map<int, int> counts;
    std::vector<bool> seen(static_cast<std::size_t>(song->patternCount), false);
    for (int o = 0; o < song->songLength; ++o) {
        const int index = song->orderTable[o];
        if (index >= song->patternCount || seen[static_cast<std::size_t>(index)]) continue;
        seen[static_cast<std::size_t>(index)] = true;
        const Pattern& pattern = song->patterns[index];
        for (int i = 0; pattern.cells != nullptr && i < pattern.rows * song->channelCount; ++i) {
            const PatternCell& cell = pattern.cells[i];
            const int sub = cell.parameter >> 4;
            if (cell.effect != effectExtended || (cell.parameter & 0x0F) == 0) continue;
            if (sub == 0x0 || sub == 0x8 || sub == 0xF) continue;
            ++counts[sub];
        }
    }
    freeSong(song);
    std::string text;
    for (const auto& [sub, count] : counts) {
        char part[16];
        std::snprintf(part, sizeof part, "%sE%X:%d", text.empty() ? "" : " ", sub, count);
        text += part;
    }
    return text;
}

// 50 ms RMS levels in dB, floored at -60.
std::vector<double> envelope(const std::vector<float>& side, std::size_t frames) {
    constexpr std::size_t window = rate / 20;
    std::vector<double> out;
    for (std::size_t start = 0; start + window <= frames; start += window) {
        out.push_back(std::max(ft2judge::levelDb(side, start, start + window), -60.0));
    }
    return out;
}

// The distance in dB between two renders' envelopes after one gain per side (the median
// difference), over the windows where either side is heard (above -50 dBFS): the mean, and the
// second (20 windows) where the mean is largest, for looking into it.
struct Distance {
    double mean = 0;
    double worstSecond = 0;
    std::vector<double> perSecond;  // the mean distance in each second
};

Distance envelopeDistance(const ft2judge::Render& ours, const ft2judge::Render& reference, std::size_t frames) {
    double sum = 0;
    std::size_t count = 0;
    std::vector<double> perWindow;
    for (int s = 0; s < 2; ++s) {
        const std::vector<double> a = envelope(s == 0 ? ours.left : ours.right, frames);
        const std::vector<double> b = envelope(s == 0 ? reference.left : reference.right, frames);
        perWindow.resize(std::min(a.size(), b.size()), 0.0);
        std::vector<double> d;
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            if (a[i] > -50.0 || b[i] > -50.0) {
                d.push_back(a[i] - b[i]);
                at.push_back(i);
            }
        }
        if (d.empty()) continue;
        std::vector<double> sorted = d;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        const double gain = sorted[sorted.size() / 2];
        for (std::size_t i = 0; i < d.size(); ++i) {
            sum += std::abs(d[i] - gain);
            perWindow[at[i]] += std::abs(d[i] - gain);
        }
        count += d.size();
    }
    Distance result;
    if (count == 0) return result;
    result.mean = sum / static_cast<double>(count);
    double worst = -1;
    for (std::size_t start = 0; start + 20 <= perWindow.size(); start += 10) {
        double total = 0;
        for (std::size_t i = start; i < start + 20; ++i) total += perWindow[i];
        if (total > worst) {
            worst = total;
            result.worstSecond = static_cast<double>(start) / 20.0;
        }
        if (start % 20 == 0) result.perSecond.push_back(total / 40.0);
    }
    return result;
}

// Both sides' mean as both sides: a render's level envelope without its stereo image, so that
// the distance shows what differs besides panning and the pan law.
ft2judge::Render mono(const ft2judge::Render& r) {
    ft2judge::Render out;
    out.left.resize(r.left.size());
    for (std::size_t i = 0; i < r.left.size(); ++i) out.left[i] = 0.5f * (r.left[i] + r.right[i]);
    out.right = out.left;
    return out;
}

int runModules(const std::string& folder, double seconds, const std::string& detailed) {
    const std::vector<std::string> paths = modulesIn(folder);
    if (paths.empty()) {
        std::fprintf(stderr, "ft2_compare: no .xm files in %s (bench/fetch_modules.sh fetches them)\n", folder.c_str());
        return 1;
    }
    std::printf("%-40s %7s %9s %9s %9s %8s %9s %9s  %s\n", "module", "seconds", "ours ft2", "intro", "libxmp",
                "worst at", "ft2 mono", "xmp mono", "E commands heard");
    int modules = 0, atLeastAsClose = 0, monoAtLeastAsClose = 0;
    double sumFt2 = 0, sumIntro = 0, sumXmp = 0, sumFt2Mono = 0, sumXmpMono = 0;
    for (const std::string& path : paths) {
        std::vector<std::uint8_t> bytes;
        if (!readBytes(path, &bytes)) continue;
        const std::string uses = heardExtendedUses(bytes);
        if (uses.empty()) continue;
        std::string reason;
        ft2judge::Render reference;
        if (!ft2compare::renderPeer(ft2compare::Peer::libopenmpt, bytes, 0, &reference, &reason)) {
            std::fprintf(stderr, "ft2_compare: %s: %s\n", path.c_str(), reason.c_str());
            continue;
        }
        const std::size_t frames = std::min(reference.left.size(), static_cast<std::size_t>(seconds * rate));
        ft2judge::Render xmp, ft2, intro;
        ft2judge::RenderRequest request;
        request.maxSeconds = static_cast<double>(frames) / rate;
        request.mode = PlayMode::ft2;
        const bool ok = ft2compare::renderPeer(ft2compare::Peer::libxmp, bytes, static_cast<std::int64_t>(frames), &xmp,
                                               &reason) &&
                        ft2judge::renderModule(bytes, request, &ft2, &reason) &&
                        ft2judge::renderModule(bytes, (request.mode = PlayMode::intro, request), &intro, &reason);
        if (!ok) {
            std::fprintf(stderr, "ft2_compare: %s: %s\n", path.c_str(), reason.c_str());
            continue;
        }
        // Ours stops at its own first pass; a shorter one is compared over its length.
        const std::size_t judged = std::min({frames, ft2.left.size(), intro.left.size(), xmp.left.size()});
        const Distance ft2Distance = envelopeDistance(ft2, reference, judged);
        const double dFt2 = ft2Distance.mean;
        const double dIntro = envelopeDistance(intro, reference, judged).mean;
        const double dXmp = envelopeDistance(xmp, reference, judged).mean;
        const ft2judge::Render referenceMono = mono(reference);
        const double dFt2Mono = envelopeDistance(mono(ft2), referenceMono, judged).mean;
        const double dXmpMono = envelopeDistance(mono(xmp), referenceMono, judged).mean;
        ++modules;
        if (dFt2 <= dXmp) ++atLeastAsClose;
        if (dFt2Mono <= dXmpMono) ++monoAtLeastAsClose;
        sumFt2 += dFt2;
        sumIntro += dIntro;
        sumXmp += dXmp;
        sumFt2Mono += dFt2Mono;
        sumXmpMono += dXmpMono;
        std::printf("%-40s %7.1f %9.2f %9.2f %9.2f %7.1fs %9.2f %9.2f  %s\n",
                    std::filesystem::path(path).filename().string().c_str(), static_cast<double>(judged) / rate, dFt2,
                    dIntro, dXmp, ft2Distance.worstSecond, dFt2Mono, dXmpMono, uses.c_str());
        if (!detailed.empty() && path.find(detailed) != std::string::npos) {
            const Distance xmpDistance = envelopeDistance(xmp, reference, judged);
            std::printf("  second  ours ft2  libxmp\n");
            for (std::size_t i = 0; i < ft2Distance.perSecond.size(); ++i) {
                std::printf("  %6zu  %8.2f  %6.2f\n", i, ft2Distance.perSecond[i],
                            i < xmpDistance.perSecond.size() ? xmpDistance.perSecond[i] : 0.0);
            }
        }
    }
    if (modules == 0) return 1;
    std::printf("%d modules; mean distance to libopenmpt (dB): ours ft2 %.2f, intro %.2f, libxmp %.2f; "
                "ours ft2 at least as close as libxmp in %d\n",
                modules, sumFt2 / modules, sumIntro / modules, sumXmp / modules, atLeastAsClose);
    std::printf("both sides mixed to one (no stereo image): ours ft2 %.2f, libxmp %.2f; ours ft2 at least as close "
                "in %d\n",
                sumFt2Mono / modules, sumXmpMono / modules, monoAtLeastAsClose);
    return 0;
}

std::string defaultModuleFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache != nullptr && *cache != '\0') return std::string(cache) + "/duskwind/modules";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.cache/duskwind/modules";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string usage =
        "usage: ft2_compare cases FOLDER\n"
        "       ft2_compare modules [FOLDER] [--seconds S] [--detail NAME]  (NAME: per-second distances)\n"
        "       ft2_compare frames FILE libopenmpt|libxmp FROM TO  (a peer's frames, as ft2judge --detail)\n"
        "       ft2_compare envelope FILE FROM TO  (50 ms levels of libopenmpt, ours in FT2 mode, libxmp)\n";
    if (argc < 2) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    const std::string what = argv[1];
    if (what == "cases" && argc == 3) return runCases(argv[2]);
    if (what == "envelope" && argc == 5) {
        // ft2_compare envelope FILE FROM TO: the 50 ms levels (dBFS, left/right) of libopenmpt,
        // ours in the FT2 mode and libxmp, side by side.
        std::vector<std::uint8_t> bytes;
        if (!readBytes(argv[2], &bytes)) return 1;
        ft2judge::Render reference, xmp, ft2;
        std::string reason;
        if (!ft2compare::renderPeer(ft2compare::Peer::libopenmpt, bytes, 0, &reference, &reason)) return 1;
        const std::size_t frames = reference.left.size();
        ft2judge::RenderRequest request;
        request.maxSeconds = static_cast<double>(frames) / rate;
        if (!ft2compare::renderPeer(ft2compare::Peer::libxmp, bytes, static_cast<std::int64_t>(frames), &xmp, &reason) ||
            !ft2judge::renderModule(bytes, request, &ft2, &reason)) {
            return 1;
        }
        const ft2judge::Render* renders[3] = {&reference, &ft2, &xmp};
        std::printf("  time   libopenmpt L/R    ours ft2 L/R      libxmp L/R\n");
        for (double t = std::atof(argv[3]); t < std::atof(argv[4]); t += 0.05) {
            const auto at = static_cast<std::size_t>(t * rate);
            std::printf("%6.2f", t);
            for (const ft2judge::Render* r : renders) {
                std::printf("   %6.1f %6.1f", ft2judge::levelDb(r->left, at, at + rate / 20),
                            ft2judge::levelDb(r->right, at, at + rate / 20));
            }
            std::printf("\n");
        }
        return 0;
    }
    if (what == "frames" && argc == 6) {
        // ft2_compare frames FILE libopenmpt|libxmp FROM_SECONDS TO_SECONDS: a peer's left/right frames.
        std::vector<std::uint8_t> bytes;
        if (!readBytes(argv[2], &bytes)) return 1;
        const ft2compare::Peer peer =
            std::string(argv[3]) == "libxmp" ? ft2compare::Peer::libxmp : ft2compare::Peer::libopenmpt;
        ft2judge::Render render;
        std::string reason;
        if (!ft2compare::renderPeer(peer, bytes, 0, &render, &reason)) return 1;
        if (const char* raw = std::getenv("FT2_COMPARE_RAW")) {
            // Both sides as raw 32-bit floats, left then right, for a closer look elsewhere.
            if (std::FILE* f = std::fopen(raw, "wb")) {
                std::fwrite(render.left.data(), sizeof(float), render.left.size(), f);
                std::fwrite(render.right.data(), sizeof(float), render.right.size(), f);
                std::fclose(f);
            }
        }
        const auto frame = [](const char* text) {
            return static_cast<std::size_t>(std::atof(text) * ft2judge::judgeRate / static_cast<double>(ft2judge::frameHop));
        };
        std::printf("%s", ft2judge::frameTable(ft2judge::analyse(render.left), ft2judge::analyse(render.right),
                                               frame(argv[4]), frame(argv[5])).c_str());
        return 0;
    }
    if (what == "modules") {
        std::string folder = defaultModuleFolder();
        double seconds = 120.0;
        std::string detailed;
        for (int i = 2; i < argc; ++i) {
            const std::string word = argv[i];
            if (word == "--seconds" && i + 1 < argc) {
                seconds = std::atof(argv[++i]);
                if (!(seconds > 0)) {
                    std::fputs("ft2_compare: --seconds wants a number above 0\n", stderr);
                    return 2;
                }
            } else if (word == "--detail" && i + 1 < argc) {
                detailed = argv[++i];
            } else {
                folder = word;
            }
        }
        return runModules(folder, seconds, detailed);
    }
    std::fputs(usage.c_str(), stderr);
    return 2;
}
