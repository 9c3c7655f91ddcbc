// Helpers every engine test can use: loading a song from bytes in memory through the built-in
// memory source, and tiny writer-made modules whose sample frames reveal the play position.
#pragma once

#include <cstdint>
#include <vector>

#include "music/song.h"
#include "tools/xm_writer/module_tones.h"
#include "tools/xm_writer/xm_writer.h"

namespace duskwind {

// Installs a stream source that serves these bytes (kept by reference: they must outlive the
// load) through memoryRead, memorySeek and memoryTell, whatever name is opened.
void serveBytes(const std::vector<std::uint8_t>& bytes);

// serveBytes, then loadSong; null when the loader refuses the bytes.
Song* loadSongFromBytes(const std::vector<std::uint8_t>& bytes, SampleLoader sampleLoader = nullptr);
Song* loadSongFromModule(const XmModule& module, SampleLoader sampleLoader = nullptr);

// Where the served stream stood when the loader closed it, and how often it was opened.
std::int32_t lastClosePosition();
int servedOpenCount();

// One channel, one pattern holding the given rows (at least 1), played once, and one
// instrument whose every note plays the given sample.
XmModule oneChannelModule(const std::vector<XmCell>& rows, const XmSample& sample);
// Two channels, patterns of the given rows each with one note on its first cell, played in the
// given orders, and one instrument playing rampSample(100): a song whose length is its rows'.
XmModule rowsModule(const std::vector<std::uint8_t>& orders, int patterns, int rows);
// The cell of a module under construction.
XmCell& cellOf(XmModule& module, int pattern, int row, int channel);

}  // namespace duskwind
