#pragma once

#include <QObject>

// A periodic timer whose wakeups are shared: the running SharedTimers of
// one period are served by one Qt timer, so windows that all tick every
// 10 ms wake the program 100 times a second, not 100 times each. Each
// still starts, stops and ticks on its own; one that starts while others of
// its period run joins their beat, so its first tick comes within one
// period instead of after exactly one.
class SharedTimer : public QObject {
    Q_OBJECT

public:
    explicit SharedTimer(QObject* parent = nullptr) : QObject(parent) {}
    ~SharedTimer() override { stop(); }

    void setInterval(int period_ms) { period_ms_ = period_ms; }
    int interval() const { return period_ms_; }
    void start();
    void start(int period_ms);
    void stop();
    bool isActive() const { return running_period_ms_ != 0; }

signals:
    void timeout();

private:
    int period_ms_ = 0;
    int running_period_ms_ = 0;  // the beat it has joined; 0 when stopped
};
