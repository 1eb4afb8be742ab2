#include "app/module_links.h"

#include "controller/board_connection.h"

// The zoom service, auto-home sequencer, reference-mark logger and lamp
// controller are not part of the program yet: each link keeps the state
// those modules start with.

// The zoom service's tick begins with the board-presence probe, which also
// learns the firmware version (and with it the velocity scale) and
// re-initialises after the board returns; the tick keeps that first step.
void LinkZoomTimer() { IsQBCBoardLoaded(true); }
void LinkAutoHomeTimer() {}
void LinkLogReferenceMarks() {}
bool LinkZoomHomed() { return false; }
bool LinkAutoHomeTraceOn() { return false; }
void LinkPowerDownLampPort() {}
ExternOutputs LinkExternOutputs() { return {}; }
