#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (kill, Ctrl+C, the end of a session) end the
// program through the main window's close box: the driver is closed with
// its log line and the lamp controller gets its power-down command. The
// handler only writes the signal's number into a pipe; the event loop reads
// it and closes the window. The earlier handlers are back when this goes.
class ShutdownSignals : public QObject {
    Q_OBJECT

public:
    ShutdownSignals();
    ~ShutdownSignals() override;
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

    // False when the pipe could not be made: the signals then end the
    // process as they would without this.
    bool installed() const { return notifier_ != nullptr; }

private:
    void OnSignalPipe();

    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction previous_[std::size(kSignals)] = {};
    int read_end_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
