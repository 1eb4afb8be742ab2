// brvlog: shows the lines of the diagnostic log channel on standard output
// (line by line, so it can feed a pipe) and optionally appends them to a file;
// with --driver, among the calls of a driver call trace.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "infra/command_line.h"
#include "infra/paths.h"
#include "tools/brvlog/log_viewer.h"
#include "tools/brvlog/trace_merge.h"

namespace {

// Runs a log viewer until a stop signal arrives. The viewer hands its lines to one output
// function, either directly or, when a driver trace is given, through a merger that holds them
// back and sorts them in with the trace calls. The main thread only waits for the signal, while
// lines are shown from the viewer's or the merger's own thread.
constexpr ProgramOption kOptions[] = {
    {"output", 'o', "FILE", "Also appends every line to FILE"},
    {"driver", 0, "FILE", "Also shows the calls of the driver call trace FILE among the lines"},
};

constexpr ProgramInfo kProgram{
    .name = "brvlog",
    .summary = "Shows every line written to the Brevant diagnostic log channel on standard output.",
    .options = kOptions,
    .epilogue =
        "The channel lives in the runtime folder ($BRV_RUNTIME_DIR, else\n"
        "$XDG_RUNTIME_DIR/brevant, else /tmp/brevant-<uid>). Stop with Ctrl+C.",
};

// Log lines and trace calls, held back briefly and shown in time order.
class Merger {
public:
    Merger(std::string trace, std::function<void(const std::string&)> show)
        : tail_(std::move(trace)), show_(std::move(show)) {
        // Started in the body, when every member is built, because Run uses the mutex and the stop
        // flag at once.
        thread_ = std::thread([this] { Run(); });
    }
    ~Merger() {
        // Run notices the flag after its current 50 ms sleep. After the join, one last read of the
        // trace and TakeAll bring out what was still held back.
        stop_ = true;
        thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        ReadTrace();
        for (const std::string& line : lines_.TakeAll()) show_(line);
    }
    void AddLogLine(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The time is taken under the mutex, so log lines are added in the order of their times.
        lines_.Add(MonotonicSeconds(), line);
    }

private:
    static constexpr double kHoldSeconds = 0.5;  // the trace writes at most 0.1 s late

    void ReadTrace() {
        for (TraceTail::Line& line : tail_.ReadNew()) lines_.Add(line.time, "driver: " + line.text);
    }
    void Run() {
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard<std::mutex> lock(mutex_);
            // Read before the release, so calls found in this round can still be sorted ahead of
            // log lines that are about to be shown.
            ReadTrace();
            // show_ runs with the mutex held: slow output also delays AddLogLine, and show_ must
            // not call back into this class.
            for (const std::string& line : lines_.TakeReady(MonotonicSeconds())) show_(line);
        }
    }

    TraceTail tail_;
    Interleaver lines_{kHoldSeconds};
    std::function<void(const std::string&)> show_;
    std::mutex mutex_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine options = ParseCommandLine(kProgram, argc, argv);
    if (options.action != ParsedCommandLine::Action::Run) {
        return FinishCommandLine(kProgram, options);
    }
    const std::string output_file = options.Value("output");

    FILE* file = nullptr;
    if (!output_file.empty()) {
        file = std::fopen(output_file.c_str(), "a");
        if (!file) {
            std::fprintf(stderr, "brvlog: cannot open %s: %s\n", output_file.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    // The signals are taken by sigwait below, never by the viewer's threads.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    // Must come before any thread starts, since new threads inherit the signal mask.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // With SIGPIPE ignored, a write to a closed pipe fails with EPIPE, which show checks for.
    signal(SIGPIPE, SIG_IGN);

    const std::string runtime_problem = RuntimeDirVariableProblem();
    if (!runtime_problem.empty()) std::fprintf(stderr, "brvlog: %s\n", runtime_problem.c_str());

    LogViewer viewer;
    std::string error;
    if (!viewer.Open(&error)) {
        std::fprintf(stderr, "brvlog: %s\n", error.c_str());
        if (file) std::fclose(file);
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::fprintf(stderr, "brvlog: listening on %s\n", viewer.SocketPath().c_str());

    // The SIGTERM sent here is blocked, so it stays pending until sigwait takes it and the normal
    // teardown follows.
    auto show = [file](const std::string& line) {
        // A closed reader of the pipe ends the viewer as Ctrl+C would.
        if (std::fprintf(stdout, "%s\n", line.c_str()) < 0 && errno == EPIPE)
            kill(getpid(), SIGTERM);
        if (file) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fflush(file);
        }
    };
    std::unique_ptr<Merger> merger;
    const std::string driver_trace = options.Value("driver");
    // Built before the viewer starts, as the handler reads this pointer without a lock.
    if (!driver_trace.empty()) merger = std::make_unique<Merger>(driver_trace, show);
    viewer.Start([&](const std::string& line) {
        if (merger) {
            merger->AddLogLine(line);
        } else {
            show(line);
        }
    });

    int received = 0;
    sigwait(&stop_signals, &received);
    // Close still delivers queued lines through the handler, so the merger must outlive it. The
    // merger's destructor then shows its remaining lines, so the file is closed last.
    viewer.Close();
    merger.reset();
    if (file) std::fclose(file);
    return 0;
}
