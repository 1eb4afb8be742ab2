/*
 * Drives the zoom service on the simulated board by hand: time moves only when a helper advances
 * the manual clock, and Tick and RunUntilIdle follow each 10 ms step with one ZoomTimer call,
 * recording state changes. PlaceZoom moves the axis without running the service. The lock holder
 * uses a real thread, outside the manual clock.
 */
#include "tests/zoom/zoom_fixture.h"

#include <filesystem>

#include "controller/axes.h"
#include "controller/board_connection.h"
#include "controller/qbc140.h"
#include "infra/clock.h"
#include "infra/named_lock.h"
#include "infra/settings.h"
#include "tests/support/test_env.h"
#include "zoom/zoom_service.h"

void ZoomTest::SetUp() {
    BoardTest::SetUp();
    OpenBoardAsAtStartUp();
    // The first presence probe reads the board's state; what a test puts
    // into the user data afterwards stays.
    IsQBCBoardLoaded(true);
    TakeLog();
}

std::vector<int32_t> ZoomTest::Tick(int ms) {
    std::vector<int32_t> states{g_zoom_state};
    // A span that is no multiple of 10 is rounded up: 25 ms runs three ticks.
    for (int t = 0; t < ms; t += 10) {
        AdvanceClock(10);
        ZoomTimer();
        if (g_zoom_state != states.back()) states.push_back(g_zoom_state);
    }
    return states;
}

std::vector<int32_t> ZoomTest::RunUntilIdle(int max_ms) {
    std::vector<int32_t> states{g_zoom_state};
    // An idle service returns at once with a single entry; after a timeout the last entry is not
    // the inactive state.
    for (int t = 0; t < max_ms && g_zoom_state != BRV_STATE_ZOOM_INACTIVE; t += 10) {
        AdvanceClock(10);
        ZoomTimer();
        if (g_zoom_state != states.back()) states.push_back(g_zoom_state);
    }
    return states;
}

int32_t ZoomTest::Position() {
    int32_t position = 0;
    QBC_GetAxisPosValue(0, kZoomAxis, &position);
    return position;
}

int32_t ZoomTest::BoardTarget() {
    int32_t data[QBC_LOOP_DATA_COUNT] = {};
    QBC_GetAxisLoopData(0, kZoomAxis, data);
    return data[0];
}

void ZoomTest::PlaceZoom(int32_t counts) {
    QBC_SetAxisPos(0, kZoomAxis, counts);
    for (int t = 0; t < 20000; t += 10) {
        AdvanceClock(10);
        uint8_t status = 0;
        uint8_t error = 0;
        QBC_GetAxisStatus(0, kZoomAxis, &status, &error);
        if (status & QBC_AXIS_IN_POSITION) break;
    }
    AdvanceClock(100);
}

void ZoomTest::WriteSectionSetting(const std::string& section, const std::string& key,
                                   const std::string& value) {
    std::filesystem::create_directories(std::filesystem::path(GetSettingsPath()).parent_path());
    WriteIniString(GetSettingsPath(), section, key, value);
}

LockHeldElsewhere::LockHeldElsewhere(const char* name) {
    // Started in the body, when the atomic flags are already initialised. Acquire and Release run
    // on this one thread.
    holder_ = std::thread([this, name] {
        NamedLock lock;
        held_ = lock.Acquire(name, 1000);
        acquired_ = true;
        while (!release_) std::this_thread::yield();
        if (held_) lock.Release();
    });
    while (!acquired_) std::this_thread::yield();
}

LockHeldElsewhere::~LockHeldElsewhere() {
    // Must come before join, as the thread spins until it sees this flag.
    release_ = true;
    holder_.join();
}
