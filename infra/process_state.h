#pragma once

// Process-wide state of the modules, back at its program-start value in one
// call. Each module that owns process-wide state registers its initialiser
// beside the state's definition:
//
//   REGISTER_PROCESS_STATE(InitZoomService);
//
// The initialisers must not depend on each other's order.

using ProcessStateInit = void (*)();

// Adds an initialiser; returns true so that it can run at static
// initialisation.
bool RegisterProcessState(ProcessStateInit init);

// Runs every registered initialiser.
void ResetProcessState();

#define REGISTER_PROCESS_STATE(init)                                               \
    namespace {                                                                    \
    [[maybe_unused]] const bool registered_##init = RegisterProcessState(&(init)); \
    }
