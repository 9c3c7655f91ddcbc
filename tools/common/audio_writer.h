// Encoding 16-bit stereo frames into an audio file on an output: WAV or FLAC, chosen by name or
// by the output's extension. The PCM written is exactly the frames given, in their order. Which
// formats a build writes, and which of them stream (go to a pipe as they are written, with no
// seek back), depends on the writer the build has. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/common/output_file.h"

namespace duskwind {

enum class AudioFormat { wav, flac };

// "wav" or "flac", in any case.
bool audioFormatByName(const std::string& name, AudioFormat* format);
// By the path's extension (.wav, .flac, in any case); false when it has neither.
bool audioFormatByExtension(const std::string& path, AudioFormat* format);
const char* audioFormatName(AudioFormat format);
// The format a render writes: the one --format names (formatOption, null when not given), else
// the one the output's extension names, else WAV when the output is written through
// (throughStream: standard output, a device such as /dev/null, a FIFO). False with the reason
// when the name is unknown, a file's extension says nothing, or this build cannot write it.
bool chooseAudioFormat(const char* formatOption, const std::string& outputPath, bool throughStream,
                       AudioFormat* format, std::string* reason);
// The --format lines of a tool's usage text, saying which formats this build writes and how
// each goes to a pipe.
std::string audioFormatHelp();
// The most frames one file of the format can describe.
std::uint64_t audioFormatMaxFrames(AudioFormat format);

// Whether this build has a writer for the format.
bool audioFormatAvailable(AudioFormat format);
// Whether the format can be written where the output cannot seek; one that cannot asks the
// output for a spool (OutputRequest::seekable).
bool audioFormatStreams(AudioFormat format);

struct AudioWriter;

// What a file says beside its frames: how many there will be (so that a WAV header on a pipe
// states the true length before the first frame), and the tags: the title (the module's name)
// and the comment (the tracker that made it). Empty tags are left out; the rest are kept to
// printable UTF-8 (a module's texts are in no known encoding).
struct AudioDetails {
    std::uint64_t frames = 0;
    std::string title;
    std::string comment;
};

// Starts a file of the format at the rate on an open output; null with the reason when the
// encoder refuses.
AudioWriter* beginAudio(OutputFile* output, AudioFormat format, std::int32_t rate, const AudioDetails& details,
                        std::string* reason);
// A tag's text as files hold it: control bytes become blanks, bytes of no valid UTF-8 sequence
// '?', trailing blanks dropped.
std::string tagText(const std::string& text);
// Appends interleaved frames, left first. False with the reason (the system's, when writing
// failed) when not all were written.
bool writeAudio(AudioWriter* writer, const std::int16_t* frames, std::size_t count, std::string* reason);
// Completes the file (its header) and releases the writer. The output is committed after.
bool finishAudio(AudioWriter* writer, std::string* reason);
// Releases the writer without completing the file; the output is abandoned after.
void abandonAudio(AudioWriter* writer);

}  // namespace duskwind
