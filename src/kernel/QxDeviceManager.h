// Device manager of the base layer: the registry of open device objects,
// each held with one reference under the key it was opened by. The base layer
// knows devices only as IQxUnknown; callers convert with a checked downcast.
#pragma once
#include <cstdint>

#include "kernel/QxUnknown.h"

class IQxDeviceManager : public IQxUnknown {
public:
    // Adds the device with an added reference under key (at most 64 characters
    // are kept). False for a null device or one already held.
    virtual bool AddDevice(IQxUnknown* device, const char* key, int id) = 0;
    // Drops the device and its reference; false when it is not held.
    virtual bool RemoveDevice(IQxUnknown* device) = 0;
    virtual bool HasDevice(IQxUnknown* device) = 0;
    // The device opened under key, with an added reference.
    virtual bool QueryDeviceByKey(const char* key, IQxUnknown** out) = 0;
    // Number of devices; with an array, fills at most capacity entries in the
    // order added, each with an added reference.
    virtual uint32_t GetAllDevice(IQxUnknown** array, uint32_t capacity) = 0;
};

bool QxCreateDeviceManager(IQxDeviceManager** out);
