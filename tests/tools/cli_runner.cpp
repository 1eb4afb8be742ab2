/*
 * Runs the command-line program to its end with both output streams sent to files in the test's
 * folder, then reads them back beside the exit status. The file names are fixed, so runs must
 * follow one another.
 */
#include "tests/tools/cli_runner.h"

#include <sstream>

#include "tests/infra/process_helpers.h"
#include "tests/support/test_env.h"

namespace clitest {

CliRun RunCli(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
    const std::string out_path = testenv::Root() + "/cli.out";
    const std::string err_path = testenv::Root() + "/cli.err";
    CliRun run;
    {
        infratest::SpawnedProgram program(CLI_PROGRAM, args, {out_path, err_path, environment});
        // A program that did not start leaves status -1 and both texts empty.
        if (!program.started()) return run;
        run.status = program.Wait(std::chrono::seconds(60));
    }
    run.out = testenv::ReadFile(out_path);
    run.err = testenv::ReadFile(err_path);
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace clitest
