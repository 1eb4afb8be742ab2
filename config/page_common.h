#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "params/typed_value.h"

// What the axis configuration dialogs (Encoder, Motor Setup, the stepper
// calculator) share: the axis they open on, their number fields and their
// parameter-number labels.

// The axis a configuration dialog opens on: g_radio_last, set to 0 (X)
// when it is not 1 to 4.
int ConfigDialogAxis();

// A number field as a page shows it: its text and the exact value behind
// it. A value shown rounded ("%f" of 1 / 3000) keeps its exact value for as
// long as the text is left as it was.
struct ShownNumber {
    std::string text;
    float value = 0;
};

// "%f" and "%g" as the C library writes them in the "C" locale.
std::string FormatFixed(double value);
ShownNumber ShowFixed(double value);  // "%f", the value narrowed to float
ShownNumber ShowG(float value);       // "%g"

// True for an empty field or one of blanks only.
bool IsBlank(const std::string& text);
