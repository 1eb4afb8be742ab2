/*
 * Takes the trace options from the command line and gets the driver calls traced by a library that
 * has to be loaded ahead of the driver. StartDriverTrace first gives LD_PRELOAD its former value,
 * then strips the options. If the library is already in the process, it calls the start function
 * there; otherwise it puts the settings into environment variables and replaces the process with a
 * new run of the same program. That run gets the stripped argument list, so it finds no trace
 * option and does not restart again.
 */
#include "controller/driver_trace.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "controller/qbc140.h"
#include "infra/command_line.h"

namespace {

constexpr const char* kTraceLibrary = "libqbctrace.so";
// Keeps the LD_PRELOAD the program had, so its own children get it back.
constexpr const char* kPreloadBefore = "QBC_TRACE_PRELOAD_BEFORE";

struct TraceOptions {
    bool asked = false;
    std::string file;
    bool json = false;
    bool polls = true;
};

// Reads and removes the trace options; false when --trace has no file.
bool TakeOptions(int* argc, char** argv, TraceOptions* options) {
    // Other words move down in place; `kept` never passes `i`, so no unread word is overwritten.
    // `prog --trace t.txt -v` becomes `prog -v` with a count of 2.
    int kept = 1;
    bool ok = true;
    for (int i = 1; i < *argc; ++i) {
        const char* word = argv[i];
        if (std::strcmp(word, "--trace") == 0) {
            options->asked = true;
            if (i + 1 < *argc) {
                options->file = argv[++i];
            } else {
                ok = false;
            }
        } else if (std::strncmp(word, "--trace=", 8) == 0) {
            options->asked = true;
            options->file = word + 8;
        } else if (std::strcmp(word, "--trace-json") == 0) {
            options->json = true;
        } else if (std::strcmp(word, "--trace-no-polls") == 0) {
            options->polls = false;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argv[kept] = nullptr;
    *argc = kept;
    // `--trace=` without a name fails here because its file stays empty; `--trace-json` alone
    // passes and starts no trace.
    return ok && (!options->asked || !options->file.empty());
}

void RestorePreload() {
    // A variable that is set but empty means there was no LD_PRELOAD before, so it is removed; a
    // missing one means there is nothing to restore.
    const char* before = getenv(kPreloadBefore);
    if (!before) return;
    if (*before) {
        setenv("LD_PRELOAD", before, 1);
    } else {
        unsetenv("LD_PRELOAD");
    }
    unsetenv(kPreloadBefore);
}

// The trace library beside the driver library the program uses.
std::string TraceLibraryPath() {
    // dladdr names the file that holds the driver function, and its directory is reused:
    // `/opt/q/libdrv.so` gives `/opt/q/libqbctrace.so`.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&QBC_OpenDrv), &info) || !info.dli_fname) return "";
    std::string driver = info.dli_fname;
    size_t slash = driver.rfind('/');
    return (slash == std::string::npos ? std::string(".") : driver.substr(0, slash)) + "/" +
           kTraceLibrary;
}

}  // namespace

TraceStart StartDriverTrace(int* argc, char** argv, std::string* error) {
    RestorePreload();
    TraceOptions options;
    if (!TakeOptions(argc, argv, &options)) {
        *error = "--trace needs the name of a file";
        return TraceStart::Malformed;
    }
    if (!options.asked) return TraceStart::NotAsked;
    using StartFn = int (*)(const char*, int, int);
    if (auto start = reinterpret_cast<StartFn>(dlsym(RTLD_DEFAULT, "qbctrace_start"))) {
        return start(options.file.c_str(), options.json, options.polls) ? TraceStart::Running
                                                                        : TraceStart::Failed;
    }
    const std::string library = TraceLibraryPath();
    if (library.empty() || access(library.c_str(), R_OK) != 0) {
        *error = "the driver trace library " + (library.empty() ? kTraceLibrary : library) +
                 " is not there";
        return TraceStart::Failed;
    }
    const char* preload = getenv("LD_PRELOAD");
    setenv(kPreloadBefore, preload ? preload : "", 1);
    // Preloaded libraries are searched in list order, so the trace library goes in front of those
    // already there; an empty old value adds no colon.
    setenv("LD_PRELOAD", (preload && *preload ? library + ":" + preload : library).c_str(), 1);
    setenv("QBC_TRACE_FILE", options.file.c_str(), 1);
    setenv("QBC_TRACE_FORMAT", options.json ? "json" : "text", 1);
    setenv("QBC_TRACE_POLLS", options.polls ? "1" : "0", 1);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's runtime wants to come first; the trace library may.
    const char* asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(),
           1);
#endif
    // The program's own file by its name, so the process keeps its name
    // (ps, pkill, the desktop) instead of taking "exe" from the link.
    char self[PATH_MAX];
    // readlink adds no terminator, so one byte of the buffer is held back for it.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) self[length] = '\0';
    execv(length > 0 ? self : "/proc/self/exe", argv);
    *error = std::string("cannot start again with the driver trace: ") + std::strerror(errno);
    return TraceStart::Failed;
}

int StartProgramDriverTrace(const char* program, int* argc, char** argv) {
    std::string error;
    switch (StartDriverTrace(argc, argv, &error)) {
        case TraceStart::Malformed:
            std::fprintf(stderr, "%s\n", UsageError(program, error).c_str());
            return kUsageExitStatus;
        case TraceStart::Failed: std::fprintf(stderr, "%s: %s\n", program, error.c_str()); return 1;
        case TraceStart::NotAsked:
        case TraceStart::Running: break;
    }
    return -1;
}
