#include "app/module_links.h"

// The auto-home sequencer, reference-mark logger and lamp controller are
// not part of the program yet: each link keeps the state those modules
// start with.
void LinkAutoHomeTimer() {}
void LinkLogReferenceMarks() {}
void LinkPowerDownLampPort() {}
ExternOutputs LinkExternOutputs() { return {}; }
