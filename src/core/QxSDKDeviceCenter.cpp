#include "core/QxSDKDeviceCenter.h"

#include "kernel/QxThread.h"

using Pair = CQxSDKDeviceCenter::_SQxDevicePairInfo;

CQxSDKDeviceCenter::~CQxSDKDeviceCenter() {
    for (Pair* p : m_handles) _ReleaseHandle(p);
    m_handles.clear();
}

void CQxSDKDeviceCenter::_ReleaseHandle(Pair* info) {
    for (auto& t : info->pTools) t.reset();  // the tools before the device
    info->pDevice.reset();
    delete info;
}

Pair* CQxSDKDeviceCenter::_Find(const void* handle) {
    // Compared by address only; an unknown address is never dereferenced.
    auto it = m_handles.find(static_cast<Pair*>(const_cast<void*>(handle)));
    return it == m_handles.end() ? nullptr : *it;
}

Pair* CQxSDKDeviceCenter::_FindByDevice(IQxDevice* device) {
    if (!device) return nullptr;
    for (Pair* p : m_handles)
        if (p->pDevice == device) return p;
    return nullptr;
}

Pair* CQxSDKDeviceCenter::CreateHandle(IQxDevice* device) {
    if (!device) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (device->GetDeviceType() == 0) return nullptr;
    Pair* p = new Pair();
    p->pDevice = QxShare(device);
    m_handles.insert(p);
    return p;
}

bool CQxSDKDeviceCenter::IsValidHandle(const void* handle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return _Find(handle) != nullptr;
}

int CQxSDKDeviceCenter::LinkDevice(void* handle, uint32_t type, IQxDetect* tool) {
    CQxRef<IQxDetect> previous = QxShare(tool);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Pair* p = _Find(handle);
        if (!p || !tool || type >= kiToolSlots) return keErrorCode_NotSupported;
        std::swap(previous, p->pTools[type]);
    }
    previous.reset();  // outside the lock
    return 0;
}

int CQxSDKDeviceCenter::UnLinkDetect(void* handle, uint32_t type) {
    CQxRef<IQxDetect> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Pair* p = _Find(handle);
        if (!p || type >= kiToolSlots) return keErrorCode_NotSupported;
        std::swap(previous, p->pTools[type]);
    }
    // From a callback the tool is let go on the reaper: its teardown waits for
    // the thread that runs the callback.
    QxKernel::ReleaseOffLibraryThread(previous.detach());
    return 0;
}

int CQxSDKDeviceCenter::QueryLinkDevice(void* handle, IQxDevice** out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Pair* p = _Find(handle);
    if (!p || !out) return keErrorCode_NotSupported;
    p->pDevice.CopyTo(out);
    return 0;
}

int CQxSDKDeviceCenter::QueryLinkDetect(void* handle, uint32_t type, IQxDetect** out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Pair* p = _Find(handle);
    if (!p || !out || type >= kiToolSlots) return keErrorCode_NotSupported;
    p->pTools[type].CopyTo(out);
    return 0;
}

int CQxSDKDeviceCenter::QueryLinkDetect(IQxDevice* device, uint32_t type, IQxDetect** out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Pair* p = _FindByDevice(device);
    if (!p) return keErrorCode_NotFound;
    if (!out || type >= kiToolSlots) return keErrorCode_NotSupported;
    p->pTools[type].CopyTo(out);
    return 0;
}

int CQxSDKDeviceCenter::QueryAllLinkDetect(IQxDevice* device, IQxDetect* tools[kiToolSlots]) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Pair* p = _FindByDevice(device);
    if (!p) return keErrorCode_NotFound;
    if (!tools) return keErrorCode_NotSupported;
    for (uint32_t i = 0; i < kiToolSlots; ++i) p->pTools[i].CopyTo(&tools[i]);
    return 0;
}

void CQxSDKDeviceCenter::DestroyHandle(void* handle) {
    Pair* p = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        p = _Find(handle);
        if (!p) return;
        m_handles.erase(p);
    }
    // Released outside the lock: a release may destroy a tool or a device,
    // whose teardown must not run under the registry's mutex, nor on a library
    // thread (a callback), whose thread it may wait for.
    QxKernel::RunOffLibraryThread([p] { _ReleaseHandle(p); });
}

uint32_t CQxSDKDeviceCenter::GetHandleCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<uint32_t>(m_handles.size());
}
