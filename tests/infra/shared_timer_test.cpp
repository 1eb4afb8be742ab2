// Timers of one period share their wakeups, yet each starts, stops and
// ticks on its own, also when a tick stops or deletes another.
#include "infra/widgets/shared_timer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <memory>
#include <vector>

namespace {

// Runs the event loop until `done` or 2 s.
template <typename Done>
void RunUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 2000) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

TEST(SharedTimer, StartsStopsAndRestartsAsAQTimer) {
    SharedTimer timer;
    EXPECT_FALSE(timer.isActive());
    timer.start(10);
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 10);
    int ticks = 0;
    QObject::connect(&timer, &SharedTimer::timeout, [&] { ++ticks; });
    RunUntil([&] { return ticks >= 2; });
    EXPECT_GE(ticks, 2);
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    const int stopped_at = ticks;
    int other_ticks = 0;
    SharedTimer other;  // the beat goes on for another member
    QObject::connect(&other, &SharedTimer::timeout, [&] { ++other_ticks; });
    other.start(10);
    RunUntil([&] { return other_ticks >= 3; });
    EXPECT_EQ(ticks, stopped_at) << "a stopped timer does not tick";
    timer.setInterval(20);
    timer.start();
    timer.start();  // a second start restarts, it does not join twice
    const int restarted_at = ticks;
    RunUntil([&] { return ticks >= restarted_at + 2; });
    other.stop();
    RunUntil([&] { return ticks >= restarted_at + 4; });
    EXPECT_GE(ticks, restarted_at + 4) << "alone on its beat";
}

TEST(SharedTimer, TimersOfOnePeriodTickInOneWakeup) {
    SharedTimer first;
    SharedTimer second;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> first_at;
    std::vector<qint64> second_at;
    QObject::connect(&first, &SharedTimer::timeout,
                     [&] { first_at.push_back(clock.nsecsElapsed()); });
    QObject::connect(&second, &SharedTimer::timeout,
                     [&] { second_at.push_back(clock.nsecsElapsed()); });
    first.start(20);
    RunUntil([&] { return first_at.size() >= 1; });
    // Started 5 ms into the first one's period: a timer of its own would tick
    // about 5 ms after it.
    RunUntil([&] { return clock.nsecsElapsed() - first_at.back() >= 5'000'000; });
    second.start(20);
    const size_t first_before = first_at.size();
    RunUntil([&] { return second_at.size() >= 3; });
    ASSERT_GE(second_at.size(), 3u);
    for (size_t tick = 0; tick < second_at.size(); ++tick) {
        const qint64 first_tick = first_at.at(first_before + tick);
        EXPECT_LT(second_at[tick] - first_tick, 2'000'000) << "tick " << tick;
        EXPECT_GE(second_at[tick], first_tick);
    }
}

TEST(SharedTimer, ATickMayStopOrDeleteTheOthers) {
    auto victim = std::make_unique<SharedTimer>();
    SharedTimer stopped;
    SharedTimer killer;
    int victim_ticks = 0;
    int stopped_ticks = 0;
    int killer_ticks = 0;
    QObject::connect(&killer, &SharedTimer::timeout, [&] {
        ++killer_ticks;
        victim.reset();
        stopped.stop();
        killer.stop();
    });
    QObject::connect(victim.get(), &SharedTimer::timeout, [&] { ++victim_ticks; });
    QObject::connect(&stopped, &SharedTimer::timeout, [&] { ++stopped_ticks; });
    killer.start(10);
    victim->start(10);
    stopped.start(10);
    RunUntil([&] { return killer_ticks >= 1; });
    SharedTimer witness;  // the beat runs again after everyone left
    int witness_ticks = 0;
    QObject::connect(&witness, &SharedTimer::timeout, [&] { ++witness_ticks; });
    witness.start(10);
    RunUntil([&] { return witness_ticks >= 2; });
    EXPECT_EQ(killer_ticks, 1);
    EXPECT_EQ(victim_ticks, 0);
    EXPECT_EQ(stopped_ticks, 0);
    EXPECT_GE(witness_ticks, 2);
}

}  // namespace
