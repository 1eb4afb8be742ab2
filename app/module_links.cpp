#include "app/module_links.h"

// The lamp controller is not part of the program yet: each link keeps the
// state it starts with.
void LinkPowerDownLampPort() {}
ExternOutputs LinkExternOutputs() { return {}; }
