// The stream adapter of the loader: takes a stream's whole content into memory and hands it to
// the loader, which reads only memory. Main thread only, like the stream layer.
#include "music/xm_stream_loader.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace duskwind {

LoadFailure loadFailure = LoadFailure::none;

namespace {

// The stream's content from its start: its size from a seek to the end, then read in pieces
// until the stream has no more.
std::vector<std::uint8_t> wholeStream(StreamHandle* stream) {
    streamSeek(stream, 0, 2);
    const std::int32_t size = streamTell(stream);
    streamSeek(stream, 0, 0);
    std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
    std::size_t have = 0;
    while (have < bytes.size()) {
        const std::uint32_t got = streamRead(bytes.data() + have, static_cast<std::uint32_t>(bytes.size() - have), stream);
        if (got == 0) break;
        have += got;
    }
    bytes.resize(have);
    return bytes;
}

}  // namespace

bool readXm(Song* song, StreamHandle* stream) {
    if (!song || !stream) {
        loadFailure = LoadFailure::cannotOpen;
        return false;
    }
    const std::vector<std::uint8_t> bytes = wholeStream(stream);
    return readXmFromMemory(song, bytes.data(), bytes.size(), &loadFailure);
}

Song* loadSong(StreamName name, SampleLoader sampleLoader) {
    loadFailure = LoadFailure::none;
    auto* song = static_cast<Song*>(std::calloc(1, sizeof(Song)));
    if (!song) {
        loadFailure = LoadFailure::outOfMemory;
        return nullptr;
    }
    StreamHandle* stream = streamOpen(name, 0, 0);
    if (!stream) {
        std::free(song);
        loadFailure = LoadFailure::cannotOpen;
        return nullptr;
    }
    song->sampleLoader = sampleLoader;
    const bool read = readXm(song, stream);
    streamClose(stream);
    if (!read) {
        freeSong(song);
        return nullptr;
    }
    return song;
}

}  // namespace duskwind
