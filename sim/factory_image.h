#pragma once

#include <cstdint>

#include "controller/qbc140.h"

namespace qbcsim {

// The board's flash: the parameter image and the user area.
struct FlashImage {
    int32_t params[QBC_PARAM_COUNT] = {};
    uint32_t user_words[QBC_USER_WORD_COUNT] = {};
};

// The image a new board leaves the factory with.
FlashImage FactoryImage();

}  // namespace qbcsim
