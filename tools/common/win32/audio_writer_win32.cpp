// WAV on Windows, where no libsndfile is packaged for the cross build: the canonical 44-byte
// header, the frames as little-endian bytes, and the header's sizes written once complete. The
// bytes are those libsndfile writes elsewhere, so renders compare byte for byte.
#include <vector>

#include "tools/common/audio_writer.h"
#include "tools/common/wav_header.h"

namespace duskwind {

struct AudioWriter {
    OutputFile* output = nullptr;
    std::int32_t rate = 0;
    std::uint64_t frames = 0;
    std::vector<std::uint8_t> bytes;
};

namespace {

bool writeHeader(AudioWriter* writer, std::string* reason) {
    std::uint8_t header[wavHeaderBytes];
    fillWavHeader(header, writer->rate, writer->frames);
    if (!seekOutput(writer->output, 0) || !writeOutput(writer->output, header, sizeof header)) {
        *reason = writer->output->failure;
        return false;
    }
    return true;
}

}  // namespace

bool audioFormatAvailable(AudioFormat format) { return format == AudioFormat::wav; }

bool audioFormatStreams(AudioFormat) { return false; }

AudioWriter* beginAudio(OutputFile* output, AudioFormat format, std::int32_t rate, std::string* reason) {
    if (format != AudioFormat::wav) {
        *reason = "this build writes WAV files only";
        return nullptr;
    }
    auto* writer = new AudioWriter{output, rate, 0, {}};
    if (!writeHeader(writer, reason)) {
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
    const bool ok = writeHeader(writer, reason);
    delete writer;
    return ok;
}

void abandonAudio(AudioWriter* writer) { delete writer; }

}  // namespace duskwind
