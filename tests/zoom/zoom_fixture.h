#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/board_test.h"

// The zoom service on the simulated board, opened as at start-up, with the
// manual clock.
class ZoomTest : public BoardTest {
protected:
    void SetUp() override;

    // Runs ZoomTimer every 10 ms for `ms`; returns the states it passed
    // through (each change once, the state before the first tick first).
    std::vector<int32_t> Tick(int ms);
    // Ticks until the zoom state is 0 again or `max_ms` passed.
    std::vector<int32_t> RunUntilIdle(int max_ms = 20000);

    static int32_t Position();
    // The board's present target of the zoom axis.
    static int32_t BoardTarget();
    // Moves the zoom axis straight to `counts` and waits until it is there.
    static void PlaceZoom(int32_t counts);
    // Writes a key into a settings section (the settings folder is made).
    static void WriteSectionSetting(const std::string& section, const std::string& key,
                                    const std::string& value);
};

// Holds a named lock from another thread for as long as the object lives,
// as another program of the family would.
class LockHeldElsewhere {
public:
    explicit LockHeldElsewhere(const char* name);
    ~LockHeldElsewhere();
    bool held() const { return held_; }

private:
    std::thread holder_;
    std::atomic<bool> acquired_{false};
    std::atomic<bool> release_{false};
    std::atomic<bool> held_{false};
};
