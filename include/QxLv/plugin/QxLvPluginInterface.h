// The interface between the library and its device plug-ins. A plug-in is a
// shared library that the library loads by name from its plug-in directory
// (the one the application configures, else QXLV_PLUGIN_DIR when it is an
// absolute path, else the directory of the library itself) and whose C entry points, named and typed below, make its
// devices and enumerators. This header is all a plug-in needs: the
// reference-counted root, the device interfaces a plug-in implements, the
// objects it hands out or receives (surfaces and pools, laser frames, results:
// QxLvPluginMemory.h, QxLvPluginObjects.h), the enumerators and the Ethernet
// configuration it may offer, and the default answers for the operations a
// plug-in device does not offer.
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

#include "QxLv/plugin/QxLvPluginObjects.h"
#include "QxLv/plugin/QxLvUnknown.h"
#include "QxLvDetect.h"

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

// Control boards: command codes, the answer receiver and the count record.
// Command codes of a control board (payloads are given where they are used).
enum EQxNubraDeviceCmd : uint32_t {
    keNubraDeviceCmd_ClearLineDistance = 19,
    keNubraDeviceCmd_SetPLCNetwork = 46,
    keNubraDeviceCmd_GetPLCNetwork = 47,
    keNubraDeviceCmd_DetectLine = 62,
    keNubraDeviceCmd_DetectRect = 65,
    keNubraDeviceCmd_DetectTriangle = 66,
    keNubraDeviceCmd_DetectWorkpieceSlot = 67,
    keNubraDeviceCmd_SetLineDistance = 70,
    keNubraDeviceCmd_SetRectDistance = 71,
    keNubraDeviceCmd_SetWorkpieceDistance = 76,
    keNubraDeviceCmd_SetCowNippleParam = 77,
    keNubraDeviceCmd_SetCatchDirection = 78,
    keNubraDeviceCmd_SetMachineData = 81,
    keNubraDeviceCmd_SetStandardFile = 82,
    keNubraDeviceCmd_SetTriangleDistance = 84,
    keNubraDeviceCmd_SetLaserThres = 87,
    keNubraDeviceCmd_GetLaserThres = 88,
    keNubraDeviceCmd_DetectObject = 91,
    keNubraDeviceCmd_SetAlgoConfig = 96,
    keNubraDeviceCmd_SetRunSpeed = 98,
    keNubraDeviceCmd_GetRunSpeed = 99,
    keNubraDeviceCmd_SetMarkSize = 100,
    keNubraDeviceCmd_SetMarkDiameter = 103,
    keNubraDeviceCmd_RequestRebarResult = 108,
    keNubraDeviceCmd_EnableResultImage = 109,
    keNubraDeviceCmd_SetGangueParam = 123,
    keNubraDeviceCmd_GetGangueParam = 124,
    keNubraDeviceCmd_IsCalibration = 125,
    keNubraDeviceCmd_Calibration = 126,
    keNubraDeviceCmd_SetPointInterval = 128,
    keNubraDeviceCmd_GetPointInterval = 129,
    keNubraDeviceCmd_SetCircleParam = 130,
    keNubraDeviceCmd_QueryCircleParam = 131,
    keNubraDeviceCmd_SetCircleOutputParam = 132,
    keNubraDeviceCmd_GetCircleOutputParam = 133,
    keNubraDeviceCmd_SetCircleThirdParam = 134,
    keNubraDeviceCmd_GetCircleThirdParam = 135,
    keNubraDeviceCmd_GangueStreamOn = 136,
    keNubraDeviceCmd_GangueResult = 137,
    keNubraDeviceCmd_EnableFilterBaseHeight = 147,
    keNubraDeviceCmd_IsEnableFilterBaseHeight = 148,
};

// Receives a board's answers and pushes, on the plug-in's thread. An answer
// to a waiting SendCommand arrives before that call returns.
class IQxNubraDeviceCallBack {
public:
    virtual int OnCommandProc(uint32_t code, unsigned char* data, uint32_t length) = 0;

protected:
    ~IQxNubraDeviceCallBack() = default;
};

// The count result of a rebar (or label) pass as the board fills it (items
// and positions: QxLvCounter.h). The meaning of the item, position and mark
// fields is the board's; they pass through unchanged. The image carries one
// reference of its own (the taker releases it), or is null.
struct SQxRebarResult {
    uint32_t nTimeStamp = 0;
    std::vector<SQxLvCounterItem> vecItems;
    std::vector<SQxLvPosition> vecPositions;
    uint64_t nMarkBlock[7] = {};  // 56 bytes
    IQxSurface* pImage = nullptr;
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

    // Detection on the board. Codes are the board's; 0 is success.
    // A command with its payload (wait 1: until the answer is in, which a
    // registered callback receives before the call returns; time-out in ms,
    // -1 the board's default).
    virtual int SendCommand(uint32_t code, const void* data, uint32_t length, int wait, int timeoutMs) = 0;
    // A query: the answer at the start of reply (at most capacity bytes).
    virtual int QueryCommand(uint32_t code, const void* request, uint32_t requestLength, void* reply,
                             uint32_t capacity) = 0;
    // One result on request, with one reference for the caller.
    virtual int RequestDetectData(const void* param, uint32_t length, IQxDetectResult** out) = 0;
    // The count record after the rebar result command.
    virtual int GetRebarResult(SQxRebarResult& out) = 0;
    // Makes the board run the algorithm of a detection type.
    virtual int SwitchAlgorithm(uint32_t detectType, const void* data, uint32_t length) = 0;
    // Image stream: pairs with one reference each; time-out in ms.
    virtual int StartImageCapture() = 0;
    virtual int GetCaptureImage(IQxSurface** left, IQxSurface** right, uint32_t timeoutMs) = 0;
    virtual int StopImageCapture() = 0;
    // Result stream of a detection type: results with one reference each.
    virtual int StartDetect(uint32_t detectType) = 0;
    virtual int GetDetectResult(IQxDetectResult** out, uint32_t timeoutMs) = 0;
    virtual int StopDetect() = 0;
    // True while an image or result stream runs.
    virtual bool IsCapturing() = 0;
    // 3D-object settings.
    virtual int SetDetectDistance(int front, int back) = 0;
    virtual int SetDetect3DObjectThres(double x, double y, double z) = 0;
    virtual int SetDetect3DObjectMinSide(int side) = 0;
    virtual int Set3DEntity(const SQxLv3DObjectDesc* desc, uint32_t count) = 0;
    // The receiver of answers and pushes (null unregisters; held without a
    // reference). Returns once no delivery to the receiver let go is in
    // flight (at once when called from inside one).
    virtual int RegisterCallBack(IQxNubraDeviceCallBack* callback) = 0;
    // Laser frames like a sensor: one on request, or pushed to a receiver.
    virtual int DetectLaser(IQxLumoResultBlock** out) = 0;
    virtual int EnableLocalDetect(uint8_t on) = 0;
    virtual int PreAutoDetect() = 0;
    virtual int SetTriggerMode(uint32_t mode) = 0;
    virtual int BeginGetAutoDetect(IQxEyeDeviceDataCallBack* callback, IQxSignal** signal) = 0;
    virtual int EndGetAutoDetect() = 0;
    virtual uint8_t IsEnableTransPicMode() = 0;

    // Board settings; the records behind the pointers are the board's.
    virtual int GetFrameRate(uint16_t& rate) = 0;
    virtual int SetDebugCode(double code) = 0;
    virtual int SetLogType(uint32_t type) = 0;
    virtual int EnableTransPicMode(uint8_t on) = 0;
    virtual int SetCounterDetectMode(uint32_t mode) = 0;
    virtual int ConfigThres(uint32_t first, uint32_t second) = 0;
    virtual int GetDetectThres(void* first, void* second) = 0;
    virtual int EnableEyeROI(bool on) = 0;
    virtual int IsEnableEyeROI(bool& on) = 0;
    virtual int EnableEdgeImage(bool on) = 0;
    virtual int IsEnableEdgeImage(bool& on) = 0;
    virtual int SetExposeThres(uint32_t first, uint32_t second) = 0;
    virtual int GetExposeThres(void* first, void* second) = 0;
    virtual int ConfigNetWork(const void* ip, const void* mask, const void* gateway) = 0;
    virtual int GetConfigNetWork(void* ip, void* mask, void* gateway) = 0;
    virtual int ConfigNetWorkAdapterIP(uint32_t adapter, const void* address) = 0;
    virtual int GetNetWorkAdapterIP(uint32_t adapter, void* address) = 0;
    virtual int ConfigThridNetWorkInfo(const void* address, uint32_t value, bool on) = 0;
    virtual int GetConfigThridNetWorkInfo(void* address, void* value, bool& on) = 0;
    virtual int ConfigWifiInfo(const void* a, const void* b, const void* c, const void* d) = 0;
    virtual int GetConfigWifiInfo(void* a, void* b, void* c, void* d) = 0;
    virtual int EnableEnhancedDetection(uint8_t on) = 0;
    virtual uint8_t IsEnableEnhancedDetection(int* code) = 0;
    virtual int EnableDetectLowLevelLaser(uint8_t on) = 0;
    virtual uint8_t IsEnableDetectLowLevelLaser(int* code) = 0;
    virtual int SetDeviceGap(uint16_t gap) = 0;
    virtual int SetRobotCalibParam(const double* matrix16) = 0;
    virtual int GetRobotCalibParam(double* matrix16) = 0;
    virtual int SetGangueTargetCount(uint32_t count) = 0;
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
    // IQxNubraDetectDevice: detection on the board.
    int SendCommand(uint32_t, const void*, uint32_t, int, int) override { return keErrorCode_NotSupported; }
    int QueryCommand(uint32_t, const void*, uint32_t, void*, uint32_t) override { return keErrorCode_NotSupported; }
    int RequestDetectData(const void*, uint32_t, IQxDetectResult**) override { return keErrorCode_NotSupported; }
    int GetRebarResult(SQxRebarResult&) override { return keErrorCode_NotSupported; }
    int SwitchAlgorithm(uint32_t, const void*, uint32_t) override { return keErrorCode_NotSupported; }
    int StartImageCapture() override { return keErrorCode_NotSupported; }
    int GetCaptureImage(IQxSurface**, IQxSurface**, uint32_t) override { return keErrorCode_NotSupported; }
    int StopImageCapture() override { return keErrorCode_NotSupported; }
    int StartDetect(uint32_t) override { return keErrorCode_NotSupported; }
    int GetDetectResult(IQxDetectResult**, uint32_t) override { return keErrorCode_NotSupported; }
    int StopDetect() override { return keErrorCode_NotSupported; }
    bool IsCapturing() override { return false; }
    int SetDetectDistance(int, int) override { return keErrorCode_NotSupported; }
    int SetDetect3DObjectThres(double, double, double) override { return keErrorCode_NotSupported; }
    int SetDetect3DObjectMinSide(int) override { return keErrorCode_NotSupported; }
    int Set3DEntity(const SQxLv3DObjectDesc*, uint32_t) override { return keErrorCode_NotSupported; }
    int RegisterCallBack(IQxNubraDeviceCallBack*) override { return keErrorCode_NotSupported; }
    int DetectLaser(IQxLumoResultBlock**) override { return keErrorCode_NotSupported; }
    int EnableLocalDetect(uint8_t) override { return keErrorCode_NotSupported; }
    int PreAutoDetect() override { return keErrorCode_NotSupported; }
    int SetTriggerMode(uint32_t) override { return keErrorCode_NotSupported; }
    int BeginGetAutoDetect(IQxEyeDeviceDataCallBack*, IQxSignal**) override { return keErrorCode_NotSupported; }
    int EndGetAutoDetect() override { return keErrorCode_NotSupported; }
    uint8_t IsEnableTransPicMode() override { return 0; }
    // Board settings.
    int GetFrameRate(uint16_t&) override { return keErrorCode_NotSupported; }
    int SetDebugCode(double) override { return keErrorCode_NotSupported; }
    int SetLogType(uint32_t) override { return keErrorCode_NotSupported; }
    int EnableTransPicMode(uint8_t) override { return keErrorCode_NotSupported; }
    int SetCounterDetectMode(uint32_t) override { return keErrorCode_NotSupported; }
    int ConfigThres(uint32_t, uint32_t) override { return keErrorCode_NotSupported; }
    int GetDetectThres(void*, void*) override { return keErrorCode_NotSupported; }
    int EnableEyeROI(bool) override { return keErrorCode_NotSupported; }
    int IsEnableEyeROI(bool&) override { return keErrorCode_NotSupported; }
    int EnableEdgeImage(bool) override { return keErrorCode_NotSupported; }
    int IsEnableEdgeImage(bool&) override { return keErrorCode_NotSupported; }
    int SetExposeThres(uint32_t, uint32_t) override { return keErrorCode_NotSupported; }
    int GetExposeThres(void*, void*) override { return keErrorCode_NotSupported; }
    int ConfigNetWork(const void*, const void*, const void*) override { return keErrorCode_NotSupported; }
    int GetConfigNetWork(void*, void*, void*) override { return keErrorCode_NotSupported; }
    int ConfigNetWorkAdapterIP(uint32_t, const void*) override { return keErrorCode_NotSupported; }
    int GetNetWorkAdapterIP(uint32_t, void*) override { return keErrorCode_NotSupported; }
    int ConfigThridNetWorkInfo(const void*, uint32_t, bool) override { return keErrorCode_NotSupported; }
    int GetConfigThridNetWorkInfo(void*, void*, bool&) override { return keErrorCode_NotSupported; }
    int ConfigWifiInfo(const void*, const void*, const void*, const void*) override { return keErrorCode_NotSupported; }
    int GetConfigWifiInfo(void*, void*, void*, void*) override { return keErrorCode_NotSupported; }
    int EnableEnhancedDetection(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsEnableEnhancedDetection(int* code) override {
        if (code) *code = keErrorCode_NotSupported;
        return 0;
    }
    int EnableDetectLowLevelLaser(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsEnableDetectLowLevelLaser(int* code) override {
        if (code) *code = keErrorCode_NotSupported;
        return 0;
    }
    int SetDeviceGap(uint16_t) override { return keErrorCode_NotSupported; }
    int SetRobotCalibParam(const double*) override { return keErrorCode_NotSupported; }
    int GetRobotCalibParam(double*) override { return keErrorCode_NotSupported; }
    int SetGangueTargetCount(uint32_t) override { return keErrorCode_NotSupported; }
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
    // Image stream. In callback mode the camera pushes pairs to the receiver
    // on its own thread; otherwise the taker pulls them (one reference each;
    // time-out in ms).
    virtual bool IsCapturing() = 0;
    virtual bool IsCallBackMode() = 0;
    virtual int StartImageStream(IQxEyeDeviceDataCallBack* callback) = 0;
    virtual int GetStreamImage(IQxSurface** left, IQxSurface** right, SQxOutputFrameProps props,
                               uint32_t timeoutMs) = 0;
    virtual int StopImageStream() = 0;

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
