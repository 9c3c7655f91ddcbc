// What --info tells about a module: the header's texts and counts, the length of one pass, and
// every instrument with its samples (name, length, loop, bit depth), as plain text for a person
// or as JSON for a program. One plain record, filled by the tool from what the engine loaded.
// Portable; main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace duskwind {

struct SampleInfo {
    std::string name;
    std::uint32_t frames = 0;
    enum class Loop { none, forward, pingPong } loop = Loop::none;
    std::uint32_t loopStart = 0;   // frames, when it loops
    std::uint32_t loopLength = 0;
    int bits = 8;                  // as stored in the file: 8 or 16
    int volume = 0;                // 0..64
    int finetune = 0;              // -128..127, in 1/128 semitone
    int relativeNote = 0;
    int panning = 128;             // 0..255
};

struct InstrumentInfo {
    std::string name;
    std::vector<SampleInfo> samples;
};

struct ModuleInfo {
    std::string path;
    std::string title;
    std::string tracker;
    double durationSeconds = -1;  // one pass; negative when it does not end within 24 hours
    int channels = 0;
    int songLength = 0;
    int restart = 0;
    int patterns = 0;
    int speed = 0;
    int bpm = 0;
    bool linear = false;
    std::vector<InstrumentInfo> instruments;  // in the module's order: instrument k is numbered k + 1
};

// Lines for a person, every text shown through shownText.
std::string formatModuleInfo(const ModuleInfo& info);
// One JSON object (with a newline): every string escaped (quotes, backslashes, control bytes as
// \u00XX; bytes of no valid UTF-8 sequence as U+FFFD, so the text is valid UTF-8), the duration in
// seconds or null.
std::string moduleInfoJson(const ModuleInfo& info);
// A JSON string literal of the text, escaped as above.
std::string jsonString(const std::string& text);

}  // namespace duskwind
