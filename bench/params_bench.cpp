// Cost of the parameter file commands against the simulated board (a
// complete save and load through the file chooser seam, including the board
// lock, the fence handling and the user data writes) and of the
// nothing-changed pass of WriteChangedParams (512 board reads).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/bench_main.h"
#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "controller/user_data.h"
#include "infra/paths.h"
#include "infra/prompts.h"
#include "params/param_file.h"
#include "params/params.h"

namespace {

// Answers every file chooser with one path.
class FixedFile : public Prompts {
public:
    explicit FixedFile(std::string path) : path_(std::move(path)) {}
    PromptAnswer Ask(PromptOwner, const std::string&, const std::string&, PromptButtons,
                     PromptIcon) override {
        return PromptAnswer::Ok;
    }
    std::optional<std::string> ChooseOpenFile(const FileChoice&) override { return path_; }
    std::optional<std::string> ChooseSaveFile(const FileChoice&) override { return path_; }

private:
    std::string path_;
};

std::filesystem::path ParFile() { return std::filesystem::path(ProgramDir()) / "bench.par"; }

// Saves once; false when no complete file came out.
bool SaveOnce() {
    std::filesystem::remove(ParFile());
    SaveParamFile();
    std::error_code error;
    return std::filesystem::file_size(ParFile(), error) > 5000 && !error;
}

void BM_SaveParamFile(benchmark::State& state) {
    FixedFile prompts(ParFile().string());
    InstallPrompts(&prompts);
    if (!SaveOnce()) state.SkipWithError("the parameter file was not written");
    for (auto _ : state) SaveParamFile();
    InstallPrompts(nullptr);
}

void BM_LoadParamFile(benchmark::State& state) {
    FixedFile prompts(ParFile().string());
    InstallPrompts(&prompts);
    if (!SaveOnce()) state.SkipWithError("the parameter file was not written");
    for (auto _ : state) LoadParamFile();
    InstallPrompts(nullptr);
}

void BM_WriteChangedParamsUnchanged(benchmark::State& state) {
    ReadAllParams();
    for (auto _ : state) WriteChangedParams();
}

}  // namespace

BENCHMARK(BM_SaveParamFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadParamFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteChangedParamsUnchanged)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return RunBenchmarksInScratch(argc, argv, true); }
