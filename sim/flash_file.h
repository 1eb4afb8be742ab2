#pragma once

#include <cstdint>
#include <string>

#include "sim/factory_image.h"

namespace qbcsim {

// What the board keeps across power cycles: the flash image and the
// number of times each of the eight flash areas was written (parameter,
// user, system, IC-MQ of the first copy, then the same of the second).
struct FlashRecord {
    FlashImage image;
    uint32_t writes[8] = {};
};

enum class FlashLoad { Loaded, Missing, Corrupt };

// Reads the board's flash file. Anything but a complete file with the
// right signature and checksum leaves 'record' untouched.
FlashLoad LoadFlashFile(const std::string& path, FlashRecord* record);

// Writes the file through a temporary file and a rename, so that a
// crash never leaves a half-written flash behind. Creates the folder.
bool SaveFlashFile(const std::string& path, const FlashRecord& record);

}  // namespace qbcsim
