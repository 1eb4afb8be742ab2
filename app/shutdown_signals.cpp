/*
 * Routes a termination signal into an ordinary close of the main window, out of signal context.
 * The byte left in the pipe wakes the event loop through the socket notifier, whose slot drains it
 * and calls close(). Pipe and notifier exist before any handler is set, and the handlers go back
 * before either is taken down.
 */
#include "app/shutdown_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>

#include "app/main_window.h"
#include "infra/log_channel.h"

namespace {

// The write end of the pipe, for the handler; -1 while no handler is set.
volatile std::sig_atomic_t g_signal_pipe = -1;

// Async-signal-safe: one write(2), errno kept for the interrupted code.
void OnShutdownSignal(int signal_number) {
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    // The pipe is non-blocking, so a full one drops the byte instead of stalling the interrupted
    // code; the bytes already waiting still bring the close.
    [[maybe_unused]] const ssize_t ignored = write(g_signal_pipe, &byte, 1);
    errno = saved_errno;
}

const char* SignalName(int signal_number) {
    switch (signal_number) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace

ShutdownSignals::ShutdownSignals() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_log << "No pipe for the shutdown signals: " << std::strerror(errno) << "\n";
        return;
    }
    read_end_ = ends[0];
    g_signal_pipe = ends[1];
    notifier_ = new QSocketNotifier(read_end_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ShutdownSignals::OnSignalPipe);

    struct sigaction action = {};
    action.sa_handler = OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can resume after a signal do so rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

ShutdownSignals::~ShutdownSignals() {
    if (!installed()) return;
    // Restored first, so that no new signal runs the handler on a closed descriptor.
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    const int write_end = g_signal_pipe;
    g_signal_pipe = -1;
    close(write_end);
    // The notifier goes while its descriptor is still open.
    delete notifier_;
    close(read_end_);
}

void ShutdownSignals::OnSignalPipe() {
    unsigned char byte = 0;
    bool received = false;
    // An empty pipe makes read return -1, which ends the loop, so several queued signals give one
    // log line and one close.
    while (read(read_end_, &byte, 1) == 1) {
        if (!received) g_log << "Received " << SignalName(byte) << ": closing the main window\n";
        received = true;
    }
    if (received && g_main_window) g_main_window->close();
}
