// The WAV writer: a 44-byte RIFF header for PCM, 2 channels, 16 bits, little-endian throughout,
// written into a temporary file that is renamed over the path when complete.
#include "tools/wav/wav_writer.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace {

// A name beside the target that no other run picks at the same moment.
std::string temporaryNameFor(const std::string& path) {
    // The tag is drawn afresh on each call, so two runs writing to the same target get different
    // names. With tag 0x1a2b, "song.wav" becomes "song.wav.00001a2b.partial", in the same folder
    // because the suffix goes after the whole path.
    std::random_device entropy;
    const unsigned tag = entropy();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.partial", tag);
    return path + suffix;
}

}  // namespace

bool wavBegin(WavWriter* writer, const std::string& path, std::int32_t rate) {
    *writer = WavWriter{};
    writer->path = path;
    writer->rate = rate;
    writer->tempPath = temporaryNameFor(path);
    writer->file = std::fopen(writer->tempPath.c_str(), "wb");
    if (writer->file == nullptr) {
        writer->failed = true;
        return false;
    }
    std::uint8_t header[wavHeaderBytes];
    // The frame count is not known yet, so the header says 0. Writing it now moves the position
    // past its bytes, and the first samples land behind it.
    fillWavHeader(header, rate, 0);
    if (std::fwrite(header, 1, sizeof header, writer->file) != sizeof header) {
        // The file stays open here, unlike after a failed fopen, so wavFinish or wavAbandon must
        // still close and remove it.
        writer->failed = true;
    }
    return !writer->failed;
}

bool wavAppend(WavWriter* writer, const std::int16_t* frames, std::uint32_t count) {
    if (writer->failed || writer->file == nullptr) {
        return false;
    }
    // The sum is made in 64 bits and cannot wrap. A refused append marks the writer as failed, so
    // wavFinish discards the file instead of keeping a shortened one.
    if (writer->frames + count > wavMaxFrames) {
        writer->failed = true;
        return false;
    }
    // Two samples of two bytes make a frame: 3 frames are 6 samples and 12 bytes.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 4);
    putLittleEndianSamples(bytes.data(), frames, static_cast<std::size_t>(count) * 2);
    if (std::fwrite(bytes.data(), 1, bytes.size(), writer->file) != bytes.size()) {
        writer->failed = true;
        return false;
    }
    writer->frames += count;
    return true;
}

bool wavFinish(WavWriter* writer) {
    if (writer->file == nullptr) {
        return false;
    }
    if (!writer->failed) {
        std::uint8_t header[wavHeaderBytes];
        fillWavHeader(header, writer->rate, writer->frames);
        writer->failed = std::fseek(writer->file, 0, SEEK_SET) != 0 ||
                         std::fwrite(header, 1, sizeof header, writer->file) != sizeof header;
    }
    // fclose stands first so that it runs even after a failure. It flushes buffered data, so a
    // late write error shows up here, before the rename.
    writer->failed = (std::fclose(writer->file) != 0) || writer->failed;
    writer->file = nullptr;
    if (!writer->failed) {
        std::error_code error;
        std::filesystem::rename(writer->tempPath, writer->path, error);
        writer->failed = static_cast<bool>(error);
    }
    if (writer->failed) {
        std::error_code ignored;
        std::filesystem::remove(writer->tempPath, ignored);
        return false;
    }
    return true;
}

void wavAbandon(WavWriter* writer) {
    if (writer->file != nullptr) {
        std::fclose(writer->file);
        writer->file = nullptr;
    }
    std::error_code ignored;
    std::filesystem::remove(writer->tempPath, ignored);
    writer->failed = true;
}
