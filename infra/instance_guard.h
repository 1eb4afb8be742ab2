#pragma once

#include <array>
#include <cstddef>

// The single-instance guard: one marker per program of the family. This
// program takes all four while it runs, so a second copy conflicts too.
// Each marker is an exclusive flock on the file NAME in the runtime folder,
// kept open for the life of the process (the kernel drops it when the
// process ends, so a crash leaves no stale guard).
inline constexpr std::array<const char*, 4> kInstanceGuardNames = {
    "AlderRunning", "BirchRunning", "CedarRunning", "DogwoodRunning"};

struct InstanceGuardResult {
    // Per name of kInstanceGuardNames: another process holds it, or it could
    // not be taken at all (its file cannot be opened).
    std::array<bool, kInstanceGuardNames.size()> conflict{};
    // Per name: the conflict is a failure to open the marker, not a holder.
    std::array<bool, kInstanceGuardNames.size()> unavailable{};

    bool AnyConflict() const;
};

// Takes every marker, in table order; a conflict on one never skips the
// others. Markers taken stay held until the process ends.
InstanceGuardResult AcquireInstanceGuards();

// Drops the markers this process holds (for tests; the program never does).
void ReleaseInstanceGuards();
