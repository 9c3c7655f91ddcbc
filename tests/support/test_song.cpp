// Test stream source over a byte buffer and small module builders shared by the engine tests.
#include "tests/support/test_song.h"

#include "music/memory_source.h"
#include "music/stream_source.h"
#include "music/xm_stream_loader.h"
#include "tools/xm_writer/module_builder.h"

namespace duskwind {

namespace {

// Feeds byte vectors to the song loader through the memory stream state, and builds small modules
// to load that way. serveBytes records the vector and registers the callbacks; on a load
// servedOpen points the memory state at the bytes, and servedClose notes the final position before
// clearing it. All of this state is file-wide, so one buffer is served at a time, and the position
// and open count describe what happened since the last serveBytes.
const std::vector<std::uint8_t>* servedBytes = nullptr;
// Stays -1 until a served stream is closed, which tells "never closed" from "closed at position
// 0".
std::int32_t closePosition = -1;
int openCount = 0;

// Any non-null value opens; an empty buffer has no data address of its own.
const std::uint8_t emptyData[1] = {0};

void* servedOpen(StreamName) {
    ++openCount;
    // The source stays registered after loadSongFromBytes drops its pointer, so a later open lands
    // here and fails; it is still counted.
    if (!servedBytes) return nullptr;
    memoryData = servedBytes->empty() ? emptyData : servedBytes->data();
    memorySize = static_cast<std::uint32_t>(servedBytes->size());
    memoryPosition = 0;
    return const_cast<std::uint8_t*>(memoryData);
}

// The bytes belong to the test; the memory state forgets them so nothing points at them later.
void servedClose(void*) {
    // Must come before the reset below, or the position would read 0 after every load.
    closePosition = memoryPosition;
    memoryData = nullptr;
    memorySize = 0;
    memoryPosition = 0;
}

}  // namespace

void serveBytes(const std::vector<std::uint8_t>& bytes) {
    servedBytes = &bytes;
    closePosition = -1;
    openCount = 0;
    registerStreamSource(servedOpen, servedClose, memoryRead, memorySeek, memoryTell);
}

Song* loadSongFromBytes(const std::vector<std::uint8_t>& bytes, SampleLoader sampleLoader) {
    serveBytes(bytes);
    Song* song = loadSong(resourceName(1), sampleLoader);
    // The bytes may be a temporary, such as the writeXm result in loadSongFromModule, so the
    // pointer is dropped before they die.
    servedBytes = nullptr;
    return song;
}

Song* loadSongFromModule(const XmModule& module, SampleLoader sampleLoader) {
    return loadSongFromBytes(writeXm(module), sampleLoader);
}

std::int32_t lastClosePosition() { return closePosition; }
int servedOpenCount() { return openCount; }

XmModule oneChannelModule(const std::vector<XmCell>& rows, const XmSample& sample) {
    XmModule module;
    module.channels = 1;
    module.orders = {0};
    XmPattern pattern;
    pattern.rows = rows.empty() ? 1 : static_cast<int>(rows.size());
    pattern.cells = rows;
    module.patterns.push_back(pattern);
    module.instruments.push_back(instrumentOf(sample));
    return module;
}

XmModule rowsModule(const std::vector<std::uint8_t>& orders, int patterns, int rows) {
    XmModule module;
    module.channels = 2;
    module.orders = orders;
    addEmptyPatterns(module, patterns, rows);
    for (XmPattern& pattern : module.patterns) pattern.cells[0] = XmCell{49, 1, 0, 0, 0};
    module.instruments.push_back(instrumentOf(rampSample(100)));
    return module;
}

XmCell& cellOf(XmModule& module, int pattern, int row, int channel) { return cellAt(module, pattern, row, channel); }

}  // namespace duskwind
