// The live output as a tool drives it, through the public header alone: the device opened at a
// rate, a dw_player played through the ring and the streaming thread (as the intro's song is),
// seeks, pause, the limits of what is heard, and the requests that change a playing player's
// channel mutes, gain and sides from the main thread without a lock on the streaming thread.
// One output per process.
#pragma once

#include <cstdint>
#include <string>

#include <duskwind/duskwind.h>

namespace duskwind {

// Thread: main thread only. Needs no stream source: the song comes loaded. False when the rate
// is unusable or there is no device (outputError says why).
bool openOutput(std::int32_t rate, std::int32_t unused);
int closeOutput();
// Thread: main thread; renders the whole ring from the player's position before the device and
// the thread start, as startSong. The player must be the output's rate, stays the caller's, and
// from now until stopPlayer only the streaming thread calls it (or the main thread while the
// thread is stopped: stopPlayer, seekPlayerTime). Its song index is best built before (ask
// dw_player_duration), as a song end set on it is looked up on the streaming thread. False, with
// nothing playing and outputError saying why, as startSong.
bool startPlayer(dw_player* player);
// Thread: main thread; ends the streaming thread; the player is the caller's again.
void stopPlayer();
// Thread: main thread. dw_player_seek_time on the playing player, heard at once as seekSong
// does with an order: the ring is rendered anew from the row that plays at the song's time
// frame. False, with nothing changed, when no player plays or the seek is refused; false as well
// when the ring cannot be handed over again, and the player is then stopped.
bool seekPlayerTime(std::int64_t frame);
// Thread: main thread. As seekPlayerTime, to row 0 of an order (dw_player_seek_order).
bool seekPlayerOrder(std::int32_t order);
// Thread: main thread, at any time, also before a player starts. The playing player's muted
// channels (bit k: channel k, 0..31), its gain as a factor (1: as the engine mixes; applied to
// the float mix before the 16-bit conversion) and its sides swapped; the streaming thread takes
// them up before its next block, about 20 ms of sound, and they are heard with the ring's
// latency. At a gain of 1 with the sides as they are the ring holds the player's own 16-bit
// frames. They stay for the players started later.
void requestChannelMutes(std::uint32_t channels);
void requestGain(float gain);
void requestSwapStereo(bool swap);
// Where the playing player is heard: the order and row (in full) of the block under the play
// cursor and the song's time at the frame heard (dw_player_song_time's scale). Zeros when no
// player plays.
struct LivePosition {
    std::int32_t order;
    std::int32_t row;
    std::int64_t frame;
    double seconds;  // frame at the output's rate
};
LivePosition livePosition();
// Thread: main thread. Holds the device (true) or lets it play on (false): while it is held the
// play cursor stands, so the streaming thread renders nothing and the position heard stays.
void pauseOutput(bool paused);
// Thread: main thread. The most music the device plays of the songs started from now on and of
// the song playing, in frames from the song's start, pauses not counted and seeks not starting
// the count again; after it the ring holds silence. Negative: no limit (the default).
void setPlayLimit(std::int64_t frames);
// Thread: main thread. The song's time (Player::songFrame, or a player's dw_player_song_time: the
// time the position reports) from
// which the ring holds silence, for the songs started from now on and the one playing: where its
// last pass ends, so that what follows is never heard however late the player stops. Negative:
// none (the default).
void setSongEnd(std::int64_t frame);
// Frames of the playing song heard so far, counted as the limit counts them; 0 when none plays.
std::int64_t framesHeard();
// True once a limit is set and the device has played all of it: stopping then cuts nothing.
bool playLimitHeard();
// True when the device went away while the output was open (a sound server that died).
bool outputLost();
// True while the device has been opened but its sound system has not answered yet (a sound
// server that hangs); nothing is heard meanwhile.
bool outputWaiting();
// Why the last open, start or seek failed, or why the device was lost.
std::string outputError();

}  // namespace duskwind
