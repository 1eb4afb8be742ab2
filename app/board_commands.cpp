/*
 * Carries out the main window's board-level commands, with g_params as the state they share.
 * Writing goes from g_params through WriteChangedParams to RecomputeResolution, and re-reading
 * fills g_params first and ends with the same recomputation. Saving to flash wraps that write in a
 * history snapshot and scope, and switches the software fences off only around the save itself.
 * CompanionProgram separately keeps the process ids of the program it started, and reaps ended
 * ones without blocking.
 */
#include "app/board_commands.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "controller/axes.h"
#include "controller/board_connection.h"
#include "controller/board_history.h"
#include "controller/motion_primitives.h"
#include "controller/qbc140.h"
#include "controller/saturate.h"
#include "controller/user_data.h"
#include "infra/clock.h"
#include "infra/log_channel.h"
#include "params/params.h"

extern char** environ;

namespace {

struct ParamRange {
    int first;
    int last;
    int32_t value;
};

// The defaults "Del New Flash" writes over the cleared upper half, in order.
// clang-format off
constexpr ParamRange kNewFlashDefaults[] = {
    {260, 260, 100},        {300, 300, 100},        {340, 340, 100},        {380, 380, 100},
    {264, 264, 10},         {304, 304, 10},         {344, 344, 10},         {384, 384, 10},
    {261, 261, 1000000000}, {301, 301, 1000000000}, {341, 341, 1000000000}, {381, 381, 1000000000},
    {13, 13, 0},            {84, 89, 0},
    {124, 129, 0},          {164, 169, 0},
    {230, 231, 0},          {237, 241, 0},          {244, 255, 0},
};
// clang-format on

constexpr int kFirstClearedParam = 256;
// With 1000 reads the logged milliseconds are also the average microseconds per read: 250 ms in
// total means 250 µs each. The log texts spell out 1000, so they have to change along with this
// value.
constexpr int kTimingReads = 1000;

}  // namespace

void CloseDriverWithLog() {
    const int result = QBC_CloseDrv();
    // Cut to 32 bits, the logged tick count starts again at 0 after 2^32 ms, about 49.7 days.
    g_log << "Calling QBC_CloseDrv returned " << static_cast<unsigned>(result)
          << " GetTickCount()=" << static_cast<unsigned>(static_cast<uint32_t>(TickCount64()))
          << "\n";
}

void ApplyNewFlashDefaults() {
    // Clearing must come before the table, which writes into the same range: P260 becomes 0 here
    // and 100 below. Table entries under 256, such as P13 and P84..P89, are not reached by this
    // loop and get their zero from the table alone.
    for (int number = kFirstClearedParam; number < kParamCount; ++number) g_params[number] = 0;
    for (const ParamRange& range : kNewFlashDefaults) {
        for (int number = range.first; number <= range.last; ++number) {
            g_params[number] = range.value;
        }
    }
}

void WriteParamsAndRecompute() {
    HistorySource source(kSourceApply);
    WriteChangedParams();
    RecomputeResolution();
}

bool WriteParamsAndSaveToFlash(const char* source) {
    TakeHistorySnapshot(source);
    HistorySource scope(source);
    WriteParamsAndRecompute();
    DisableSoftwareFences();
    // The result is held until the fences are on again, so a failed save does not leave them
    // disabled.
    const bool saved = SaveToFlash();
    EnableSoftwareFences();
    return saved;
}

void ReReadParams() {
    ReadAllParams();
    RecomputeResolution();
}

void ClearAllCounts() { QBC_ClearCount(0, kAllAxesMask); }

void StopAllAxes() {
    for (int axis = 0; axis < kAxisCount; ++axis) QBC_StopAxis(0, axis);
}

void ZeroReadout(int axis) {
    if (!IsAxis(axis)) return;
    // The subtraction is done in 64 bits because it can leave the 32-bit range: 2147483647 counts
    // minus an offset of -1 is 2147483648, which is then limited to 2147483647.
    g_offset[axis] = SaturateToInt32(int64_t{ReadAxisCounts(axis)} -
                                     brv_user_box_data.machine_zero_offset[axis]);
    if (IsStageAxis(axis)) QBC_ClearAxisError(0, AxisBit(axis));
}

void RunReadTimingTest() {
    int32_t value = 0;
    uint64_t start = TickCount64();
    for (int i = 0; i < kTimingReads; ++i) QBC_GetLatchReg(0, 0, 0, &value);
    g_log << "Time for 1000 QBC_GetLatchReg x axis reads "
          << static_cast<long>(TickCount64() - start) << "\n";
    start = TickCount64();
    for (int i = 0; i < kTimingReads; ++i) QBC_GetAxisPosValue(0, 0, &value);
    g_log << "Time for 1000 QBC_GetAxisPosValue x axis reads "
          << static_cast<long>(TickCount64() - start) << "\n";
}

bool CompanionProgram::Start() {
    // Also sets pid_ to 0, so after a failed start pid() gives 0 and not the earlier program.
    Release();
    char program[] = "imagedesk";
    char* argv[] = {program, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Closes descriptors 3 and up in the child only; 0, 1 and 2 stay open there.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself instead of setting errno, so any nonzero result
    // is a failure.
    const int result = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        g_log << "Failed to create imagedesk window\n";
        return false;
    }
    pid_ = pid;
    return true;
}

void CompanionProgram::Release() {
    // A pid of 0 means nothing is running and must stay out of the list, because waitpid(0) would
    // wait for any child in the process group.
    if (pid_ > 0) released_.push_back(pid_);
    pid_ = 0;
    ReapEnded();
}

void CompanionProgram::ReapEnded() {
    // With WNOHANG, waitpid gives 0 while the child still runs, which keeps the entry. It gives
    // the pid once the child has ended and -1 when there is no such child, and both drop the
    // entry.
    std::erase_if(released_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}
