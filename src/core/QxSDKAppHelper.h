// The application singleton and the conversions of device handles into the
// device and tool interfaces that the exported functions forward to.
#pragma once
#include <cstdint>

#include "QxLvDetect.h"
#include "core/QxSDKDeviceCenter.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"

class CQxApplication;

namespace QxSDKAppHelper {
// 0 when the application exists or was made; keErrorCode_NotInitialized.
int Init(int value);
void Destroy();
CQxApplication* GetApp();

bool IsValidHandle(void* handle);
void* CreateDeviceHandle(const SQxLvNubraInfo* info, const SQxLvOpenDeviceParam* param, int* error);
void DestroyDevice(void* handle);
bool QueryDevice(void* handle, IQxDevice** out);
bool QueryBindTool(void* handle, uint32_t type, IQxDetect** out);
bool QueryDebugInterface(void* handle, IQxDeviceDebugInterface** out);
int InitDetectTool(void** handles, int count, uint32_t type);
int CreateMultiLaserSolvnaeTool(void** handles, int count, IQxDetectLaser** out);
void DestroyDetectTool(void* handle, uint32_t type);
void GetDeviceResolution(void* handle, SQxVideoResolution& res);
int QueryOriResolution(void* handle, SQxVideoResolution& res);
bool CreateImageData(IQxSurface* surface, SQxLvImageData** out);

// The handle's device as T, with an added reference; out is left alone when
// the handle has no device.
template <class T>
bool ConvertDetectDevice(void* handle, T** out) {
    CQxRef<IQxDevice> device;
    if (!out || !QueryDevice(handle, device.put()) || !device) return false;
    *out = QxSafeAddRef(dynamic_cast<T*>(device.get()));
    return *out != nullptr;
}

// The tool bound in the handle's slot as T, with an added reference.
template <class T>
bool QueryDetectTool(void* handle, uint32_t type, T** out) {
    CQxRef<IQxDetect> tool;
    if (!out || !QueryBindTool(handle, type, tool.put()) || !tool) return false;
    *out = QxSafeAddRef(dynamic_cast<T*>(tool.get()));
    return *out != nullptr;
}
}  // namespace QxSDKAppHelper
