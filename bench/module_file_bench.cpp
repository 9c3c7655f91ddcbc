// How long the tools take to refuse or read a module file: a 3 GiB sparse file (refused from its
// size), a FIFO with no writer and a module-sized text file (refused by their kind and their
// first bytes) beside the whole read of an 8 MiB module, in one run so the figures compare on a
// shared machine. The refusals stay in microseconds whatever the file's size.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/common/module_file.h"

using namespace duskwind;

namespace {

namespace fs = std::filesystem;

struct Files {
    Files() {
        std::string pattern = (fs::temp_directory_path() / "duskwind_module_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("module_file_bench: mkdtemp");
            std::exit(1);
        }
        folder = pattern;
        const std::string start = "Extended Module: bench";
        std::ofstream(folder / "huge.xm", std::ios::binary) << start;
        fs::resize_file(folder / "huge.xm", std::uintmax_t{3} << 30);
        std::string module = start;
        module.resize(std::size_t{8} << 20, '\x55');
        std::ofstream(folder / "module.xm", std::ios::binary) << module;
        std::string text(std::size_t{8} << 20, 't');
        std::ofstream(folder / "text.xm", std::ios::binary) << text;
        ::mkfifo((folder / "fifo.xm").c_str(), 0600);
    }
    ~Files() { fs::remove_all(folder); }
    fs::path folder;
};

const Files& files() {
    static const Files made;
    return made;
}

void readOne(benchmark::State& state, const char* name, bool succeeds) {
    const std::string path = (files().folder / name).string();
    std::vector<std::uint8_t> bytes;
    std::string reason;
    for (auto _ : state) {
        const bool read = readModuleFile(path.c_str(), &bytes, &reason);
        if (read != succeeds) state.SkipWithError(("unexpected result: " + reason).c_str());
        benchmark::DoNotOptimize(bytes.data());
    }
}

void refuseHugeSparseFile(benchmark::State& state) { readOne(state, "huge.xm", false); }
void refuseFifoWithoutWriter(benchmark::State& state) { readOne(state, "fifo.xm", false); }
void refuseTextFile(benchmark::State& state) { readOne(state, "text.xm", false); }
void readWholeModule(benchmark::State& state) {
    readOne(state, "module.xm", true);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (std::int64_t{8} << 20));
}

}  // namespace

BENCHMARK(refuseHugeSparseFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(refuseFifoWithoutWriter)->Unit(benchmark::kMicrosecond);
BENCHMARK(refuseTextFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(readWholeModule)->Unit(benchmark::kMicrosecond);
