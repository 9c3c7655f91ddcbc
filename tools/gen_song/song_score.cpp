// Composes the intro's song: twelve channels, twenty 64-row patterns (four bars of sixteenths at
// 125 BPM, speed 6), an intro that fades in through the global volume, verses, builds, choruses
// and a breakdown in A minor, looping to the first verse for ever. Writes it as an XM file.
#include <cstdio>

#include "music/song.h"
#include "tools/gen_song/intro_song.h"

namespace duskwind {

namespace {

constexpr int channelCount = 12;
constexpr int rowsPerPattern = 64;
constexpr int rowsPerBar = 16;
constexpr int loopOrder = 2;

// Channels, left to right in the pattern.
enum Track {
    kickTrack,
    snareTrack,
    hatTrack,
    bassTrack,
    padLowTrack,
    padMidTrack,
    padHighTrack,
    leadTrack,
    chipTrack,
    echoTrack,
    percussionTrack,
    colourTrack,  // wind in the intro and the builds, bells in the breakdown and the late choruses
};

constexpr int echoInstrument = windInstrument + 1;


constexpr std::uint8_t fileKeyOffNote = 97;  // the loader holds it as keyOffNote

// Volume-column bytes.
std::uint8_t volumeByte(int volume) { return static_cast<std::uint8_t>(0x10 + volume); }
constexpr std::uint8_t fineVolumeUp1 = 0x91;
constexpr std::uint8_t volumeDown1 = 0x61;
constexpr std::uint8_t vibratoSpeedColumn = 0xA6;
constexpr std::uint8_t vibratoDepthColumn = 0xB3;
constexpr std::uint8_t panLeftColumn = 0xCB;   // panning 176
constexpr std::uint8_t panRightColumn = 0xC4;  // panning 64
constexpr std::uint8_t panDriftUp = 0xE1;
constexpr std::uint8_t panDriftDown = 0xD1;

// An XM note number from a name such as "A4", "C#5" or "Bb3" (1 is C-0); 0 for anything else.
int noteNumber(const std::string& name) {
    static const int semitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return 0;
    int semitone = semitones[name[0] - 'A'];
    std::size_t at = 1;
    if (name[at] == '#') {
        ++semitone;
        ++at;
    } else if (name[at] == 'b') {
        --semitone;
        ++at;
    }
    if (at >= name.size() || name[at] < '0' || name[at] > '7') return 0;
    return (name[at] - '0') * 12 + semitone + 1;
}

struct Chord {
    const char* pad[3];  // voicing around middle C
    const char* bass;    // root in the bass register
    const char* chip;    // root for the arpeggio
    bool minor;
};

const Chord chordAm{{"A3", "C4", "E4"}, "A1", "A4", true};
const Chord chordF{{"A3", "C4", "F4"}, "F1", "F4", false};
const Chord chordC{{"G3", "C4", "E4"}, "C2", "C5", false};
const Chord chordG{{"G3", "B3", "D4"}, "G1", "G4", false};
const Chord chordEm{{"G3", "B3", "E4"}, "E1", "E4", true};
const Chord chordDm{{"A3", "D4", "F4"}, "D2", "D5", true};
const Chord chordE{{"G#3", "B3", "E4"}, "E1", "E4", false};

struct Progression {
    const Chord* bars[4];
};

const Progression verseChords{{&chordAm, &chordF, &chordC, &chordG}};
const Progression chorusChords{{&chordF, &chordG, &chordEm, &chordAm}};
const Progression breakdownChords{{&chordDm, &chordAm, &chordF, &chordE}};
const Progression buildChords{{&chordDm, &chordDm, &chordE, &chordE}};

// Melodies: sixteen tokens per bar, four bars per pattern. A note name starts a note; "~" before
// it slides there (tone portamento), "^" slides there while fading; "--" holds; ".." releases.
const char* verseMelodyA =
    "A4 -- -- -- C5 -- E5 -- -- -- D5 -- C5 -- -- -- "
    "A4 -- -- -- -- -- .. -- C5 -- A4 -- G4 -- F4 -- "
    "G4 -- -- -- E4 -- G4 -- -- -- C5 -- -- -- B4 -- "
    "D5 -- -- -- -- -- B4 -- -- -- G4 -- -- -- .. -- ";
const char* verseMelodyB =
    "A4 -- -- -- C5 -- E5 -- -- -- D5 -- C5 -- -- -- "
    "A4 -- -- -- -- -- .. -- C5 -- A4 -- G4 -- F4 -- "
    "G4 -- -- -- E4 -- G4 -- -- -- C5 -- -- -- E5 -- "
    "D5 -- -- -- E5 -- -- -- D5 -- B4 -- G4 -- A4 -- ";
const char* hookA =
    "E5 -- -- D5 -- -- C5 -- -- -- A4 -- C5 -- D5 -- "
    "D5 -- -- C5 -- -- B4 -- -- -- G4 -- B4 -- D5 -- "
    "E5 -- -- D5 -- -- B4 -- -- -- G4 -- E4 -- G4 -- "
    "A4 -- -- -- -- -- -- -- -- -- -- -- .. -- -- -- ";
const char* hookB =
    "E5 -- -- D5 -- -- C5 -- -- -- A4 -- C5 -- D5 -- "
    "D5 -- -- C5 -- -- B4 -- -- -- G4 -- B4 -- D5 -- "
    "G5 -- -- E5 -- -- D5 -- -- -- B4 -- ~D5 -- -- -- "
    "E5 -- -- -- -- -- -- -- D5 -- C5 -- B4 -- ^C5 -- ";
const char* breakdownMelodyA =
    "F5 -- -- -- -- -- -- -- E5 -- -- -- D5 -- -- -- "
    "E5 -- -- -- -- -- -- -- -- -- -- -- C5 -- -- -- "
    "A4 -- -- -- -- -- -- -- C5 -- -- -- F5 -- -- -- "
    "E5 -- -- -- -- -- -- -- -- -- -- -- -- -- -- -- ";
const char* breakdownMelodyB =
    "F5 -- -- -- -- -- -- -- E5 -- -- -- D5 -- -- -- "
    "E5 -- -- -- -- -- -- -- -- -- -- -- C5 -- -- -- "
    "A4 -- -- -- -- -- -- -- C5 -- -- -- F5 -- -- -- "
    "E5 -- -- -- -- -- -- -- D5 -- -- -- B4 -- G#4 -- ";

struct MelodyNote {
    int row;
    int note;      // XM note, or fileKeyOffNote
    int length;    // rows until the next token that is not a hold
    char slide;    // 0, '~' or '^'
};

std::vector<MelodyNote> parseMelody(const char* text) {
    std::vector<std::string> tokens;
    std::string token;
    for (const char* c = text; *c; ++c) {
        if (*c == ' ') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += *c;
        }
    }
    if (!token.empty()) tokens.push_back(token);
    std::vector<MelodyNote> notes;
    for (int row = 0; row < static_cast<int>(tokens.size()); ++row) {
        const std::string& t = tokens[static_cast<std::size_t>(row)];
        if (t == "--") {
            if (!notes.empty()) ++notes.back().length;
            continue;
        }
        MelodyNote note{row, fileKeyOffNote, 1, 0};
        if (t != "..") {
            std::string name = t;
            if (name[0] == '~' || name[0] == '^') {
                note.slide = name[0];
                name = name.substr(1);
            }
            note.note = noteNumber(name);
        }
        notes.push_back(note);
    }
    return notes;
}

XmCell& cellAt(XmPattern* pattern, int row, int track) {
    return pattern->cells[static_cast<std::size_t>(row * channelCount + track)];
}

void putNote(XmPattern* pattern, int row, int track, int note, int instrument, std::uint8_t volume = 0) {
    if (row < 0 || row >= rowsPerPattern) return;
    XmCell& cell = cellAt(pattern, row, track);
    cell.note = static_cast<std::uint8_t>(note);
    cell.instrument = static_cast<std::uint8_t>(instrument);
    if (volume) cell.volume = volume;
}

void putEffect(XmPattern* pattern, int row, int track, std::uint8_t effect, std::uint8_t parameter) {
    if (row < 0 || row >= rowsPerPattern) return;
    XmCell& cell = cellAt(pattern, row, track);
    cell.effect = effect;
    cell.parameter = parameter;
}

void putVolume(XmPattern* pattern, int row, int track, std::uint8_t volume) {
    if (row < 0 || row >= rowsPerPattern) return;
    cellAt(pattern, row, track).volume = volume;
}

XmPattern emptyPattern() {
    XmPattern pattern;
    pattern.rows = rowsPerPattern;
    pattern.cells.assign(static_cast<std::size_t>(rowsPerPattern * channelCount), XmCell{});
    return pattern;
}

// Places a hit on every row whose character in the 16-character bar pattern is not '.'.
template <typename Hit>
void everyBar(const char* bar, Hit hit) {
    for (int b = 0; b < 4; ++b) {
        for (int step = 0; step < rowsPerBar; ++step) {
            if (bar[step] != '.') hit(b * rowsPerBar + step, bar[step], b);
        }
    }
}

enum class Drive { none, sparse, verse, chorus, quarters, half };

void addKick(XmPattern* pattern, Drive drive, int volume = 64) {
    const char* bar = nullptr;
    switch (drive) {
        case Drive::none:
        case Drive::sparse: return;
        case Drive::verse: bar = "x.....x.x.....x."; break;
        case Drive::chorus: bar = "x...x...x...x..."; break;
        case Drive::quarters: bar = "x...x...x...x..."; break;
        case Drive::half: bar = "x.........x....."; break;
    }
    everyBar(bar, [&](int row, char, int) { putNote(pattern, row, kickTrack, noteNumber("C4"), kickInstrument, volumeByte(volume)); });
    if (drive == Drive::chorus) putNote(pattern, 62, kickTrack, noteNumber("C4"), kickInstrument, volumeByte(44));
}

// Backbeat with ghost notes; the ghosts start into the sample (sample offset) for a soft tail.
void addSnare(XmPattern* pattern, bool ghosts) {
    everyBar("....x.......x...", [&](int row, char, int) { putNote(pattern, row, snareTrack, noteNumber("C4"), snareInstrument); });
    if (!ghosts) return;
    for (int row : {14, 30, 39, 46, 62}) {
        putNote(pattern, row, snareTrack, noteNumber("C4"), snareInstrument, volumeByte(18));
        putEffect(pattern, row, snareTrack, effectSampleOffset, 0x06);
    }
}

// A snare roll over the pattern: quarters, eighths, sixteenths, then retriggered thirty-seconds
// rising in volume, and a buzz over the last beat.
void addSnareRoll(XmPattern* pattern, int firstRow, int loudest) {
    for (int row = firstRow; row < rowsPerPattern; ++row) {
        int bar = row / rowsPerBar;
        int spacing = bar == 0 ? 4 : (bar == 1 ? 2 : 1);
        if (row % spacing != 0) continue;
        int volume = 16 + (loudest - 16) * (row - firstRow) / (rowsPerPattern - firstRow);
        putNote(pattern, row, snareTrack, noteNumber("C4"), snareInstrument);
        if (bar < 3) {
            putEffect(pattern, row, snareTrack, effectSetVolume, static_cast<std::uint8_t>(volume));
        } else {
            putVolume(pattern, row, snareTrack, volumeByte(volume));
            putEffect(pattern, row, snareTrack, effectRetrigger, row >= 60 ? 0x92 : 0x93);
        }
    }
}

void addHats(XmPattern* pattern, Drive drive) {
    if (drive == Drive::none) return;
    if (drive == Drive::chorus) {
        everyBar("hhxhhhxhhhxhhhxo", [&](int row, char kind, int) {
            if (kind == 'o') {
                putNote(pattern, row, hatTrack, noteNumber("C6"), cymbalInstrument, volumeByte(14));
                return;
            }
            putNote(pattern, row, hatTrack, noteNumber("C4"), hatInstrument, volumeByte(kind == 'x' ? 50 : 28));
            putEffect(pattern, row, hatTrack, effectSetPanning, kind == 'x' ? 112 : 156);
        });
        return;
    }
    const char* bar = drive == Drive::sparse ? "........x......." : "..x...x...x...x.";
    everyBar(bar, [&](int row, char, int) {
        putNote(pattern, row, hatTrack, noteNumber("C4"), hatInstrument, volumeByte(drive == Drive::sparse ? 30 : 46));
    });
}

enum class BassStyle { none, verse, chorus, held, eighths };

void addBass(XmPattern* pattern, const Progression& chords, BassStyle style, int volume = 36) {
    const char* bar = nullptr;
    switch (style) {
        case BassStyle::none: return;
        case BassStyle::verse: bar = "R--R--R-R--R--r-"; break;
        case BassStyle::chorus: bar = "R-r-R-r-R-r-R-rR"; break;
        case BassStyle::held: bar = "R-----------.---"; break;
        case BassStyle::eighths: bar = "R-R-R-R-R-R-R-R-"; break;
    }
    everyBar(bar, [&](int row, char kind, int b) {
        if (kind == '-') return;
        if (kind == '.') {
            putNote(pattern, row, bassTrack, fileKeyOffNote, 0);
            return;
        }
        int root = noteNumber(chords.bars[b]->bass);
        int note = kind == 'r' ? root + 12 : root;
        // In the chorus each bar glides into its new root instead of striking it.
        if (style == BassStyle::chorus && row % rowsPerBar == 0 && b > 0) {
            putNote(pattern, row, bassTrack, note, 0);
            putEffect(pattern, row, bassTrack, effectTonePorta, 0x40);
            return;
        }
        putNote(pattern, row, bassTrack, note, bassInstrument, volumeByte(volume));
    });
}

enum class PadStyle { swell, held, tremolo, fading };

// Three pad voices per bar. The outer voices are spread by panning; in the chorus the middle voice
// skips its attack (envelope position) so the chord is there at once.
void addPads(XmPattern* pattern, const Progression& chords, PadStyle style, int volume) {
    const int tracks[3] = {padLowTrack, padMidTrack, padHighTrack};
    for (int b = 0; b < 4; ++b) {
        int row = b * rowsPerBar;
        for (int v = 0; v < 3; ++v) {
            putNote(pattern, row, tracks[v], noteNumber(chords.bars[b]->pad[v]), padInstrument, volumeByte(volume));
        }
        putEffect(pattern, row, padLowTrack, effectSetPanning, 176);
        putEffect(pattern, row, padHighTrack, effectSetPanning, 80);
        if (style == PadStyle::held) putEffect(pattern, row, padMidTrack, effectEnvelopePosition, 14);
        if (style == PadStyle::tremolo) {
            for (int r = row + 1; r < row + rowsPerBar; ++r) putEffect(pattern, r, padHighTrack, effectTremolo, 0x44);
        }
    }
    if (style == PadStyle::fading) {
        for (int row = 56; row < rowsPerPattern; ++row) {
            for (int track : tracks) putVolume(pattern, row, track, volumeDown1);
        }
    }
}

// The intro's pads rise from quiet: each bar starts six steps louder than the last, and fine
// volume slides of one step per row carry the rise through the second half of every bar.
void swellPads(XmPattern* pattern, int firstVolume) {
    for (int b = 0; b < 4; ++b) {
        for (int track : {padLowTrack, padMidTrack, padHighTrack}) {
            putVolume(pattern, b * rowsPerBar, track, volumeByte(firstVolume + 6 * b));
            for (int row = b * rowsPerBar + 9; row < b * rowsPerBar + 15; ++row) putVolume(pattern, row, track, fineVolumeUp1);
        }
    }
}

enum class ChipStyle { none, sparse, full, gated };

// Plucked square arpeggios: the arpeggio effect plays each chord from its root.
void addChip(XmPattern* pattern, const Progression& chords, ChipStyle style) {
    if (style == ChipStyle::none) return;
    if (style == ChipStyle::gated) {
        // Held notes chopped by tremor, two ticks on and two off, for the build.
        everyBar("x...x...x...x...", [&](int row, char, int b) {
            putNote(pattern, row, chipTrack, noteNumber(chords.bars[b]->chip) + 12, chipInstrument, volumeByte(34));
            for (int r = row; r < row + 4; ++r) putEffect(pattern, r, chipTrack, effectTremor, 0x11);
        });
        return;
    }
    const char* bar = style == ChipStyle::sparse ? "x.......x...x..." : "x.x.x.x.x.x.x.x.";
    everyBar(bar, [&](int row, char, int b) {
        const Chord* chord = chords.bars[b];
        std::uint8_t shape = chord->minor ? 0x37 : 0x47;
        bool beat = row % 4 == 0;
        putNote(pattern, row, chipTrack, noteNumber(chord->chip), chipInstrument, volumeByte(beat ? 32 : 21));
        putEffect(pattern, row, chipTrack, effectArpeggio, shape);
        putEffect(pattern, row + 1, chipTrack, effectArpeggio, shape);
        putVolume(pattern, row + 1, chipTrack, b % 2 == 0 ? panDriftUp : panDriftDown);
    });
}

enum class LeadStyle { plain, singing, bells };

// Writes a melody on a track. Slides keep the instrument (no new attack). A singing melody gets
// vibrato on its long notes (speed and depth from the volume column, then vibrato from memory),
// and its last note fades with vibrato.
void addMelody(XmPattern* pattern, const char* text, int track, int instrument, int delay, LeadStyle style,
               int transpose = 0) {
    std::vector<MelodyNote> notes = parseMelody(text);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        MelodyNote n = notes[i];
        if (n.note != fileKeyOffNote) n.note += transpose;
        int row = n.row + delay;
        if (n.note == fileKeyOffNote) {
            if (style != LeadStyle::bells) putNote(pattern, row, track, fileKeyOffNote, 0);
            continue;
        }
        if (n.slide && style != LeadStyle::bells) {
            putNote(pattern, row, track, n.note, 0);
            if (n.slide == '~') putEffect(pattern, row, track, effectTonePorta, 0x30);
            else putEffect(pattern, row, track, effectTonePortaVolumeSlide, 0x01);
            continue;
        }
        if (style == LeadStyle::bells) {
            putNote(pattern, row, track, n.note + 12, instrument, volumeByte(22));
            continue;
        }
        putNote(pattern, row, track, n.note, instrument);
        if (track == echoTrack) putEffect(pattern, row, track, effectExtraFinePorta, 0x22);
        if (style != LeadStyle::singing || n.length < 8) continue;
        putVolume(pattern, row, track, vibratoSpeedColumn);
        putVolume(pattern, row + 1, track, vibratoDepthColumn);
        bool last = i + 1 == notes.size();
        for (int r = row + 4; r < row + n.length; ++r) {
            if (last && r >= row + 8) putEffect(pattern, r, track, effectVibratoVolumeSlide, 0x02);
            else putEffect(pattern, r, track, effectVibrato, 0x00);
        }
    }
}

void addLead(XmPattern* pattern, const char* text, bool echo, LeadStyle style = LeadStyle::plain, int transpose = 0) {
    addMelody(pattern, text, leadTrack, leadInstrument, 0, style, transpose);
    if (echo) addMelody(pattern, text, echoTrack, echoInstrument, 3, style);
}

// A crash on the first beat, choked by a volume slide over the next half bar.
void addCrash(XmPattern* pattern) {
    putNote(pattern, 0, percussionTrack, noteNumber("C4"), cymbalInstrument, volumeByte(48));
    for (int row = 4; row < 12; ++row) putEffect(pattern, row, percussionTrack, effectVolumeSlide, 0x01);
}

// A falling tom fill over the last half bar; the last tom sinks with a portamento down.
void addTomFill(XmPattern* pattern) {
    const struct {
        int row;
        const char* note;
    } hits[] = {{56, "G4"}, {58, "E4"}, {60, "C4"}, {61, "C4"}, {62, "A3"}, {63, "F3"}};
    for (auto hit : hits) putNote(pattern, hit.row, percussionTrack, noteNumber(hit.note), tomInstrument, volumeByte(46));
    putEffect(pattern, 63, percussionTrack, effectPortaDown, 0x08);
}

// Wind that drifts across with panning slides, for the intro.
void addWindDrift(XmPattern* pattern) {
    putNote(pattern, 0, colourTrack, noteNumber("A3"), windInstrument, volumeByte(44));
    for (int row = 16; row < 24; ++row) putEffect(pattern, row, colourTrack, effectPanningSlide, 0x20);
    for (int row = 40; row < 48; ++row) putEffect(pattern, row, colourTrack, effectPanningSlide, 0x02);
}

// A rising gust: the wind is pitched up by a portamento on every row from `fromRow`, getting
// louder, and released at the end of the pattern.
void addRiser(XmPattern* pattern, int fromRow, bool strike, std::uint8_t speed) {
    if (strike) putNote(pattern, fromRow, colourTrack, noteNumber("A2"), windInstrument, volumeByte(30));
    for (int row = fromRow; row < rowsPerPattern; ++row) {
        putEffect(pattern, row, colourTrack, effectPortaUp, speed);
        if (row > fromRow && row % 2 == 0) putVolume(pattern, row, colourTrack, fineVolumeUp1);
    }
    putNote(pattern, rowsPerPattern - 1, colourTrack, fileKeyOffNote, 0);
}

// Bells on the chord tones in the breakdown, panned from side to side by the volume column.
void addBells(XmPattern* pattern, const Progression& chords) {
    everyBar("x..x..x...x..x..", [&](int row, char, int b) {
        const Chord* chord = chords.bars[b];
        int step = (row % rowsPerBar) / 3 % 3;
        int note = noteNumber(chord->pad[step]) + 24;
        putNote(pattern, row, colourTrack, note, bellInstrument, (row / 3) % 2 ? panLeftColumn : panRightColumn);
    });
}

// The fade-in: global volume 0 on the first row, then slides up on every fourth row, reaching
// full volume after about 50 rows; with the speed and tempo set on the first row.
void addFadeIn(XmPattern* pattern) {
    putEffect(pattern, 0, kickTrack, effectGlobalVolume, 0);
    putEffect(pattern, 0, snareTrack, effectSpeedOrTempo, 0x7D);
    for (int row = 1; row < 56; row += 4) putEffect(pattern, row, kickTrack, effectGlobalVolumeSlide, 0x10);
}

XmPattern introPattern(bool second) {
    XmPattern p = emptyPattern();
    addPads(&p, verseChords, PadStyle::swell, 36);
    if (!second) {
        addFadeIn(&p);
        swellPads(&p, 12);
        addWindDrift(&p);
        return p;
    }
    addChip(&p, verseChords, ChipStyle::sparse);
    addHats(&p, Drive::sparse);
    addRiser(&p, 40, false, 0x03);
    addSnareRoll(&p, 48, 40);
    return p;
}

XmPattern versePattern(int verse) {
    XmPattern p = emptyPattern();
    addPads(&p, verseChords, PadStyle::swell, 30);
    addKick(&p, Drive::verse, 52);
    addHats(&p, Drive::verse);
    addBass(&p, verseChords, BassStyle::verse, 30);
    addChip(&p, verseChords, ChipStyle::full);
    // The loop returns here: the global volume is pinned to full in case anything moved it.
    if (verse == 0) putEffect(&p, 0, kickTrack, effectGlobalVolume, 64);
    if (verse >= 1) addSnare(&p, verse >= 2);
    if (verse == 1 || verse == 3) addLead(&p, verseMelodyA, verse == 3);
    if (verse == 2 || verse == 4) addLead(&p, verseMelodyB, true);
    if (verse == 5) {
        addTomFill(&p);
        addSnareRoll(&p, 48, 36);
    }
    return p;
}

XmPattern buildPattern(bool second) {
    XmPattern p = emptyPattern();
    addPads(&p, buildChords, PadStyle::swell, 32);
    addKick(&p, Drive::quarters);
    addBass(&p, buildChords, BassStyle::eighths);
    addSnareRoll(&p, 0, 60);
    addRiser(&p, 0, true, 0x01);
    addChip(&p, buildChords, second ? ChipStyle::gated : ChipStyle::full);
    if (second) addHats(&p, Drive::verse);
    return p;
}

XmPattern chorusPattern(int chorus) {
    XmPattern p = emptyPattern();
    bool last = chorus == 3 || chorus == 7;
    addPads(&p, chorusChords, last ? PadStyle::fading : PadStyle::held, 38);
    addKick(&p, Drive::chorus);
    addSnare(&p, true);
    addHats(&p, Drive::chorus);
    addBass(&p, chorusChords, BassStyle::chorus);
    addChip(&p, chorusChords, ChipStyle::full);
    // The climax, the third chorus of the second block, sings the hook an octave up over its
    // echo at the old pitch.
    addLead(&p, chorus % 2 == 0 ? hookA : hookB, chorus != 0, LeadStyle::plain, chorus == 6 ? 12 : 0);
    // The second half of each chorus block gets bells doubling the hook an octave up.
    if (chorus % 4 >= 2) addMelody(&p, chorus % 2 == 0 ? hookA : hookB, colourTrack, bellInstrument, 0, LeadStyle::bells);
    if (chorus % 2 == 0) addCrash(&p);
    if (last) {
        addTomFill(&p);
        putEffect(&p, 63, bassTrack, effectPortaDown, 0x10);
    }
    return p;
}

XmPattern breakdownPattern(bool second) {
    XmPattern p = emptyPattern();
    addPads(&p, breakdownChords, PadStyle::tremolo, 30);
    addBass(&p, breakdownChords, BassStyle::held);
    addBells(&p, breakdownChords);
    addLead(&p, second ? breakdownMelodyB : breakdownMelodyA, true, LeadStyle::singing);
    if (second) {
        addKick(&p, Drive::half);
        addHats(&p, Drive::sparse);
        for (int track : {padLowTrack, padMidTrack, padHighTrack}) putEffect(&p, 60, track, effectKeyOff, 0);
    }
    return p;
}

}  // namespace

XmModule composeIntroSong() {
    XmModule module;
    module.name = "Duskwind";
    module.tracker = "Duskwind song generator";
    module.channels = channelCount;
    module.linearFrequencies = true;
    module.speed = 6;
    module.bpm = 125;
    module.instruments = synthesiseIntroInstruments();
    XmInstrument echo = module.instruments[leadInstrument - 1];
    echo.name = "lead echo";
    echo.samples[0].name = "lead echo";
    echo.samples[0].volume = 17;
    echo.samples[0].panning = 200;
    module.instruments.push_back(echo);

    std::vector<XmPattern>& patterns = module.patterns;
    patterns.push_back(introPattern(false));   // 0
    patterns.push_back(introPattern(true));    // 1
    patterns.push_back(versePattern(0));       // 2: the loop starts here
    patterns.push_back(versePattern(1));       // 3
    patterns.push_back(versePattern(2));       // 4
    patterns.push_back(buildPattern(false));   // 5
    for (int chorus = 0; chorus < 4; ++chorus) patterns.push_back(chorusPattern(chorus));  // 6-9
    patterns.push_back(breakdownPattern(false));  // 10
    patterns.push_back(breakdownPattern(true));   // 11
    patterns.push_back(buildPattern(true));       // 12
    for (int chorus = 4; chorus < 8; ++chorus) patterns.push_back(chorusPattern(chorus));  // 13-16
    patterns.push_back(versePattern(3));  // 17
    patterns.push_back(versePattern(4));  // 18
    patterns.push_back(versePattern(5));  // 19: the turnaround back to the loop
    for (std::size_t order = 0; order < patterns.size(); ++order) module.orders.push_back(static_cast<std::uint8_t>(order));
    module.restartPosition = loopOrder;
    return module;
}

bool writeIntroSong(const std::string& path) {
    if (writeXmFile(composeIntroSong(), path)) return true;
    std::fprintf(stderr, "gen_song: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace duskwind
