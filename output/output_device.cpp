// STUB: replaced by the output.
#include "output/output_device.h"
std::int32_t mixRate = 0;
float invMixRate = 0;
std::int32_t blockFrames = 0;
std::int32_t ringFrames = 0;
std::int32_t blockCount = 0;
std::int16_t* ring = nullptr;
float* mixBuffer = nullptr;
SyncEntry* syncTable = nullptr;
std::int32_t fillIndex = 0;
std::atomic<std::int32_t> playIndex{0};
Song* playingSong = nullptr;
PlatformThread* streamThreadHandle = nullptr;
std::atomic<std::uint8_t> stopRequest{0};
std::atomic<std::uint8_t> fillBusy{0};
std::atomic<std::uint8_t> threadStopped{1};
bool openOutput(std::int32_t, std::int32_t) { return false; }
int closeOutput() { return 0; }
bool startSong(Song*) { return false; }
bool prepareSong(Song*) { return false; }
bool stopSong(Song*) { return false; }
void fillBlock() {}
std::uint8_t getPlayingOrder(const Song*) { return 0; }
std::uint8_t getPlayingRow(const Song*) { return 0; }
