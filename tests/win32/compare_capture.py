#!/usr/bin/env python3
"""Compares a recording of the intro's output with the song rendered offline.

  compare_capture.py RECORDING.wav [REFERENCE.wav]

The recording (16-bit stereo, 44100 Hz WAV from the sink's monitor) starts in silence; the song
begins at its first non-zero frame. The intro plays its song once, then, after F12 has recreated
the display, again from the beginning. With a reference (xmrender's file, the same format), both
passes must equal the reference sample for sample up to the silence where each one stops: the
first lasting at least 3 s, the restart at least 1 s. Silence the sound path inserts under load
(the render then resumes exactly where it left off) is reported and allowed; nothing may be lost. Without one, both passes must only be there.
Exit status 0 when all holds.
"""
import sys
import wave

RATE = 44100
FRAME = 4  # bytes per stereo frame


def frames_of(data):
    return len(data) // FRAME


def first_sound(data, start=0):
    """Index of the first frame at or after start that is not silent, or None."""
    zero = b"\0" * FRAME
    for i in range(start, frames_of(data)):
        if data[i * FRAME:(i + 1) * FRAME] != zero:
            return i
    return None


def first_silence_run(data, start, run):
    """Index of the first frame at or after start that opens `run` silent frames, or None."""
    zero = b"\0" * (run * FRAME)
    at = data.find(zero, start * FRAME)
    while at != -1 and at % FRAME:
        at = data.find(zero, at + 1)
    return None if at == -1 else at // FRAME


def silent_after(data, frame):
    """Whether the 10 ms from frame on are silent (or the recording ends there)."""
    run = data[frame * FRAME:(frame + RATE // 100) * FRAME]
    return run == b"\0" * len(run)


def matching_frames(a, a0, b, b0):
    """How many frames of a from a0 equal b from b0, found by halving."""
    limit = min(frames_of(a) - a0, frames_of(b) - b0)
    lo, hi = 0, limit
    while lo < hi:
        mid = (lo + hi + 1) // 2
        if a[a0 * FRAME:(a0 + mid) * FRAME] == b[b0 * FRAME:(b0 + mid) * FRAME]:
            lo = mid
        else:
            hi = mid - 1
    return lo


def read_wav(path):
    """The frames of a 16-bit stereo 44100 Hz WAV file, or None for another format."""
    with wave.open(path, "rb") as w:
        if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (2, 2, RATE):
            return None
        return w.readframes(w.getnframes())


def silent_run(data, frame):
    """How many silent frames start at frame."""
    n = 0
    zero = b"\0" * FRAME
    while frame + n < frames_of(data) and data[(frame + n) * FRAME:(frame + n + 1) * FRAME] == zero:
        n += 1
    return n


def follow(rec, i, ref, j):
    """Follows the recording from frame i along the render from frame j. A run of silence in the
    recording where the render sounds is a gap the sound path inserted (an underrun between Wine
    and the sound server): it is skipped when the render then continues exactly where it left off,
    for 10 ms or up to the next such gap (a loaded machine inserts them a few frames apart), so
    nothing may be lost or changed, only delayed. Gives the frames where the match ends in both,
    and the gap lengths."""
    gaps = []
    while True:
        n = matching_frames(rec, i, ref, j)
        i += n
        j += n
        z = silent_run(rec, i)
        if z == 0:
            return i, j, gaps
        after = matching_frames(rec, i + z, ref, j)
        if after == 0 or (after < RATE // 100 and silent_run(rec, i + z + after) == 0):
            return i, j, gaps
        gaps.append(z)
        i += z


def main():
    rec = read_wav(sys.argv[1])
    reference = read_wav(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2] else b""
    if rec is None or reference is None:
        print("a file is not 16-bit stereo at 44100 Hz")
        return 1
    if not reference:
        reference = None

    start = first_sound(rec)
    if start is None:
        print("recording is silent")
        return 1
    print(f"recording: {frames_of(rec)} frames; song from frame {start} ({start / RATE:.2f} s)")
    if reference is None:
        # Without the render, the first pass ends where the stop leaves 20 ms of silence.
        gap = first_silence_run(rec, start, RATE // 50)
        restart = first_sound(rec, gap) if gap is not None else None
        print(f"gap at frame {gap}; restart at frame {restart}")
        return 0 if restart is not None else 1

    ref0 = first_sound(reference)
    end, refEnd, gaps = follow(rec, start, reference, ref0)
    first = refEnd - ref0
    print(f"first pass equals the offline render for {first} frames ({first / RATE:.2f} s)"
          f"; silent gaps inserted by the sound path: {gaps or 'none'}")
    # A pass ends where the stop resets the device: a sound that ends early is a fault, so the
    # recording must fall silent right where it stops matching.
    ok = first >= 3 * RATE and silent_after(rec, end)
    # The restart is the render's opening 20 ms found again, frame-aligned, after the first pass;
    # short enough that a gap the loaded sound path inserts soon after the start cannot hide it,
    # and following the render from there still allows such gaps.
    opening = reference[ref0 * FRAME:(ref0 + RATE // 50) * FRAME]
    at = rec.find(opening, end * FRAME)
    while at != -1 and at % FRAME:
        at = rec.find(opening, at + 1)
    if at == -1:
        print("the song's opening does not come again after the first pass")
        return 1
    restart = at // FRAME
    end, refEnd, gaps = follow(rec, restart, reference, ref0)
    second = refEnd - ref0
    print(f"restart at frame {restart} ({restart / RATE:.2f} s) equals the offline render for"
          f" {second} frames ({second / RATE:.2f} s); silent gaps: {gaps or 'none'}")
    ok = ok and second >= RATE and silent_after(rec, end)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
