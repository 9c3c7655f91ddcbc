// The two forms of --info: aligned lines and one JSON object.
#include "tools/common/module_info.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "tools/common/messages.h"
#include "tools/common/module_summary.h"

namespace duskwind {

namespace {

// Turns a filled ModuleInfo into either aligned text or one line of JSON. Both forms walk the
// instruments and then their samples in stored order, and both number instruments from 1 and use
// the same loop names. They differ in how they treat strings: the text form passes them through
// shownText, the JSON form through jsonString. Nothing is kept between calls, and the caller
// receives a finished string to print.
const char* loopName(SampleInfo::Loop loop) {
    switch (loop) {
    case SampleInfo::Loop::forward: return "forward";
    case SampleInfo::Loop::pingPong: return "ping-pong";
    case SampleInfo::Loop::none: break;
    }
    return "none";
}

// The pieces one after another. Built by appending: GCC 12 at -O3 reports a false -Wrestrict
// overlap for chains of operator+ on strings.
std::string joined(std::initializer_list<std::string_view> pieces) {
    // The views may point into temporaries, such as the strings whole returns. Those live until
    // the caller's full expression ends, and by then text holds its own copy.
    std::string text;
    for (std::string_view piece : pieces) text.append(piece);
    return text;
}

// Pads the label to 13 columns so that the values line up. The longest labels used here have 11
// characters, which leaves two spaces; one of 13 or more would touch its value, and start cuts it
// at 15.
std::string field(const char* label, const std::string& value) {
    char start[16];
    std::snprintf(start, sizeof start, "%-13s", label);
    return joined({start, value, "\n"});
}

// long long holds every std::uint32_t frame count and loop position as well as the int fields, so
// one helper serves them all.
std::string whole(long long value) { return std::to_string(value); }

}  // namespace

std::string formatModuleInfo(const ModuleInfo& info) {
    std::string text = field("module", shownText(info.path));
    text += field("title", shownText(info.title));
    text += field("tracker", shownText(info.tracker));
    text += field("duration", info.durationSeconds >= 0 ? formatDuration(info.durationSeconds)
                                                         : std::string("no end within 24 hours"));
    text += field("channels", std::to_string(info.channels));
    text += field("song length", joined({whole(info.songLength), " order positions, restart at ", whole(info.restart)}));
    text += field("patterns", std::to_string(info.patterns));
    text += field("speed / BPM", joined({whole(info.speed), " / ", whole(info.bpm)}));
    text += field("frequencies", info.linear ? "linear table" : "Amiga table");
    // The total is needed before the list below, because the heading line states it and picks the
    // singular for exactly one sample.
    std::size_t samples = 0;
    for (const InstrumentInfo& instrument : info.instruments) samples += instrument.samples.size();
    text += field("instruments", joined({whole(static_cast<long long>(info.instruments.size())), ", with ",
                                         whole(static_cast<long long>(samples)), samples == 1 ? " sample" : " samples"}));
    for (std::size_t k = 0; k < info.instruments.size(); ++k) {
        const InstrumentInfo& instrument = info.instruments[k];
        char number[32];
        std::snprintf(number, sizeof number, "%3zu", k + 1);
        text += joined({"  ", number, " ", shownText(instrument.name), "\n"});
        for (std::size_t j = 0; j < instrument.samples.size(); ++j) {
            const SampleInfo& sample = instrument.samples[j];
            char line[160];
            std::snprintf(line, sizeof line, "        %2zu  %7u frames  %2d-bit  loop %s", j + 1, sample.frames,
                          sample.bits, loopName(sample.loop));
            std::string shown = line;
            if (sample.loop != SampleInfo::Loop::none) {
                // Start and length, not start and end: a loop from frame 100 that is 400 frames
                // long shows as " 100+400".
                shown += joined({" ", whole(sample.loopStart), "+", whole(sample.loopLength)});
            }
            // The name goes last because its length varies. When it is empty, the two separating
            // spaces would end the line, so trailing spaces are trimmed before the newline is
            // added.
            shown += joined({"  vol ", whole(sample.volume), "  ", shownText(sample.name)});
            while (!shown.empty() && shown.back() == ' ') shown.pop_back();
            text += joined({shown, "\n"});
        }
    }
    return text;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t k = 0; k < text.size();) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and be
        // taken for control bytes below.
        const auto byte = static_cast<unsigned char>(text[k]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
            ++k;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
            ++k;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++k;
        } else if (const std::size_t length = printableUtf8Length(text, k); length > 0) {
            // An accepted sequence is copied whole and skipped whole, so its continuation bytes
            // are not judged on their own.
            out.append(text, k, length);
            k += length;
        } else {
            // Only one byte is skipped, so a valid sequence right after a bad byte is still found.
            out += "\\ufffd";
            ++k;
        }
    }
    return out + "\"";
}

std::string moduleInfoJson(const ModuleInfo& info) {
    char duration[32] = "null";
    // Zero counts as a known duration; a negative one keeps the unquoted null.
    if (info.durationSeconds >= 0) std::snprintf(duration, sizeof duration, "%.3f", info.durationSeconds);
    std::string json = joined({"{\"path\": ", jsonString(info.path), ", \"title\": ", jsonString(info.title),
                               ", \"tracker\": ", jsonString(info.tracker), ", \"duration_seconds\": ", duration});
    json += joined({", \"channels\": ", whole(info.channels), ", \"song_length\": ", whole(info.songLength),
                    ", \"restart\": ", whole(info.restart), ", \"patterns\": ", whole(info.patterns),
                    ", \"speed\": ", whole(info.speed), ", \"bpm\": ", whole(info.bpm), ", \"frequencies\": \"",
                    info.linear ? "linear" : "amiga", "\", \"instruments\": ["});
    for (std::size_t k = 0; k < info.instruments.size(); ++k) {
        const InstrumentInfo& instrument = info.instruments[k];
        // The separator is written before every element but the first, so an empty list stays []
        // and no comma trails.
        json += joined({k > 0 ? ", " : "", "{\"number\": ", whole(static_cast<long long>(k + 1)),
                        ", \"name\": ", jsonString(instrument.name), ", \"samples\": ["});
        for (std::size_t j = 0; j < instrument.samples.size(); ++j) {
            const SampleInfo& s = instrument.samples[j];
            // Loop start and length are written even when the loop is "none", so every sample
            // object has the same keys.
            json += joined({j > 0 ? ", " : "", "{\"name\": ", jsonString(s.name), ", \"frames\": ", whole(s.frames),
                            ", \"bits\": ", whole(s.bits), ", \"loop\": \"", loopName(s.loop),
                            "\", \"loop_start\": ", whole(s.loopStart), ", \"loop_length\": ", whole(s.loopLength)});
            json += joined({", \"volume\": ", whole(s.volume), ", \"finetune\": ", whole(s.finetune),
                            ", \"relative_note\": ", whole(s.relativeNote), ", \"panning\": ", whole(s.panning), "}"});
        }
        json += "]}";
    }
    return json + "]}\n";
}

}  // namespace duskwind
