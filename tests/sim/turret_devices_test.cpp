/*
 * Loads the simulated turret libraries at run time, as a program using the real ones would, and
 * drives them through their exported entry points only. Both tests follow the same path: open the
 * device, command a move, see it reported as under way, advance the manual clock and see it
 * arrive. Calls made before opening, or with a wrong port or position, must be refused.
 */
#include "sim/turret_devices.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "infra/clock.h"

namespace {

// The libraries are built beside the test. They are opened by full path:
// under the address sanitizer a bare name would be looked up for the
// sanitizer's runtime, not for this program.
std::string BesideThisProgram(const char* name) {
    // The link leads to the running executable, so the result does not depend on the working
    // directory.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// Keeps the library loaded for as long as the object lives. Pointers obtained from Get must not be
// called after that.
class DeviceLibrary {
public:
    explicit DeviceLibrary(const char* name)
        : handle_(dlopen(BesideThisProgram(name).c_str(), RTLD_NOW)) {}
    ~DeviceLibrary() {
        if (handle_) dlclose(handle_);
    }
    bool Loaded() const { return handle_ != nullptr; }
    template <class Fn>
    Fn Get(const char* entry) const {
        // Nothing checks the type: Fn must match the signature of the exported function. A missing
        // entry gives null.
        return reinterpret_cast<Fn>(dlsym(handle_, entry));
    }

private:
    void* handle_;
};

TEST(SimulatedRevolver, AnswersOnItsPortAndMovesStepByStep) {
    UseManualClock();
    // Set before the library is loaded, so the port is in place whenever the library looks it up.
    // Port 1 is then refused and port 3 accepted.
    setenv("QBCSIM_REVOLVER_PORT", "3", 1);
    DeviceLibrary lib("Revolver_Dll.so");
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    for (const char* entry : {"GetDllVersion", "SetTimeOutRxCommand", "GetFwVersion", "InitComm",
                              "CloseComm", "GetState", "GetParameters", "GoToPosition", "Trillo"}) {
        EXPECT_NE(lib.Get<void*>(entry), nullptr) << entry;
    }
    auto init = lib.Get<RevolverInitCommFn>("InitComm");
    auto firmware = lib.Get<RevolverGetFwVersionFn>("GetFwVersion");
    auto state = lib.Get<RevolverGetStateFn>("GetState");
    auto go = lib.Get<RevolverGoToPositionFn>("GoToPosition");
    char text[128] = {};
    EXPECT_NE(init(1, 115200), 0);
    ASSERT_EQ(init(3, 115200), 0);
    EXPECT_GE(firmware(text), 0);
    EXPECT_STRNE(text, "");
    uint8_t s[10] = {};
    // Hands each of the ten status bytes to the library. The test relies on three: s[0] is the
    // position, s[1] the error flags and s[9] is nonzero during a move.
    auto read = [&] {
        return state(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7], &s[8], &s[9]);
    };
    // The call returns at once with the move still running; arrival shows only after the clock has
    // advanced.
    ASSERT_EQ(go(3), 0);
    ASSERT_EQ(read(), 0);
    EXPECT_NE(s[9], 0);
    AdvanceClock(850);
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(s[9], 0);
    EXPECT_EQ(s[0], 3);
    EXPECT_NE(go(9), 0);  // no such position: an error flag
    ASSERT_EQ(read(), 0);
    EXPECT_NE(s[1], 0);
    unsetenv("QBCSIM_REVOLVER_PORT");
}

TEST(SimulatedNikonTurret, StepsRoundFivePositions) {
    UseManualClock();
    DeviceLibrary lib("NikonTurret.so");
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    auto cmd = lib.Get<NikonBrvCmdFn>("BrvCmd");
    ASSERT_NE(cmd, nullptr);
    int position = -1;
    // Command 4 writes the position through a pointer passed as an integer. It is refused until
    // command 1 has opened the turret.
    EXPECT_FALSE(cmd(4, reinterpret_cast<intptr_t>(&position)));  // not open yet
    ASSERT_TRUE(cmd(1, 2));
    ASSERT_TRUE(cmd(4, reinterpret_cast<intptr_t>(&position)));
    EXPECT_EQ(position, 1);
    // One step down from position 1 wraps to 5. Until the step is over the position reads 0, which
    // is no valid position.
    ASSERT_TRUE(cmd(3, 0));  // minus: round to 5
    ASSERT_TRUE(cmd(4, reinterpret_cast<intptr_t>(&position)));
    EXPECT_EQ(position, 0);  // moving
    AdvanceClock(300);
    ASSERT_TRUE(cmd(4, reinterpret_cast<intptr_t>(&position)));
    EXPECT_EQ(position, 5);
    EXPECT_TRUE(cmd(2, 0));
}

}  // namespace
