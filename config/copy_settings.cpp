/*
 * Copies through g_params: each source value is read there and handed to StoreParamChecked for the
 * target. A source that is no axis copies nothing and counts as success.
 */
#include "config/copy_settings.h"

#include "controller/axes.h"
#include "controller/param_mirror.h"

namespace {

// For Y, axis 1, and i = 3 this is 50 + 40 + 3 = 93.
int FirstBlockParam(int axis, int i) { return kFirstBlockStart + kAxisBlockStride * axis + i; }
int SecondBlockParam(int axis, int i) { return kSecondBlockStart + kAxisBlockStride * axis + i; }

}  // namespace

bool CopyAxisSettings(int source, uint8_t targets) {
    if (!IsAxis(source)) return true;
    bool board_took = true;
    for (int i = 0; i < kCopyBlockLength; ++i) {
        for (int target = 0; target < kAxisCount; ++target) {
            if (target == source || !(targets & AxisBit(target))) continue;
            // The call stands to the right of &=, so it runs even after an earlier failure.
            board_took &=
                StoreParamChecked(FirstBlockParam(target, i), g_params[FirstBlockParam(source, i)]);
            if (source != kZoomAxis && target != kZoomAxis) {
                board_took &= StoreParamChecked(SecondBlockParam(target, i),
                                                g_params[SecondBlockParam(source, i)]);
            }
        }
    }
    return board_took;
}
