/* Duskwind's replay engine: plays an XM module from memory into 16-bit stereo, exactly as the
 * Duskwind intro hears it, with a floating-point 32-voice mixer.
 *
 * C99 and C++. Link with the shared library (pkg-config duskwind, or find_package(Duskwind) and
 * the target Duskwind::duskwind) or the static one (pkg-config --static duskwind, or the target
 * Duskwind::duskwind_static). Either exports only the dw_* calls below; the engine needs only the
 * C and C++ runtimes.
 *
 *   char error[128];
 *   dw_player* player = dw_player_open(bytes, size, 44100, error, sizeof error);
 *   if (!player) { fprintf(stderr, "%s\n", error); return 1; }
 *   int16_t frames[2 * 1024];
 *   dw_player_render(player, frames, 1024);   (1024 frames: left, right, left, right, ...)
 *   dw_player_close(player);
 *
 * Glossary. frame: one stereo pair of signed 16-bit samples, left first. rate: frames per
 * second. order: a position in the module's order list, 0-based. row: a row of the pattern that
 * the order names, 0-based.
 *
 * Threads. A player has no global state and takes no locks: any number of players may play side
 * by side, each on any thread, as long as one thread at a time calls into a given player.
 * dw_version may be called from any thread at any time.
 */
#ifndef DUSKWIND_DUSKWIND_H
#define DUSKWIND_DUSKWIND_H

#include <stddef.h>
#include <stdint.h>

/* The engine's version; dw_version() gives the same string. The build takes the project's
 * version from these lines. */
#define DUSKWIND_VERSION_MAJOR 1
#define DUSKWIND_VERSION_MINOR 0
#define DUSKWIND_VERSION_PATCH 0
#define DUSKWIND_VERSION_STRING "1.0.0"

/* DW_API marks the calls the libraries export; everything else in them is hidden. On Windows a
 * program using the DLL may define DUSKWIND_DLL for direct imports (it links without as well). */
#if defined(_WIN32) || defined(__CYGWIN__)
#if defined(DUSKWIND_BUILDING_DLL)
#define DW_API __declspec(dllexport)
#elif defined(DUSKWIND_DLL)
#define DW_API __declspec(dllimport)
#else
#define DW_API
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define DW_API __attribute__((visibility("default")))
#else
#define DW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One loaded module and everything that plays it: the song's position, its 32 channels, the
 * mixer's voices and the output's constants. Opaque; made by dw_player_open. */
typedef struct dw_player dw_player;

/* Loads an XM module from memory and makes a player for it at the given rate.
 *
 * module, size: the module's bytes. The player copies what it keeps; the bytes may be released
 *   as soon as the call returns.
 * rate: output frames per second, 1000 to 384000 (the intro plays at 44100).
 * error, error_size: on failure, a one-line reason (no newline) is written here, cut to fit and
 *   always terminated; error may be NULL, and error_size 0.
 *
 * Returns the player, or NULL when the bytes are not an XM module the engine can play, the rate
 * is outside the range, or memory ran out. The player starts at the beginning of the song.
 * Thread safety: safe from any thread; the new player belongs to the caller. */
DW_API dw_player* dw_player_open(const void* module, size_t size, int32_t rate, char* error, size_t error_size);

/* Renders the next frame_count frames into frames (2 * frame_count int16_t values: left, right,
 * ...): exactly what the intro's output ring receives for the same song from its start. The song
 * plays on through its restart position as in the intro, for ever; the result does not depend on
 * how the frames are split over calls.
 *
 * Returns the frames written: frame_count, or 0 when p or frames is NULL.
 * Thread safety: one thread at a time per player. */
DW_API size_t dw_player_render(dw_player* p, int16_t* frames, size_t frame_count);

/* Where the player stands. order and row are those the song had reached when the output block
 * holding the last frame rendered was computed (the intro's position display reads the same),
 * in full: order 0..255, row 0..65534 (patterns hold up to 65535 rows); both are 0 before
 * anything is rendered. frames_rendered counts every frame rendered since the
 * player was opened. Any pointer may be NULL; a NULL p gives zeros.
 * Thread safety: one thread at a time per player, as dw_player_render. */
DW_API void dw_player_position(const dw_player* p, int32_t* order, int32_t* row, int64_t* frames_rendered);

/* The length of one pass of the song, in frames at the player's rate: from the start to the
 * first jump back to an order already played (the restart at the end of the order list, a
 * backward position jump, or a break or jump onto an order played before). Worked out once, by
 * running the song's sequencer without mixing; the player's own position is not touched.
 * loops_back (may be NULL) is set to 1 when the song reaches such a jump, or to 0 when it has
 * not within 24 hours of music, in which case the result is the frames of those 24 hours (or of
 * what the measure's bound on rows reached, for a module built to make it slow).
 * Returns 0 (and loops_back 0) for a NULL p, or when memory runs out; the next call asks again.
 * Thread safety: one thread at a time per player. */
DW_API int64_t dw_player_duration(const dw_player* p, int32_t* loops_back);

/* The length of the first passes passes of the song, in frames at the player's rate, from its
 * start. The first pass runs to the first jump back, as dw_player_duration; each later pass runs
 * from the row that jump landed on to the next jump back to an order played in that pass (the
 * row that begins a pass counts its order as played). The song's position and tempo carry over
 * from pass to pass, so later passes may be shorter or longer than the first. Worked out by
 * running the song's sequencer without mixing, each time it is asked; the player's own position
 * is not touched.
 * passes: 1 to 65535.
 * loops_back (may be NULL) is set to 1 when every pass ends in such a jump within 24 hours of
 * music, or to 0, in which case the result is the frames of those 24 hours (or of what the
 * measure's bound on rows reached, for a module built to make it slow).
 * Returns 0 (and loops_back 0) for a NULL p, passes out of range, or when memory runs out.
 * Thread safety: one thread at a time per player. */
DW_API int64_t dw_player_passes_duration(const dw_player* p, int32_t passes, int32_t* loops_back);

/* Starts the song again at row 0 of order position order, as if it had played up to there: the
 * channels and voices start afresh, the speed and tempo are those the song has where it first
 * plays that order from its start, and the song's time (dw_player_song_time) is set to that point
 * (0 for an order the song never reaches from its start, which keeps the start's speed and
 * tempo). The next frame rendered is the first of that row. frames_rendered of
 * dw_player_position keeps counting.
 * Returns 1, or 0 with nothing changed for a NULL p, an order outside the song, or when memory
 * runs out.
 * Thread safety: one thread at a time per player. */
DW_API int dw_player_seek_order(dw_player* p, int32_t order);

/* The song's time at the end of the frames rendered so far, in frames at the player's rate: the
 * frames rendered since the start, or since the last dw_player_seek_order plus where that order
 * first plays. Exact, unlike a time kept in milliseconds per tick. 0 for a NULL p.
 * Thread safety: one thread at a time per player. */
DW_API int64_t dw_player_song_time(const dw_player* p);

/* The compatibility report: what the module uses that this engine plays differently from other
 * trackers (every E command is ignored, a key off with a tick goes off on the row's first tick,
 * panning is mirrored, effects with no XM meaning do nothing), and what the loader repaired (a
 * file cut short, counts past the engine's limits, loops and envelopes that did not fit). One
 * line per note, repairs first. Worked out when the player was opened.
 * dw_player_note_count returns how many notes there are (0 for a NULL p).
 * dw_player_note returns note index (0 to count - 1) as a line without a newline, owned by the
 * player and valid until dw_player_close, or NULL for an index out of range; repaired (may be
 * NULL) is set to 1 for a repair and 0 for a difference in playing.
 * Thread safety: any thread, as long as no other call is closing p. */
DW_API int32_t dw_player_note_count(const dw_player* p);
DW_API const char* dw_player_note(const dw_player* p, int32_t index, int32_t* repaired);

/* What the module declares, as the engine plays it: a value the header stores outside the range
 * below is reported as the engine plays it. */
typedef struct dw_module_info {
    char name[21];        /* the module's name from its header, trailing blanks dropped */
    int32_t channels;     /* pattern channels played, 0..32 */
    int32_t song_length;  /* order positions played, 0..256 (a stored length above 256 plays
                           * 256, one of 0x8000 or more none) */
    int32_t restart;      /* order position the song goes on at after the last one,
                           * 0..song_length - 1, or 0 (a restart outside the song plays as 0) */
    int32_t patterns;     /* patterns, including those the order list names and the file
                           * lacks, 0..65535 */
    int32_t instruments;  /* 0..32767 */
    int32_t speed;        /* ticks per row at the start, 1..32767 (0 or less plays as 1) */
    int32_t bpm;          /* beats per minute at the start, 1..32767 (0 or less plays as 125) */
    int32_t linear;       /* 1: linear frequency table; 0: Amiga table */
} dw_module_info;

/* Fills info (which must not be NULL) with what the player's module declares; all zeros for a
 * NULL p. Thread safety: one thread at a time per player. */
DW_API void dw_player_info(const dw_player* p, dw_module_info* info);

/* Releases the player and everything it holds. NULL does nothing.
 * Thread safety: no other call may be running on p. */
DW_API void dw_player_close(dw_player* p);

/* The engine's version, e.g. "1.0.0". A static string. Thread safety: any thread. */
DW_API const char* dw_version(void);

#ifdef __cplusplus
}
#endif

#endif
