// Finds the song's bytes among the embedded resources and hands them to the engine.
#include "tools/capture/song_audio.h"

#include <cstdint>

#include "resources/resource_table.h"

namespace duskwind {

namespace {

constexpr int songResource = 3073;

}  // namespace

dw_player* openIntroSong(std::string* error) {
    const ResourceData song = findResource(resourceTypeRawData, songResource);
    if (song.data == nullptr) {
        *error = "the intro's song is not embedded in this program";
        return nullptr;
    }
    char reason[128] = {};
    dw_player* player = dw_player_open(song.data, song.size, songRate, reason, sizeof reason);
    if (player == nullptr) {
        *error = std::string("the intro's song cannot be played: ") + reason;
    }
    return player;
}

}  // namespace duskwind
