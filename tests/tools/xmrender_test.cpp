// xmrender as a user runs it, through the shell: writer-made modules rendered into WAV and FLAC
// files whose header and size are checked, one pass by default and N with --loops (modules of
// known lengths), the same render twice, positions timed by the frames rendered, the refusals
// with their exit codes and one-line messages (leaving nothing at the output path), and
// --check. The end-to-end scripts cover terminals, pipes, devices and signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/tool_modules.h"
#include "tools/xm_writer/xm_writer.h"
#include "tools/xmrender/render_modules.h"

using namespace duskwind;

namespace {

namespace fs = std::filesystem;

// Runs the xmrender program through the shell and judges it by what a user would see: exit code,
// both output streams and the files left in the folder. Each test gets a folder of its own from
// the fixture, puts modules there with write() and passes their paths to run(), which hands back
// an Outcome. Audio is then read back as raw bytes and checked by expectWavHeader and hasSound. An
// output path must be free before each render, because xmrender refuses an existing file unless
// forced, so loops delete their output or use a new name.
struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, so a missing WAV fails the size check in
// expectWavHeader instead of throwing here.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each char goes through uint8_t first: where char is signed, a byte such as 0xAC would otherwise
// widen to 0xFFFFFFAC and spoil the higher bytes. The bytes 44 AC 00 00 give 0xAC44 = 44100. The
// caller makes sure that four bytes exist from `at` on.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

std::uint16_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// Counts line ends, so a last line without its newline is not counted; the checks on whole lines
// rely on this.
std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class XmrenderTest : public ::testing::Test {
protected:
    // The test's name is part of the path, so two tests of one run do not share a folder. Anything
    // an earlier run left under the same name is removed first: an old out.wav would turn an
    // expected success into an "already exists" refusal.
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("xmrender_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs xmrender once and waits for it. The shell splits `arguments` at spaces, so one string
    // can carry the module, the output and several options. Both streams go to files, which also
    // means that stderr is not a terminal and no progress bar is drawn.
    Outcome run(const std::string& arguments) {
        // Kept outside the folder, whose listing the refusal test compares.
        const fs::path out = dir.string() + ".stdout";
        const fs::path err = dir.string() + ".stderr";
        const fs::path code = dir.string() + ".code";
        // Standard input is empty, so the program cannot wait for the keyboard. The exit code is
        // saved by echo, as the command after it sets the status that the shell itself returns.
        const std::string command = std::string(XMRENDER_PATH) + " " + arguments + " >" + out.string() +
                                    " 2>" + err.string() + " </dev/null; echo $? >" + code.string();
        // This is the status of the final echo, not of xmrender: a refusal with exit code 1 or 2
        // still gives 0 here, and anything else means that the command line itself did not work.
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "the shell did not run: " << command;
        }
        Outcome result{std::atoi(readFile(code).c_str()), readFile(out), readFile(err)};
        fs::remove(out);
        fs::remove(err);
        fs::remove(code);
        return result;
    }
    // Returns the full path, ready to be put into the arguments of run(). The check is an EXPECT
    // because googletest's ASSERT macros can only be used in functions that return void.
    std::string write(const XmModule& module, const std::string& name) {
        const fs::path path = dir / name;
        EXPECT_TRUE(writeXmFile(module, path.string()));
        return path.string();
    }
    // The files in the folder, so a test can see that nothing was left behind.
    std::vector<std::string> listing() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is walked in no specified order, and the refusal test compares two listings
        // element by element.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
};

// Where the frames begin: after the canonical 44 bytes, or after a LIST chunk of tags between
// the format and the data.
std::size_t dataOffset(const std::string& wav) {
    if (wav.size() >= 44 && wav.compare(36, 4, "LIST") == 0) return 44 + 8 + le32(wav, 40);
    return 44;
}

// The header, with the tags' chunk (if any) left out of the comparison.
void expectWavHeader(const std::string& tagged, std::uint32_t rate, std::uint32_t frames) {
    ASSERT_GE(tagged.size(), 44u);
    const std::size_t data = dataOffset(tagged);
    EXPECT_EQ(le32(tagged, 4), data - 8 + frames * 4);
    const std::string wav = tagged.substr(0, 36) + tagged.substr(data - 8);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1);   // PCM
    EXPECT_EQ(le16(wav, 22), 2);   // stereo
    EXPECT_EQ(le32(wav, 24), rate);
    EXPECT_EQ(le32(wav, 28), rate * 4);
    EXPECT_EQ(le16(wav, 32), 4);
    EXPECT_EQ(le16(wav, 34), 16);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), frames * 4);
    EXPECT_EQ(wav.size(), 44u + frames * 4);
}

bool hasSound(const std::string& wav) {
    for (std::size_t i = dataOffset(wav); i + 1 < wav.size(); i += 2) {
        if (le16(wav, i) != 0) {
            return true;
        }
    }
    return false;
}

TEST_F(XmrenderTest, RendersModulesIntoAudioFiles) {
    struct Case {
        std::string name;
        XmModule module;
        std::string arguments;
        std::uint32_t rate, frames;
    };
    // The block size follows the rate: 884 frames at 44100 Hz, 444 at 22050 and 160 at 8000. A
    // length in seconds is rounded up to whole blocks, so 1 s becomes 50 blocks or 44200 frames,
    // while 0.5 s at 8000 Hz is exactly 25. Options are given both as "--rate 22050" and as
    // "--rate=8000".
    const std::vector<Case> cases = {
        {"stress32.xm", stressModule(), "--blocks 250", 44100, 250 * 884},
        {"plain4.xm", plainModule(), "--seconds 1", 44100, 50 * 884},       // 44100 frames: 49.9 blocks
        {"amiga8.xm", amigaModule(), "--blocks=7 --rate 22050", 22050, 7 * 444},
        {"plain4.xm", plainModule(), "--seconds 0.5 --rate=8000", 8000, 25 * 160},
    };
    for (const Case& c : cases) {
        const std::string module = write(c.module, c.name);
        const fs::path wav = dir / "out.wav";
        const Outcome result = run(module + " -o " + wav.string() + " " + c.arguments);
        SCOPED_TRACE(c.name + " " + c.arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_FALSE(contains(result.err, "\r")) << "no progress bar when stderr is not a terminal";
        EXPECT_TRUE(contains(result.out, "channels     " + std::to_string(c.module.channels) + "\n")) << result.out;
        EXPECT_TRUE(contains(result.out, c.module.linearFrequencies ? "linear" : "Amiga"));
        EXPECT_TRUE(contains(result.out, "\nduration     ")) << result.out;
        const std::string bytes = readFile(wav);
        expectWavHeader(bytes, c.rate, c.frames);
        EXPECT_TRUE(hasSound(bytes));
        // Every case writes to out.wav, so it has to be gone before the next one runs.
        fs::remove(wav);
    }
    // FLAC by its extension, or by --format whatever the name.
    const std::string module = write(plainModule(), "plain4.xm");
    // Each string is a file name followed by its options. Joined to the folder it is still one
    // string, which the shell then splits; the name alone is cut off at the first space below.
    for (const std::string& output : {std::string("out.flac --blocks 40"), std::string("out.audio --format flac --blocks 40")}) {
        const Outcome result = run(module + " -o " + (dir / output).string());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(contains(result.out, "into FLAC")) << result.out;
        const std::string name = output.substr(0, output.find(' '));
        // A FLAC stream opens with this marker, which shows that the format was really chosen even
        // where the extension is .audio.
        EXPECT_EQ(readFile(dir / name).substr(0, 4), "fLaC");
        fs::remove(dir / name);
    }
}

// One pass by default, N with --loops: the files hold exactly the frames of the passes, and the
// summary says how the pass ends.
TEST_F(XmrenderTest, OnePassByDefaultAndLoopsAddPasses) {
    struct Case {
        std::string module, arguments;
        long long rows;
        std::string duration;  // the summary's duration line
    };
    const std::vector<Case> cases = {
        {"restart.xm", "", 48, "0:05.760 to the end of the order list, which goes on at order 1"},
        {"restart.xm", "--loops 3", 48 + 32 + 32, ""},
        {"restart.xm", "--start-order 1", 32, ""},
        // From an order, the render ends where the pass from the start ends, not at the first
        // order played twice after it (which would go on through the restart to order 1).
        {"restart.xm", "--start-order 2", 16, ""},
        {"restart.xm", "--start-order 2 --loops 2", 16 + 32, ""},
        {"backjump.xm", "--start-order 1", 24, ""},
        // --end stops at the song's time; from an order, the time counts from the song's start.
        {"restart.xm", "--end 2.88", 24, ""},
        {"restart.xm", "--start-order 1 --end 0:03.84", 16, ""},
        {"backjump.xm", "", 40, "0:04.800 to order 2 row 7, which jumps back to order 1"},
        {"backjump.xm", "--loops=2", 40 + 24, ""},
        {"ending.xm", "", 32, "0:03.840 to the end of the order list, which goes on at order 0"},
    };
    for (const NamedModule& named : toolModules()) write(named.module, named.name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module + " " + c.arguments);
        const fs::path wav = dir / "pass.wav";
        const Outcome result = run((dir / c.module).string() + " -o " + wav.string() + " " + c.arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto frames = static_cast<std::uint32_t>(c.rows * toolModuleRowFrames);
        expectWavHeader(readFile(wav), 44100, frames);
        if (!c.duration.empty()) {
            EXPECT_TRUE(contains(result.out, "duration     " + c.duration + "\n")) << result.out;
        }
        // Appended, not chained with operator+: GCC 12 at -O3 reports a false -Wrestrict there.
        std::string framesText = "(";
        framesText.append(std::to_string(frames)).append(" frames)");
        EXPECT_TRUE(contains(result.out, framesText)) << result.out;
        fs::remove(wav);
    }
    // A song that never jumps back has no pass to render; a length given still renders.
    const Outcome endless = run((dir / "endless.xm").string() + " -o " + (dir / "pass.wav").string());
    EXPECT_EQ(endless.exitCode, 1);
    EXPECT_EQ(endless.err, "xmrender: " + (dir / "endless.xm").string() +
                               ": the song never jumps back within 24 hours, so a pass has no end; give --seconds or "
                               "--blocks\n");
    EXPECT_FALSE(fs::exists(dir / "pass.wav"));
    const Outcome given = run((dir / "endless.xm").string() + " -o " + (dir / "pass.wav").string() + " --blocks 3");
    EXPECT_EQ(given.exitCode, 0) << given.err;
    EXPECT_TRUE(contains(given.out, "duration     24:00:00.000 or more: the song never jumps back\n")) << given.out;
}

TEST_F(XmrenderTest, TheSameRenderTwiceIsByteIdentical) {
    const std::string module = write(stressModule(), "stress32.xm");
    ASSERT_EQ(run(module + " -o " + (dir / "a.wav").string() + " --blocks 180").exitCode, 0);
    ASSERT_EQ(run(module + " -o " + (dir / "b.wav").string() + " --blocks 180").exitCode, 0);
    const std::string a = readFile(dir / "a.wav");
    const std::size_t data = dataOffset(a);
    EXPECT_EQ(a.size(), data + 180 * 884 * 4);
    EXPECT_TRUE(a == readFile(dir / "b.wav"));
    // A shorter render is the start of a longer one: blocks come in the order they are rendered.
    ASSERT_EQ(run(module + " -o " + (dir / "c.wav").string() + " --blocks 120").exitCode, 0);
    const std::string c = readFile(dir / "c.wav");
    EXPECT_TRUE(a.compare(data, c.size() - data, c, data, c.size() - data) == 0);
}

TEST_F(XmrenderTest, PositionsListEveryBlockTimedByItsFrames) {
    const std::string module = write(plainModule(), "plain4.xm");
    const Outcome result = run(module + " -o " + (dir / "out.wav").string() + " --blocks 130 --positions");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::size_t table = result.out.find("block   order  row  time ms\n");
    ASSERT_NE(table, std::string::npos);
    // The module sets speed 5 on row 0: rows of 5 ticks of 882 frames last 4410 frames, so
    // block 129 (frames 114036..114919) ends in row 26. The time is that of the frames rendered:
    // 884 frames are 20.04 ms, 130 blocks 2605.9 ms (elapsedMs, truncated per tick span, says 2475).
    EXPECT_TRUE(contains(result.out, "\n     0      0    0       20\n")) << result.out.substr(0, 600);
    EXPECT_TRUE(contains(result.out, "\n   129      0   26     2605\n"));
    const std::string rows = result.out.substr(table);
    EXPECT_EQ(lineCount(rows), 1u + 130) << "the heading and one line per block";
    // Asked for, the table is no chatter: --quiet leaves it alone and silences the rest.
    const Outcome quiet = run(module + " -o " + (dir / "quiet.wav").string() + " --blocks 130 --positions -q");
    ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out, rows);
    // From an order, the time starts where that order first plays: order 1 of the restart module
    // begins after 16 rows (84672 frames, 1920 ms).
    const std::string restart = write(restartModule(), "restart.xm");
    const Outcome from = run(restart + " -o " + (dir / "from.wav").string() + " --start-order 1 --blocks 2 --positions");
    ASSERT_EQ(from.exitCode, 0) << from.err;
    EXPECT_TRUE(contains(from.out, "\n     0      1    0     1940\n")) << from.out;
    EXPECT_TRUE(contains(from.out, "rendering    2 blocks of 884 frames, 0:00.040 from order 1 at 44100 Hz")) << from.out;
}

TEST_F(XmrenderTest, RefusalsSayWhyInOneLineAndLeaveNothingBehind) {
    const std::string good = write(plainModule(), "good.xm");
    std::ofstream(dir / "text.xm") << "this is not a module at all, just some text\n";
    std::ofstream(dir / "existing.wav") << "the user's file";
    // Seventeen samples in one instrument: more than its sixteen slots.
    XmModule crowded = plainModule();
    crowded.instruments[0].samples.resize(17, crowded.instruments[0].samples[0]);
    const std::string tooMany = write(crowded, "crowded.xm");
    // A module cut inside its header has no song: the first 30 bytes, or those and 20 orders.
    const std::vector<std::uint8_t> whole = writeXm(plainModule());
    const std::string headerOnly = (dir / "header.xm").string();
    const std::string headerAndOrders = (dir / "orders.xm").string();
    std::ofstream(headerOnly, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 30);
    std::ofstream(headerAndOrders, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), 100);
    const std::string out = (dir / "out.wav").string();
    struct Case {
        std::string arguments;
        int exitCode;
        std::string message;  // part of the line on stderr
    };
    const std::vector<Case> cases = {
        {(dir / "missing.xm").string() + " -o " + out, 1, "missing.xm: No such file or directory"},
        {(dir / "text.xm").string() + " -o " + out, 1, "text.xm: not an XM module"},
        {tooMany + " -o " + out, 1,
         "crowded.xm: instrument 1 declares 17 samples; the engine holds at most 16 per instrument and refuses such a "
         "module"},
        {good + " -o " + (dir / "no" / "such" / "folder.wav").string(), 1, "folder.wav: cannot be written"},
        {good + " -o " + (dir / "existing.wav").string(), 1, "existing.wav: already exists (--force replaces it)"},
        {good + " -o " + out + " --seconds 86400", 1,
         "out.wav: 24:00:00.015 at 44100 Hz is more than one WAV file can hold (6:45:47.887 at 44100 Hz)"},
        {headerOnly, 1, "header.xm: cut short inside its header: the file has 30 bytes and the header alone needs at least 80"},
        {headerAndOrders, 1, "orders.xm: cut short inside its header: the file has 100 bytes"},
        {headerOnly + " --check", 1, "header.xm: cut short inside its header"},
        {good + " -o ''", 2, "-o was given an empty path"},
        {good + " -o " + out + " --output=" + (dir / "b.wav").string(), 2, "--output given more than once"},
        {good + " -o " + out + " --rate 8000 --rate 8000", 2, "--rate given more than once"},
        {good + " " + good + " -o " + out, 2, "several modules go to a folder (-o DIR/), a pattern"},
        {good + " -o " + (dir / "none").string() + "/", 2, "none/: no such folder"},
        {good + " -o " + out + " --end 0", 1, "--end 0:00.000 is not after the start"},
        {"-o " + out, 2, "no module"},
        {good + " -o " + out + " --blocks 0", 2, "--blocks wants a whole number from 1"},
        {good + " -o " + out + " --blocks 5000000", 2,
         "--blocks wants a whole number from 1 to 4310226 (24 hours at 44100 Hz), not 5000000"},
        {good + " -o " + out + " --rate 8000 --blocks 5000000", 2, "from 1 to 4320000 (24 hours at 8000 Hz)"},
        {good + " -o " + out + " --seconds -1", 2, "--seconds wants a number of seconds above 0 and at most 86400"},
        {good + " -o " + out + " --seconds 0", 2, "--seconds wants"},
        {good + " -o " + out + " --seconds 1e19", 2, "not 1e19"},
        {good + " -o " + out + " --seconds 1e300", 2, "not 1e300"},
        {good + " -o " + out + " --loops 0", 2, "--loops wants a whole number from 1 to 1000"},
        {good + " -o " + out + " --loops 2 --seconds 1", 2, "give one of --loops, --seconds, --blocks and --end"},
        {good + " -o " + out + " --blocks 3 --seconds 1", 2, "give one of"},
        {good + " -o " + out + " --rate 500", 2, "--rate"},
        {good + " -o " + out + " --start-order 3", 2, "--start-order 3: the song has 3 order positions"},
        {good + " -o " + out + " --loud", 2, "unknown option --loud"},
        {good + " -o " + (dir / "out.txt").string(), 2, "the extension names no format"},
        {good + " -o " + out + " --format mp3", 2, "--format wants wav or flac, not mp3"},
        {good + " --check -o " + out, 2, "--check only reads the module"},
        {good + " --bench --check", 2, "give one of --bench, --check and --info"},
        {good + " --info -o " + out, 2, "--info only reads the module"},
        {good + " -o " + out + " --json", 2, "--json goes with --info"},
        {good + " -o " + out + " --gain 30", 2, "--gain wants decibels from -60 to +24 (such as -6 or 3.5), not 30"},
        {good + " -o " + out + " --gain x", 2, "--gain wants decibels"},
        {good + " -o " + out + " --mute 0", 2, "--mute wants channels from 1 to 32 as a list such as 1,3-5, not 0"},
        {good + " -o " + out + " --mute 3-1", 2, "--mute wants channels"},
        {good + " -o " + out + " --mute 1,,2", 2, "--mute wants channels"},
        {good + " -o " + out + " --start 1 --start-order 1", 2, "give --start-order or --start, not both"},
        {good + " -o " + out + " --start 9:00", 1, "--start 9:00.000 is past the end of the song's pass"},
    };
    const std::vector<std::string> before = listing();
    for (const Case& c : cases) {
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.err;
        EXPECT_TRUE(contains(result.err, c.message)) << c.arguments << "\n" << result.err;
        EXPECT_EQ(lineCount(result.err), c.exitCode == 2 ? 2u : 1u)
            << "one line, and the hint for usage errors: " << result.err;
        EXPECT_EQ(listing(), before) << c.arguments;
        EXPECT_EQ(readFile(dir / "existing.wav"), "the user's file");
    }
    // Forced, the existing file is replaced.
    const Outcome forced = run(good + " -o " + (dir / "existing.wav").string() + " --force --blocks 2");
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    expectWavHeader(readFile(dir / "existing.wav"), 44100, 2 * 884);
}

// Several modules: each into its own file (beside it, in a folder, or by a pattern), one line
// each; a module that fails is said and the others still render, and the exit code tells.
TEST_F(XmrenderTest, BatchesRenderEachModuleAndGoOnPastFailures) {
    fs::create_directories(dir / "in");
    fs::create_directories(dir / "out");
    const std::string a = write(restartModule(), "in/a.xm");
    const std::string b = write(endingModule(), "in/b.song.xm");
    std::ofstream(dir / "in" / "bad.xm") << "no module";
    const std::string bad = (dir / "in" / "bad.xm").string();
    const auto frames = [](long long rows) { return static_cast<std::uint32_t>(rows * toolModuleRowFrames); };

    const Outcome beside = run(a + " " + bad + " " + b);
    EXPECT_EQ(beside.exitCode, 1);
    expectWavHeader(readFile(dir / "in" / "a.wav"), 44100, frames(48));
    expectWavHeader(readFile(dir / "in" / "b.song.wav"), 44100, frames(32));
    EXPECT_FALSE(fs::exists(dir / "in" / "bad.wav"));
    EXPECT_EQ(beside.out, a + " -> " + (dir / "in" / "a.wav").string() + ": 1 pass, 0:05.760 (254016 frames)\n" + b +
                              " -> " + (dir / "in" / "b.song.wav").string() + ": 1 pass, 0:03.840 (169344 frames)\n");
    EXPECT_EQ(beside.err, "xmrender: " + bad + ": not an XM module: it does not begin with \"Extended Module: \"\n"
                           "xmrender: 1 of 3 modules failed\n");

    // A folder, with --format for all; then a pattern.
    const Outcome folder = run(a + " " + b + " -o " + (dir / "out").string() + "/ --format flac -q");
    EXPECT_EQ(folder.exitCode, 0) << folder.err;
    EXPECT_EQ(folder.out + folder.err, "");
    EXPECT_EQ(readFile(dir / "out" / "a.flac").substr(0, 4), "fLaC");
    EXPECT_EQ(readFile(dir / "out" / "b.song.flac").substr(0, 4), "fLaC");
    const Outcome pattern = run(a + " " + b + " -o '" + (dir / "out" / "{name}-x.wav").string() + "' --blocks 2 -q");
    EXPECT_EQ(pattern.exitCode, 0) << pattern.err;
    expectWavHeader(readFile(dir / "out" / "b.song-x.wav"), 44100, 2 * 884);
    // A second batch onto the same files refuses each one, and says so.
    const Outcome again = run(a + " " + b + " -o " + (dir / "out").string() + " --format flac");
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(contains(again.err, "a.flac: already exists (--force replaces it)")) << again.err;
    EXPECT_TRUE(contains(again.err, "2 of 2 modules failed")) << again.err;
    // One module with a folder for -o goes into it too, rather than being taken for a file.
    const Outcome one = run(a + " -o " + (dir / "out").string() + " -q --blocks 1");
    EXPECT_EQ(one.exitCode, 0) << one.err;
    expectWavHeader(readFile(dir / "out" / "a.wav"), 44100, 884);
    // Two modules of one name would write one file: refused before anything is rendered.
    fs::create_directories(dir / "other");
    const std::string twin = write(endingModule(), "other/a.xm");
    const Outcome clash = run(a + " " + twin + " -o " + (dir / "clash").string() + "/");
    EXPECT_EQ(clash.exitCode, 2);
    fs::create_directories(dir / "clash");
    const Outcome clash2 = run(a + " " + twin + " -o " + (dir / "clash").string() + "/");
    EXPECT_EQ(clash2.exitCode, 2);
    EXPECT_TRUE(contains(clash2.err, "would both be written to " + (dir / "clash" / "a.wav").string())) << clash2.err;
    EXPECT_TRUE(fs::is_empty(dir / "clash"));
    // Nor does a render go over its own module, even forced.
    const std::string odd = write(endingModule(), "in/odd.wav");
    const Outcome self = run(odd + " --force");
    EXPECT_EQ(self.exitCode, 2);
    EXPECT_TRUE(contains(self.err, "odd.wav would be written over by its own render")) << self.err;
    EXPECT_EQ(readFile(odd).substr(0, 17), "Extended Module: ");
}

// The report on standard error while rendering, one line each, and --check printing only it.
TEST_F(XmrenderTest, TheCompatibilityReport) {
    const std::string effects = write(effectsModule(), "effects.xm");
    const std::vector<std::string> notes = {
        effects + ": E6x (pattern loop) in 1 cell, first at order 1 row 9: not carried out (the engine ignores every E "
                  "command; the FT2 mode, --ft2, plays them)",
        effects + ": ECx (note cut) in 2 cells, first at order 0 row 3: not carried out (the engine ignores every E "
                  "command; the FT2 mode, --ft2, plays them)",
        effects + ": Kxx (key off at tick xx) with a tick in 1 cell, first at order 0 row 6: the key goes off on the "
                  "row's first tick here (the FT2 mode, --ft2, plays it at its tick)",
        effects + ": effect Y (34) in 1 cell, first at order 1 row 2: no XM effect; nothing is done",
    };
    // In the FT2 mode the engine plays every one of these as FT2 does: nothing to report.
    const Outcome ft2 = run(effects + " --check --ft2");
    EXPECT_EQ(ft2.exitCode, 0);
    EXPECT_EQ(ft2.out, effects + ": nothing the engine plays differently, and nothing repaired\n");
    const Outcome check = run(effects + " --check");
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.err, "");
    std::string expected;
    for (const std::string& note : notes) expected += note + "\n";
    EXPECT_EQ(check.out, expected);

    const Outcome render = run(effects + " -o " + (dir / "e.wav").string());
    EXPECT_EQ(render.exitCode, 0) << render.err;
    std::string warnings;
    for (const std::string& note : notes) {
        warnings += "xmrender: " + note.substr(0, effects.size()) + ": warning:" + note.substr(effects.size() + 1) + "\n";
    }
    EXPECT_EQ(render.err, warnings);
    EXPECT_EQ(run(effects + " -o " + (dir / "q.wav").string() + " --quiet").err, "") << "--quiet silences it";

    // A module cut short says by how many bytes; one with nothing to say says so.
    std::vector<std::uint8_t> bytes = writeXm(endingModule());
    const std::size_t size = bytes.size();
    const std::size_t kept = size - 300;  // into the last sample's data
    std::ofstream(dir / "cut.xm", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(kept));
    const Outcome cut = run((dir / "cut.xm").string() + " --check");
    EXPECT_EQ(cut.exitCode, 0);
    EXPECT_EQ(cut.out, (dir / "cut.xm").string() + ": cut short: the file has " + std::to_string(kept) +
                           " bytes and its headers describe 300 more; what is missing plays as silence\n");
    const Outcome plain = run(write(endingModule(), "plain.xm") + " --check");
    EXPECT_EQ(plain.out, (dir / "plain.xm").string() + ": nothing the engine plays differently, and nothing repaired\n");
    const Outcome missing = run((dir / "none.xm").string() + " --check");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
}

// The levels act on the engine's mix: a gain of -6.02 dB halves every sample (to the rounding),
// muting every channel leaves silence, a swap exchanges the sides exactly; --start to the frame
// is the render from the order it falls in, less the frames before it.
TEST_F(XmrenderTest, LevelsAndAStartTime) {
    const std::string module = write(restartModule(), "restart.xm");
    auto render = [&](const std::string& arguments) {
        const fs::path wav = dir / "levels.wav";
        const Outcome result = run(module + " -o " + wav.string() + " -q --force " + arguments);
        EXPECT_EQ(result.exitCode, 0) << arguments << ": " << result.err;
        const std::string bytes = readFile(wav);
        std::vector<std::int16_t> samples;
        for (std::size_t at = dataOffset(bytes); at + 1 < bytes.size(); at += 2) {
            samples.push_back(static_cast<std::int16_t>(le16(bytes, at)));
        }
        return samples;
    };
    const std::vector<std::int16_t> plain = render("--blocks 120");
    const std::vector<std::int16_t> half = render("--blocks 120 --gain -6.0206");
    const std::vector<std::int16_t> silent = render("--blocks 120 --mute 1-4");
    const std::vector<std::int16_t> swapped = render("--blocks 120 --swap-stereo");
    ASSERT_EQ(plain.size(), 120u * 884 * 2);
    ASSERT_EQ(half.size(), plain.size());
    ASSERT_EQ(silent.size(), plain.size());
    ASSERT_EQ(swapped.size(), plain.size());
    int far = 0;
    for (std::size_t k = 0; k < plain.size(); ++k) far += std::abs(half[k] * 2 - plain[k]) > 2;
    EXPECT_EQ(far, 0) << "a gain of -6.02 dB halves each sample";
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](std::int16_t v) { return v == 0; }));
    bool exchanged = true;
    for (std::size_t k = 0; k + 1 < plain.size(); k += 2) exchanged &= swapped[k] == plain[k + 1] && swapped[k + 1] == plain[k];
    EXPECT_TRUE(exchanged);
    EXPECT_NE(render("--blocks 120 --mute 2"), plain);

    // Order 1 begins at 1.92 s (16 rows): --start there is --start-order 1; 2.0 s is 3528 frames on.
    const std::vector<std::int16_t> fromOrder = render("--start-order 1 --blocks 20");
    EXPECT_EQ(render("--start 1.92 --blocks 20"), fromOrder);
    const std::vector<std::int16_t> later = render("--start 0:02 --blocks 16");
    ASSERT_EQ(later.size(), 16u * 884 * 2);
    EXPECT_TRUE(std::equal(later.begin(), later.end(), fromOrder.begin() + 3528 * 2));
    // From a time, a render ends where the song's pass ends (48 rows, 5.76 s).
    EXPECT_EQ(render("--start 2.0").size(), static_cast<std::size_t>(48 * toolModuleRowFrames - 88200) * 2);
}

// --info: the texts, counts and samples as lines, and as JSON a program reads.
TEST_F(XmrenderTest, InfoAsLinesAndAsJson) {
    XmModule named = plainModule();
    named.name = "dusk \"theme\"";
    named.instruments[0].name = "lead\x1b[2J";
    const std::string module = write(named, "named.xm");
    const Outcome lines = run(module + " --info");
    ASSERT_EQ(lines.exitCode, 0) << lines.err;
    EXPECT_TRUE(contains(lines.out, "title        dusk \"theme\"\n")) << lines.out;
    EXPECT_TRUE(contains(lines.out, "instruments  2, with 2 samples\n")) << lines.out;
    EXPECT_TRUE(contains(lines.out, "    1 lead?[2J\n")) << lines.out;
    EXPECT_TRUE(contains(lines.out, "     2048 frames  16-bit  loop forward 512+1536")) << lines.out;
    EXPECT_TRUE(contains(lines.out, "     1024 frames   8-bit  loop none")) << lines.out;
    const Outcome json = run(module + " " + module + " --info --json");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(contains(json.out, "\"title\": \"dusk \\\"theme\\\"\"")) << json.out;
    const fs::path file = dir / "info.json";
    std::ofstream(file) << json.out;
    EXPECT_EQ(std::system(("python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                           "sys.exit(0 if len(d)==2 and d[0][\"instruments\"][0][\"samples\"][0][\"bits\"]==16 else 1)' " +
                           file.string()).c_str()),
              0)
        << json.out;
}

TEST_F(XmrenderTest, HelpVersionAndBench) {
    const Outcome help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(contains(help.out, "usage: xmrender MODULE.xm [MORE.xm ...] [-o OUT]"));
    const Outcome version = run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("xmrender (Duskwind) ", 0), 0u) << version.out;
    const std::string module = write(stressModule(), "stress32.xm");
    const Outcome bench = run(module + " --bench --blocks 150");
    EXPECT_EQ(bench.exitCode, 0) << bench.err;
    EXPECT_TRUE(contains(bench.out, "s of audio per CPU second")) << bench.out;
}

}  // namespace
