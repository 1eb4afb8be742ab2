#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "sim/lamp_controller.h"
#include "tests/support/board_test.h"

// A simulated lamp controller on a pseudo-terminal that COM `port` names
// (BRV_COM<port>) for as long as the fixture lives.
class LampControllerOnPort {
public:
    explicit LampControllerOnPort(int port = 2) : variable_("BRV_COM" + std::to_string(port)) {
        setenv(variable_.c_str(), controller.DeviceName().c_str(), 1);
    }
    ~LampControllerOnPort() { unsetenv(variable_.c_str()); }

    sim::LampController controller;

private:
    std::string variable_;
};

// Points COM `port` at any device name.
inline void NameComPort(int port, const std::string& device) {
    setenv(("BRV_COM" + std::to_string(port)).c_str(), device.c_str(), 1);
}
inline void ForgetComPort(int port) { unsetenv(("BRV_COM" + std::to_string(port)).c_str()); }
