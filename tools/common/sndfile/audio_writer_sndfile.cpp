// WAV and FLAC through libsndfile, which writes to the output through its virtual I/O, so the
// output decides what a seek means and the system's reason for a failed write is kept (the
// library's own text for it is about the encoder, not the disk).
//
// WAV needs a seek back to complete its header: on a pipe the output spools. FLAC streams: on
// an output that cannot seek, the encoder's closing seek back (to patch the sample count and
// checksum into the stream's first block) fails, and what it writes until it is back where the
// stream stands is dropped; the stream stays valid, with its length unstated, as the format
// allows.
#include <sndfile.h>

#include "tools/common/audio_writer.h"

namespace duskwind {

struct AudioWriter {
    OutputFile* output = nullptr;
    SNDFILE* file = nullptr;
    SF_VIRTUAL_IO io{};
    bool dropping = false;
    sf_count_t droppedPosition = 0;  // where the encoder believes it writes while dropping
    std::string writeFailure;
};

namespace {

sf_count_t position(const AudioWriter& writer) {
    return writer.dropping ? writer.droppedPosition : writer.output->position;
}

sf_count_t lengthOf(void* user) { return static_cast<AudioWriter*>(user)->output->length; }

sf_count_t seekTo(sf_count_t offset, int whence, void* user) {
    auto* writer = static_cast<AudioWriter*>(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target += position(*writer);
    if (whence == SEEK_END) target += writer->output->length;
    if (seekOutput(writer->output, target)) {
        writer->dropping = false;
        return target;
    }
    writer->dropping = true;
    writer->droppedPosition = target;
    return -1;
}

sf_count_t readNothing(void*, sf_count_t, void*) { return 0; }

sf_count_t writeBytes(const void* bytes, sf_count_t count, void* user) {
    auto* writer = static_cast<AudioWriter*>(user);
    if (writer->dropping) {
        writer->droppedPosition += count;
        return count;
    }
    if (!writeOutput(writer->output, bytes, static_cast<std::size_t>(count))) {
        if (writer->writeFailure.empty()) writer->writeFailure = writer->output->failure;
        return 0;
    }
    return count;
}

sf_count_t tellPosition(void* user) { return position(*static_cast<AudioWriter*>(user)); }

std::string failureOf(const AudioWriter& writer) {
    if (!writer.writeFailure.empty()) return writer.writeFailure;
    return sf_strerror(writer.file);
}

}  // namespace

bool audioFormatAvailable(AudioFormat) { return true; }

bool audioFormatStreams(AudioFormat format) { return format == AudioFormat::flac; }

AudioWriter* beginAudio(OutputFile* output, AudioFormat format, std::int32_t rate, std::string* reason) {
    auto* writer = new AudioWriter;
    writer->output = output;
    writer->io = SF_VIRTUAL_IO{lengthOf, seekTo, readNothing, writeBytes, tellPosition};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = (format == AudioFormat::flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
    writer->file = sf_open_virtual(&writer->io, SFM_WRITE, &info, writer);
    if (writer->file == nullptr) {
        *reason = writer->writeFailure.empty() ? std::string(sf_strerror(nullptr)) : writer->writeFailure;
        delete writer;
        return nullptr;
    }
    return writer;
}

bool writeAudio(AudioWriter* writer, const std::int16_t* frames, std::size_t count, std::string* reason) {
    const auto wanted = static_cast<sf_count_t>(count);
    if (sf_writef_short(writer->file, frames, wanted) != wanted || !writer->writeFailure.empty()) {
        *reason = failureOf(*writer);
        return false;
    }
    return true;
}

bool finishAudio(AudioWriter* writer, std::string* reason) {
    // The closing header writes fail quietly in the library; the failure kept here says so.
    const bool closed = sf_close(writer->file) == 0;
    writer->file = nullptr;
    const bool ok = closed && writer->writeFailure.empty();
    if (!ok) *reason = writer->writeFailure.empty() ? "the encoder could not complete the file" : writer->writeFailure;
    delete writer;
    return ok;
}

void abandonAudio(AudioWriter* writer) {
    if (writer->file != nullptr) sf_close(writer->file);
    delete writer;
}

}  // namespace duskwind
