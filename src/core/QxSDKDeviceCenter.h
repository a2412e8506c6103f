// The device-handle registry: every live handle pairs one opened device with
// the detection tools bound to it, one slot per detection type. A handle is
// looked up on every use, so a closed or foreign address behaves like null.
#pragma once
#include <cstdint>
#include <mutex>
#include <set>

#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"

class CQxSDKDeviceCenter : public IQxUnknown {
public:
    static constexpr uint32_t kiToolSlots = keDetectType_Count;  // 24

    // The device handle the C interface sees. Every non-null pointer holds
    // one reference; the device is never null in a registered handle.
    struct _SQxDevicePairInfo {
        CQxRef<IQxDetect> pTools[kiToolSlots];
        CQxRef<IQxDevice> pDevice;
    };

    ~CQxSDKDeviceCenter() override;

    // Null for a null device or a device of type 0.
    _SQxDevicePairInfo* CreateHandle(IQxDevice* device);
    bool IsValidHandle(const void* handle);
    // Takes the tool into the slot with an added reference; a tool already in
    // the slot is released.
    int LinkDevice(void* handle, uint32_t type, IQxDetect* tool);
    int UnLinkDetect(void* handle, uint32_t type);
    int QueryLinkDevice(void* handle, IQxDevice** out);
    int QueryLinkDetect(void* handle, uint32_t type, IQxDetect** out);
    int QueryLinkDetect(IQxDevice* device, uint32_t type, IQxDetect** out);
    int QueryAllLinkDetect(IQxDevice* device, IQxDetect* tools[kiToolSlots]);
    void DestroyHandle(void* handle);
    uint32_t GetHandleCount();

private:
    _SQxDevicePairInfo* _Find(const void* handle);
    _SQxDevicePairInfo* _FindByDevice(IQxDevice* device);
    static void _ReleaseHandle(_SQxDevicePairInfo* info);

    std::mutex m_mutex;
    std::set<_SQxDevicePairInfo*> m_handles;
};
