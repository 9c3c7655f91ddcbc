// A game that happens to use the engine's internal names for its own things: records Player,
// Song, Voice and Channel, functions tickSong and freeSong, a global silentSample, and a
// std::unique_ptr<Player> whose destructor is the game's. Linked with the installed engine
// (shared or static) and built without optimisation, so that nothing of the game's is inlined
// away, it must play the module as the engine does: none of its names may stand in for the
// engine's, nor the engine's for its.
//   namesake MODULE RATE FRAMES > pcm     (16-bit stereo, host byte order)
#include <duskwind/duskwind.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// The game's records carry a guard that their destructors check: the engine's records, which
// do not, make them abort.
constexpr unsigned guardValue = 0x5eedf00du;

struct Voice {
    unsigned guard = guardValue;
    int* level = new int(0);
    ~Voice() {
        if (guard != guardValue) std::abort();
        delete level;
    }
};

struct Channel {
    unsigned guard = guardValue;
    Voice voice;
    ~Channel() {
        if (guard != guardValue) std::abort();
    }
};

struct Song {
    unsigned guard = guardValue;
    std::vector<Channel> channels = std::vector<Channel>(3);
    ~Song() {
        if (guard != guardValue) std::abort();
    }
};

struct Player {
    unsigned guard = guardValue;
    std::unique_ptr<Song> song = std::make_unique<Song>();
    ~Player() {
        if (guard != guardValue) std::abort();
    }
};

int silentSample = 7;

int tickSong(Player& player) { return static_cast<int>(player.song->channels.size()); }

bool freeSong(Song* song) {
    delete song;
    return true;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: namesake MODULE RATE FRAMES\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (file == nullptr) return 2;
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);

    // The game's own players live beside the engine's.
    auto game = std::make_unique<Player>();
    char error[128];
    dw_player* p = dw_player_open(bytes.data(), bytes.size(), std::atoi(argv[2]), error, sizeof error);
    if (p == nullptr) {
        std::fprintf(stderr, "namesake: %s\n", error);
        return 1;
    }
    // The calls that make and drop the engine's own records (a dry-run player held in a
    // std::unique_ptr<Player>, a song copy) while the game's are alive.
    std::int32_t loops = 0;
    if (dw_player_duration(p, &loops) <= 0 || dw_player_passes_duration(p, 2, nullptr) <= 0) return 1;
    if (dw_player_seek_order(p, 0) != 1) return 1;
    long long left = std::atoll(argv[3]);
    std::vector<std::int16_t> frames(2 * 4096);
    while (left > 0) {
        const std::size_t n = left < 4096 ? static_cast<std::size_t>(left) : 4096;
        if (dw_player_render(p, frames.data(), n) != n) return 1;
        std::fwrite(frames.data(), sizeof(std::int16_t), 2 * n, stdout);
        left -= static_cast<long long>(n);
    }
    dw_player_close(p);
    Song* song = new Song();
    freeSong(song);
    return tickSong(*game) == 3 && silentSample == 7 ? 0 : 1;
}
