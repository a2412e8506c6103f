// The interfaces through which devices, data sources, the capture engine,
// detection tools and results talk. Declaration order is virtual-table order
// and is shared with the device plug-ins: never reorder.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLv/QxLvPoints.h"
#include "QxLv/QxLvTypes.h"
#include "QxLv/plugin/QxLvPluginObjects.h"
#include "device/QxLaserResultAfterProcParam.h"
#include "device/QxLumoResultBlock.h"
#include "detect/QxDetectSuites.h"
#include "detect/QxDetectTypes.h"
#include "kernel/QxSurface.h"
#include "kernel/QxThread.h"
#include "kernel/QxUnknown.h"

class IQxDevice;
class IQxSurfaceCollection;
class IQxEyeAlgo;
class IQxEyeAlgoFactory;
struct SQxVideoResolution;

class IQxPoolElement;

// Peaks and valleys are separate lists, each in 3D and in 2D. Every getter writes the length of
// its own list to count, so a length from one getter must not be used for another's array.
class IQxDetectLaserPeakValleyResult : public IQxDetectResult {
public:
    uint32_t GetType() override { return keDetectType_LaserPeakValley; }
    virtual const SQxLv3DPosition* Get3DPeakResult(int& count) = 0;
    virtual const SQxLv3DPosition* Get3DValleyResult(int& count) = 0;
    virtual const SQxLv2DPosition* Get2DPeakResult(int& count) = 0;
    virtual const SQxLv2DPosition* Get2DValleyResult(int& count) = 0;
};

// Volume data of a line (mix-in, no destructor entries).
class IQxCoalResultData {
public:
    virtual void GetVolume(SQxCoalBlockData* data, float* value) = 0;
    virtual uint16_t GetBlockID() = 0;

protected:
    // Protected and not virtual: a line cannot be deleted through this mix-in, and the destructor
    // takes no place in the virtual table.
    ~IQxCoalResultData() = default;
};

// The result sink of a caller (implemented by the core).
class IQxEyeDeviceSink : public IQxUnknown {
public:
    virtual void OutputSurface(IQxSurface* left, IQxSurface* right) = 0;
    // Delivers one result on its own, whereas OutputResultEx gathers lines until one is marked as
    // last.
    virtual void OutputResult(IQxDetectResult* result) = 0;
    // Appends the line; `last` hands the gathered lines over. A null result
    // with `last` flushes what was gathered.
    virtual void OutputResultEx(IQxDetectResult* result, bool last) = 0;
};

// Common base of the tools. Results can be pulled through GetDetectResult or pushed into a
// registered sink. A virtual added here, even at the end, shifts the table entries of every
// interface derived from it.
class IQxDetect : public IQxUnknown {
public:
    virtual uint32_t GetDetectType() = 0;
    virtual void GetResolution(SQxVideoResolution& res) = 0;
    virtual int Detect() = 0;
    virtual int EnableAutoDetect(bool on) = 0;
    virtual bool IsAutoDetecting() = 0;
    virtual int GetDetectResult(IQxDetectResult** out) = 0;
    // UnRegisterResultSink names no sink, so this interface provides for one sink per tool at a
    // time.
    virtual void RegisterResultSink(IQxEyeDeviceSink* sink) = 0;
    virtual void UnRegisterResultSink() = 0;
    virtual int QueryAlgo(IQxEyeAlgo** out) = 0;
};

// The infrared-mark tool (detection types 18 and 19): mark size, saturation
// and the tracing of marks from line to line.
class IQxDetectInfraredMark : public IQxDetect {
public:
    virtual int SetMarkDiameter(int diameter) = 0;
    virtual int SetSatureateVal(int value) = 0;
    // The value comes back through the reference because the return value is taken by the status;
    // the other getters of this interface do the same.
    virtual int GetSatureateVal(int& value) = 0;
    virtual int EnableTraceMark(uint8_t on) = 0;
    virtual int IsEnableTraceMark(uint8_t& on) = 0;
    virtual int SetTraceDistance(float distance) = 0;
    virtual int GetTraceDistance(float& distance) = 0;
    virtual int ResetSequenceID(const uint32_t* ids, uint32_t count) = 0;
    // count: capacity of ids on entry, marks on return; a null ids asks only the count
    virtual int GetSequenceID(uint32_t* ids, uint32_t& count) = 0;
};

// The type is answered here for all laser tools; an implementation supplies the rest. The settings
// differ in how they report: those returning int can refuse a value, those returning void cannot.
class IQxDetectLaser : public IQxDetect {
public:
    uint32_t GetDetectType() override { return keDetectType_Laser; }
    virtual int EnableLocalDetect(uint8_t on) = 0;
    virtual int SetLaserThres(int thres) = 0;
    virtual int GetLaserThres() = 0;
    // The two lists hold rectangles for the left and the right image. IQxDataSource declares the
    // same call, so a change of the signature concerns both interfaces.
    virtual int SetLaserStandard(int value, const std::vector<SQxLvROIRect>& left,
                                 const std::vector<SQxLvROIRect>& right) = 0;
    virtual int ClearLaserStandard() = 0;
    virtual int SetLaserInterval(int n) = 0;
    virtual int GetLaserInterval() = 0;
    virtual int SetMinSlotDeep(double d) = 0;
    virtual double GetMinSlotDeep() = 0;
    virtual int GetPeakValleyResult(IQxDetectLaserPeakValleyResult** out) = 0;
    // range is a bare pointer without a length: caller and tool must agree on how many doubles
    // belong to a given mask, for reading as well as for writing.
    virtual int SetFilterRange(uint32_t mask, double* range) = 0;
    virtual int GetFilterRange(uint32_t mask, double* range) = 0;
    virtual void EnableFilter(uint32_t flag, uint8_t on) = 0;
    virtual bool IsEnableFilter(uint32_t flag) = 0;
    // The three pointers carry no length either. The getter returns the flags by reference, so the
    // caller needs a variable for them and not just a constant.
    virtual int SetFilterInfo(double* x, double* y, double* z, uint32_t flags) = 0;
    virtual int GetFilterInfo(double* x, double* y, double* z, uint32_t& flags) = 0;
    // This value, the offset, the capture mode, the cache size and the flip have no getter in this
    // interface; a caller that needs them later keeps its own copy.
    virtual int SetMaxDeviation(double d) = 0;
    // Returns nothing, so a caller that must know whether the direction was taken reads it back
    // with GetRunDirection.
    virtual void SetRunDirection(EQxObjRunDirect dir) = 0;
    virtual EQxObjRunDirect GetRunDirection() = 0;
    virtual int SetRunSpeedValue(double v) = 0;
    virtual double GetRunSpeedValue() = 0;
    virtual int SetOffsetValue(double v) = 0;
    virtual int SwitchMode(EQxLaserCaptureMode mode) = 0;
    virtual int SetCacheSize(uint32_t n) = 0;
    virtual void SetFlip(uint32_t flip) = 0;
    virtual bool IsCalibration() = 0;
    virtual int SetRollerRadius(double r) = 0;
    virtual double GetRollerRadius() = 0;
    virtual int SetPointCloudProcMode(EQxPointCloudProcMode m) = 0;
    virtual EQxPointCloudProcMode GetPointCloudProcMode() = 0;
    virtual void SetEncodeParamType(EQxEncodeParamType t) = 0;
    virtual EQxEncodeParamType GetEncodeParamType() = 0;
    virtual void SetEncoderResolution(uint32_t r) = 0;
    virtual uint32_t GetEncoderResolution() = 0;
    virtual void SetEncoderDistancePerPulse(double d) = 0;
    virtual double GetEncoderDistancePerPulse() = 0;
    virtual int SetCaptureInterval(uint32_t n) = 0;
    virtual uint32_t GetCaptureInterval() = 0;
    virtual int SetCaptureDistance(double d) = 0;
    // The return value is the distance itself, so an error can only be told through err.
    // QueryDistancePerFrame works the same way.
    virtual double GetCaptureDistance(int* err) = 0;
    virtual int SetFixedStep(double s) = 0;
    virtual double GetFixedStep() = 0;
    // Has no return value: the caller does not learn from this call whether the file was written.
    virtual void SaveResult(const char* path) = 0;
    virtual int EnableFillPoint(uint8_t on) = 0;
    virtual bool IsEnableFillPoint() = 0;
    virtual double QueryDistancePerFrame(int* err) = 0;
    virtual void EnableTearData(uint8_t on) = 0;
    virtual bool IsEnableTearData() = 0;
    virtual int SetKeepFrontPoint(uint8_t on) = 0;
    virtual bool IsKeepFrontPoint() = 0;
    virtual int SetOutputLaserLineNumber(uint32_t n) = 0;
    virtual uint32_t GetOutputLaserLineNumber() = 0;
    virtual int EnablePointCloudCache(uint8_t on) = 0;
    virtual bool IsEnablePointCloudCache() = 0;
    virtual int SetLaserResultDataType(EQxResultDataType t) = 0;
    virtual EQxResultDataType GetLaserResultDataType() = 0;
    virtual int GetCached3DPointBy2DPos(SQxLv2DPoint pos, SQxLv3DPoint* out) = 0;
    // What is obtained here goes back through ReleaseCachedPointCloudData with the same count and
    // lines, not through delete: the tool may live in a plug-in with its own heap.
    virtual int GetCachedPointCloudData(EQxResultDataType* type, uint32_t* count, SQxLaserLineData** lines) = 0;
    virtual int ReleaseCachedPointCloudData(uint32_t count, SQxLaserLineData** lines) = 0;
};

// Declared ahead because the capture engine's methods take both, while their definitions follow
// further down.
class IQxDataSource;
class IQxDataCaptureCallBack;

// Runs captures for the tools. The Request calls fetch one surface set or result, while the Start
// calls name a receiver that is served until the matching Stop.
class IQxDataCaptureEngine : public IQxUnknown {
public:
    // Both members are counted references, so the device and the signal stay alive as long as the
    // entry is held, even if the capture ends in the meantime.
    struct SQxWaitSignalInfo {
        CQxRef<IQxDevice> pDevice;
        CQxRef<IQxSignal> pSignal;
    };
    // Device and data source are told apart by overload alone, so a bare nullptr as first argument
    // is ambiguous and does not compile without a cast.
    virtual int RequestSurface(IQxDevice* device, IQxSurfaceCollection** out) = 0;
    virtual int RequestSurface(IQxDataSource* source, IQxSurfaceCollection** out) = 0;
    virtual int RequestData(IQxDevice* device, uint32_t detectType, IQxDetectResult** out) = 0;
    virtual int RequestData(IQxDataSource* source, uint32_t detectType, IQxDetectResult** out) = 0;
    // Surface capture with a receiver exists for devices only; a data source can be used through
    // RequestSurface, RequestData and StartDetect.
    virtual int StartCapture(IQxDevice* device, IQxDataCaptureCallBack* cb) = 0;
    virtual int StopCapture(IQxDevice* device) = 0;
    virtual int StartDetect(IQxDevice* device, uint32_t detectType, IQxDataCaptureCallBack* cb, IQxSignal** signal) = 0;
    virtual int StartDetect(IQxDataSource* source, uint32_t detectType, IQxDataCaptureCallBack* cb,
                            IQxSignal** signal) = 0;
    virtual int StopDetect(IQxDevice* device) = 0;
    virtual int StopDetect(IQxDataSource* source) = 0;
    // Takes the base interface so that one call serves both devices and data sources.
    virtual int RemoveCacheSource(IQxUnknown* source) = 0;
    virtual void QueryProcSignal(std::vector<SQxWaitSignalInfo>& out) = 0;
    // True when the capture of this device or source delivers to a receiver
    // other than cb: a tool going away then leaves that capture alone (a tool
    // started after it owns the stream).
    virtual bool ServesOther(IQxUnknown* source, IQxDataCaptureCallBack* cb) {
        (void)source;
        (void)cb;
        // An engine that does not override this reports no other receiver, so a tool going away
        // treats the capture as its own.
        return false;
    }
    // A tool going away lets go of its device's capture: stops it (when
    // `stop`) and drops it from the cache, unless it delivers to another
    // receiver than the tool's cb. A tool ended from inside its callback goes
    // only when that callback has returned, and a tool started on the device
    // meanwhile (or still starting) owns the stream.
    virtual void LetGoCapture(IQxDevice* device, IQxDataCaptureCallBack* cb, bool stop);
};

// Offers the engine's calls without the device or source argument, so one object stands for the
// capture of one source.
class IQxDataCapture : public IQxUnknown {
public:
    virtual int RequestSurface(IQxSurfaceCollection** out) = 0;
    virtual int RequestData(uint32_t detectType, IQxDetectResult** out) = 0;
    virtual int StartDetect(uint32_t detectType, IQxDataCaptureCallBack* cb, IQxSignal** signal) = 0;
    virtual int StopDetect() = 0;
    virtual int StartCapture(IQxDataCaptureCallBack* cb) = 0;
    virtual int StopCapture() = 0;
    // True when a receiver other than cb is set.
    virtual bool ServesOther(IQxDataCaptureCallBack* cb) {
        (void)cb;
        // The default reports no other receiver; a capture that can change receivers has to
        // override it for the answer to mean anything.
        return false;
    }
};

// The receiver of a capture. The source arrives as IQxUnknown because it can be a device or a data
// source, so a receiver that needs more has to find out which one it got.
class IQxDataCaptureCallBack : public IQxUnknown {
public:
    virtual void OnCaptureSurface(IQxUnknown* source, IQxSurfaceCollection* surfaces,
                                  const SQxOutputFrameProps& props) = 0;
    virtual void OnCaptureResultData(IQxUnknown* source, IQxDetectResult* result) = 0;
    virtual void OnOutputUnknownData(IQxUnknown* source, IQxDataBlock* block) = 0;
    // Not pure, so a receiver that has no use for the original block information need not mention
    // it.
    virtual bool NeedOriBlockInfo() { return false; }
};

// A source that is read by pulling. Continuous reading is bracketed: BeginCapture,
// GetCaptureSurface repeatedly, EndCapture, and likewise for detection. The two Query calls stand
// outside these brackets.
class IQxDataSource : public IQxUnknown {
public:
    virtual int QuerySurface(IQxSurfaceCollection** out, IQxEvent* event) = 0;
    virtual int QueryDetectData(uint32_t detectType, IQxDetectResult** out, IQxEvent* event) = 0;
    virtual int BeginCapture() = 0;
    virtual int GetCaptureSurface(IQxSurfaceCollection** out, IQxEvent* event) = 0;
    virtual int EndCapture() = 0;
    virtual int BeginDetect(uint32_t detectType) = 0;
    // Names no type, unlike QueryDetectData: the type is the one given to BeginDetect.
    virtual int GetDetectResult(IQxDetectResult** out, IQxEvent* event) = 0;
    virtual int EndDetect() = 0;
    virtual int SetLaserThres(uint32_t thres) = 0;
    virtual int GetLaserThres() = 0;
    virtual int GetResolution(SQxVideoResolution& res) = 0;
    virtual bool IsAutoDetecting() = 0;
    // Fills the same structure that IQxLaserDataAfterProcess::SetRefrenceData takes.
    virtual int GetRefrenceLine(SQxReferenceLaserLine& line) = 0;
    virtual int SetLaserStandard(int value, const std::vector<SQxLvROIRect>& left,
                                 const std::vector<SQxLvROIRect>& right) = 0;
    virtual int ClearLaserStandard() = 0;
    virtual bool IsMasterDev(IQxDevice* device) = 0;
};

class IQxSoftwareLaserScanDataSource : public IQxDataSource {
public:
    using IQxDataSource::SetLaserThres;
    virtual int SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) = 0;
    virtual int SetDetectThres(int a, int b) = 0;
    // An overload and not an override, since the base version takes uint32_t. The using line above
    // keeps the base version visible: SetLaserThres(50) picks this one and SetLaserThres(50u) the
    // base one. Both are pure, so an implementation has to define both.
    virtual int SetLaserThres(int thres) = 0;
    virtual int SetPointInterval(int n) = 0;
};

class IQxDataProcess : public IQxUnknown {
public:
    // The void pointer carries no type: the caller must pass exactly the structure the
    // implementation expects, and the compiler cannot check it.
    virtual int Prepare(void* param) = 0;
    virtual int Process(IQxDetectResult* in, IQxDetectResult** out) = 0;
};

// Adds no methods and so no table entries; it only gives after-processing steps a type of their
// own.
class IQxDataAfterProcess : public IQxDataProcess {};

class IQxLaserDataAfterProcess : public IQxDataAfterProcess {
public:
    virtual int SetRefrenceData(const SQxReferenceLaserLine& line) = 0;
    virtual int SetFilterHeight(double h) = 0;
};

// What the application hands to every tool factory.
class IQxRandomMemBlockPool;
// Holds plain pointers, not references, so a copy of this structure does not keep the four objects
// alive.
struct SQxCreateDetectParam {
    IQxEyeAlgoFactory* pAlgoFactory = nullptr;
    IQxDataCaptureEngine* pCaptureEngine = nullptr;
    IQxSurfacePool* pSurfacePool = nullptr;
    IQxRandomMemBlockPool* pMemPool = nullptr;
};

bool QxCreateCaptureEngine(IQxDataCaptureEngine** out);
// Unlike CreateDetectObj of the detect factory, this takes the shared engine and pools. The tool
// comes back as its base interface; calls beyond IQxDetect need the derived one.
bool QxCreateLumoDetectLaser(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out);
