// The driver call trace, linked ahead of the simulated driver: every call of
// this test goes through it, and the driver's own entry points are reached
// directly through the loader for the comparison.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "controller/qbc140.h"
#include "infra/clock.h"
#include "sim/board_control.h"
#include "tests/infra/process_helpers.h"
#include "tests/support/test_env.h"

// Declared by hand, so these signatures must be kept in step with the trace library: C linkage
// means a mismatch would still link. The two ints are used as flags, and a return of 1 means the
// trace has started.
extern "C" int qbctrace_start(const char* path, int json, int polls);
extern "C" void qbctrace_stop(void);

namespace {

using Values = std::vector<double>;

void* Driver() {
    // RTLD_NOLOAD hands back the copy of the driver that is already in the process and never loads
    // one, so the result is null if the driver is not there. The handle is looked up once, and a
    // null result is kept as well.
    static void* handle = dlopen("libqbc140.so", RTLD_NOW | RTLD_NOLOAD);
    return handle;
}

// The traced entry point, or the same operation of the driver behind it.
struct Picker {
    // True runs the call as the test is linked, through the trace; false goes straight to the
    // driver.
    bool traced;
    const char* name;
    // Fn is deduced from the function passed in, so the untyped address from dlsym gets that
    // function's signature. The name must therefore be that of the same function, or the driver
    // would be called with the wrong arguments.
    template <class Fn>
    Fn operator()(Fn traced_fn) const {
        return traced ? traced_fn : reinterpret_cast<Fn>(dlsym(Driver(), name));
    }
};

// The name serves three purposes: the lookup in the driver, the search in the recorded lines and
// the comparison with the header. It must be spelled exactly as the entry point is.
struct Operation {
    const char* name;
    std::function<Values(const Picker&)> run;
};

// One call of every operation with its outputs (and, for a command, what it
// changed as the driver reads it back).
const std::vector<Operation>& Operations() {
    // Results and outputs are all turned into double so that one vector type fits every operation;
    // 32-bit integers survive this exactly. Calls made through p are the ones under comparison.
    // Plain QBC_ calls prepare the board or read it back, and take the linked route in both runs.
    static const std::vector<Operation> operations = {
        {"QBC_OpenDrv", [](const Picker& p) { return Values{double(p(&QBC_OpenDrv)())}; }},
        {"QBC_CloseDrv", [](const Picker& p) { return Values{double(p(&QBC_CloseDrv)())}; }},
        {"QBC_ResetBoard", [](const Picker& p) { return Values{double(p(&QBC_ResetBoard)(0))}; }},
        {"QBC_GetDllVersion",
         [](const Picker& p) {
             uint8_t v[4] = {};
             int r = p(&QBC_GetDllVersion)(v);
             return Values{double(r), double(v[0]), double(v[1]), double(v[2]), double(v[3])};
         }},
        {"QBC_GetFirmwareVersion",
         [](const Picker& p) {
             uint8_t v[4] = {};
             int r = p(&QBC_GetFirmwareVersion)(0, v);
             return Values{double(r), double(v[0]), double(v[1]), double(v[2]), double(v[3])};
         }},
        {"QBC_GetHardwareVersion",
         [](const Picker& p) {
             uint32_t v = 0;
             // The braces matter here: a braced list is evaluated from left to right, so the call
             // has filled v before v is read. The other entries that call and read in one list
             // depend on the same order.
             return Values{double(p(&QBC_GetHardwareVersion)(0, &v)), double(v)};
         }},
        {"QBC_GetFpgaVersion",
         [](const Picker& p) {
             uint32_t v = 0;
             return Values{double(p(&QBC_GetFpgaVersion)(0, &v)), double(v)};
         }},
        {"QBC_GetSerialNumber",
         [](const Picker& p) {
             uint32_t v = 0;
             return Values{double(p(&QBC_GetSerialNumber)(0, &v)), double(v)};
         }},
        {"QBC_GetOeVersion",
         [](const Picker& p) {
             uint8_t v = 0;
             return Values{double(p(&QBC_GetOeVersion)(0, &v)), double(v)};
         }},
        {"QBC_GetParam",
         [](const Picker& p) {
             // The start value -7 shows what a refused read does to its output. If one route wrote
             // to it and the other did not, the two result vectors would differ.
             int32_t v = 0, bad = -7;
             return Values{double(p(&QBC_GetParam)(0, 61, &v)), double(v),
                           double(p(&QBC_GetParam)(0, 9999, &bad)), double(bad)};
         }},
        {"QBC_SetParam",
         [](const Picker& p) {
             int32_t v = 0;
             int r = p(&QBC_SetParam)(0, 60, 20);
             QBC_GetParam(0, 60, &v);
             // The read back stands before the second call in the list, so v holds the result of
             // setting 60 to 20 whatever the call with number -1 does.
             return Values{double(r), double(v), double(p(&QBC_SetParam)(0, -1, 5))};
         }},
        {"QBC_SaveParams", [](const Picker& p) { return Values{double(p(&QBC_SaveParams)(0))}; }},
        {"QBC_GetUserWord",
         [](const Picker& p) {
             uint32_t v = 0;
             return Values{double(p(&QBC_GetUserWord)(0, 2, &v)), double(v)};
         }},
        {"QBC_SetUserWord",
         [](const Picker& p) {
             uint32_t v = 0;
             // The word has its top bit set, so a slip between signed and unsigned on the way to
             // the driver would show in the value read back.
             int r = p(&QBC_SetUserWord)(0, 2, 0xDEADBEEF);
             QBC_GetUserWord(0, 2, &v);
             return Values{double(r), double(v)};
         }},
        {"QBC_SaveUserWords",
         [](const Picker& p) { return Values{double(p(&QBC_SaveUserWords)(0))}; }},
        {"QBC_GetAxisReg",
         [](const Picker& p) {
             int32_t v = 0;
             return Values{double(p(&QBC_GetAxisReg)(0, 1, 2, &v)), double(v)};
         }},
        {"QBC_SetAxisReg",
         [](const Picker& p) {
             int32_t v = 0;
             int r = p(&QBC_SetAxisReg)(0, 1, 2, 0x800);
             QBC_GetAxisReg(0, 1, 2, &v);
             return Values{double(r), double(v)};
         }},
        {"QBC_SetLatchMode",
         [](const Picker& p) {
             int mode = 0;
             int r = p(&QBC_SetLatchMode)(0, 0, 2, 7);
             QBC_GetLatchMode(0, 0, 2, &mode);
             return Values{double(r), double(mode)};
         }},
        {"QBC_GetLatchMode",
         [](const Picker& p) {
             int mode = -1;
             return Values{double(p(&QBC_GetLatchMode)(0, 0, 0, &mode)), double(mode)};
         }},
        {"QBC_GetLatchReg",
         [](const Picker& p) {
             int32_t v = -1;
             // The latch mode is set before the register is read, so that both runs read the
             // register in the same mode.
             QBC_SetLatchMode(0, 0, 0, 1);
             return Values{double(p(&QBC_GetLatchReg)(0, 0, 0, &v)), double(v)};
         }},
        {"QBC_ResetLatch",
         [](const Picker& p) { return Values{double(p(&QBC_ResetLatch)(0, 3))}; }},
        {"QBC_SetLatchControl",
         [](const Picker& p) { return Values{double(p(&QBC_SetLatchControl)(0, 1, 5))}; }},
        {"QBC_SetAxisPos",
         [](const Picker& p) {
             int r = p(&QBC_SetAxisPos)(0, 0, 5000);
             // The manual clock moves when it is told to, so both runs read the position at the
             // same simulated moment. With real time, two runs could catch the axis at different
             // places.
             AdvanceClock(2000);
             int32_t position = 0;
             QBC_GetAxisPosValue(0, 0, &position);
             return Values{double(r), double(position)};
         }},
        {"QBC_SetAxisPosLin",
         [](const Picker& p) {
             int r = p(&QBC_SetAxisPosLin)(0, 1000, 2000, 0, 0, 5000);
             AdvanceClock(2000);
             int32_t y = 0;
             QBC_GetAxisPosValue(0, 1, &y);
             return Values{double(r), double(y)};
         }},
        {"QBC_SetAxisPosCircle",
         [](const Picker& p) {
             int r = p(&QBC_SetAxisPosCircle)(0, 2000, 0.0, 90.0, 0, 5000, 0.0, 0.0);
             AdvanceClock(3000);
             int32_t x = 0, y = 0;
             QBC_GetAxisPosValue(0, 0, &x);
             QBC_GetAxisPosValue(0, 1, &y);
             return Values{double(r), double(x), double(y)};
         }},
        {"QBC_SetAxisVel",
         [](const Picker& p) { return Values{double(p(&QBC_SetAxisVel)(0, 2, 2500))}; }},
        {"QBC_StopAxis",
         [](const Picker& p) {
             // The stop needs a motion to end, so a long move is started first and given 100 ms.
             // The position read a second later shows where the stop left the axis, which depends
             // on when it was called.
             QBC_SetAxisPos(0, 0, 100000);
             AdvanceClock(100);
             int r = p(&QBC_StopAxis)(0, 0);
             AdvanceClock(1000);
             int32_t x = 0;
             QBC_GetAxisPosValue(0, 0, &x);
             return Values{double(r), double(x)};
         }},
        {"QBC_HomeAxis",
         [](const Picker& p) {
             int r = p(&QBC_HomeAxis)(0, 4);
             AdvanceClock(20000);
             uint8_t status = 0, error = 0;
             // The call needs a place for the error byte, but only the status goes into the
             // comparison.
             QBC_GetAxisStatus(0, 4, &status, &error);
             return Values{double(r), double(status)};
         }},
        {"QBC_ClearCount",
         [](const Picker& p) { return Values{double(p(&QBC_ClearCount)(0, 0x1F))}; }},
        {"QBC_GetAxisPosValue",
         [](const Picker& p) {
             int32_t v = -1;
             return Values{double(p(&QBC_GetAxisPosValue)(0, 3, &v)), double(v)};
         }},
        {"QBC_GetAxisLag",
         [](const Picker& p) {
             int32_t v = -1;
             // The lag is asked for 200 ms into a long move, while there is motion to lag behind,
             // rather than at rest.
             QBC_SetAxisPos(0, 0, 50000);
             AdvanceClock(200);
             return Values{double(p(&QBC_GetAxisLag)(0, 0, &v)), double(v)};
         }},
        {"QBC_GetAxisStatus",
         [](const Picker& p) {
             uint8_t status = 0, error = 0;
             // Axis 9 adds a call with an axis number beyond those used elsewhere in the table. It
             // writes to the same two variables, but the list has already copied the first call's
             // status and error by then.
             return Values{double(p(&QBC_GetAxisStatus)(0, 0, &status, &error)), double(status),
                           double(error), double(p(&QBC_GetAxisStatus)(0, 9, &status, &error))};
         }},
        {"QBC_GetCounterStatus",
         [](const Picker& p) {
             uint16_t v = 0;
             // The error is raised on the simulated board itself, so the status has something to
             // report. The next FreshBoard starts the board over, and the error does not reach the
             // other run.
             sim::Board::RaiseEncoderError(1, QBC_COUNTER_SIGNAL_ERROR);
             return Values{double(p(&QBC_GetCounterStatus)(0, 1, &v)), double(v)};
         }},
        {"QBC_GetSystemStatus",
         [](const Picker& p) {
             uint32_t v = 0;
             sim::Board::RaiseSystemFault(QBC_SYSTEM_AIR_STOP);
             return Values{double(p(&QBC_GetSystemStatus)(0, &v)), double(v)};
         }},
        {"QBC_GetSystemValue",
         [](const Picker& p) {
             int32_t v = -1;
             return Values{double(p(&QBC_GetSystemValue)(0, 240, &v)), double(v)};
         }},
        {"QBC_GetAxisLoopData",
         [](const Picker& p) {
             int32_t data[QBC_LOOP_DATA_COUNT] = {};
             QBC_SetAxisPos(0, 1, 30000);
             AdvanceClock(150);
             Values values{double(p(&QBC_GetAxisLoopData)(0, 1, data))};
             // All the loop data values are compared, not just the result, so an array cut short
             // or shifted on the traced route would be noticed.
             for (int32_t v : data) values.push_back(v);
             return values;
         }},
        {"QBC_GetTimer",
         [](const Picker& p) {
             // A timer value can be compared between two runs only because FreshBoard sets the
             // manual clock to the same moment before each of them.
             uint32_t v = 0;
             return Values{double(p(&QBC_GetTimer)(0, &v)), double(v)};
         }},
        {"QBC_ClearAxisError",
         [](const Picker& p) {
             sim::Board::RaiseAxisError(2, QBC_AXIS_ERROR_OVER_CURRENT);
             // This call takes the axis as a bit, not as a number: 1 << 2 = 4 stands for axis 2,
             // the one on which the error was just raised.
             int r = p(&QBC_ClearAxisError)(0, 1 << 2);
             uint8_t status = 0, error = 0;
             QBC_GetAxisStatus(0, 2, &status, &error);
             return Values{double(r), double(error)};
         }},
        {"QBC_ClearEncoderError",
         [](const Picker& p) {
             sim::Board::RaiseEncoderError(0, QBC_COUNTER_FREQUENCY_ERROR);
             int r = p(&QBC_ClearEncoderError)(0, 0, 0);
             uint16_t v = 0;
             QBC_GetCounterStatus(0, 0, &v);
             return Values{double(r), double(v)};
         }},
        {"QBC_GetDriveType",
         [](const Picker& p) {
             int v = 0;
             return Values{double(p(&QBC_GetDriveType)(0, &v)), double(v)};
         }},
        {"QBC_GetSupplyVoltage",
         [](const Picker& p) {
             uint16_t v = 0;
             return Values{double(p(&QBC_GetSupplyVoltage)(0, &v)), double(v)};
         }},
        {"QBC_GetInterpolatorVoltage",
         [](const Picker& p) {
             uint16_t v = 0;
             return Values{double(p(&QBC_GetInterpolatorVoltage)(0, &v)), double(v)};
         }},
        {"QBC_GetEncoderVoltage",
         [](const Picker& p) {
             uint16_t v = 0;
             return Values{double(p(&QBC_GetEncoderVoltage)(0, &v)), double(v)};
         }},
        {"QBC_GetMotorCurrent",
         [](const Picker& p) {
             uint16_t v = 0;
             return Values{double(p(&QBC_GetMotorCurrent)(0, 0, &v)), double(v)};
         }},
        {"QBC_SetExternIO",
         [](const Picker& p) {
             // The outputs are read from the simulated board and not through the driver. The two
             // bytes differ, so a traced call that swapped them would be seen.
             int r = p(&QBC_SetExternIO)(0, 0x12, 0x34);
             return Values{double(r), double(sim::Board::ExternOutput(0)),
                           double(sim::Board::ExternOutput(1))};
         }},
        {"QBC_SetLampLevel",
         [](const Picker& p) {
             int r = p(&QBC_SetLampLevel)(0, 3, 200);
             // 256 does not fit into a byte. A trace that narrowed the level would pass on 0, and
             // the driver could then answer differently from the direct call. The lamp's level is
             // read before this second call is made.
             return Values{double(r), double(sim::Board::LampLevel(3)),
                           double(p(&QBC_SetLampLevel)(0, 3, 256))};
         }},
        {"QBC_GetAnalogInput",
         [](const Picker& p) {
             int32_t v = 0;
             return Values{double(p(&QBC_GetAnalogInput)(0, 3, &v)), double(v)};
         }},
        {"QBC_SetGpio",
         [](const Picker& p) {
             int r = p(&QBC_SetGpio)(0, 0x0F, 0x05);
             uint8_t levels = 0, active = 0;
             QBC_GetGpio(0, &levels, &active);
             return Values{double(r), double(levels)};
         }},
        {"QBC_GetGpio",
         [](const Picker& p) {
             uint8_t levels = 0, active = 0;
             sim::Board::SetGpioStuck(0, 0x30);
             return Values{double(p(&QBC_GetGpio)(0, &levels, &active)), double(levels),
                           double(active)};
         }},
        {"QBC_GetIoOption",
         [](const Picker& p) {
             int32_t v = -1;
             return Values{double(p(&QBC_GetIoOption)(0, &v)), double(v)};
         }},
        {"QBC_SetIoOption",
         [](const Picker& p) {
             int32_t v = 0;
             int r = p(&QBC_SetIoOption)(0, 3);
             QBC_GetIoOption(0, &v);
             return Values{double(r), double(v)};
         }},
        {"QBC_GetJoyStickMode",
         [](const Picker& p) {
             uint8_t state = 0, buttons = 0, mode = 0;
             // The board's inputs are set before the call, so that the outputs carry something
             // other than their start values.
             sim::Board::SetJoystickButtons(0x01);
             return Values{double(p(&QBC_GetJoyStickMode)(0, &state, &buttons, &mode)),
                           double(state), double(buttons), double(mode)};
         }},
        {"QBC_GetJoyStickButtons",
         [](const Picker& p) {
             uint8_t buttons = 0;
             sim::Board::SetJoystickButtons(0x06);
             return Values{double(p(&QBC_GetJoyStickButtons)(0, &buttons)), double(buttons)};
         }},
        {"QBC_GetJoyStickVelocity",
         [](const Picker& p) {
             int32_t v = 0;
             sim::Board::SetAnalog(3, 900);
             return Values{double(p(&QBC_GetJoyStickVelocity)(0, 0, &v)), double(v)};
         }},
        {"QBC_GetJoyStickSpeed",
         [](const Picker& p) {
             uint8_t a = 0, b = 0, c = 0;
             return Values{double(p(&QBC_GetJoyStickSpeed)(0, 1, &a, &b, &c)), double(a), double(b),
                           double(c)};
         }},
        {"QBC_SetJoyStickSpeed",
         [](const Picker& p) {
             uint8_t a = 0, b = 0, c = 0;
             // The three speeds are all different, so an exchange of two arguments or of two
             // outputs would change the values read back.
             int r = p(&QBC_SetJoyStickSpeed)(0, 1, 5, 60, 7);
             QBC_GetJoyStickSpeed(0, 1, &a, &b, &c);
             return Values{double(r), double(a), double(b), double(c)};
         }},
        {"QBC_SetTouchProbe",
         [](const Picker& p) {
             int r = p(&QBC_SetTouchProbe)(0, 0x01);
             // The contact comes after the probe has been set, so the status read next describes a
             // probe touched under the new setting.
             sim::Board::SetProbeContact(sim::ProbeContact::Held);
             uint8_t status = 0;
             QBC_GetTouchProbeStatus(0, &status);
             return Values{double(r), double(status)};
         }},
        {"QBC_GetTouchProbeStatus",
         [](const Picker& p) {
             uint8_t status = 0;
             sim::Board::SetProbeContact(sim::ProbeContact::Held);
             return Values{double(p(&QBC_GetTouchProbeStatus)(0, &status)), double(status)};
         }},
        {"QBC_GetTouchProbeTrigger",
         [](const Picker& p) {
             uint8_t trigger = 0;
             sim::Board::SetProbeContact(sim::ProbeContact::Tap);
             return Values{double(p(&QBC_GetTouchProbeTrigger)(0, &trigger)), double(trigger)};
         }},
        {"QBC_GetTouchProbeLatch",
         [](const Picker& p) {
             int32_t positions[4] = {}, values[4] = {};
             uint8_t codes[4] = {}, flags = 0;
             // The tap falls 100 ms into a move, so the latch has to catch an axis on its way. The
             // output has 14 values: the result, the flags and four groups of position, code and
             // value.
             QBC_SetAxisPos(0, 0, 20000);
             AdvanceClock(100);
             sim::Board::SetProbeContact(sim::ProbeContact::Tap);
             Values out{double(p(&QBC_GetTouchProbeLatch)(0, 0, positions, codes, values, &flags)),
                        double(flags)};
             for (int i = 0; i < 4; ++i)
                 out.insert(out.end(), {double(positions[i]), double(codes[i]), double(values[i])});
             return out;
         }},
        {"QBC_ResetTouchProbe",
         [](const Picker& p) {
             // The tap comes before the reset so that there is a trigger to clear; the trigger is
             // then read back to see what the reset left.
             sim::Board::SetProbeContact(sim::ProbeContact::Tap);
             int r = p(&QBC_ResetTouchProbe)(0);
             uint8_t trigger = 0;
             QBC_GetTouchProbeTrigger(0, &trigger);
             return Values{double(r), double(trigger)};
         }},
    };
    return operations;
}

// Gives the tests a trace path of their own and the helpers to record into it. A trace still
// running when a test ends is stopped in TearDown, so it cannot reach into the next test. After
// Traced that is a second stop, which qbctrace_stop has to accept.
class DriverTrace : public testing::Test {
protected:
    void SetUp() override {
        // A failed check here keeps the test body from running. That matters because with a null
        // handle glibc's dlsym searches the whole program, would find the trace's own entry first,
        // and the comparison would be of the trace with itself.
        ASSERT_NE(Driver(), nullptr) << dlerror();
        trace_ = testenv::Root() + "/trace.log";
    }
    void TearDown() override { qbctrace_stop(); }

    // A fresh board at the same moment, so both runs see the same machine.
    static void FreshBoard() {
        UseManualClock(1000000);
        sim::Board::FactoryRestart();
    }

    // Records the given calls and returns the whole trace text. The file is read after the stop,
    // when nothing more can be added to it. A failed start is reported with EXPECT, since gtest's
    // fatal checks cannot be used in a function that returns a value, so the calls still run in
    // that case.
    std::string Traced(const std::function<void()>& calls, bool json = false, bool polls = true) {
        EXPECT_EQ(qbctrace_start(trace_.c_str(), json, polls), 1);
        calls();
        qbctrace_stop();
        return testenv::ReadFile(trace_);
    }

    std::string trace_;
};

TEST_F(DriverTrace, EveryOperationGivesTheSameResultsAndOutputsAndIsRecorded) {
    // The two entry points really differ: the test calls reach the trace.
    ASSERT_NE(dlsym(Driver(), "QBC_GetParam"), reinterpret_cast<void*>(&QBC_GetParam));
    for (const Operation& operation : Operations()) {
        SCOPED_TRACE(operation.name);
        // Operations move axes, raise errors and advance the clock, so the board and the clock are
        // put back before each of the two runs.
        FreshBoard();
        Values traced;
        // Traced returns the text of the trace, so the values come out through the captured
        // variable. The trace has stopped again before the direct run begins.
        const std::string lines = Traced([&] { traced = operation.run({true, operation.name}); });
        FreshBoard();
        const Values direct = operation.run({false, operation.name});
        EXPECT_EQ(traced, direct);
        // The space before the name and the bracket after it make this a match of the full name: a
        // line for QBC_SetAxisPosLin does not count as one for QBC_SetAxisPos.
        EXPECT_NE(lines.find(std::string(" ") + operation.name + "("), std::string::npos) << lines;
    }
}

TEST_F(DriverTrace, TheTableCoversEveryOperationOfTheHeader) {
    // The macro must be a string literal, as it is joined to the path by the compiler. If the
    // header cannot be opened, the set of declared names stays empty and the comparison at the end
    // fails.
    std::ifstream header(STAGETUNE_SOURCE_DIR "/controller/qbc140.h");
    std::stringstream text;
    text << header.rdbuf();
    const std::string source = text.str();
    std::set<std::string> declared;
    // The name is taken from the first group. A declaration is found only if it is written as
    // "QBC_API int " with single spaces and its name is followed directly by the bracket, so the
    // header has to keep this form.
    std::regex operation(R"(QBC_API int (QBC_\w+)\()");
    for (std::sregex_iterator it(source.begin(), source.end(), operation), end; it != end; ++it) {
        declared.insert((*it)[1]);
    }
    std::set<std::string> tested;
    for (const Operation& op : Operations()) tested.insert(op.name);
    // Comparing the sets works in both directions: a new function without an entry in the table
    // fails, and so does an entry whose function has left the header. A name listed twice in the
    // table would not be noticed.
    EXPECT_EQ(tested, declared);
}

TEST_F(DriverTrace, ALineShowsArgumentsResultOutputsAndDuration) {
    FreshBoard();
    const std::string lines = Traced([] {
        QBC_SetParam(0, 60, 20);
        int32_t value = 0;
        QBC_GetParam(0, 9999, &value);  // refused: no outputs
        uint8_t status = 0, error = 0;
        QBC_GetAxisStatus(0, 1, &status, &error);
    });
    std::istringstream in(lines);
    std::string header, set, refused, status;
    // One header line and three calls in the order they were made. If a line is missing, its
    // string stays empty and its pattern fails.
    std::getline(in, header);
    std::getline(in, set);
    std::getline(in, refused);
    std::getline(in, status);
    // regex_match has to cover the complete line, so extra text at either end fails too. The start
    // time has six decimals, and the driver's path must end in the real library's name.
    EXPECT_TRUE(std::regex_match(
        header,
        std::regex(R"(# qbctrace 1 monotonic_start=\d+\.\d{6} pid=\d+ driver=.*libqbc140\.so)")))
        << header;
    EXPECT_TRUE(std::regex_match(
        set, std::regex(R"(\d+\.\d{3} QBC_SetParam\(0, 60, 20\) = 1  \[[0-9.]+ µs\])")))
        << set;
    // After the result come two spaces and the duration, with no "->" part: a refused call must
    // not show outputs that the driver never filled. The number 9999 is still shown as an
    // argument.
    EXPECT_TRUE(
        std::regex_match(refused, std::regex(R"(\d+\.\d{3} QBC_GetParam\(0, 9999\) = 0  \[.*\])")))
        << refused;
    // The two outputs follow the arrow under their names as two hex digits each, while the inputs
    // stay in the brackets.
    EXPECT_TRUE(std::regex_match(
        status,
        std::regex(
            R"(\d+\.\d{3} QBC_GetAxisStatus\(0, 1\) = 1 -> status=0x05 error=0x00  \[.*\])")))
        << status;
}

TEST_F(DriverTrace, JsonLinesCarryTheSameCalls) {
    FreshBoard();
    const std::string lines = Traced(
        [] {
            QBC_SetParam(0, 60, 20);
            uint8_t version[4] = {};
            QBC_GetFirmwareVersion(0, version);
        },
        true);
    std::istringstream in(lines);
    std::string line;
    std::vector<nlohmann::json> objects;
    while (std::getline(in, line)) objects.push_back(nlohmann::json::parse(line));
    // The header object and one object for each of the two calls. A line that is not valid JSON
    // throws in the parser, which also fails the test.
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(objects[0]["trace"], "qbctrace");
    EXPECT_EQ(objects[1]["fn"], "QBC_SetParam");
    // Pairs that begin with a string make a JSON object here, so the arguments are compared by
    // name and their order in the line does not matter.
    EXPECT_EQ(objects[1]["args"], nlohmann::json({{"board", 0}, {"number", 60}, {"value", 20}}));
    EXPECT_EQ(objects[1]["result"], 1);
    // QBC_SetParam has no outputs, so the key is left out and not written as an empty object.
    EXPECT_FALSE(objects[1].contains("out"));
    EXPECT_TRUE(objects[1]["us"].is_number());
    // Without names the same braces make a JSON array: the four version bytes stay four numbers in
    // their order.
    EXPECT_EQ(objects[2]["out"]["version"], nlohmann::json({2, 6, 7, 3}));
}

TEST_F(DriverTrace, TheFilterLeavesOutTheReadoutPollsOnly) {
    FreshBoard();
    const std::string lines = Traced(
        [] {
            int32_t position = 0;
            uint32_t system = 0;
            QBC_GetAxisPosValue(0, 0, &position);
            QBC_SetAxisPos(0, 0, 1000);
            QBC_GetSystemStatus(0, &system);
            // QBC_GetParam is a read as well, but it has to stay in the trace: the filter must not
            // drop a call just because its name begins with Get. The variable is used merely as a
            // place for the output.
            QBC_GetParam(0, 60, &position);
        },
        false, false);
    EXPECT_EQ(lines.find("QBC_GetAxisPosValue"), std::string::npos);
    EXPECT_EQ(lines.find("QBC_GetSystemStatus"), std::string::npos);
    EXPECT_NE(lines.find("QBC_SetAxisPos(0, 0, 1000) = 1"), std::string::npos);
    EXPECT_NE(lines.find("QBC_GetParam(0, 60) = 1"), std::string::npos);
}

// The file may grow to 4 KiB, as if the disk were full beyond it.
TEST_F(DriverTrace, AFullDiskEndsTheTraceWithOneLineNotTheProgram) {
    const std::string errors = testenv::Root() + "/trace-errors.txt";
    const std::string trace = trace_;
    // A child process is used because the redirected stderr, the ignored signal and the size limit
    // hold for a whole process. A hard limit, once lowered, cannot be raised again without
    // privileges, so the later tests would suffer from it. The return codes 10, 11 and 12 tell
    // which stage failed.
    infratest::Child program([&](infratest::Child&) {
        if (!std::freopen(errors.c_str(), "w", stderr)) return 10;
        // By default a write beyond the size limit kills the process with SIGXFSZ. With the signal
        // ignored, the write fails with an error instead, and that is the case the trace has to
        // handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        // The limit is in place before the trace starts, so its file falls under it from the first
        // line.
        setrlimit(RLIMIT_FSIZE, &limit);
        if (qbctrace_start(trace.c_str(), 0, 1) != 1) return 11;
        // These are 10000 calls, so even at 30 bytes a line the trace would need 300000 bytes and
        // the limit is reached early on. Each value is read back to show that the driver's calls
        // go on working after the trace has ended.
        for (int i = 0; i < 5000; ++i) {
            int32_t value = 0;
            if (QBC_SetParam(0, 60, i) != 1 || QBC_GetParam(0, 60, &value) != 1 || value != i)
                return 12;
        }
        qbctrace_stop();
        std::fflush(stderr);
        return 0;
    });
    EXPECT_EQ(program.Wait(), 0);
    const std::string said = testenv::ReadFile(errors);
    EXPECT_EQ(said.find("qbctrace: writing " + trace + " failed ("), 0u) << said;
    // The first newline is also the last character, so there is exactly one message, however many
    // calls followed the failure. For an empty text both sides would be the same huge number; the
    // check before this one catches that case.
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    EXPECT_LE(testenv::ReadFile(trace).size(), 4096u);
}

}  // namespace
