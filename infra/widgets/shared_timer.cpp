#include "infra/widgets/shared_timer.h"

#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

// One Qt timer and the running SharedTimers of its period; the Qt timer
// runs while it has one. Kept for the program's life, so a tick that stops
// every member does not end the timer that is delivering it.
class SharedBeat {
public:
    explicit SharedBeat(int period_ms) : period_ms_(period_ms) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    }

    void Join(SharedTimer* member) {
        members_.push_back(member);
        if (!timer_.isActive()) timer_.start(period_ms_);
    }

    void Leave(SharedTimer* member) {
        std::erase(members_, member);
        if (members_.empty()) timer_.stop();
    }

private:
    void Tick() {
        // A member's tick may stop, start or delete members (a dialog that
        // closes): each is looked up again, never touched once it left.
        const std::vector<SharedTimer*> ticking = members_;
        for (SharedTimer* member : ticking) {
            if (std::find(members_.begin(), members_.end(), member) == members_.end()) continue;
            emit member->timeout();
        }
    }

    const int period_ms_;
    QTimer timer_;
    std::vector<SharedTimer*> members_;
};

namespace {
// The beats by period. Widgets live on the GUI thread only.
SharedBeat& BeatOf(int period_ms) {
    static std::map<int, std::unique_ptr<SharedBeat>> beats;
    std::unique_ptr<SharedBeat>& beat = beats[period_ms];
    if (!beat) beat = std::make_unique<SharedBeat>(period_ms);
    return *beat;
}
}  // namespace

void SharedTimer::start(int period_ms) {
    setInterval(period_ms);
    start();
}

void SharedTimer::start() {
    stop();  // as with QTimer, a running timer starts again
    if (period_ms_ <= 0) return;
    BeatOf(period_ms_).Join(this);
    running_period_ms_ = period_ms_;
}

void SharedTimer::stop() {
    if (running_period_ms_ == 0) return;
    BeatOf(running_period_ms_).Leave(this);
    running_period_ms_ = 0;
}
