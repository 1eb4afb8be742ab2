#pragma once

#include <cstdint>

#include "zoom/zoom_request.h"

// The external magnification devices the zoom service drives instead of
// the zoom axis, by "ZoomType": 1 the revolver (revolver.h), 2 the serial
// zoom box (serial_zoom_box.h), 3 the GPIO turret (gpio_turret.h), 4 the
// library-driven turret (library_turret.h). Each device is set up on its
// first request and set up again on the next request after a failure.

// The device kinds of "ZoomType".
enum ZoomType : int {
    kZoomTypeBoardAxis = 0,
    kZoomTypeRevolver = 1,
    kZoomTypeSerialBox = 2,
    kZoomTypeGpioTurret = 3,
    kZoomTypeLibraryTurret = 4,
};

// What ZoomGoto starts for a device kind (called with UFC_LOCK held).
void StartZoomDeviceMove(int kind, int8_t index);
// What ZoomTimer does for a device kind (called with ZOOM_LOCK held); a
// turret short of its target asks `again` for the next step.
void ZoomDeviceTick(int kind, ZoomGotoAgainFn again);
