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

// Reads the board's flash file. Anything but a complete regular file with
// the right signature and checksum leaves 'record' untouched (a file of
// another kind is reported on standard error). With PRIVATE_FOLDER the
// file's folder must be a private folder of this user, else it is not read.
FlashLoad LoadFlashFile(const std::string& path, FlashRecord* record, bool private_folder);

// Writes the file through a temporary file, created exclusively and never
// through a link, and a rename, so that a crash never leaves a half-written
// flash behind. Creates missing folders private to the user; with
// PRIVATE_FOLDER an existing folder that is not is refused.
bool SaveFlashFile(const std::string& path, const FlashRecord& record, bool private_folder);

}  // namespace qbcsim
