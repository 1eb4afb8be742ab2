// The key codes the zoom dialog logs and acts on, from the toolkit's keys.
#include <gtest/gtest.h>

#include "zoom/zoom_panel.h"

namespace {

struct KeyCase {
    int key;
    bool keypad;
    int code;
};

TEST(ZoomKeyCode, CharactersKeypadFunctionAndTableKeys) {
    // clang-format off
    const KeyCase cases[] = {
        {kKey0, false, '0'},          {kKey9, false, '9'},
        {kKey0, true, 0x60},          {kKey9, true, 0x69},
        {kKeyA, false, 'A'},          {kKeyZ, true, 'Z'},  // letters ignore the keypad flag
        {kKeyF1, false, 0x70},        {kKeyF12, false, 0x7B},
        {kKeyBackspace, false, 0x08}, {kKeyReturn, false, 0x0D}, {kKeyEnter, true, 0x0D},
        {kKeyEscape, false, 0x1B},    {kKeySpace, false, 0x20},  {kKeyDelete, false, 0x2E},
        {kKeyLeft, false, 0x25},      {kKeyDown, false, 0x28},
        {0x61, false, 0},             // a lower-case character is no key of its own
        {0x01000099, false, 0},       // a key without a code
    };
    // clang-format on
    for (const KeyCase& c : cases) {
        EXPECT_EQ(ZoomKeyCode(c.key, c.keypad), c.code)
            << std::hex << c.key << " keypad " << c.keypad;
    }
}

}  // namespace
