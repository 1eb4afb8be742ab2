#pragma once

#include <string>

// A device library loaded at run time by name, "Revolver_Dll" being
// Revolver_Dll.so: the copy in the program's folder when there is one, else
// the one the dynamic loader finds on its search path. Unloaded at
// destruction.
class DeviceLibrary {
public:
    explicit DeviceLibrary(const char* name) : name_(name) {}
    ~DeviceLibrary() { Unload(); }
    DeviceLibrary(const DeviceLibrary&) = delete;
    DeviceLibrary& operator=(const DeviceLibrary&) = delete;

    // Loads the library unless it is loaded; false when it cannot be.
    bool Load();
    bool Loaded() const { return handle_ != nullptr; }
    void Unload();
    // An entry point by name; null when the library is not loaded or lacks it.
    void* Entry(const char* entry) const;
    template <typename Fn>
    Fn Function(const char* entry) const {
        return reinterpret_cast<Fn>(Entry(entry));
    }
    // The loader's reason for the last failed Load.
    const std::string& failure() const { return failure_; }

private:
    std::string name_;
    void* handle_ = nullptr;
    std::string failure_;
};
