// The interface between the library and its device plug-ins. A plug-in is a
// shared library that the library loads by name from its plug-in directory
// (the one the application configures, else QXLV_PLUGIN_DIR when it is an
// absolute path, else the directory of the library itself) and whose C entry points, named and typed below, make its
// devices and enumerators. This header is all a plug-in needs: the
// reference-counted root, the device interfaces a plug-in implements, the
// enumerators and the Ethernet configuration it may offer, and the default
// answers for the operations a plug-in device does not offer.
//
// Objects cross the boundary with one reference: an entry point that makes
// an object stores it with one reference in *out and answers true; the
// library releases it through IQxUnknown::Release. Pools handed to a factory
// are lent for the call; the device adds its own reference to keep one.
// Plug-in and library must be built with the same compiler family and C++
// library (the interfaces are C++ classes with virtual functions).
#pragma once
#include <cstdint>
#include <vector>

#include "QxLv/plugin/QxLvUnknown.h"
#include "QxLvDetect.h"

class IQxSurface;             // an image of the library
class IQxSurfacePool;         // where a device's images come from
class IQxRandomMemBlockPool;  // where a device's data blocks come from


// Operation-data areas of ReadData / WriteData.
enum EQxOpDataType : uint32_t {
    keOpDataType_LaserStandard = 1,  // laser-standard record
    keOpDataType_Area1024 = 2,       // fixed 1024-byte area
    keOpDataType_KernelData = 3,     // kernel data
};
enum EQxLvExposeMode : uint32_t { keLvExposeMode_Manual = 0, keLvExposeMode_Auto = 1 };

class IQxDevice;

// Status notifier installed on a device (implemented by the application).
class IQxDeviceNotify : public IQxUnknown {
public:
    enum EQxDeviceNotify : uint32_t {
        keDeviceNotify_ChipInfo = 1,
        keDeviceNotify_CustomData = 2,
        keDeviceNotify_TransData = 3,
        keDeviceNotify_NotifyData = 4,
    };
    virtual void OnChangeStatus(IQxDevice* device, EQxDeviceWorkStatus status) = 0;
    virtual void OnNotifyData(EQxDeviceNotify kind, unsigned char* data, uint32_t length) = 0;
};

// Receives the end of a swing scan (implemented by the application).
class IQxDeviceListener {
public:
    virtual ~IQxDeviceListener() = default;
    virtual void OnStopSignal(IQxDevice* device) = 0;
};

class IQxDevice : public IQxUnknown {
public:
    virtual uint32_t GetDeviceType() = 0;
    virtual SQxLvEyeDeviceInfoEx* GetDeviceInfo() = 0;
    virtual int Open(void* pOpenParam) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() = 0;
    virtual void Uninstall() = 0;
    virtual int SetNotify(IQxDeviceNotify* pNotify) = 0;
    virtual void RegisterListener(IQxDeviceListener* pListener) = 0;
    virtual uint8_t GetDeviceCap() = 0;
    virtual int GetResolution(SQxVideoResolution& res) = 0;
    virtual void LockDevice() = 0;
    virtual void UnLockDevice() = 0;
    virtual int ReadData(EQxOpDataType type, unsigned char* data, uint32_t length, uint32_t* outLength) = 0;
    virtual int WriteData(EQxOpDataType type, const unsigned char* data, uint32_t length) = 0;
    virtual int ReadCustomData(uint32_t offset, unsigned char* data, uint32_t length) = 0;
    virtual int WriteCustomData(uint32_t offset, const unsigned char* data, uint32_t length) = 0;
    virtual void QueryAlgoDataRange(uint32_t& first, uint32_t& second) = 0;
};

class IQxEyeDevice : public IQxDevice {
public:
    virtual int GetVersion(SQxLvVersionInfo& info) = 0;
    virtual int EnableDenoise(uint8_t on) = 0;
    virtual uint8_t IsEnableDenoise() = 0;
    virtual int SetExpose(EQxLvExposeMode mode, uint32_t value) = 0;
    virtual int GetExpose(EQxLvExposeMode& mode, uint32_t& value) = 0;
    virtual int SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) = 0;
    virtual int GetDetectROI(SQxLvROIRect& left, SQxLvROIRect& right) = 0;
    virtual int SetCameraGain(uint32_t sensor, uint16_t gain) = 0;
    virtual int GetCameraGain(uint32_t sensor, uint16_t& gain) = 0;
    virtual int GetImage(IQxSurface** left, IQxSurface** right, uint32_t timeoutMs) = 0;
    virtual IQxUnknown* GetCoreEye() = 0;
    virtual int SetFrameRate(uint16_t rate) = 0;
    virtual int GetFrameRate(uint16_t& rate) = 0;
    virtual int GetQMatrix(double* q) = 0;
    virtual int SetQMatrix(const double* q) = 0;
    virtual int ChangeEtherInfo(const unsigned char* address) = 0;
    virtual int WriteSerialNum(const unsigned char* serial) = 0;
    virtual int WriteDeviceID(const char* id) = 0;
    virtual int WriteMACAddress(const unsigned char* mac) = 0;
    virtual bool CheckOnline() = 0;
    virtual int Reconnect() = 0;
};

// The same answers for the operations every device has, on any device
// interface I (a line-scan sensor here, a control board in the plug-ins).
template <class I>
class CQxDeviceDefaults : public I {
public:
    SQxLvEyeDeviceInfoEx* GetDeviceInfo() override { return nullptr; }
    int Open(void*) override { return keErrorCode_NotSupported; }
    void Close() override {}
    bool IsOpen() override { return false; }
    void Uninstall() override {}
    int SetNotify(IQxDeviceNotify*) override { return keErrorCode_NotSupported; }
    void RegisterListener(IQxDeviceListener*) override {}
    uint8_t GetDeviceCap() override { return 0; }
    int GetResolution(SQxVideoResolution&) override { return keErrorCode_NotSupported; }
    void LockDevice() override {}
    void UnLockDevice() override {}
    int ReadData(EQxOpDataType, unsigned char*, uint32_t, uint32_t*) override { return keErrorCode_NotSupported; }
    int WriteData(EQxOpDataType, const unsigned char*, uint32_t) override { return keErrorCode_NotSupported; }
    int ReadCustomData(uint32_t, unsigned char*, uint32_t) override { return keErrorCode_NotSupported; }
    int WriteCustomData(uint32_t, const unsigned char*, uint32_t) override { return keErrorCode_NotSupported; }
    void QueryAlgoDataRange(uint32_t&, uint32_t&) override {}
};

// The same for the operations of every eye device (sensors, laser eyes,
// control boards).
template <class I>
class CQxEyeDeviceDefaults : public CQxDeviceDefaults<I> {
public:
    // IQxEyeDevice
    int GetVersion(SQxLvVersionInfo&) override { return keErrorCode_NotSupported; }
    int EnableDenoise(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsEnableDenoise() override { return 0; }
    int SetExpose(EQxLvExposeMode, uint32_t) override { return keErrorCode_NotSupported; }
    int GetExpose(EQxLvExposeMode&, uint32_t&) override { return keErrorCode_NotSupported; }
    int SetDetectROI(const SQxLvROIRect&, const SQxLvROIRect&) override { return keErrorCode_NotSupported; }
    int GetDetectROI(SQxLvROIRect&, SQxLvROIRect&) override { return keErrorCode_NotSupported; }
    int SetCameraGain(uint32_t, uint16_t) override { return keErrorCode_NotSupported; }
    int GetCameraGain(uint32_t, uint16_t&) override { return keErrorCode_NotSupported; }
    int GetImage(IQxSurface**, IQxSurface**, uint32_t) override { return keErrorCode_NotSupported; }
    IQxUnknown* GetCoreEye() override { return nullptr; }
    int SetFrameRate(uint16_t) override { return keErrorCode_NotSupported; }
    int GetFrameRate(uint16_t&) override { return keErrorCode_NotSupported; }
    int GetQMatrix(double*) override { return keErrorCode_NotSupported; }
    int SetQMatrix(const double*) override { return keErrorCode_NotSupported; }
    int ChangeEtherInfo(const unsigned char*) override { return keErrorCode_NotSupported; }
    int WriteSerialNum(const unsigned char*) override { return keErrorCode_NotSupported; }
    int WriteDeviceID(const char*) override { return keErrorCode_NotSupported; }
    int WriteMACAddress(const unsigned char*) override { return keErrorCode_NotSupported; }
    bool CheckOnline() override { return false; }
    int Reconnect() override { return keErrorCode_NotSupported; }
};

// A control board (plug-in libQxNubraDevice.so); the operations the library calls.
class IQxNubraDevice : public IQxDevice {
public:
    virtual int GetVersion(SQxLvVersionInfo& info) = 0;
    virtual int GetImage(IQxSurface** left, IQxSurface** right, uint32_t timeoutMs) = 0;
    virtual int Reconnect() = 0;
    virtual int SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) = 0;
    virtual int GetDetectROI(SQxLvROIRect& left, SQxLvROIRect& right) = 0;
    virtual int SetExpose(EQxLvExposeMode mode, uint32_t value) = 0;
    virtual int GetExpose(EQxLvExposeMode& mode, uint32_t& value) = 0;
    virtual int SetCameraGain(uint32_t sensor, uint16_t gain) = 0;
    virtual int SetFrameRate(uint16_t rate) = 0;
    virtual int32_t GetFixDisparity() = 0;  // in pixels
    // Identity (device data channels): the board stores the id text; the
    // name comes as a 32-byte buffer (not necessarily terminated).
    virtual int WriteDeviceID(const char* id) = 0;
    virtual int RenameDeviceName(const char* name32) = 0;
};

// Answers of a board for what it does not offer.
class CQxNubraDeviceDefaults : public CQxDeviceDefaults<IQxNubraDevice> {
public:
    int GetVersion(SQxLvVersionInfo&) override { return keErrorCode_NotSupported; }
    int GetImage(IQxSurface**, IQxSurface**, uint32_t) override { return keErrorCode_NotSupported; }
    int Reconnect() override { return keErrorCode_NotSupported; }
    int SetDetectROI(const SQxLvROIRect&, const SQxLvROIRect&) override { return keErrorCode_NotSupported; }
    int GetDetectROI(SQxLvROIRect&, SQxLvROIRect&) override { return keErrorCode_NotSupported; }
    int SetExpose(EQxLvExposeMode, uint32_t) override { return keErrorCode_NotSupported; }
    int GetExpose(EQxLvExposeMode&, uint32_t&) override { return keErrorCode_NotSupported; }
    int SetCameraGain(uint32_t, uint16_t) override { return keErrorCode_NotSupported; }
    int SetFrameRate(uint16_t) override { return keErrorCode_NotSupported; }
    int32_t GetFixDisparity() override { return 0; }
    int WriteDeviceID(const char*) override { return keErrorCode_NotSupported; }
    int RenameDeviceName(const char*) override { return keErrorCode_NotSupported; }
};

// The multi-device calibration block (4096 bytes) a control board keeps; the
// library reaches it by a cross-cast from the board's IQxNubraDevice.
// ReadMultiDevData: length in: the buffer's capacity, out: the bytes read.
// Codes as the board's own.
class IQxNubraDataExInterface {
public:
    virtual int ReadMultiDevData(unsigned char* buffer, uint32_t& length) = 0;
    virtual int WriteMultiDevData(const unsigned char* data, uint32_t length) = 0;

protected:
    ~IQxNubraDataExInterface() = default;
};

// Image-quality and trigger settings a control board may offer beside its
// device interface; the library reaches them by a cross-cast from the board's
// IQxNubraDevice (a board without them answers keErrorCode_NotSupported
// there). Codes as the board's own.
class IQxNubraImageSettings {
public:
    virtual int GetTriggerMode(uint32_t& mode) = 0;
    virtual int EnableLaserAccelerator(uint8_t on) = 0;
    virtual int EnableDenoise(uint8_t on) = 0;
    virtual int ConfigImageQuality(int quality) = 0;
    virtual int ConfigDynamicROI(uint8_t on) = 0;

protected:
    ~IQxNubraImageSettings() = default;
};

// The smart camera's own settings (device type 3), beside its device
// interface and reached the same way: its exposure value, white balance and
// colour-correction matrix. The data records are the camera's; they pass
// through unchanged.
class IQxTavixDevice {
public:
    virtual int ConfigExposureValue(uint16_t value) = 0;
    virtual int DisableAWBInfo(double value) = 0;
    virtual int EnableAWBInfo(void* data) = 0;
    virtual int EnableColorCortectMatrix(uint8_t on) = 0;
    virtual int ConfigColorCortectMatrix(void* matrix) = 0;

protected:
    ~IQxTavixDevice() = default;
};

class IQxNubraDeviceEnumrator : public IQxUnknown {
public:
    virtual int Search() = 0;
    virtual int GetCount() = 0;
    virtual bool GetDeviceInfo(int index, SQxLvNubraDeviceInfoEx& out) = 0;
};

// The laser-eye plug-in's search (libQxLumoDevice.so).
class IQxEyeDeviceEnumrator : public IQxUnknown {
public:
    // Clears the list; with flag 0x10 searches. Always 0.
    virtual int EnumEyeDevice(uint32_t flags) = 0;
    virtual void GetAllDeviceInfo(std::vector<SQxLvEyeDeviceInfoEx>& out) = 0;
    // Copies at most capacity records; returns the number found.
    virtual int GetAllDeviceInfo(SQxLvEyeDeviceInfoEx* out, int capacity) = 0;
    virtual int QueryEyeDevice(const char* key, SQxLvEyeDeviceInfoEx& out) = 0;
    virtual int UpdateEthInfo(const char* ip, const uint8_t* bytes) = 0;
    virtual int ReFindUnknownInfo(SQxLvEyeDeviceInfoEx& info) = 0;
    // Looks for one sensor by discovery; true when the reply is that sensor's.
    virtual bool SearchDeviceInfo(const char* key, const char* ip, SQxLvEyeDeviceInfoEx& out) = 0;
};

// The laser-eye plug-in's network configuration of a sensor (open, or found
// by a search).
class IQxEthernetEyeConfig : public IQxUnknown {
public:
    virtual int ConfigEthernetEye(IQxUnknown* device, const uint8_t ip[4], const uint8_t mask[4],
                                  const uint8_t gateway[4]) = 0;
    virtual int ConfigEthernetEye(const SQxLvEyeDeviceInfoEx& info, const uint8_t ip[4], const uint8_t mask[4],
                                  const uint8_t gateway[4]) = 0;
    virtual int QueryEthernetEyeInfo(const SQxLvEyeDeviceInfoEx& info, uint32_t* ipType, uint8_t ip[4], uint8_t mask[4],
                                     uint8_t gateway[4]) = 0;
    virtual int ChangeEthernetIPType(const SQxLvEyeDeviceInfoEx& info, uint32_t ipType) = 0;
    virtual int ConfigEthernetEyeMAC(IQxUnknown* device, const uint8_t mac[6]) = 0;
    virtual int ConfigEthernetEyeMAC(const SQxLvEyeDeviceInfoEx& info, const uint8_t mac[6]) = 0;
    virtual int UnBindEhternetEye(IQxUnknown* device) = 0;
    virtual int UnBindEhternetEye(const SQxLvEyeDeviceInfoEx& info) = 0;
    virtual int BindEthernetEye(IQxUnknown* device) = 0;
    virtual int BindEthernetEye(const SQxLvEyeDeviceInfoEx& info) = 0;
};

// The entry points: library file, symbol names and types.
namespace QxLvPlugin {
enum EQxPluginEntry {
    keEntry_CreateNubraDevice,
    keEntry_ResetNubraDevice,
    keEntry_TestLaserData,
    keEntry_CreateNubraEnumrator,
    keEntry_CreateLumoDeviceEnumrator,
    keEntry_CreateLumoEthernetEyeConfig,
    keEntry_CreateLumoDevice,
    keEntry_CreateSmartDevice,
    keEntry_CreateSmallSmartDevice,
    keEntry_Count,
};
struct SQxPluginDesc {
    const char* library;
    int first, count;  // its entries, in the order above
};
inline constexpr SQxPluginDesc ksPlugins[3] = {
    {"libQxNubraDevice.so", keEntry_CreateNubraDevice, 4},
    {"libQxLumoDevice.so", keEntry_CreateLumoDeviceEnumrator, 3},
    {"libQxTavixDevice.so", keEntry_CreateSmartDevice, 2},
};
inline constexpr const char* kszEntryNames[keEntry_Count] = {
    "QxCreateNubraDevice",    "QxResetNubraDevice",          "QxTestLaserData",
    "QxCreateNubraEnumrator", "QxCreateLumoDeviceEnumrator", "QxCreateLumoEthernetEyeConfig",
    "QxCreateLumoDevice",     "QxCreateSmartDevice",         "QxCreateSmallSmartDevice",
};

// Control board of a record found by the board search.
using FnCreateNubraDevice = bool (*)(const SQxLvNubraDeviceInfoEx&, IQxSurfacePool*, IQxRandomMemBlockPool*,
                                     IQxDevice**);
using FnResetNubraDevice = int (*)(SQxLvNubraDeviceInfoEx*, IQxSurfacePool*, IQxRandomMemBlockPool*);
using FnTestLaserData = int (*)(const char*);
using FnCreateNubraEnumrator = bool (*)(IQxNubraDeviceEnumrator**);
using FnCreateLumoDeviceEnumrator = bool (*)(IQxEyeDeviceEnumrator**);
// Given the library's own configuration, which the plug-in may wrap.
using FnCreateLumoEthernetEyeConfig = bool (*)(IQxEthernetEyeConfig*, IQxEthernetEyeConfig**);
// A laser eye or smart camera of a record found by a search.
using FnCreateEyeDevice = bool (*)(const SQxLvEyeDeviceInfoEx&, IQxSurfacePool*, IQxRandomMemBlockPool*,
                                   IQxEyeDevice**);
}  // namespace QxLvPlugin

// An entry point of a plug-in: extern "C", visible.
#define QXLV_PLUGIN_ENTRY extern "C" __attribute__((visibility("default")))
