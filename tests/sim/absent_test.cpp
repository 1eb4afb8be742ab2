/*
 * Checks that driver calls which cannot succeed return 0 and leave their outputs alone, whether
 * the board is absent, its number is wrong or an argument is invalid. One table of calls serves
 * two tests: the first runs every entry against an absent board, the second looks up every entry's
 * name in the loaded library. A run writes into a new pattern-filled block, which is compared as a
 * whole afterwards. Board presence and the environment outlive a single call, so the order in
 * which a test changes them and asks the driver matters.
 */
#include <dlfcn.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/sim/sim_fixture.h"

namespace {

using AbsentBoardTest = SimBoardTest;

// Outputs filled with a pattern before each call; an absent board must
// leave every byte as it was.
struct Outputs {
    // QBC_GetAxisLoopData gets this array as its destination, which sets the size; the calls that
    // return a single number use only the first element.
    int32_t i32[QBC_LOOP_DATA_COUNT];
    uint32_t u32;
    uint16_t u16;
    uint8_t u8[4];
    uint8_t b1, b2, b3;
    int i;
    int32_t values[4];
    uint8_t codes[4];

    // The memset covers the padding between members as well, which lets Untouched compare raw
    // bytes. Members must stay plain data without initialisers of their own, or the fill would
    // damage them or the comparison would no longer hold.
    Outputs() { std::memset(this, 0xA5, sizeof *this); }
    bool Untouched() const {
        // A second object built the same way serves as the reference, so the fill value is written
        // down in one place only.
        Outputs fresh;
        return std::memcmp(this, &fresh, sizeof *this) == 0;
    }
};

// The name is more than a label for failure messages: the export test passes it to dlsym, so it
// must be spelled exactly like the exported function.
struct Call {
    const char* name;
    std::function<int(Outputs&)> run;
};

// Arguments here need to be ones a present board accepts, for example axis 4, where axis 5 is
// refused. A call refused for its arguments would return 0 as well and say nothing about absence.
// A new entry also raises the total that the export test expects.
std::vector<Call> BoardCalls() {
    return {
        {"QBC_OpenDrv", [](Outputs&) { return QBC_OpenDrv(); }},
        {"QBC_ResetBoard", [](Outputs&) { return QBC_ResetBoard(0); }},
        {"QBC_GetFirmwareVersion", [](Outputs& o) { return QBC_GetFirmwareVersion(0, o.u8); }},
        {"QBC_GetHardwareVersion", [](Outputs& o) { return QBC_GetHardwareVersion(0, &o.u32); }},
        {"QBC_GetFpgaVersion", [](Outputs& o) { return QBC_GetFpgaVersion(0, &o.u32); }},
        {"QBC_GetSerialNumber", [](Outputs& o) { return QBC_GetSerialNumber(0, &o.u32); }},
        {"QBC_GetOeVersion", [](Outputs& o) { return QBC_GetOeVersion(0, &o.b1); }},
        {"QBC_GetParam", [](Outputs& o) { return QBC_GetParam(0, 58, o.i32); }},
        {"QBC_SetParam", [](Outputs&) { return QBC_SetParam(0, 58, 5); }},
        {"QBC_SaveParams", [](Outputs&) { return QBC_SaveParams(0); }},
        {"QBC_GetUserWord", [](Outputs& o) { return QBC_GetUserWord(0, 15, &o.u32); }},
        {"QBC_SetUserWord", [](Outputs&) { return QBC_SetUserWord(0, 15, 0); }},
        {"QBC_SaveUserWords", [](Outputs&) { return QBC_SaveUserWords(0); }},
        {"QBC_GetAxisReg", [](Outputs& o) { return QBC_GetAxisReg(0, 0, 2, o.i32); }},
        {"QBC_SetAxisReg", [](Outputs&) { return QBC_SetAxisReg(0, 0, 2, 0x800); }},
        {"QBC_SetLatchMode", [](Outputs&) { return QBC_SetLatchMode(0, 0, 2, 7); }},
        {"QBC_GetLatchMode", [](Outputs& o) { return QBC_GetLatchMode(0, 0, 2, &o.i); }},
        {"QBC_GetLatchReg", [](Outputs& o) { return QBC_GetLatchReg(0, 0, 0, o.i32); }},
        {"QBC_ResetLatch", [](Outputs&) { return QBC_ResetLatch(0, 0x0F); }},
        {"QBC_SetLatchControl", [](Outputs&) { return QBC_SetLatchControl(0, 1, 0); }},
        {"QBC_SetAxisPos", [](Outputs&) { return QBC_SetAxisPos(0, 0, 1000); }},
        {"QBC_SetAxisPosLin", [](Outputs&) { return QBC_SetAxisPosLin(0, 1, 2, 3, 4, 10000); }},
        {"QBC_SetAxisPosCircle",
         [](Outputs&) { return QBC_SetAxisPosCircle(0, 1000, 0, 90, 0, 10000, 0, 0); }},
        {"QBC_SetAxisVel", [](Outputs&) { return QBC_SetAxisVel(0, 0, 5000); }},
        {"QBC_StopAxis", [](Outputs&) { return QBC_StopAxis(0, 0); }},
        {"QBC_HomeAxis", [](Outputs&) { return QBC_HomeAxis(0, 4); }},
        {"QBC_ClearCount", [](Outputs&) { return QBC_ClearCount(0, 0x1F); }},
        {"QBC_GetAxisPosValue", [](Outputs& o) { return QBC_GetAxisPosValue(0, 4, o.i32); }},
        {"QBC_GetAxisLag", [](Outputs& o) { return QBC_GetAxisLag(0, 0, o.i32); }},
        {"QBC_GetAxisStatus", [](Outputs& o) { return QBC_GetAxisStatus(0, 0, &o.b1, &o.b2); }},
        {"QBC_GetCounterStatus", [](Outputs& o) { return QBC_GetCounterStatus(0, 0, &o.u16); }},
        {"QBC_GetSystemStatus", [](Outputs& o) { return QBC_GetSystemStatus(0, &o.u32); }},
        {"QBC_GetSystemValue", [](Outputs& o) { return QBC_GetSystemValue(0, 240, o.i32); }},
        {"QBC_GetAxisLoopData", [](Outputs& o) { return QBC_GetAxisLoopData(0, 0, o.i32); }},
        {"QBC_GetTimer", [](Outputs& o) { return QBC_GetTimer(0, &o.u32); }},
        {"QBC_ClearAxisError", [](Outputs&) { return QBC_ClearAxisError(0, 0x0F); }},
        {"QBC_ClearEncoderError", [](Outputs&) { return QBC_ClearEncoderError(0, 0, 0); }},
        {"QBC_GetDriveType", [](Outputs& o) { return QBC_GetDriveType(0, &o.i); }},
        {"QBC_GetSupplyVoltage", [](Outputs& o) { return QBC_GetSupplyVoltage(0, &o.u16); }},
        {"QBC_GetInterpolatorVoltage",
         [](Outputs& o) { return QBC_GetInterpolatorVoltage(0, &o.u16); }},
        {"QBC_GetEncoderVoltage", [](Outputs& o) { return QBC_GetEncoderVoltage(0, &o.u16); }},
        {"QBC_GetMotorCurrent", [](Outputs& o) { return QBC_GetMotorCurrent(0, 0, &o.u16); }},
        {"QBC_SetExternIO", [](Outputs&) { return QBC_SetExternIO(0, 1, 2); }},
        {"QBC_SetLampLevel", [](Outputs&) { return QBC_SetLampLevel(0, 0, 255); }},
        {"QBC_GetAnalogInput", [](Outputs& o) { return QBC_GetAnalogInput(0, 3, o.i32); }},
        {"QBC_SetGpio", [](Outputs&) { return QBC_SetGpio(0, 0xFF, 0x55); }},
        {"QBC_GetGpio", [](Outputs& o) { return QBC_GetGpio(0, &o.b1, &o.b2); }},
        {"QBC_GetIoOption", [](Outputs& o) { return QBC_GetIoOption(0, o.i32); }},
        {"QBC_SetIoOption", [](Outputs&) { return QBC_SetIoOption(0, 10); }},
        {"QBC_GetJoyStickMode",
         [](Outputs& o) { return QBC_GetJoyStickMode(0, &o.b1, &o.b2, &o.b3); }},
        {"QBC_GetJoyStickButtons", [](Outputs& o) { return QBC_GetJoyStickButtons(0, &o.b1); }},
        {"QBC_GetJoyStickVelocity",
         [](Outputs& o) { return QBC_GetJoyStickVelocity(0, 0, o.i32); }},
        {"QBC_GetJoyStickSpeed",
         [](Outputs& o) { return QBC_GetJoyStickSpeed(0, 0, &o.b1, &o.b2, &o.b3); }},
        {"QBC_SetJoyStickSpeed", [](Outputs&) { return QBC_SetJoyStickSpeed(0, 0, 1, 2, 3); }},
        {"QBC_SetTouchProbe", [](Outputs&) { return QBC_SetTouchProbe(0, 0); }},
        {"QBC_GetTouchProbeStatus", [](Outputs& o) { return QBC_GetTouchProbeStatus(0, &o.b1); }},
        {"QBC_GetTouchProbeTrigger", [](Outputs& o) { return QBC_GetTouchProbeTrigger(0, &o.b1); }},
        {"QBC_GetTouchProbeLatch",
         [](Outputs& o) { return QBC_GetTouchProbeLatch(0, 2, o.i32, o.codes, o.values, &o.b1); }},
        {"QBC_ResetTouchProbe", [](Outputs&) { return QBC_ResetTouchProbe(0); }},
    };
}

TEST_F(AbsentBoardTest, EveryBoardCallFailsAndLeavesItsOutputs) {
    // Presence is switched off before the loop, so QBC_OpenDrv, the first entry, must already
    // fail, and so must the later calls made without a successful open.
    sim::Board::SetPresent(false);
    for (const Call& call : BoardCalls()) {
        // A new block for each call keeps one call's stray write from being blamed on the calls
        // after it.
        Outputs out;
        EXPECT_EQ(call.run(out), 0) << call.name;
        EXPECT_TRUE(out.Untouched()) << call.name;
    }
    // The library itself still answers for its own version.
    uint8_t dll[4] = {};
    // This call takes no board number, and the result 1 shows that the zeros above come from the
    // missing board and not from a library that fails throughout.
    EXPECT_EQ(QBC_GetDllVersion(dll), 1);
}

// Parameter 58 and axis 0 are valid on board 0, so only the board numbers 1 and -1 can cause the
// failures. Neither call may write, which is why both can share one variable and a single check
// for the 7 at the end.
TEST_F(AbsentBoardTest, OtherBoardNumbersNeverAnswer) {
    int32_t value = 7;
    EXPECT_EQ(QBC_GetParam(1, 58, &value), 0);
    EXPECT_EQ(QBC_GetAxisPosValue(-1, 0, &value), 0);
    EXPECT_EQ(value, 7);
}

// Nothing is saved or restarted here, so the 33 has to survive in the board's working parameters.
// The 44 sent during the absence must be refused and must not show up later: a result of 44 would
// mean that the write was kept.
TEST_F(AbsentBoardTest, ABoardThatReturnsKeepsItsState) {
    ASSERT_EQ(QBC_SetParam(0, 100, 33), 1);
    sim::Board::SetPresent(false);
    EXPECT_EQ(QBC_SetParam(0, 100, 44), 0);
    sim::Board::SetPresent(true);
    EXPECT_EQ(QBC_OpenDrv(), 1);
    EXPECT_EQ(Param(100), 33);
}

// Both changes of the variable are followed by a Restart before the driver is asked, so the test
// fixes what a restart makes of the variable, not what a running board does when it changes. The
// variable belongs to the whole process and has to be unset again for the tests that follow.
TEST_F(AbsentBoardTest, AbsentFromTheEnvironmentUntilRestartedWithout) {
    setenv("QBCSIM_ABSENT", "1", 1);
    sim::Board::Restart();
    EXPECT_EQ(QBC_OpenDrv(), 0);
    unsetenv("QBCSIM_ABSENT");
    sim::Board::Restart();
    EXPECT_EQ(QBC_OpenDrv(), 1);
}

// The board is not made absent here, so a 0 has to come from the argument named in the case.
TEST_F(AbsentBoardTest, InvalidArgumentsFailWithoutTouchingOutputs) {
    struct Case {
        const char* name;
        std::function<int(Outputs&)> run;
    };
    // In the "null status" case only the first pointer is null; the second is valid and its target
    // must still keep the pattern, so a partial result is not allowed. The NaN case is there
    // because every ordered comparison with NaN is false, which lets it slip through a range check
    // that only looks for values too small or too large.
    const std::vector<Case> cases = {
        {"param 512", [](Outputs& o) { return QBC_GetParam(0, 512, o.i32); }},
        {"param -1", [](Outputs&) { return QBC_SetParam(0, -1, 0); }},
        {"user word 64", [](Outputs& o) { return QBC_GetUserWord(0, 64, &o.u32); }},
        {"axis 5", [](Outputs& o) { return QBC_GetAxisPosValue(0, 5, o.i32); }},
        {"latch 3", [](Outputs& o) { return QBC_GetLatchReg(0, 0, 3, o.i32); }},
        {"register 8", [](Outputs& o) { return QBC_GetAxisReg(0, 0, 8, o.i32); }},
        {"null status", [](Outputs& o) { return QBC_GetAxisStatus(0, 0, nullptr, &o.b2); }},
        {"null version", [](Outputs&) { return QBC_GetFirmwareVersion(0, nullptr); }},
        {"system value 256", [](Outputs& o) { return QBC_GetSystemValue(0, 256, o.i32); }},
        {"lamp channel 8", [](Outputs&) { return QBC_SetLampLevel(0, 8, 0); }},
        {"circle NaN",
         [](Outputs&) { return QBC_SetAxisPosCircle(0, 1, std::nan(""), 90, 0, 1, 0, 0); }},
    };
    for (const Case& c : cases) {
        Outputs out;
        EXPECT_EQ(c.run(out), 0) << c.name;
        EXPECT_TRUE(out.Untouched()) << c.name;
    }
}

TEST_F(AbsentBoardTest, LibraryExportsEveryDriverOperation) {
    // RTLD_NOLOAD returns a handle only if the library is already in the process, so the lookups
    // run against the copy in use and never load another one from the search path.
    void* library = dlopen("libqbc140.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    std::vector<std::string> names = {"QBC_CloseDrv", "QBC_GetDllVersion"};
    for (const Call& call : BoardCalls()) names.push_back(call.name);
    // The 59 entries of BoardCalls and the two names above make 61. Adding or removing a table
    // entry means changing this number too.
    ASSERT_EQ(names.size(), 61u);
    for (const std::string& name : names) EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    // The engine inside stays hidden.
    EXPECT_EQ(dlsym(library, "_ZN6qbcsim8TheBoardEv"), nullptr);
    // Even with RTLD_NOLOAD a successful dlopen adds a reference, and this gives it back; the
    // library stays loaded for the rest of the program.
    dlclose(library);
}

}  // namespace
