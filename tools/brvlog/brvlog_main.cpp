// brvlog: shows the lines of the diagnostic log channel on standard output
// (line by line, so it can feed a pipe) and optionally appends them to a file;
// with --driver, among the calls of a driver call trace.

#include <getopt.h>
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

#include "app/version.h"
#include "infra/paths.h"
#include "tools/brvlog/log_viewer.h"
#include "tools/brvlog/trace_merge.h"

namespace {

void PrintUsage(FILE* to) {
    std::fputs(
        "Usage: brvlog [-o FILE] [--driver FILE] [-h]\n"
        "Shows every line written to the Brevant diagnostic log channel on standard output.\n"
        "  -o FILE          also append every line to FILE\n"
        "  --driver FILE    show the calls of the driver trace FILE (a program's --trace FILE)\n"
        "                   among the lines, by time, each marked \"driver:\"\n"
        "  -h, --help       show this help\n"
        "  --version        show the version\n"
        "The channel lives in the runtime folder ($BRV_RUNTIME_DIR, else\n"
        "$XDG_RUNTIME_DIR/brevant, else /tmp/brevant-<uid>). Stop with Ctrl+C.\n",
        to);
}

struct Options {
    std::string output_file;
    std::string driver_trace;
    bool help = false;
    bool version = false;
    bool bad = false;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    static const option kLong[] = {{"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'V'},
                                   {"driver", required_argument, nullptr, 'd'},
                                   {nullptr, 0, nullptr, 0}};
    int opt;
    while ((opt = getopt_long(argc, argv, "ho:", kLong, nullptr)) != -1) {
        if (opt == 'h') {
            options.help = true;
        } else if (opt == 'V') {
            options.version = true;
        } else if (opt == 'o') {
            options.output_file = optarg;
        } else if (opt == 'd') {
            options.driver_trace = optarg;
        } else {
            options.bad = true;
        }
    }
    if (optind < argc) options.bad = true;
    return options;
}

// Log lines and trace calls, held back briefly and shown in time order.
class Merger {
public:
    Merger(std::string trace, std::function<void(const std::string&)> show)
        : tail_(std::move(trace)), show_(std::move(show)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Merger() {
        stop_ = true;
        thread_.join();
        std::lock_guard<std::mutex> lock(mutex_);
        ReadTrace();
        for (const std::string& line : lines_.TakeAll()) show_(line);
    }
    void AddLogLine(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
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
            ReadTrace();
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
    Options options = ParseOptions(argc, argv);
    if (options.bad) {
        std::fprintf(stderr, "brvlog: unknown or incomplete option; see brvlog --help\n");
        return 2;
    }
    if (options.help) {
        PrintUsage(stdout);
        return 0;
    }
    if (options.version) {
        std::printf("brvlog %s (%s)\n", kApplicationVersion, kApplicationDate);
        return 0;
    }

    FILE* file = nullptr;
    if (!options.output_file.empty()) {
        file = std::fopen(options.output_file.c_str(), "a");
        if (!file) {
            std::fprintf(stderr, "brvlog: cannot open %s: %s\n", options.output_file.c_str(),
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
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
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
    if (!options.driver_trace.empty())
        merger = std::make_unique<Merger>(options.driver_trace, show);
    viewer.Start([&](const std::string& line) {
        if (merger) {
            merger->AddLogLine(line);
        } else {
            show(line);
        }
    });

    int received = 0;
    sigwait(&stop_signals, &received);
    viewer.Close();
    merger.reset();
    if (file) std::fclose(file);
    return 0;
}
