#pragma once

#include <string>

// The "SW Fence" page of one axis X, Y or Z: the live fences on the board
// (P068 + 40 x axis upper, P069 + 40 x axis lower, in counts), the stored
// fences of the user data block beside them and the stored fence-enabled
// flag. The dialog edits the live fences; the stored ones only show.

inline constexpr int kFenceAxisCount = 3;  // X, Y, Z

bool IsFenceAxis(int axis);

struct FencePage {
    bool enabled = false;     // sw_fence_enabled
    std::string live_plus;    // "+ SW Fence", in the main window's units
    std::string live_minus;   // "- SW Fence"
    std::string stored_plus;  // "+ Stored", read-only
    std::string stored_minus;
};

// LoadFencePage: the values of `axis` in g_units (nothing for other axes).
// In millimetres it logs the conversion of the stored upper fence.
FencePage LoadFencePage(int axis);

// What ApplyFencePage did.
struct FenceApplied {
    bool plus_taken = true;  // false: the text was no length the fence can hold
    bool minus_taken = true;
    bool board_took = true;  // false: a fence write did not reach the board
};

// ApplyFencePage: sw_fence_enabled from the page; each live fence that was
// typed as a length the 32-bit parameter can hold goes into g_params and is
// written to the board, changed or not. Other axes change nothing. A fence
// below the other one is the user's own choice and is not questioned.
FenceApplied ApplyFencePage(int axis, const FencePage& page);

// The labels, in g_units: "%s(%c%d)" with P and the number while
// g_show_param_numbers is set, else "%s".
struct FenceLabels {
    std::string live_plus;
    std::string live_minus;
    std::string stored_plus;
    std::string stored_minus;
    std::string enabled;
};
FenceLabels FenceLabelTexts(int axis);
