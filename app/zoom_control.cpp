#include "app/zoom_control.h"

#include "zoom/zoom_service.h"

int32_t ServiceZoomControl::State() const { return g_zoom_state; }

// A new seek of Continuous Home is a request from outside the service: its
// time-out counts from here.
void ServiceZoomControl::SetState(int32_t state) { SetZoomState(state); }

void ServiceZoomControl::Home() { ZoomHome(); }
