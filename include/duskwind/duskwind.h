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
 * mixer's voices and the output's constants. Opaque; made by dw_player_open or dw_player_create. */
typedef struct dw_player dw_player;

/* One loaded module: its patterns, instruments, samples and header, never changed after loading,
 * so any number of players (on any threads) play it at once without copying it. Opaque; made by
 * dw_module_open. Reference-counted: the caller holds one reference, and every player made from
 * it holds one more, so the caller may close it as soon as its players are made, and a module
 * is never released under a player still playing it. */
typedef struct dw_module dw_module;

/* What a call that can fail reports. DW_OK is 0; every failure is positive. */
typedef enum dw_result {
    DW_OK = 0,
    DW_ERROR_BAD_ARGUMENT = 1,  /* a NULL pointer where one is needed, or a value outside its range */
    DW_ERROR_NOT_XM = 2,        /* the bytes are not an XM module (another format, or cut before its header) */
    DW_ERROR_UNSUPPORTED = 3,   /* an XM module the engine refuses: an instrument with more than 16 samples,
                                   patterns needing more cells than a song may hold */
    DW_ERROR_BAD_RATE = 4,      /* an output rate outside 1000..384000 frames per second */
    DW_ERROR_OUT_OF_MEMORY = 5,
    DW_ERROR_INTERNAL = 6,      /* anything else that went wrong inside the engine */
    DW_RESULT_INT32 = 0x7FFFFFFF /* no result: holds the type at 32 bits, whatever a caller stores in it */
} dw_result;

/* A short fixed text for a result ("ok", "not an XM module", ...), without a newline; a static
 * string, also for a value that is not a dw_result ("unknown result").
 * Thread safety: any thread. */
DW_API const char* dw_result_text(dw_result result);

/* Loads an XM module from memory.
 *
 * module, size: the module's bytes. The module copies what it keeps; the bytes may be released
 *   as soon as the call returns.
 * result (may be NULL): DW_OK, or why nothing was made: DW_ERROR_BAD_ARGUMENT (NULL bytes with a
 *   size), DW_ERROR_NOT_XM, DW_ERROR_UNSUPPORTED, DW_ERROR_OUT_OF_MEMORY.
 * error, error_size: on failure, a one-line reason (no newline) with the particulars (which
 *   instrument, how many samples) is written here, cut to fit and always terminated; error may be
 *   NULL, and error_size 0. On success it is set to the empty string.
 *
 * Returns the module with one reference, the caller's, or NULL.
 * Thread safety: safe from any thread. */
DW_API dw_module* dw_module_open(const void* module, size_t size, dw_result* result, char* error, size_t error_size);

/* Drops the caller's reference to the module. The module is released when its last player is
 * closed too; players already made play on. NULL does nothing.
 * Thread safety: any thread, also while players of the module render on others; one call per
 * reference. */
DW_API void dw_module_close(dw_module* module);

/* The module a player plays (for dw_player_open's players too): borrowed, valid as long as the
 * player is; dw_module_close must not be called on it. NULL for a NULL p.
 * Thread safety: any thread. */
DW_API const dw_module* dw_player_module(const dw_player* p);

/* Playing modes: DW_MODE_DEFAULT plays a module the way the intro does (what dw_player_open
 * plays, and what the pinned output holds); DW_MODE_FT2 follows FT2's own rules, for modules
 * written in that tracker. */
#define DW_MODE_DEFAULT 0
#define DW_MODE_FT2 1

/* dw_player_options.repeat_count for a song that plays on for ever. */
#define DW_REPEAT_FOREVER (-1)

/* How a player is made. Fill it with dw_player_options_init, then change what you need: later
 * versions add fields at the end, and a player made from a record that an older caller's size
 * does not reach gives those fields their defaults. */
typedef struct dw_player_options {
    size_t size;           /* sizeof(dw_player_options) as the caller was compiled; set by init */
    int32_t rate;          /* output frames per second, 1000 to 384000; default 44100 */
    int32_t repeat_count;  /* how often the song plays after its first pass: 0 stops after one pass,
                              N after N more passes (the passes of dw_player_passes_duration),
                              DW_REPEAT_FOREVER (-1, the default, as the intro plays) never stops */
    int32_t mode;          /* DW_MODE_DEFAULT (the default) or DW_MODE_FT2 */
} dw_player_options;

/* Fills options (which may be NULL, doing nothing) with the defaults and sets size.
 * Thread safety: any thread. */
DW_API void dw_player_options_init(dw_player_options* options);

/* Makes a player for the module, at the song's start.
 *
 * module: the module to play; the player takes a reference of its own (see dw_module).
 * options (may be NULL: all defaults): read, not kept.
 * result (may be NULL): DW_OK, or DW_ERROR_BAD_ARGUMENT (no module, a size below that of the
 *   first version of the record, a repeat count below -1, an unknown mode), DW_ERROR_BAD_RATE,
 *   DW_ERROR_OUT_OF_MEMORY.
 *
 * Returns the player, which belongs to the caller (release it with dw_player_close), or NULL.
 * Thread safety: any thread, also while other players of the module render. */
DW_API dw_player* dw_player_create(dw_module* module, const dw_player_options* options, dw_result* result);

/* Loads an XM module from memory and makes a player for it at the given rate, with the default
 * options otherwise: dw_module_open and dw_player_create in one call, the module held by the
 * player alone.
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
 * ...): exactly what the intro's output ring receives for the same song from its start. With the
 * default repeat count the song plays on through its restart position as in the intro, for
 * ever; with a repeat count of 0 or more it ends after its passes (dw_player_set_repeat_count).
 * The result does not depend on how the frames are split over calls.
 *
 * Returns the frames written: frame_count; fewer when the song ends within them (the rest of
 * frames is left as it was), and 0 once it has ended; 0 when p or frames is NULL.
 * Thread safety: one thread at a time per player. */
DW_API size_t dw_player_render(dw_player* p, int16_t* frames, size_t frame_count);

/* Renders the next frame_count frames as floats into frames (2 * frame_count values: left,
 * right, ...): the engine's mix before its conversion to 16 bits, scaled so that 16-bit full
 * scale is 1.0 (the mix divided by 32768). Values are not clipped and may lie beyond -1.0..1.0
 * where the 16-bit output clips. Converting each value v as the engine converts its mix,
 * round-to-nearest-even of v * 32768 held to -32768..32767, gives exactly the bytes
 * dw_player_render gives. Both calls hand out the same stream: they may be mixed freely on one
 * player, each frame handed out once by whichever call comes.
 *
 * Returns the frames written, as dw_player_render (0 for a NULL p or frames).
 * Thread safety: one thread at a time per player. */
DW_API size_t dw_player_render_float(dw_player* p, float* frames, size_t frame_count);

/* Where the player stands. order and row are those the song had reached when the output block
 * holding the last frame rendered was computed (the intro's position display reads the same),
 * in full: order 0..255, row 0..65534 (patterns hold up to 65535 rows); both are 0 before
 * anything is rendered. frames_rendered counts every frame rendered since the
 * player was opened. Any pointer may be NULL; a NULL p gives zeros.
 * Thread safety: one thread at a time per player, as dw_player_render. */
DW_API void dw_player_position(const dw_player* p, int32_t* order, int32_t* row, int64_t* frames_rendered);

/* One pattern channel as it stood when the output block holding the last frame rendered was
 * computed (the same moment dw_player_position reports): what a visualiser shows, or a demo
 * syncs its pictures to. Before anything is rendered, every field is 0 but instrument and sample
 * (-1). */
typedef struct dw_channel_state {
    int32_t order;       /* the song's order position and row then, as the player holds them (full */
    int32_t row;         /*   width, not cut to 8 bits); the same for every channel */
    int32_t note;        /* the channel's note, 1..96 as pattern cells number them (C-0 = 1); the last
                            note the channel took, 0 before any */
    int32_t instrument;  /* the channel's instrument, counted from 0 as dw_module_instrument_name
                            counts it, or -1 before its first note */
    int32_t sample;      /* the sample the channel's voice plays, counted from 0 within the instrument,
                            or -1 when the voice plays none */
    float volume;        /* the voice's final volume, 0.0 to 1.0: channel volume, envelope, fade-out
                            and global volume together (the channel gain and mute not counted) */
    int32_t panning;     /* where the voice is heard: 0 fully left, 128 centre, 255 fully right */
    int32_t frequency;   /* the voice's frequency in Hz (0 before its first note) */
    uint32_t note_count; /* notes started on the channel since the player was made, wrapping at
                            2^32: it moves on every note, also a repeated one and on a muted channel */
    int32_t sounding;    /* 1 while the voice plays a sample at a volume above 0, else 0 */
} dw_channel_state;

/* Fills state with pattern channel channel (0 to 31; channels the module lacks stay silent) as
 * described at dw_channel_state.
 * Returns DW_OK, or DW_ERROR_BAD_ARGUMENT (state untouched) for a NULL p or state or a channel
 * outside 0..31.
 * Thread safety: one thread at a time per player, as dw_player_render. */
DW_API dw_result dw_player_channel_state(const dw_player* p, int32_t channel, dw_channel_state* state);

/* The song's index. Duration, passes, the end of a repeat count and every seek are answered
 * from one dry run of the player's song (its sequencer run without mixing, at the player's rate
 * and in its playing mode), made once per player and taken only as far as the questions so far
 * have needed: the passes, where each order first plays and the song's state each time an order
 * begins. The first question may cost up to that whole dry run (a few milliseconds for a
 * typical song, bounded for any module); later ones reuse it, and a seek then runs at most the
 * rows of one order. None of them touches what the player renders. Not for an audio thread until
 * the index is built: ask dw_player_duration (or set a repeat count) first. */

/* The length of one pass of the song, in frames at the player's rate: from the start to the
 * first jump back to an order already played (the restart at the end of the order list, a
 * backward position jump, or a break or jump onto an order played before; in FT2's mode a
 * pattern loop going back within its pattern is no jump back). The player's own position is not
 * touched.
 * loops_back (may be NULL) is set to 1 when the song reaches such a jump, or to 0 when it has
 * not within 24 hours of music, in which case the result is the frames of those 24 hours (or of
 * what the measure's bound on rows reached, for a module built to make it slow). A pattern loop
 * of FT2's mode that never ends counts as never jumping back: 0 and the 24 hours; so does one that
 * goes back 65536 times within a pass without coming back to a state of its channels' loop
 * counters it was in before (loops nested across many channels), which keeps the measure bounded.
 * Returns 0 (and loops_back 0) for a NULL p, or when memory runs out; the next call asks again.
 * Thread safety: one thread at a time per player. */
DW_API int64_t dw_player_duration(const dw_player* p, int32_t* loops_back);

/* The length of the first passes passes of the song, in frames at the player's rate, from its
 * start. The first pass runs to the first jump back, as dw_player_duration; each later pass runs
 * from the row that jump landed on to the next jump back to an order played in that pass (the
 * row that begins a pass counts its order as played). The song's position and tempo carry over
 * from pass to pass, so later passes may be shorter or longer than the first; once passes repeat
 * one another, the rest are added up without running them. The player's own position is not
 * touched.
 * passes: 1 to 65535.
 * loops_back (may be NULL) is set to 1 when every pass ends in such a jump within 24 hours of
 * music, or to 0, in which case the result is the frames of those 24 hours (or of what the
 * measure's bound on rows reached, for a module built to make it slow).
 * Returns 0 (and loops_back 0) for a NULL p, passes out of range, or when memory runs out.
 * Thread safety: one thread at a time per player. */
DW_API int64_t dw_player_passes_duration(const dw_player* p, int32_t passes, int32_t* loops_back);

/* The most rows one measure of passes runs dry (2^25), whatever the module. */
#define DW_MEASURE_ROW_BOUND 33554432

/* dw_pass_end.ending: how the passes measured ended. */
#define DW_PASS_JUMPS_BACK 0   /* the last pass ended in a jump back (loops_back 1) */
#define DW_PASS_NO_JUMP 1      /* no jump back within 24 hours of music: frames is those 24 hours */
#define DW_PASS_ROW_BOUND 2    /* no jump back within DW_MEASURE_ROW_BOUND rows: frames is theirs */
#define DW_PASS_ENDLESS_LOOP 3 /* a pattern loop of FT2's mode that never ends: the 24 hours */

/* Where measured passes end, beside their length. Later versions add fields at the end; the
 * caller sets size. */
typedef struct dw_pass_end {
    size_t size;          /* sizeof(dw_pass_end) as the caller was compiled: set it before the
                             call, which fills only the fields that size reaches */
    int64_t frames;       /* the passes' length in frames at the player's rate */
    int32_t loops_back;   /* 1 when the last pass ended in a jump back, else 0 */
    int32_t ending;       /* DW_PASS_JUMPS_BACK, DW_PASS_NO_JUMP, DW_PASS_ROW_BOUND or
                             DW_PASS_ENDLESS_LOOP */
    /* With loops_back 1, else all -1 (by_effect 0): */
    int32_t order;        /* the row the jump back lands on, where the next pass begins */
    int32_t row;
    int32_t from_order;   /* the last row the pass played */
    int32_t from_row;
    int32_t by_effect;    /* 1: that row's position jump or pattern break jumped back; 0: the song
                             went on from the end of its pattern, at the order after it or, after
                             the order list's last position, at the restart */
} dw_pass_end;

/* The first passes passes (1 to 65535) of the song played from row 0 of order position
 * start_order, and where the last of them ends. start_order 0 is the song's start: the passes of
 * dw_player_passes_duration and dw_player_duration, from the player's index. Another order plays
 * from its row 0 with the speed and tempo in force where the song, played from its start, first
 * plays it (the start's own for an order the song never reaches, as dw_player_seek_order starts
 * it), its passes counted from there as from a start; the player keeps one index for the last
 * such order asked, so asking it again costs nothing more, and another order costs a dry run of
 * its own. The player's own position is not touched.
 * end->size must be set (see dw_pass_end); the call fills the fields it reaches.
 * Returns DW_OK; DW_ERROR_BAD_ARGUMENT (end untouched) for a NULL p or end, a size below the
 * first version's, passes out of range or an order outside the song (0 is always in it);
 * DW_ERROR_OUT_OF_MEMORY (end untouched; the next call asks again).
 * Thread safety: one thread at a time per player. */
DW_API dw_result dw_player_pass_end(const dw_player* p, int32_t start_order, int32_t passes, dw_pass_end* end);

/* Starts the song again at row 0 of order position order: dw_player_seek (p, order, 0).
 * Returns 1, or 0 with nothing changed for a NULL p, an order outside the song, or when memory
 * runs out.
 * Thread safety: one thread at a time per player. */
DW_API int dw_player_seek_order(dw_player* p, int32_t order);

/* Starts the song again at row row of order position order, as if it had played up to there: the
 * channels and voices start afresh, the speed and tempo are those in force as the song, played
 * from its start, first reaches that row while it first plays that order, and the song's time
 * (dw_player_song_time) is set to where that row begins. When that first play of the order leaves
 * it before the row (a break), the row starts with the speed, tempo and time the order's first
 * play began with; an order the song never reaches from its start keeps the start's speed and
 * tempo and time 0. The next frame rendered is the first of that row. frames_rendered of
 * dw_player_position keeps counting; mute, gains and the repeat count stay; a song that had ended
 * plays on to the end again.
 * order: 0 to the song length - 1 (0 also for a song of no orders); row: 0 to the rows of the
 * pattern the order plays - 1.
 * Returns DW_OK; DW_ERROR_BAD_ARGUMENT, with nothing changed, for a NULL p or an order or row
 * outside the song; DW_ERROR_OUT_OF_MEMORY, with nothing changed, when the index cannot be built.
 * Thread safety: one thread at a time per player. */
DW_API dw_result dw_player_seek(dw_player* p, int32_t order, int32_t row);

/* Starts the song again at the row that plays at the song's time frame (in frames at the
 * player's rate, from the start): the last row that begins at or before it, as the song plays
 * from its start, with the speed and tempo in force there and fresh channels and voices, as
 * dw_player_seek. dw_player_song_time then reports where that row begins, at or before frame;
 * the next frame rendered is the first of that row. A time in a later pass lands on the same row
 * of that pass (passes that repeat one another repeat their rows), keeping the time asked for's
 * distance from the start; with a repeat count, a time past the end of its passes ends the song
 * at once (render calls return 0 until the next seek).
 * Returns DW_OK; DW_ERROR_BAD_ARGUMENT, with nothing changed, for a NULL p, a negative time, or a
 * time past the 24 hours of music (or the measure's bound on rows) of a song that never jumps
 * back; DW_ERROR_OUT_OF_MEMORY, with nothing changed, when the index cannot be built.
 * Thread safety: one thread at a time per player. */
DW_API dw_result dw_player_seek_time(dw_player* p, int64_t frame);

/* The song's time at the end of the frames rendered so far, in frames at the player's rate: the
 * frames rendered since the start, or since the last seek plus the time the seek landed at.
 * Exact, unlike a time kept in milliseconds per tick. 0 for a NULL p.
 * Thread safety: one thread at a time per player. */
DW_API int64_t dw_player_song_time(const dw_player* p);

/* Sets how often the song plays after its first pass: 0 ends it after one pass, N after N more
 * passes, DW_REPEAT_FOREVER (-1) never (the default). The passes are those of
 * dw_player_passes_duration, counted in the song's time from its start: the song ends when
 * dw_player_song_time reaches dw_player_passes_duration(p, repeat_count + 1), so the frames
 * rendered from the start to the end are exactly that many. A seek moves the song's time and so
 * plays on to the same end; a song that has ended plays again after a seek. Counts above 65534
 * play as 65534. A song that does not jump back within 24 hours of music ends there.
 * The end is found in the song's index (see dw_player_duration).
 * Returns DW_OK, DW_ERROR_BAD_ARGUMENT for a NULL p or a count below -1, or
 * DW_ERROR_OUT_OF_MEMORY (the count is then unchanged).
 * Thread safety: one thread at a time per player. */
DW_API dw_result dw_player_set_repeat_count(dw_player* p, int32_t repeat_count);

/* The repeat count set at creation or by dw_player_set_repeat_count; 0 for a NULL p.
 * Thread safety: one thread at a time per player. */
DW_API int32_t dw_player_repeat_count(const dw_player* p);

/* 1 when the song has ended (its passes are all rendered: render calls return 0), else 0, also
 * for a NULL p. Thread safety: one thread at a time per player. */
DW_API int dw_player_ended(const dw_player* p);

/* Mutes (muted non-zero) or unmutes pattern channel channel (0 to 31) of the player. A muted
 * channel plays on unheard: its notes, effects and position go on, only its voice's gains are
 * 0, so unmuting brings it back where the song is. The change reaches the output with the next
 * frames rendered, through the mixer's short gain ramp as any change of volume. Channels the
 * module does not have may be set and change nothing. Seeks keep what is set.
 * Returns DW_OK, or DW_ERROR_BAD_ARGUMENT for a NULL p or a channel outside 0..31.
 * Thread safety: one thread at a time per player. */
DW_API dw_result dw_player_set_channel_mute(dw_player* p, int32_t channel, int muted);

/* 1 when the channel is muted, else 0 (also for a NULL p or a channel outside 0..31).
 * Thread safety: one thread at a time per player. */
DW_API int dw_player_channel_muted(const dw_player* p, int32_t channel);

/* Sets the gain of pattern channel channel (0 to 31): 1.0 (the default) plays it as the song
 * has it, 0.0 silences it, values between scale it. The voice's gains are whole steps of 1/255,
 * so the gain acts in those steps. Apart from that as dw_player_set_channel_mute, with which it
 * combines (a muted channel stays silent whatever its gain).
 * Returns DW_OK, or DW_ERROR_BAD_ARGUMENT for a NULL p, a channel outside 0..31 or a gain
 * outside 0.0..1.0 (NaN included); the gain is then unchanged.
 * Thread safety: one thread at a time per player. */
DW_API dw_result dw_player_set_channel_gain(dw_player* p, int32_t channel, float gain);

/* The channel's gain as set, 0.0 to 1.0, to 1/65536 (0.0 for a NULL p or a channel outside
 * 0..31). Thread safety: one thread at a time per player. */
DW_API float dw_player_channel_gain(const dw_player* p, int32_t channel);

/* The compatibility report: what the module uses that this engine plays differently from other
 * trackers, and what the loader repaired (a file cut short, counts past the engine's limits,
 * loops and envelopes that did not fit). One line per note, repairs first. It depends on the
 * playing mode: in DW_MODE_DEFAULT every E command is ignored, a key off with a tick goes off on
 * the row's first tick, panning is mirrored and effects with no XM meaning do nothing (the lines
 * of what DW_MODE_FT2 plays as the tracker does say so); in DW_MODE_FT2 only what that mode still
 * plays its own way is listed. Worked out for both modes when the module was opened.
 * dw_player_note_count returns how many notes there are for the player's mode (0 for a NULL p).
 * dw_player_note returns note index (0 to count - 1) as a line without a newline, owned by the
 * module and valid as long as the player is, or NULL for an index out of range; repaired (may be
 * NULL) is set to 1 for a repair and 0 for a difference in playing.
 * Thread safety: any thread, as long as no other call is closing p. */
DW_API int32_t dw_player_note_count(const dw_player* p);
DW_API const char* dw_player_note(const dw_player* p, int32_t index, int32_t* repaired);

/* The same report of a module for playing mode mode (DW_MODE_DEFAULT or DW_MODE_FT2), without a
 * player: what dw_player_note_count and dw_player_note give for a player of that mode. The count
 * is 0, and the note NULL, for a NULL module, an unknown mode or an index out of range. A note is
 * owned by the module and valid as long as it is.
 * Thread safety: any thread; the module never changes. */
DW_API int32_t dw_module_note_count(const dw_module* module, int32_t mode);
DW_API const char* dw_module_note(const dw_module* module, int32_t mode, int32_t index, int32_t* repaired);

/* What the module declares, as the engine plays it: a value the header stores outside the range
 * below is reported as the engine plays it. */
typedef struct dw_module_info {
    char name[21];        /* the module's name, as dw_module_name gives it */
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

/* The same for a module (dw_module_info is the record's name): what dw_player_info gives for any
 * player of it. Returns DW_OK, or DW_ERROR_BAD_ARGUMENT (info untouched) for a NULL module or
 * info.
 * Thread safety: any thread; the module never changes. */
DW_API dw_result dw_module_get_info(const dw_module* module, dw_module_info* info);

/* The pattern that order position order (0 to song_length - 1 of dw_module_info) plays: what a
 * player shows beside the order it stands at. -1 for a NULL module or an order outside the song.
 * Thread safety: any thread; the module never changes. */
DW_API int32_t dw_module_order(const dw_module* module, int32_t order);

/* The texts a module stores. Every text is handed out by one rule: the stored bytes up to the
 * first zero byte, trailing blanks dropped, and each byte outside printable ASCII (0x20..0x7E:
 * control bytes, DEL, and bytes of 0x80 and above, whose encoding the file does not say) given
 * as '?'. So a text is plain ASCII (also valid UTF-8), safe to print on a terminal, and at most
 * as long as its field: 20 bytes for the module's and the tracker's name, 22 for an instrument's
 * or a sample's. Each result is owned by the module, valid as long as it is (for a player's
 * module, as long as the player), and the same pointer every time.
 * Instruments and samples are counted from 0 here (instrument i is the one pattern cells name
 * i + 1). Thread safety: any thread; the module never changes. */

/* The module's name; NULL for a NULL module. */
DW_API const char* dw_module_name(const dw_module* module);
/* The name of the tracker that wrote the module, as it stored it; NULL for a NULL module. */
DW_API const char* dw_module_tracker(const dw_module* module);
/* The number of instruments (0 for a NULL module). */
DW_API int32_t dw_module_instrument_count(const dw_module* module);
/* The name of instrument instrument, or NULL for an index outside 0..count - 1. */
DW_API const char* dw_module_instrument_name(const dw_module* module, int32_t instrument);
/* The number of samples of instrument instrument, 0..16 (0 for an index outside the module). */
DW_API int32_t dw_module_sample_count(const dw_module* module, int32_t instrument);
/* The name of sample sample of instrument instrument, or NULL for an index outside the module. */
DW_API const char* dw_module_sample_name(const dw_module* module, int32_t instrument, int32_t sample);

/* dw_sample_info.loop_mode. */
#define DW_LOOP_NONE 0
#define DW_LOOP_FORWARD 1
#define DW_LOOP_PING_PONG 2

/* One sample as the engine plays it. Lengths and loops are in frames (one value each, whatever
 * the stored depth) after the loader's repairs: a sample cut short by the end of the file holds
 * the frames that were there, and a loop that did not fit is shortened or dropped (see the
 * compatibility report). Later versions add fields at the end; the caller sets size. */
typedef struct dw_sample_info {
    size_t size;          /* sizeof(dw_sample_info) as the caller was compiled: set it before the
                             call, which fills only the fields that size reaches */
    int64_t length;       /* frames, 0..4294967295 */
    int64_t loop_start;   /* first frame of the loop; 0 without one */
    int64_t loop_length;  /* frames in the loop, which ends at loop_start + loop_length <= length;
                             0 without one */
    int32_t loop_mode;    /* DW_LOOP_NONE, DW_LOOP_FORWARD or DW_LOOP_PING_PONG */
    int32_t bits;         /* the depth the file stores the sample in, 8 or 16 (the engine plays
                             every sample from 16-bit frames) */
    int32_t volume;       /* default volume, 0..64 */
    int32_t panning;      /* default panning as stored: 0 left, 128 centre, 255 right (the default
                             mode hears it mirrored, as the compatibility report says) */
    int32_t finetune;     /* -128..127, in 1/128 semitone */
    int32_t relative_note;/* -128..127 semitones added to every note played with the sample */
    char name[23];        /* the sample's name, as dw_module_sample_name gives it */
} dw_sample_info;

/* Fills info with sample sample (0 to dw_module_sample_count - 1) of instrument instrument (0 to
 * dw_module_instrument_count - 1), up to info->size bytes (a later version's fields stay as the
 * caller left them).
 * Returns DW_OK, or DW_ERROR_BAD_ARGUMENT (info untouched) for a NULL module or info, a size
 * below that of the first version of the record, or an index outside the module.
 * Thread safety: any thread; the module never changes. */
DW_API dw_result dw_module_sample_info(const dw_module* module, int32_t instrument, int32_t sample,
                                       dw_sample_info* info);

/* Releases the player and everything it holds. NULL does nothing.
 * Thread safety: no other call may be running on p. */
DW_API void dw_player_close(dw_player* p);

/* The engine's version, e.g. "1.0.0". A static string. Thread safety: any thread. */
DW_API const char* dw_version(void);

#ifdef __cplusplus
}
#endif

#endif
