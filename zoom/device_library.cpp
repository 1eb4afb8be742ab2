#include "zoom/device_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "infra/paths.h"

namespace {

bool IsFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool DeviceLibrary::Load() {
    if (handle_) return true;
    const std::string file = name_ + ".so";
    // The program's own copy is the device's library when it is there;
    // a broken copy is not replaced by another one found elsewhere.
    const std::string folder = ProgramDir();
    const std::string beside = folder + "/" + file;
    const std::string path = !folder.empty() && IsFile(beside) ? beside : file;
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        failure_ = reason ? reason : "";
    }
    return handle_ != nullptr;
}

void DeviceLibrary::Unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

void* DeviceLibrary::Entry(const char* entry) const {
    return handle_ ? dlsym(handle_, entry) : nullptr;
}
