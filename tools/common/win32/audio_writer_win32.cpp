// WAV on Windows, where no libsndfile is packaged for the cross build: the header with its tags,
// stating the length the render will have (so that a pipe gets a complete file as it is
// written), the frames as little-endian bytes, and the header's sizes written again once
// complete where the output can seek. The bytes are those libsndfile writes elsewhere, so
// renders compare byte for byte.
#include <vector>

#include "tools/common/audio_writer.h"
#include "tools/common/wav_header.h"

namespace duskwind {

struct AudioWriter {
    OutputFile* output = nullptr;
    std::int32_t rate = 0;
    std::uint64_t frames = 0;
    std::string title, comment;
    std::vector<std::uint8_t> bytes;
};

namespace {

bool writeHeader(AudioWriter* writer, std::uint64_t frames, std::string* reason) {
    const std::vector<std::uint8_t> header = wavHeaderWithTags(writer->rate, frames, writer->title, writer->comment);
    if (!seekOutput(writer->output, 0) || !writeOutput(writer->output, header.data(), header.size())) {
        *reason = writer->output->failure;
        return false;
    }
    return true;
}

}  // namespace

bool audioFormatAvailable(AudioFormat format) { return format == AudioFormat::wav; }

bool audioFormatStreams(AudioFormat) { return true; }

AudioWriter* beginAudio(OutputFile* output, AudioFormat format, std::int32_t rate, const AudioDetails& details,
                        std::string* reason) {
    if (format != AudioFormat::wav) {
        *reason = "this build writes WAV files only";
        return nullptr;
    }
    auto* writer = new AudioWriter{output, rate, 0, tagText(details.title), tagText(details.comment), {}};
    if (!writeHeader(writer, details.frames, reason)) {
        delete writer;
        return nullptr;
    }
    return writer;
}

bool writeAudio(AudioWriter* writer, const std::int16_t* frames, std::size_t count, std::string* reason) {
    if (writer->frames + count > wavMaxFrames) {
        *reason = "more frames than one WAV file can hold";
        return false;
    }
    writer->bytes.resize(count * 4);
    putLittleEndianSamples(writer->bytes.data(), frames, count * 2);
    if (!writeOutput(writer->output, writer->bytes.data(), writer->bytes.size())) {
        *reason = writer->output->failure;
        return false;
    }
    writer->frames += count;
    return true;
}

bool finishAudio(AudioWriter* writer, std::string* reason) {
    // A pipe has its header already, stating the length given at the start.
    const bool ok = !writer->output->seekable || writeHeader(writer, writer->frames, reason);
    delete writer;
    return ok;
}

void abandonAudio(AudioWriter* writer) { delete writer; }

}  // namespace duskwind
