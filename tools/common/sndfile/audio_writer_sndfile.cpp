// WAV and FLAC through libsndfile, which writes to the output through its virtual I/O, so the
// output decides what a seek means and the system's reason for a failed write is kept (the
// library's own text for it is about the encoder, not the disk).
//
// WAV completes its header by a seek back. On an output that cannot seek (a pipe) the header
// is made first in memory, with the length the render will have, and sent before the frames;
// the closing header write, which cannot seek back, is dropped. FLAC streams: on an output
// that cannot seek, the encoder's closing seek back (to patch the sample count and
// checksum into the stream's first block) fails, and what it writes until it is back where the
// stream stands is dropped; the stream stays valid, with its length unstated, as the format
// allows.
#include <sndfile.h>

#include <cstring>
#include <utility>
#include <vector>

#include "tools/common/audio_writer.h"

namespace duskwind {

struct AudioWriter {
    OutputFile* output = nullptr;
    SNDFILE* file = nullptr;
    SF_VIRTUAL_IO io{};
    bool preparing = false;            // the header is made in memory, before the output sees it
    std::vector<unsigned char> header;
    sf_count_t headerPosition = 0;
    bool dropping = false;
    sf_count_t droppedPosition = 0;  // where the encoder believes it writes while dropping
    std::string writeFailure;
};

namespace {

sf_count_t position(const AudioWriter& writer) {
    if (writer.preparing) return writer.headerPosition;
    return writer.dropping ? writer.droppedPosition : writer.output->position;
}

sf_count_t lengthOf(void* user) {
    const auto* writer = static_cast<AudioWriter*>(user);
    return writer->preparing ? static_cast<sf_count_t>(writer->header.size()) : writer->output->length;
}

sf_count_t seekTo(sf_count_t offset, int whence, void* user) {
    auto* writer = static_cast<AudioWriter*>(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target += position(*writer);
    if (whence == SEEK_END) target += lengthOf(user);
    if (writer->preparing) {
        if (target < 0) return -1;
        writer->headerPosition = target;
        return target;
    }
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
    if (writer->preparing) {
        const auto end = static_cast<std::size_t>(writer->headerPosition + count);
        if (writer->header.size() < end) writer->header.resize(end);
        std::memcpy(writer->header.data() + writer->headerPosition, bytes, static_cast<std::size_t>(count));
        writer->headerPosition += count;
        return count;
    }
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

void putLittle32(unsigned char* at, std::uint64_t value) {
    for (int k = 0; k < 4; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}

// The header made in memory, given the sizes of the frames to come: the RIFF size and that of
// the data chunk, the last chunk of the header. False when the header is not laid out so.
bool stateLength(std::vector<unsigned char>* header, std::uint64_t frames) {
    std::vector<unsigned char>& bytes = *header;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint64_t size = static_cast<std::uint64_t>(bytes[at + 4]) | bytes[at + 5] << 8 |
                                   bytes[at + 6] << 16 | static_cast<std::uint64_t>(bytes[at + 7]) << 24;
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (at + 8 != bytes.size()) return false;
            putLittle32(bytes.data() + at + 4, frames * 4);
            putLittle32(bytes.data() + 4, bytes.size() - 8 + frames * 4);
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

}  // namespace

bool audioFormatAvailable(AudioFormat) { return true; }

bool audioFormatStreams(AudioFormat) { return true; }

AudioWriter* beginAudio(OutputFile* output, AudioFormat format, std::int32_t rate, const AudioDetails& details,
                        std::string* reason) {
    auto* writer = new AudioWriter;
    writer->output = output;
    writer->io = SF_VIRTUAL_IO{lengthOf, seekTo, readNothing, writeBytes, tellPosition};
    writer->preparing = format == AudioFormat::wav && !output->seekable;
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
    // Set before the first frame, the tags go into the header (WAV: LIST INFO; FLAC: Vorbis
    // comments).
    // No software tag: the library adds its own name to it, which a build without it could not
    // write the same.
    const std::pair<int, const std::string*> tags[] = {{SF_STR_TITLE, &details.title}, {SF_STR_COMMENT, &details.comment}};
    for (const auto& [kind, text] : tags) {
        const std::string tag = tagText(*text);
        if (!tag.empty()) sf_set_string(writer->file, kind, tag.c_str());
    }
    if (writer->preparing) {
        sf_command(writer->file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
        writer->preparing = false;
        if (writer->headerPosition != static_cast<sf_count_t>(writer->header.size()) ||
            !stateLength(&writer->header, details.frames)) {
            *reason = "the encoder's WAV header could not be completed in advance";
            writer->preparing = true;  // what the encoder writes on closing stays in memory
            abandonAudio(writer);
            return nullptr;
        }
        if (!writeOutput(output, writer->header.data(), writer->header.size())) {
            *reason = output->failure;
            writer->preparing = true;
            abandonAudio(writer);
            return nullptr;
        }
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
