// xmrender as a user runs it: writer-made modules (the 32-channel stress module and two ordinary
// ones) rendered into WAV files whose header and size are checked, the same render twice, and
// the refusals with their exit codes and messages, leaving nothing at the output path.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/xm_writer/xm_writer.h"
#include "tools/xmrender/render_modules.h"

namespace {

namespace fs = std::filesystem;

// One finished run of the tool: the exit status as the shell saw it, and everything written to the
// two output streams.
struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

// Opened in binary so the bytes of a WAV file arrive unchanged. A file that cannot be opened reads
// as an empty string, so callers see a missing file as a wrong size or text.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    // Each byte goes through uint8_t first, because a plain char may be signed and 0xAC would
    // otherwise spread ones over the upper bits. The bytes 44 AC 00 00 give 0xAC44, which is
    // 44100. Nothing checks the bounds, so the caller makes sure that at + 3 is inside the string.
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

std::uint16_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// Gives each test an empty folder of its own and runs the real program through the shell, so the
// tests see just what a user sees: exit status, both streams and the files left in the folder.
class XmrenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so different tests do not share a folder. Removing
        // it first clears what an interrupted earlier run may have left.
        dir = fs::temp_directory_path() /
              ("xmrender_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    Outcome run(const std::string& arguments) {
        // Kept outside the folder, whose listing the refusal test compares.
        const fs::path out = dir.string() + ".stdout";
        const fs::path err = dir.string() + ".stderr";
        const fs::path code = dir.string() + ".code";
        // The arguments are pasted in unquoted, so the paths in them must hold no spaces or shell
        // characters. The final echo saves the tool's status and itself succeeds, so system()
        // returns 0 even when xmrender refuses; another value means the shell itself had trouble.
        const std::string command = std::string(XMRENDER_PATH) + " " + arguments + " >" + out.string() +
                                    " 2>" + err.string() + " </dev/null; echo $? >" + code.string();
        if (std::system(command.c_str()) != 0) {
            ADD_FAILURE() << "the shell did not run: " << command;
        }
        Outcome result{std::atoi(readFile(code).c_str()), readFile(out), readFile(err)};
        fs::remove(out);
        fs::remove(err);
        fs::remove(code);
        return result;
    }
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
        // A directory iterator gives no fixed order, so sorting is what makes two listings
        // comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
};

void expectWavHeader(const std::string& wav, std::uint32_t rate, std::uint32_t frames) {
    // The reads below rely on these 44 bytes. A failed ASSERT leaves only this helper, and the
    // calling test goes on.
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    // A frame is two 16-bit samples, so 4 bytes, and the RIFF size leaves out its own first 8
    // bytes: 44 - 8 = 36. For 250 blocks of 884 frames that is 221000 frames, 884000 data bytes, a
    // RIFF size of 884036 and a file of 884044 bytes.
    EXPECT_EQ(le32(wav, 4), 36 + frames * 4);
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
    // Starts behind the 44-byte header, whose fields are not zero and would count as sound. One
    // sample other than zero, in either channel, is enough.
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        if (le16(wav, i) != 0) {
            return true;
        }
    }
    return false;
}

TEST_F(XmrenderTest, RendersModulesIntoWavFiles) {
    // The expected frames are whole blocks, and the block size changes with the rate: 884 frames
    // at 44100 Hz, 444 at 22050 and 160 at 8000. Half a second at 8000 Hz is 4000 frames, exactly
    // 25 blocks.
    struct Case {
        std::string name;
        XmModule module;
        std::string arguments;
        std::uint32_t rate, frames;
    };
    const std::vector<Case> cases = {
        {"stress32.xm", stressModule(), "--blocks 250", 44100, 250 * 884},
        {"plain4.xm", plainModule(), "--seconds 1", 44100, 50 * 884},       // 44100 frames: 49.9 blocks
        {"amiga8.xm", amigaModule(), "--blocks 7 --rate 22050", 22050, 7 * 444},
        {"plain4.xm", plainModule(), "--seconds 0.5 --rate 8000", 8000, 25 * 160},
    };
    for (const Case& c : cases) {
        const std::string module = write(c.module, c.name);
        const fs::path wav = dir / "out.wav";
        const Outcome result = run(module + " -o " + wav.string() + " " + c.arguments);
        ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
        EXPECT_EQ(result.err, "") << "no progress bar when stderr is not a terminal";
        EXPECT_NE(result.out.find("channels     " + std::to_string(c.module.channels)), std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find(c.module.linearFrequencies ? "linear" : "Amiga"), std::string::npos);
        const std::string bytes = readFile(wav);
        // The helper's checks have the same line numbers for each case, so the trace is what tells
        // which case failed.
        SCOPED_TRACE(c.name + " " + c.arguments);
        expectWavHeader(bytes, c.rate, c.frames);
        EXPECT_TRUE(hasSound(bytes));
        // The next case writes to the same path, and without --force the tool refuses a file that
        // exists.
        fs::remove(wav);
    }
}

TEST_F(XmrenderTest, TheSameRenderTwiceIsByteIdentical) {
    const std::string module = write(stressModule(), "stress32.xm");
    ASSERT_EQ(run(module + " -o " + (dir / "a.wav").string() + " --blocks 180").exitCode, 0);
    ASSERT_EQ(run(module + " -o " + (dir / "b.wav").string() + " --blocks 180").exitCode, 0);
    const std::string a = readFile(dir / "a.wav");
    EXPECT_EQ(a.size(), 44u + 180 * 884 * 4);
    // Compared through EXPECT_TRUE, so a mismatch does not print two files of 636524 bytes each.
    EXPECT_TRUE(a == readFile(dir / "b.wav"));
    // A shorter render is the start of a longer one: blocks come in the order they are rendered.
    ASSERT_EQ(run(module + " -o " + (dir / "c.wav").string() + " --blocks 120").exitCode, 0);
    const std::string c = readFile(dir / "c.wav");
    // The headers are left out because their size fields differ between 120 and 180 blocks; the
    // samples are compared over the whole length of the shorter file.
    EXPECT_TRUE(a.compare(44, c.size() - 44, c, 44, c.size() - 44) == 0);
}

TEST_F(XmrenderTest, PositionsListEveryBlock) {
    const std::string module = write(plainModule(), "plain4.xm");
    const Outcome result = run(module + " -o " + (dir / "out.wav").string() + " --blocks 130 --positions");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::size_t table = result.out.find("block   order  row  time ms\n");
    // Stops the test here if the heading is missing, because substr() below would throw for npos.
    ASSERT_NE(table, std::string::npos);
    // The module sets speed 5 on row 0: rows of 5 ticks of 882 frames last 4410 frames, so
    // block 129 (frames 114036..114919) ends in row 26. Each block adds 19 ms: its spans of 882
    // frames and less are truncated one by one.
    EXPECT_NE(result.out.find("\n     0      0    0       19\n"), std::string::npos) << result.out.substr(0, 600);
    EXPECT_NE(result.out.find("\n   129      0   26     2475\n"), std::string::npos);
    const std::string rows = result.out.substr(table);
    // Counts every line from the heading to the end of standard output, so at normal verbosity the
    // tool must print nothing there after the table.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1 + 130) << "the heading and one line per block";
}

TEST_F(XmrenderTest, RefusalsNameTheFileAndLeaveNothingBehind) {
    const std::string good = write(plainModule(), "good.xm");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool runs.
    std::ofstream(dir / "text.xm") << "this is not a module at all, just some text\n";
    // Seventeen samples in one instrument: more than its sixteen slots.
    XmModule crowded = plainModule();
    // Fills the added slots with copies of the first sample and leaves the rest as plainModule()
    // built it.
    crowded.instruments[0].samples.resize(17, crowded.instruments[0].samples[0]);
    const std::string tooMany = write(crowded, "crowded.xm");
    const std::string out = (dir / "out.wav").string();
    struct Case {
        std::string arguments;
        int exitCode;
        std::string message;  // part of the one line on stderr
    };
    const std::vector<Case> cases = {
        {(dir / "missing.xm").string() + " -o " + out, 1, "missing.xm: "},
        {(dir / "text.xm").string() + " -o " + out, 1, "text.xm: "},
        {tooMany + " -o " + out, 1, "crowded.xm: "},
        {good + " -o " + (dir / "no" / "such" / "folder.wav").string(), 1, "folder.wav: cannot be written"},
        {good, 2, "no output file"},
        {"-o " + out, 2, "no module"},
        {good + " -o " + out + " --blocks 0", 2, "--blocks"},
        {good + " -o " + out + " --seconds -1", 2, "--seconds"},
        {good + " -o " + out + " --blocks 3 --seconds 1", 2, "either"},
        {good + " -o " + out + " --rate 500", 2, "--rate"},
        {good + " -o " + out + " --loud", 2, "--loud"},
        {good + " -o " + out + " --blocks 2000000000", 1, "more than one WAV file"},
    };
    // Taken after the input modules are written, so they belong to the expected listing and only
    // what a run adds or removes shows up.
    const std::vector<std::string> before = listing();
    for (const Case& c : cases) {
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.arguments << "\n" << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), c.exitCode == 2 ? 2 : 1)
            << "one line, and the hint for usage errors: " << result.err;
        // Compared after each run so that a leftover file is reported with the arguments that
        // caused it. The loop goes on after a failure, so the same file then shows up in the later
        // cases too.
        EXPECT_EQ(listing(), before) << c.arguments;
    }
}

TEST_F(XmrenderTest, HelpAndBench) {
    const Outcome help = run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: xmrender MODULE.xm -o OUT.wav"), std::string::npos);
    const std::string module = write(stressModule(), "stress32.xm");
    const Outcome bench = run(module + " --bench --blocks 150");
    EXPECT_EQ(bench.exitCode, 0) << bench.err;
    // The tool prints this phrase only when its CPU clock has advanced, so the render must be long
    // enough to register: 150 blocks are 132600 frames, about 3 seconds of audio.
    EXPECT_NE(bench.out.find("s of audio per CPU second"), std::string::npos) << bench.out;
}

}  // namespace
