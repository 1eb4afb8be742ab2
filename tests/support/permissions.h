#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// For one scope, file permissions bind this thread as they bind an ordinary
// user: a test run as root loses the capabilities that override them (it
// keeps them in its permitted set and takes them back at the end). For an
// ordinary user nothing changes.
class OrdinaryFilePermissions {
public:
    OrdinaryFilePermissions() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &=
            ~(Bit(CAP_DAC_OVERRIDE) | Bit(CAP_DAC_READ_SEARCH) | Bit(CAP_FOWNER));
        active_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~OrdinaryFilePermissions() {
        if (active_) syscall(SYS_capset, &header_, saved_);
    }
    OrdinaryFilePermissions(const OrdinaryFilePermissions&) = delete;
    OrdinaryFilePermissions& operator=(const OrdinaryFilePermissions&) = delete;

private:
    static unsigned Bit(int capability) { return 1u << capability; }

    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};
