#include "zoom/zoom_service.h"

#include "controller/board_connection.h"
#include "infra/process_state.h"

int32_t g_zoom_state = BRV_STATE_ZOOM_INACTIVE;
bool g_zoom_homed = false;

void ZoomTimer() { IsQBCBoardLoaded(true); }

void InitZoomService() {
    g_zoom_state = BRV_STATE_ZOOM_INACTIVE;
    g_zoom_homed = false;
}

REGISTER_PROCESS_STATE(InitZoomService);
