#include "zoom/zoom_devices.h"

#include "zoom/gpio_turret.h"
#include "zoom/library_turret.h"
#include "zoom/revolver.h"
#include "zoom/serial_zoom_box.h"

void StartZoomDeviceMove(int kind, int8_t index) {
    switch (kind) {
        case kZoomTypeRevolver: RevolverGoto(index); break;
        case kZoomTypeSerialBox: OlympusGoto(index); break;
        case kZoomTypeGpioTurret: GpioTurretGoto(index); break;
        case kZoomTypeLibraryTurret: NikonGoto(index); break;
        default: break;  // the zoom axis without a board, or no such device
    }
}

void ZoomDeviceTick(int kind, ZoomGotoAgainFn again) {
    switch (kind) {
        case kZoomTypeRevolver: RevolverTick(); break;
        case kZoomTypeGpioTurret: GpioTurretTick(again); break;
        case kZoomTypeLibraryTurret: NikonTick(again); break;
        default: break;  // the serial box is not followed
    }
}
