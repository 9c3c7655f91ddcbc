// The stress modules: short pieces in A minor (four patterns of four bars, a chord a bar) whose
// arrangements are chosen for what they make the mixer do. Melodies come from a fixed
// pseudo-random sequence, so every build writes the same bytes.
#include "bench/stress_modules.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/xm_writer/module_builder.h"
#include "tools/xm_writer/module_tones.h"

namespace duskwind {

namespace {

constexpr int patternRows = 64;
constexpr int barRows = 16;
constexpr int patternCount = 4;
// The note byte of a pitch in semitones above C-0 (48 is C-4, where a sample plays at its own rate).
std::uint8_t noteByte(int semitones) { return static_cast<std::uint8_t>(1 + semitones); }
int pitch(int octave, int semitone) { return 12 * octave + semitone; }

struct Chord {
    int root;  // semitone above C
    bool minor;
};

// Patterns 0 and 1: Am F C G; patterns 2 and 3: F G Em Am.
constexpr Chord progressions[2][4] = {{{9, true}, {5, false}, {0, false}, {7, false}},
                                      {{5, false}, {7, false}, {4, true}, {9, true}}};

Chord chordAt(int pattern, int row) { return progressions[(pattern / 2) % 2][row / barRows]; }

// The index-th note of the chord upwards from its root: root, third, fifth, root an octave up...
int chordTone(Chord chord, int index) {
    static constexpr int minorTriad[3] = {0, 3, 7};
    static constexpr int majorTriad[3] = {0, 4, 7};
    return chord.root + (chord.minor ? minorTriad : majorTriad)[index % 3] + 12 * (index / 3);
}

bool inAMinor(int semitones) {
    static constexpr bool scale[12] = {true, false, true, false, true, true, false, true, false, true, false, true};
    return scale[((semitones % 12) + 12) % 12];
}

bool inChord(Chord chord, int semitones) {
    for (int i = 0; i < 3; ++i) {
        if ((semitones - chordTone(chord, i)) % 12 == 0) return true;
    }
    return false;
}

constexpr int noNote = -1;
constexpr int releaseNote = -2;

// A melody over the chords between low and high: chord tones on the beats and steps along the
// scale between them, in one of four rhythms a bar. One entry a row: a pitch, noNote or
// releaseNote.
std::vector<int> melodyLine(int pattern, std::uint32_t seed, int low, int high) {
    static constexpr const char* rhythms[4] = {"x.x.x.x.x.x.x.x.", "x...x.x.x...x.x.", "x.....x.x.x.x.-.",
                                               "x.x.x.-.x.x.x..."};
    std::minstd_rand random(seed + static_cast<std::uint32_t>(pattern) * 7919u);
    std::vector<int> line(patternRows, noNote);
    int current = (low + high) / 2;
    for (int bar = 0; bar < patternRows / barRows; ++bar) {
        const char* rhythm = rhythms[random() % 4];
        for (int step = 0; step < barRows; ++step) {
            const int row = bar * barRows + step;
            if (rhythm[step] == '-') line[row] = releaseNote;
            if (rhythm[step] != 'x') continue;
            const Chord chord = chordAt(pattern, row);
            if (step % 4 == 0) {
                // The chord tone nearest the current note, up or down as the sequence says.
                const int direction = random() % 2 == 0 ? 1 : -1;
                int distance = 0;
                while (!inChord(chord, current + direction * distance) && !inChord(chord, current - direction * distance))
                    ++distance;
                current += inChord(chord, current + direction * distance) ? direction * distance : -direction * distance;
            } else {
                const int move = static_cast<int>(random() % 5) - 2;
                for (int i = 0; i < (move < 0 ? -move : move); ++i) {
                    current += move < 0 ? -1 : 1;
                    while (!inAMinor(current)) current += move < 0 ? -1 : 1;
                }
            }
            while (current < low) current += 12;
            while (current > high) current -= 12;
            line[row] = current;
        }
    }
    return line;
}

std::vector<int> octaveBelow(std::vector<int> line) {
    for (int& value : line) {
        if (value >= 0) value -= 12;
    }
    return line;
}

XmModule moduleFrame(const std::string& name, int channels, int speed, int bpm) {
    XmModule module = moduleOf(name, channels, speed, bpm);
    module.orders = {0, 1, 2, 3};
    addEmptyPatterns(module, patternCount, patternRows);
    return module;
}

// A melody line written into a channel: its notes with the instrument and volume-column byte,
// releases as key-offs, and `hold` as the effect of every other row.
void writeLine(XmModule& module, int pattern, int channel, const std::vector<int>& line, int delay,
               std::uint8_t instrument, std::uint8_t volume, XmCell hold) {
    for (int row = delay; row < patternRows; ++row) {
        const int value = line[static_cast<std::size_t>(row - delay)];
        XmCell& cell = cellAt(module, pattern, row, channel);
        if (value >= 0) {
            cell = XmCell{noteByte(value), instrument, volume, 0, 0};
        } else if (value == releaseNote) {
            cell = XmCell{xm::keyOff, 0, 0, 0, 0};
        } else {
            cell = hold;
        }
    }
}

// The chip piece of the two loop modules, played by whichever instrument kit they give it.
struct ChipKit {
    XmSample lead, arp, bass, pad, noise;
};

XmModule chipPiece(const std::string& name, const ChipKit& kit) {
    XmModule module = moduleFrame(name, 24, 6, 140);
    XmInstrument lead = namedInstrument("lead", kit.lead, 48);
    lead.volumeEnvelope = envelopeOf({{0, 64}, {3, 52}, {12, 44}, {40, 36}}, xm::envelopeOn | xm::envelopeSustain, 3);
    lead.fadeout = 0x300;
    XmInstrument bass = namedInstrument("bass", kit.bass, 56);
    bass.volumeEnvelope = envelopeOf({{0, 64}, {8, 46}}, xm::envelopeOn | xm::envelopeSustain, 1);
    bass.fadeout = 0x400;
    XmInstrument pad = namedInstrument("pad", kit.pad, 24);
    pad.volumeEnvelope = envelopeOf({{0, 0}, {16, 40}, {32, 34}}, xm::envelopeOn | xm::envelopeSustain, 2);
    pad.fadeout = 0x100;
    module.instruments = {lead, namedInstrument("arp", kit.arp, 32), bass, pad, namedInstrument("noise", kit.noise, 40)};

    for (int p = 0; p < patternCount; ++p) {
        // Channels 0-2: the lead with vibrato, and two echoes panned apart.
        const std::vector<int> melody = melodyLine(p, 1, pitch(4, 9), pitch(5, 11));
        writeLine(module, p, 0, melody, 0, 1, 0, XmCell{0, 0, 0, xm::vibrato, 0x46});
        writeLine(module, p, 1, melody, 3, 1, xm::volumeSet(24), XmCell{0, 0, 0, xm::setPanning, 0x30});
        writeLine(module, p, 2, melody, 6, 1, xm::volumeSet(14), XmCell{0, 0, 0, xm::setPanning, 0xD0});
        for (int row = 0; row < patternRows; ++row) {
            const Chord chord = chordAt(p, row);
            const int step = row % barRows;
            // Channels 3-8: arpeggiated chord tones, struck in turn and decaying tick by tick.
            for (int k = 0; k < 6; ++k) {
                XmCell& cell = cellAt(module, p, row, 3 + k);
                if ((row + 2 * k) % 4 == 0) {
                    cell = XmCell{noteByte(pitch(3 + k / 3, chordTone(chord, k % 3))), 2, xm::volumeSet(40), xm::arpeggio, 0x7C};
                } else {
                    cell = XmCell{0, 0, xm::volumeSlideDown(2), xm::arpeggio, 0x7C};
                }
            }
            // Channels 9-11: the bass on the root in two octaves and on the fifth.
            if (step == 0 || step == 3 || step == 6 || step == 8 || step == 10 || step == 14) {
                cellAt(module, p, row, 9) = XmCell{noteByte(pitch(2, chord.root)), 3, xm::volumeSet(48), 0, 0};
                cellAt(module, p, row, 10) = XmCell{noteByte(pitch(3, chord.root)), 3, xm::volumeSet(30), 0, 0};
            }
            if (step == 0 || step == 8) {
                cellAt(module, p, row, 11) = XmCell{noteByte(pitch(3, chordTone(chord, 2))), 3, xm::volumeSet(26), 0, 0};
            }
            // Channels 12-19: the chord held a bar over three octaves, each voice with its own tremolo.
            for (int j = 0; j < 8; ++j) {
                XmCell& cell = cellAt(module, p, row, 12 + j);
                const auto shimmer = static_cast<std::uint8_t>((4 + j % 4) << 4 | (2 + j % 3));
                if (step == 0) {
                    cell = XmCell{noteByte(pitch(3, chordTone(chord, j))), 4, xm::volumeSet(32), xm::tremolo, shimmer};
                } else if (step == 14) {
                    cell = XmCell{xm::keyOff, 0, 0, xm::tremolo, shimmer};
                } else {
                    cell = XmCell{0, 0, 0, xm::tremolo, shimmer};
                }
            }
            // Channels 20-23: noise drums, each struck and slid down.
            if (step % 8 == 0) cellAt(module, p, row, 20) = XmCell{noteByte(pitch(2, 0)), 5, xm::volumeSet(64), xm::volumeSlide, 0x0C};
            if (step % 8 == 4) cellAt(module, p, row, 21) = XmCell{noteByte(pitch(4, 0)), 5, xm::volumeSet(56), xm::volumeSlide, 0x06};
            if (step % 2 == 0) cellAt(module, p, row, 22) = XmCell{noteByte(pitch(6, 0)), 5, xm::volumeSet(24), xm::volumeSlide, 0x0F};
            if (step == 14) cellAt(module, p, row, 23) = XmCell{noteByte(pitch(5, 7)), 5, xm::volumeSet(20), xm::volumeSlide, 0x03};
        }
    }
    return module;
}

}  // namespace

XmModule shortLoopsModule() {
    return chipPiece("short loops", ChipKit{chipCycle(Wave::square, 32, 2, false), chipCycle(Wave::pulse, 32, 1, false),
                                            chipCycle(Wave::triangle, 64, 1, true), chipCycle(Wave::saw, 64, 0, true),
                                            noiseLoop(512, 1)});
}

XmModule pingPongLoopsModule() {
    return chipPiece("ping-pong loops",
                     ChipKit{pingPongCycle(Wave::triangle, 32, false), pingPongCycle(Wave::sine, 32, false),
                             pingPongCycle(Wave::sine, 64, true), pingPongCycle(Wave::triangle, 64, true),
                             noiseLoop(512, 2)});
}

XmModule gainRampsModule() {
    // Eight ticks a row at 220 BPM: a tick every 501 frames, rows of a sixteenth at 165 BPM.
    XmModule module = moduleFrame("gain ramps", 24, 8, 220);
    XmInstrument lead = namedInstrument("lead", longTone(Wave::organ, 64, 1), 48);
    lead.volumeEnvelope =
        envelopeOf({{0, 40}, {6, 64}, {24, 50}, {48, 58}, {72, 44}}, xm::envelopeOn | xm::envelopeLoop, 0, 1, 4);
    lead.panningEnvelope = envelopeOf({{0, 20}, {24, 44}, {48, 20}}, xm::envelopeOn | xm::envelopeLoop, 0, 0, 2);
    XmInstrument pad = namedInstrument("pad", longTone(Wave::sine, 128, 2), 26);
    pad.panningEnvelope = envelopeOf({{0, 32}, {16, 12}, {48, 52}, {64, 32}}, xm::envelopeOn | xm::envelopeLoop, 0, 0, 3);
    module.instruments = {lead, pad, namedInstrument("bass", longTone(Wave::saw, 64, 1), 44),
                          namedInstrument("swell", longTone(Wave::triangle, 96, 1), 40),
                          namedInstrument("pluck", longTone(Wave::organ, 32, 1), 30)};

    for (int p = 0; p < patternCount; ++p) {
        // Channels 0-1: the lead and its lower octave, with vibrato and a slow slide.
        const std::vector<int> melody = melodyLine(p, 2, pitch(5, 0), pitch(6, 4));
        writeLine(module, p, 0, melody, 0, 1, 0, XmCell{0, 0, 0, xm::vibratoVolumeSlide, 0x01});
        writeLine(module, p, 1, octaveBelow(melody), 0, 1, xm::volumeSet(30), XmCell{0, 0, 0, xm::vibrato, 0x35});
        for (int row = 0; row < patternRows; ++row) {
            const Chord chord = chordAt(p, row);
            const int step = row % barRows;
            // Channels 2-9: the chord a bar, every voice trembling at its own rate.
            for (int j = 0; j < 8; ++j) {
                const auto shimmer = static_cast<std::uint8_t>((3 + j) << 4 | (3 + j % 4));
                cellAt(module, p, row, 2 + j) =
                    step == 0 ? XmCell{noteByte(pitch(4, chordTone(chord, j))), 2, xm::volumeSet(36), xm::tremolo, shimmer}
                              : XmCell{0, 0, 0, xm::tremolo, shimmer};
            }
            // Channels 10-13: swells that rise for half a bar and fall for the other half.
            for (int k = 0; k < 4; ++k) {
                cellAt(module, p, row, 10 + k) =
                    step == 0 ? XmCell{noteByte(pitch(3 + k / 2, chordTone(chord, k))), 4, xm::volumeSet(8), 0, 0}
                              : XmCell{0, 0, step < 8 ? xm::volumeSlideUp(1) : xm::volumeSlideDown(1), 0, 0};
            }
            // Channels 14-17: bass lines fading each note, chopped by tremor, or drifting across.
            const bool beat = step % 2 == 0;
            cellAt(module, p, row, 14) =
                beat ? XmCell{noteByte(pitch(2, chord.root)), 3, xm::volumeSet(56), xm::volumeSlide, 0x02}
                     : XmCell{0, 0, 0, xm::volumeSlide, 0x02};
            cellAt(module, p, row, 15) =
                step % 4 == 0 ? XmCell{noteByte(pitch(3, chord.root)), 3, xm::volumeSet(30), xm::tremor, 0x31}
                              : XmCell{0, 0, 0, xm::tremor, 0x31};
            cellAt(module, p, row, 16) = step % 8 == 0
                                             ? XmCell{noteByte(pitch(2, chordTone(chord, 2))), 3, xm::volumeSet(34), 0, 0}
                                             : XmCell{0, 0, step % 8 < 4 ? xm::volumeSlideDown(1) : xm::volumeSlideUp(1), 0, 0};
            cellAt(module, p, row, 17) =
                step == 0 ? XmCell{noteByte(pitch(3, chordTone(chord, 1))), 3, xm::volumeSet(24), xm::panningSlide, 0x20}
                          : XmCell{0, 0, 0, xm::panningSlide, static_cast<std::uint8_t>(step < 8 ? 0x20 : 0x02)};
            // Channels 18-23: plucked arpeggios sweeping across the stereo field.
            for (int k = 0; k < 6; ++k) {
                const auto sweep = static_cast<std::uint8_t>((row / barRows + k) % 2 == 0 ? 0x30 : 0x03);
                cellAt(module, p, row, 18 + k) =
                    (row + k) % 2 == 0
                        ? XmCell{noteByte(pitch(4 + k / 3, chordTone(chord, (row / 2 + k) % 4))), 5, xm::volumeSet(36),
                                 xm::panningSlide, sweep}
                        : XmCell{0, 0, xm::volumeSlideDown(2), xm::panningSlide, sweep};
            }
        }
    }
    return module;
}

XmModule silentVoicesModule() {
    XmModule module = moduleFrame("silent voices", 32, 6, 125);
    XmInstrument lead = namedInstrument("lead", longTone(Wave::organ, 64, 1), 44);
    lead.volumeEnvelope = envelopeOf({{0, 64}, {8, 48}}, xm::envelopeOn | xm::envelopeSustain, 1);
    lead.fadeout = 0x200;
    XmInstrument pad = namedInstrument("pad", longTone(Wave::sine, 128, 1), 30);
    pad.volumeEnvelope = envelopeOf({{0, 0}, {24, 48}, {40, 40}}, xm::envelopeOn | xm::envelopeSustain, 2);
    pad.fadeout = 0x100;
    // Plucks fade to nothing and stay there: the envelope ends at 0 and there is no fade-out,
    // so the voice goes on looping unheard until the channel's next note.
    XmInstrument pluck = namedInstrument("pluck", longTone(Wave::triangle, 32, 1), 40);
    pluck.volumeEnvelope = envelopeOf({{0, 64}, {12, 30}, {60, 0}}, xm::envelopeOn);
    module.instruments = {lead,
                          namedInstrument("bass", chipCycle(Wave::triangle, 64, 1, true), 50),
                          pad,
                          namedInstrument("kick", kickDrum(), 64),
                          namedInstrument("snare", snareDrum(), 48),
                          namedInstrument("hat", hiHat(), 32),
                          namedInstrument("layer", longTone(Wave::saw, 64, 1), 30),
                          namedInstrument("stab", longTone(Wave::pulse, 32, 1), 36),
                          pluck};

    for (int p = 0; p < patternCount; ++p) {
        // Channels 0-7 are heard: lead, bass, a three-voice pad and the drums.
        writeLine(module, p, 0, melodyLine(p, 3, pitch(5, 0), pitch(6, 4)), 0, 1, 0, XmCell{0, 0, 0, xm::vibrato, 0x24});
        for (int row = 0; row < patternRows; ++row) {
            const Chord chord = chordAt(p, row);
            const int step = row % barRows;
            if (step % 4 == 0 || step == 7) cellAt(module, p, row, 1) = XmCell{noteByte(pitch(2, chord.root)), 2, xm::volumeSet(48), 0, 0};
            for (int j = 0; j < 3; ++j) {
                if (step == 0) cellAt(module, p, row, 2 + j) = XmCell{noteByte(pitch(4, chordTone(chord, j))), 3, 0, 0, 0};
            }
            if (step % 8 == 0) cellAt(module, p, row, 5) = XmCell{noteByte(pitch(5, 0)), 4, 0, 0, 0};
            if (step % 8 == 4) cellAt(module, p, row, 6) = XmCell{noteByte(pitch(5, 0)), 5, 0, 0, 0};
            if (step % 2 == 0) cellAt(module, p, row, 7) = XmCell{noteByte(pitch(5, 0)), 6, xm::volumeSet(step % 4 == 0 ? 28 : 16), 0, 0};
            // Channels 8-19: layers the arrangement keeps muted at volume 0, ready to be brought in;
            // in the second half of the song the first four of them are heard.
            for (int k = 0; k < 12; ++k) {
                if ((row + k) % 4 != 0) continue;
                const bool heard = p >= patternCount / 2 && k < 4;
                cellAt(module, p, row, 8 + k) =
                    XmCell{noteByte(pitch(3 + k / 4, chordTone(chord, (k + row / 4) % 6))), 7, xm::volumeSet(heard ? 20 : 0), 0, 0};
            }
            // Channels 20-25: short stabs keyed off a row after they start; the instrument has no
            // envelope, so the key-off silences the voice and its loop runs on unheard.
            for (int k = 0; k < 6; ++k) {
                if (step == (2 * k) % barRows)
                    cellAt(module, p, row, 20 + k) = XmCell{noteByte(pitch(4, chordTone(chord, k))), 8, xm::volumeSet(30), 0, 0};
                if (step == (2 * k + 1) % barRows) cellAt(module, p, row, 20 + k) = XmCell{xm::keyOff, 0, 0, 0, 0};
            }
            // Channels 26-31: plucks, one a bar each, heard for their first ten rows.
            for (int k = 0; k < 6; ++k) {
                if (step == 2 * k + 1)
                    cellAt(module, p, row, 26 + k) =
                        XmCell{noteByte(pitch(5, chordTone(chord, k % 3))), 9, xm::volumeSet(32), 0, 0};
            }
        }
    }
    return module;
}

XmModule busyChannelsModule() {
    XmModule module = moduleFrame("busy channels", 32, 6, 135);
    XmInstrument bass = namedInstrument("bass", longTone(Wave::saw, 32, 1), 48);
    bass.volumeEnvelope = envelopeOf({{0, 64}, {6, 40}}, xm::envelopeOn | xm::envelopeSustain, 1);
    bass.fadeout = 0x800;
    XmInstrument strings = namedInstrument("strings", longTone(Wave::saw, 128, 2), 22);
    strings.volumeEnvelope = envelopeOf({{0, 8}, {20, 48}, {40, 40}}, xm::envelopeOn | xm::envelopeSustain, 2);
    strings.fadeout = 0x180;
    XmInstrument lead = namedInstrument("lead", longTone(Wave::organ, 64, 1), 40);
    lead.vibratoType = 0;
    lead.vibratoSweep = 16;
    lead.vibratoDepth = 4;
    lead.vibratoRate = 12;
    XmInstrument brass = namedInstrument("brass", longTone(Wave::square, 64, 1), 26);
    brass.volumeEnvelope = envelopeOf({{0, 20}, {4, 64}, {10, 48}}, xm::envelopeOn | xm::envelopeSustain, 2);
    brass.fadeout = 0x600;
    module.instruments = {namedInstrument("kick", kickDrum(), 64),
                          namedInstrument("snare", snareDrum(), 50),
                          namedInstrument("hat", hiHat(), 30),
                          bass,
                          strings,
                          lead,
                          namedInstrument("arp", chipCycle(Wave::pulse, 64, 2, true), 20),
                          brass};

    for (int p = 0; p < patternCount; ++p) {
        // Channels 14-17: the lead, its lower octave and two echoes.
        const std::vector<int> melody = melodyLine(p, 4, pitch(5, 0), pitch(6, 4));
        writeLine(module, p, 14, melody, 0, 6, 0, XmCell{0, 0, 0, xm::vibrato, 0x34});
        writeLine(module, p, 15, octaveBelow(melody), 0, 6, xm::volumeSet(24), XmCell{});
        writeLine(module, p, 16, melody, 3, 6, xm::volumeSet(20), XmCell{0, 0, 0, xm::setPanning, 0x30});
        writeLine(module, p, 17, melody, 6, 6, xm::volumeSet(12), XmCell{0, 0, 0, xm::setPanning, 0xD0});
        for (int row = 0; row < patternRows; ++row) {
            const Chord chord = chordAt(p, row);
            const int step = row % barRows;
            // Channels 0-3: four to the floor, backbeat, closed and open hats.
            if (step % 4 == 0) cellAt(module, p, row, 0) = XmCell{noteByte(pitch(5, 0)), 1, 0, 0, 0};
            if (step % 8 == 4) cellAt(module, p, row, 1) = XmCell{noteByte(pitch(5, 0)), 2, 0, 0, 0};
            cellAt(module, p, row, 2) = XmCell{noteByte(pitch(5, 0)), 3, xm::volumeSet(step % 2 == 0 ? 40 : 20), 0, 0};
            if (step % 4 == 2) cellAt(module, p, row, 3) = XmCell{noteByte(pitch(4, 7)), 3, xm::volumeSet(28), 0, 0};
            // Channels 4-5: the bass in eighths and its octave on the off-beats.
            if (step % 2 == 0) cellAt(module, p, row, 4) = XmCell{noteByte(pitch(2, chord.root)), 4, xm::volumeSet(52), 0, 0};
            if (step % 4 == 2) cellAt(module, p, row, 5) = XmCell{noteByte(pitch(3, chord.root)), 4, xm::volumeSet(30), 0, 0};
            // Channels 6-13: the string section, the chord a bar over eight voices.
            for (int j = 0; j < 8; ++j) {
                if (step == 0) cellAt(module, p, row, 6 + j) = XmCell{noteByte(pitch(3, chordTone(chord, j + 1))), 5, xm::volumeSet(30), 0, 0};
            }
            // Channels 18-25: arpeggios, each voice a step behind the last.
            for (int k = 0; k < 8; ++k) {
                cellAt(module, p, row, 18 + k) =
                    (row + k) % 2 == 0 ? XmCell{noteByte(pitch(4 + k / 4, chordTone(chord, (row / 2 + k) % 4))), 7,
                                                xm::volumeSet(26), 0, 0}
                                       : XmCell{0, 0, xm::volumeSlideDown(2), 0, 0};
            }
            // Channels 26-31: brass stabs on the chord, held four rows.
            for (int k = 0; k < 6; ++k) {
                XmCell& cell = cellAt(module, p, row, 26 + k);
                if (step == 0 || step == 6 || step == 12) {
                    cell = XmCell{noteByte(pitch(4, chordTone(chord, k))), 8, xm::volumeSet(34), 0, 0};
                } else if (step == 4 || step == 10 || step == 15) {
                    cell = XmCell{xm::keyOff, 0, 0, 0, 0};
                }
            }
        }
    }
    return module;
}

std::vector<StressModule> stressModules() {
    return {
        {"short-loops", "one-cycle forward loops of 32-64 frames under envelopes, tremolo and slides", shortLoopsModule},
        {"pingpong-loops", "the same piece with one-cycle ping-pong loops of 32-64 frames", pingPongLoopsModule},
        {"gain-ramps", "new target gains on every tick on every voice; long loops", gainRampsModule},
        {"silent-voices", "20 of 32 voices looping at gain 0 (volume 0, key-off, envelope at 0)", silentVoicesModule},
        {"busy-32", "32 channels playing at once: drums, bass, strings, lead, arpeggios, brass", busyChannelsModule},
    };
}

}  // namespace duskwind
