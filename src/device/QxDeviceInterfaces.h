// The device interfaces of the built-in line-scan sensor family, with the
// side interfaces of the sensor object (the plain device and the eye device
// are declared with the plug-in interface). All operations are pure virtual; a device
// that lacks a feature answers keErrorCode_NotSupported.
#pragma once
#include <cstdint>

#include "QxLv/plugin/QxLvPluginInterface.h"
#include "QxLvDetect.h"
#include "device/QxDeviceTypes.h"
#include "device/QxHardwareInterfaces.h"
#include "device/QxLumoResultBlock.h"
#include "kernel/QxSurface.h"
#include "kernel/QxThread.h"
#include "kernel/QxUnknown.h"

// An empty level between the plain eye device and the line-scan devices. A virtual added here
// becomes pure in every class below, so each concrete sensor must implement it before it can be
// created.
class IQxEyeDetectDevice : public IQxEyeDevice {
public:
};

// The single-laser-frame level of the family: laser results leave it as IQxLumoResultBlock, either
// one at a time through Detect or as a running series through the auto-detect calls. Side parts
// such as the swing motor or the RGB camera are reached through the Query calls and not by casting
// the device.
class IQxLumoDevice : public IQxEyeDetectDevice {
public:
    virtual uint32_t GetHardWareVersion() = 0;
    virtual int SetLaserParam(uint32_t value) = 0;
    // The return carries the code and the reference carries the value, so value means something
    // only after the code has been checked.
    virtual int GetLaserParam(uint32_t& value) = 0;
    virtual int Detect(IQxLumoResultBlock** out) = 0;
    virtual int PreAutoDetect() = 0;
    // Results can reach the caller in two ways: through the callback given here, or by pulling
    // them with GetAutoDetectBlock. The signal is an out parameter, so it comes from the device
    // and is not supplied by the caller.
    virtual int BeginGetAutoDetect(uint32_t type, IQxEyeDeviceDataCallBack* callback, IQxSignal** outSignal) = 0;
    // The wait is bounded by timeoutMs, in milliseconds, so the code has to be checked before *out
    // is used.
    virtual int GetAutoDetectBlock(IQxLumoResultBlock** out, uint32_t timeoutMs) = 0;
    virtual int EndGetAutoDetect() = 0;
    virtual int PostEndAutoDetect() = 0;
    virtual bool IsAutoDetecting() = 0;
    // The context is an untyped pointer: the compiler cannot check what is passed, so caller and
    // implementation must agree on its real type.
    virtual int EnableAutoSwitchMode(void* context, uint8_t on, EQxLvEyeDataWorkMode mode) = 0;
    virtual int SetDetectInterval(int interval) = 0;
    virtual int GetDetectInterval() = 0;
    virtual int ConfigImgBitMode(uint32_t mode) = 0;
    virtual int EnableTransPicMode(uint8_t on) = 0;
    virtual uint8_t IsEnableTransPicMode() = 0;
    virtual int EnableAccelerator(uint8_t on) = 0;
    virtual int SetTriggerMode(uint32_t mode) = 0;
    virtual int GetTriggerMode(uint32_t& mode) = 0;
    virtual int EnableDynamicROI(uint8_t on) = 0;
    // The flag is the return value and the code goes through the pointer. A 0 on its own can mean
    // off or a failed read; only the code tells them apart.
    virtual uint8_t IsEnableDynamicROI(int* code) = 0;
    // The gap is 16 bits wide, so 65535 is the largest value that fits. A larger argument is
    // narrowed on the way in: 65546 would arrive as 10. Check the range before the call.
    virtual int SetGap(uint16_t gap) = 0;
    virtual int SetTriggerN(uint32_t a, uint32_t b) = 0;
    virtual void EnableCallBackMode(uint8_t on) = 0;
    virtual bool IsCallBackMode() = 0;
    // This and the next two Query calls answer with a plain bool, so a refusal brings no error
    // code to log or pass on.
    virtual bool QuerySwingDevice(IQxSwingMotorDevice** out) = 0;
    virtual bool QueryRGBCamera(IQxRGBCamera** out) = 0;
    virtual bool QueryHardwareLaserAlgo(IQxHardwareLaserAlgo** out) = 0;
    virtual int SetCustomCommand(uint16_t a, uint16_t b, uint32_t value) = 0;
    virtual int ReadCustomCommand(uint16_t a, uint16_t b, uint32_t& value) = 0;
    // Two bytes followed by two 32-bit words, told apart by position alone. Swapping neighbours
    // still compiles, so check the order at each call.
    virtual int EnableHeartBeat(uint8_t a, uint8_t b, uint32_t c, uint32_t d) = 0;
    virtual int WriteSPICustomData(const unsigned char* data, int length) = 0;
    // The reply is written into the caller's buffer, limited by replyCapacity. No separate out
    // parameter reports how many reply bytes were written.
    virtual int SendEyeCmd(int command, const unsigned char* data, int length, unsigned char* reply,
                           int replyCapacity) = 0;
    virtual int UpdateInfo() = 0;
    virtual int EnableCheckTrigger(uint8_t on) = 0;
    virtual int EnableStreamListener(uint8_t on, uint32_t value) = 0;
    virtual int SwitchImageDataMode(EQxLvEyeDataWorkMode mode) = 0;
    // SwitchImageDataMode takes the enum, but the mode is read back as a plain uint32_t, so
    // comparing the two may need a cast.
    virtual uint32_t GetImageDataMode() = 0;
    virtual void EnableSwitchModeWhenDetect(uint8_t on) = 0;
    virtual uint8_t IsEnableSwitchModeWhenDetect() = 0;
    virtual void EnableAutoRotateAngle(uint8_t on) = 0;
    // An override must keep this exact spelling. Under another name the pure virtual stays
    // unimplemented and the class remains abstract.
    virtual bool IsEnableAutoRoateAngle() = 0;
    // An inward call: a work status is delivered to the device here, and the void return gives the
    // sender no way to learn of a failure.
    virtual void OnNotify(EQxDeviceWorkStatus status) = 0;
    virtual uint8_t IsStopStream() = 0;
};

// The full sensor interface, and the type that several IQxDeviceHardwareFactory calls receive, so
// the hardware objects can call back into the whole device. Its getters come in several shapes: a
// code returned with the value in a reference, a value returned with the code in a pointer, or a
// bare value with no code. Look at the shape before testing a result, since the names alone do not
// show it.
class IQxLumotrixDevice : public IQxLumoDevice {
public:
    virtual uint32_t GetProjectType() = 0;
    virtual int GetOriResolution(SQxVideoResolution& res) = 0;
    virtual int GetCalibResolution(SQxVideoResolution& res) = 0;
    using IQxLumoDevice::Detect;  // the single laser frame form stays visible
    // The block comes out as the common root IQxDataBlock, so the caller needs a checked downcast
    // to reach the concrete interface. The number of arguments selects between this form and the
    // inherited one.
    virtual int Detect(uint32_t type, IQxDataBlock** out) = 0;
    virtual int QueryParamRange(EQxDeviceParamType type, uint32_t& minimum, uint32_t& maximum) = 0;
    virtual int WriteUserData(uint32_t offset, const unsigned char* data, uint32_t length) = 0;
    virtual int ReadUserData(uint32_t offset, unsigned char* data, uint32_t length) = 0;
    virtual int QueryRealROI(SQxLvROIRect& left, SQxLvROIRect& right) = 0;
    virtual bool QueryHardwareStatusInfo(IQxHardwareStatusInfo** out) = 0;
    // The factory's default CreateFileSystemOpera sets its out pointer to null and returns false,
    // so callers must be ready for a device that has no file access to hand out.
    virtual bool QueryFileSystemOpera(IQxInnerFileSystemOpera** out) = 0;
    virtual bool QueryMapData(IQxMapData** out) = 0;
    virtual double GetRuntime(int* code) = 0;
    virtual int WriteCapability(uint32_t value) = 0;
    virtual int ReadCapability(uint32_t& value) = 0;
    virtual uint8_t IsOnlyResult(int* code) = 0;
    virtual int EnableOriPoint(uint8_t on) = 0;
    virtual bool IsSupportLowPower() = 0;
    virtual int EnableLowPowerMode(uint8_t on) = 0;
    // The return is the code, not the answer. Writing if (IsEnableLowPowerMode(on)) would test the
    // code; the flag is in on. The same holds for the other Is calls here that return int and fill
    // a reference.
    virtual int IsEnableLowPowerMode(uint8_t& on) = 0;
    virtual int EnterLowPowerDuration(double duration) = 0;
    virtual int GetLowPowerIntervalDurataion(double& duration) = 0;
    virtual int SetLowPowerLevel(int level) = 0;
    virtual int GetLowPowerLevel(int& level) = 0;
    virtual int EnableGaussModeEx(uint8_t a, uint8_t b) = 0;
    virtual int IsEnableGaussModeEx(uint8_t* a, uint8_t* b) = 0;
    virtual void EnableLogisticsFloatResult(uint32_t on) = 0;
    virtual int WriteAppData(uint32_t address, const unsigned char* data, uint32_t length) = 0;
    virtual int ReadAppData(uint32_t address, unsigned char* data, uint32_t length) = 0;
    virtual void OnlyTransOriImage(uint8_t on) = 0;
    virtual uint32_t QuerySupportMaxROIWidth() = 0;
    virtual uint32_t QuerySupportMinROIWidth() = 0;
    virtual int GetCalibROI(SQxLvROIRect& left, SQxLvROIRect& right) = 0;
    virtual int UpdateROI() = 0;
    // No capacity is passed, so the caller must bring a buffer large enough for the longest text
    // the implementation writes, including its terminator.
    virtual int GetPLVersion(char* text) = 0;
    virtual void GetSensorStatus(unsigned char* status) = 0;
    virtual int SendDataToPeta(const unsigned char* data, uint32_t length) = 0;
    virtual int ActivePetaLinux(uint8_t flag) = 0;
    virtual int EnableOutputLaserLine(uint8_t on) = 0;
    virtual uint8_t IsEnableOutputLaserLine(int* code) = 0;
    virtual int EnableOutputCoalData(uint8_t on) = 0;
    virtual uint8_t IsEnableOutputCoalData(int* code) = 0;
    virtual int SendCustomTransData(const unsigned char* data, uint32_t length) = 0;
    virtual int ActivePSChannel(uint8_t flag) = 0;
    virtual uint8_t QueryStreamStatus(int* code) = 0;
    virtual int RenameDeviceName(const char* name) = 0;
    virtual int QueryPetaLinuxVer(char* text) = 0;
    virtual bool IsSupportBin() = 0;
    virtual int EnableBinMode(uint8_t on) = 0;
    virtual uint8_t IsEnableBinMode(int* code) = 0;
    // The scale comes back as two floats with no code, whereas GetScaleXY below gives integers and
    // a code. The two are not interchangeable.
    virtual void QueryResolutionScale(float& x, float& y) = 0;
    virtual int GetRunningFPS(int* code) = 0;
    virtual int SetLimitFPS(int fps) = 0;
    virtual int GetLimitFPS(int* code) = 0;
    virtual uint32_t GetSensorChipType(int* code) = 0;
    virtual uint32_t QueryCurCapFlag() = 0;
    virtual int SetPostFrameNum(uint32_t value) = 0;
    virtual int GetPostFrameNum(uint32_t& value) = 0;
    virtual int SetFineTune(float value) = 0;
    virtual int GetFineTune(float& value) = 0;
    virtual int SetSpeedMode(uint32_t mode) = 0;
    virtual int GetSpeedMode(uint32_t& mode) = 0;
    virtual int SetSpeedCoe(float value) = 0;
    virtual int GetSpeedCoe(float& value) = 0;
    virtual int SetRGBDOffsetDistance(float value) = 0;
    virtual int GetRGBDOffsetDistance(float& value) = 0;
    virtual int UpdateCalibParam() = 0;
    virtual void EnableSaveOriData(uint8_t on) = 0;
    virtual uint8_t IsEnableSaveOriData() = 0;
    virtual bool IsOnline() = 0;
    // The factory takes this store as an argument when it makes the RGB camera, the swing motor,
    // the strobe laser and the calibration data object, so a device that gives them a store has to
    // create it first.
    virtual bool QueryAppDataStore(IQxDeviceAppDataStore** out) = 0;
    virtual int GetDateTime(SQxDateTime& time) = 0;
    virtual int SetDateTime(const SQxDateTime& time) = 0;
    virtual int SetGraySource(EQxGrayValueSource source) = 0;
    virtual int GetGraySource(EQxGrayValueSource& source) = 0;
    // The pointer carries no element count. Caller and implementation must agree on how many words
    // are written, and the array must hold them all.
    virtual int GetEncoderStatus(uint32_t* values) = 0;
    virtual int ResetEncoder() = 0;
    virtual bool IsSupportIntensityData() = 0;
    virtual bool IsSupportAsyncRGBD() = 0;
    virtual int SetOutputLaserInterval(uint32_t value) = 0;
    virtual int GetOutputLaserInterval(uint32_t& value) = 0;
    virtual int EnableOutputTearData(uint8_t on) = 0;
    virtual uint8_t IsEnableOutputTearData(int* code) = 0;
    virtual int DisableStream(uint8_t on) = 0;
    virtual uint8_t IsDisableStream(int* code) = 0;
    virtual int EnableReSync(uint8_t on) = 0;
    virtual int ReSyncSample(uint8_t on) = 0;
    virtual int EnableCalcRGB2DPoint(uint8_t on) = 0;
    virtual int EnableTrans3DRGBImage(uint8_t on) = 0;
    virtual uint8_t IsEnableTrans3DRGBImage(int* code) = 0;
    // Returns a bool, while GetRGBImage below returns an int code for the same kind of output, so
    // the two results cannot be tested in the same way.
    virtual bool GetLaserResultSurface(IQxSurface** out) = 0;
    virtual void EnableColorData(uint8_t on) = 0;
    virtual uint8_t IsEnableColorData() = 0;
    virtual void EnableSwingDebugMode(uint8_t on) = 0;
    virtual int GetScaleXY(int& x, int& y) = 0;
    virtual bool QueryDebugInterface(IQxDeviceDebugInterface** out) = 0;
    // The factory builds this object from the project type, link speed, resolution and capability
    // word, so these must be known before it can be made.
    virtual bool QueryCalibDataOpera(IQxDeviceCalibDataOpera** out) = 0;
    virtual bool QueryHardwareLaserLight(IQxHardwareLaserLight** out) = 0;
    virtual bool QueryHardwareStrobeLaser(IQxHardwareStrobeLaser** out) = 0;
    virtual bool QueryProductInterface(IQxLumotrixProductInterface** out) = 0;
    // Like the file system object, this one has a factory default that hands out null and returns
    // false, so a false answer is a normal case.
    virtual bool QuerySensorInterface(IQxDeviceSensorInterface** out) = 0;
    virtual int GetRGBImage(IQxSurface** image) = 0;
    virtual int CoverCamera(uint8_t cover) = 0;
    // Two results in one call: the returned int says whether the query worked, covered says what
    // it found. Read covered only after checking the code.
    virtual int IsCameraCovered(bool& covered) = 0;
    virtual int EnableAutoCoverControl(uint8_t on) = 0;
    virtual uint8_t IsEnableAutoCoverControl() = 0;
    // The parameters are passed by value, so the device works on its own copy. To change one
    // field, read the current set with GetAutoCoverControlParam, edit it and pass the whole struct
    // back.
    virtual int SetAutoCoverControlParam(SQxAutoCoverControlParam param) = 0;
    virtual int GetAutoCoverControlParam(SQxAutoCoverControlParam& param) = 0;
    virtual bool IsSupportIOControl() = 0;
    virtual int EnableIOControl(uint8_t on) = 0;
    virtual int IsEnableIOControl(uint8_t& on) = 0;
    virtual int SetIODbdTh(uint32_t value) = 0;
    virtual int GetIODbdTh(uint32_t& value) = 0;
    virtual int SetCameraServoPola(uint32_t value) = 0;
    virtual int GetCameraServoPola(uint32_t& value) = 0;
    // The width belongs to one servo status, so reading it back needs the same status value.
    // SetServoPlusWidth below takes a width without any status.
    virtual int SetCameraServoStatusPlusWidth(EQxServoStatusType status, uint32_t width) = 0;
    virtual int GetCameraServoStatusPlusWidth(EQxServoStatusType status, uint32_t& width) = 0;
    virtual int SetCameraServoSpeedCycle(uint32_t cycle) = 0;
    virtual int GetCameraServoSpeedCycle(uint32_t& cycle) = 0;
    virtual int SetCameraServoWaitTime(uint32_t time) = 0;
    virtual int GetCameraServoWaitTime(uint32_t& time) = 0;
    virtual int SetCameraServoMoveCount(uint32_t count) = 0;
    virtual int GetCameraServoMoveCount(uint32_t& count) = 0;
    virtual int SetServoPlusWidth(int width) = 0;
    virtual bool IsSupportCameraServo() = 0;
    virtual bool IsSupportLinearActuator() = 0;
    virtual int SetSupportLinearActuatorDevice(uint8_t on) = 0;
    virtual int LinearActuatorFindZero() = 0;
    virtual int LinearActuatorMFindZero() = 0;
    virtual int EnableLinearActuatorCover(uint8_t on) = 0;
    virtual int IsEnableLinearActuatorCover(uint8_t& on) = 0;
    virtual int LinearActuatorSaveClosePos() = 0;
    virtual int SetServoDefaultPlusWidth(uint32_t width) = 0;
    virtual int GetServoDefaultPlusWidth(uint32_t& width) = 0;
    virtual int SetOpenCoverRound(int round) = 0;
    virtual int GetOpenCoverRound(int& round) = 0;
    virtual int SetDustOpenAngle(int angle) = 0;
    virtual int GetDustOpenAngle(int& angle) = 0;
    // The offset is a signed int, unlike the unsigned servo widths, so a negative value can be
    // passed without conversion.
    virtual int SetCloseCoverOffset(int offset) = 0;
    virtual int GetCloseCoverOffset(int& offset) = 0;
    virtual void EnableConvertEncodeNoToTimeStamp(uint8_t on) = 0;
    // One angle can yield several offsets, but their number is not part of the signature. The
    // array must be sized for what the implementation writes.
    virtual int GetOffsetFromAngle(float angle, uint32_t* offsets) = 0;
    virtual bool IsSupportHighFrequenceFallingEdge() = 0;
    virtual bool IsSupportStaticPanelCalib() = 0;
    virtual int SetROIOffsetAngle(float left, float right) = 0;
    virtual int GetROIOffsetAngle(float& left, float& right) = 0;
    virtual int GetROITraceTableSize(uint32_t* size) = 0;
    // One capacity covers both arrays, so first and second must be allocated at the same size. Ask
    // GetROITraceTableSize for the size beforehand.
    virtual int GetROITraceTable(uint32_t* first, uint32_t* second, uint32_t capacity) = 0;
    virtual int IsRgbImageRotate180(uint8_t& on) = 0;
    virtual int SetRgbImageRotate180(uint8_t on) = 0;
    virtual int CheckNetworkSpeed(uint32_t* speeds) = 0;
    virtual int SetPupilDistance(uint32_t value) = 0;
    virtual int GetPupilDistance(uint32_t& value) = 0;
    virtual int EnableQuickMode(uint8_t on) = 0;
    virtual int IsEnableQuickMode(uint8_t& on) = 0;
    virtual int EnableRotateRGBImage(uint8_t on) = 0;
    virtual int IsEnableRotateRGBImage(uint8_t& on) = 0;
    virtual int SetRGBImageRotateType(EQxImageRotateType type) = 0;
    virtual int GetRGBImageRotateType(EQxImageRotateType& type) = 0;
    virtual int AddWriteAccount(const unsigned char* data, uint32_t length) = 0;
    virtual int ClearWriteAccount() = 0;
    virtual int CheckWriteAccount(const unsigned char* data, uint32_t length) = 0;
    virtual int IsSupportEmulationMode() = 0;
    virtual int EnableEmulationMode(uint8_t on) = 0;
    virtual int IsEnableEmulationMode(uint8_t& on) = 0;
    // The pointer is not const even though this is the configuring call, so an implementation may
    // write through it. Pass a copy if the values are needed afterwards.
    virtual int ConfigEmulationResolution(uint32_t* wh) = 0;
    virtual int GetEmulationResolution(uint32_t* wh) = 0;
    // The last argument is a non-const reference: it needs a named object, not a temporary, and
    // its contents may differ after the call.
    virtual int ConfigEmulationParam(const char* dataDir, const char* paramDir, const char* prefix,
                                     OtherParam& other) = 0;
    virtual int PushDetectImageData(const char* prefix, uint32_t noTrigger) = 0;
    virtual int SaveDustCoverConfigType(EQxDustCoverConfigType type) = 0;
    // The type is an input here as well; loading does not report which type is in use.
    // QueryDustCoverConfigType does that.
    virtual int LoadDustCoverConfigType(EQxDustCoverConfigType type) = 0;
    virtual int QueryDustCoverConfigType(EQxDustCoverConfigType& type) = 0;
    virtual int EnableLeftEyeOrigin(uint8_t on) = 0;
    virtual int IsEnableLeftEyeOrigin(uint8_t& on) = 0;
    virtual int SaveLeftEyeCalibData(const double* data) = 0;
    virtual int QueryLeftEyeCalibData(double* data) = 0;
    // Each direction of the transform has its own save and query, and a call carries one matrix
    // only. The pointer gives no size, so the element count and order must match what the
    // implementation reads.
    virtual int SaveLeftEye2StereoMatrix(const double* m) = 0;
    virtual int SaveStereo2LeftEyeMatrix(const double* m) = 0;
    virtual int QueryLeftEye2StereoMatrix(double* m) = 0;
    virtual int QueryStereo2LeftEyeMatrix(double* m) = 0;
    // The level is set for one environment type at a time, while GetConfigDetectEnvLevel returns
    // them in one struct. The permitted range is also asked per type, so a level that suits one
    // type need not suit another.
    virtual int ConfigDetectEnvLevel(EQxEnvType env, uint32_t level) = 0;
    virtual int GetConfigDetectEnvLevel(SQxEnvLevel& level) = 0;
    virtual int GetDetectEnvLevelRange(EQxEnvType env, SQxLvRange& range) = 0;
    virtual int GetLaserContrastRatio(uint32_t* values) = 0;
    virtual int GetSwingEncode(uint32_t& value) = 0;
    virtual int SetLRSensorImageType(EQxLvImageType left, EQxLvImageType right) = 0;
    // Both limits are doubles, so the compiler does not notice when they are swapped; the minimum
    // goes first.
    virtual int SetMaxWorkRange(double minimum, double maximum) = 0;
    virtual int GetMaxWorkRange(double& minimum, double& maximum) = 0;
    virtual int SetImageBitDepth(uint32_t value) = 0;
    virtual int GetImageBitDepth(uint32_t& value) = 0;
    virtual int SetImageConvertAlignPos(uint32_t value) = 0;
    virtual int GetImageConvertAlignPos(uint32_t& value) = 0;
    virtual int IsEnableCompress(uint8_t& on) = 0;
    virtual int EnableCompress(uint8_t on) = 0;
    virtual int SetModbusBaudRate(uint32_t value) = 0;
    virtual int GetModbusBaudRate(uint32_t& value) = 0;
    // Takes the same arguments as IQxColourPointConvertor::CalcColor2DFrom3D, which answers (-1,
    // -1) when no colour pixel shows the point. This form adds a code, as a factory may hand out
    // no convertor at all.
    virtual int CalcColor2DFrom3D(const SQxLv3DPoint& point, SQxLv2DPoint& out) = 0;
    virtual int SetAntiReflectGainType(EQxAntiReflectGainType type) = 0;
    virtual int GetAntiReflectGainType(EQxAntiReflectGainType& type) = 0;
    virtual int SetAntiReflectCmpsDirType(EQxAntiReflectCmpsDirType type) = 0;
    virtual int GetAntiReflectCmpsDirType(EQxAntiReflectCmpsDirType& type) = 0;
    virtual int SetAntiReflectCmpsDot(uint32_t value) = 0;
    virtual int GetAntiReflectCmpsDot(uint32_t& value) = 0;
    virtual int EnableAntiReflectDebug(uint8_t on) = 0;
    virtual int IsEnableAntiReflectDebug(uint8_t& on) = 0;
    virtual int InstallServoMotor(uint8_t on) = 0;
    virtual uint8_t IsInstallServoMotor() = 0;
    virtual int WriteDebugRegister(uint32_t address, uint32_t value) = 0;
    // The table is passed without a length, so the caller must supply the full size the
    // implementation reads; a shorter array would be read past its end.
    virtual int SetSensorColorMapData(const unsigned char* data) = 0;
    virtual int GetSensorColorMapData(unsigned char* data) = 0;
    virtual int Enable485Signal(uint8_t on) = 0;
    virtual int IsEnable485Signal(uint8_t& on) = 0;
    virtual int SetRGBOutputChannel(EQxRGBOutputChannelType channel) = 0;
    virtual int GetRGBOutputChannel(EQxRGBOutputChannelType& channel) = 0;
    virtual int SetLRSensorType(EQxLRSensorType type) = 0;
    virtual int GetLRSensorType(EQxLRSensorType& type) = 0;
    virtual int SetLRRGBExpose(uint32_t value) = 0;
    virtual int GetLRRGBExpose(uint32_t& value) = 0;
    virtual int SaveLRImageCacheData(const char* leftPath, const char* rightPath) = 0;
    virtual int Calc2DFrom3D(const SQxLv3DPoint& point, SQxLv2DPoint& out) = 0;
    virtual int EnableLocalMapDataLoad(uint8_t on) = 0;
    virtual int IsEnableLocalMapDataLoad(uint8_t& on) = 0;
    virtual void OnCheckTask() = 0;
    virtual int SetCaptureMode(EQxCaptureMode mode) = 0;
    virtual int GetCaptureMode(EQxCaptureMode& mode) = 0;
    virtual bool IsSupportCaptureMode() = 0;
    // Mode and value are set together. To change just one of them, fetch both with
    // GetSideCaptureExpose and pass the other back unchanged.
    virtual int ConfigSideCaptureExpose(EQxLvExposeMode mode, uint32_t value) = 0;
    virtual int GetSideCaptureExpose(EQxLvExposeMode& mode, uint32_t& value) = 0;
    virtual int IsSupportSideCapture(uint8_t& on) = 0;
    virtual int EnableSideCapture(uint8_t on) = 0;
    virtual int IsEnableSideCapture(uint8_t& on) = 0;
    virtual int IsSupportLowExp(uint8_t& on) = 0;
    virtual int EnableLowExp(uint8_t on) = 0;
    virtual int IsEnableLowExp(uint8_t& on) = 0;
    // The output rate is passed beside the struct, and GetTrackingScanPara has no parameter for
    // it. A caller that needs the rate later must keep it.
    virtual int SetTrackingScanPara(SQxTrackingScanPara* para, uint32_t outputRate) = 0;
    virtual int GetTrackingScanPara(SQxTrackingScanPara* para) = 0;
    virtual int SetToTrackingScanMode(SQxTrackingScanPara* out) = 0;
    virtual int RestoreToNonTrackingScanMode(SQxTrackingScanPara* out) = 0;
    virtual int EnableTrackingScan(uint8_t on) = 0;
    virtual int EnableISPBeautify(uint8_t on) = 0;
    virtual int IsEnableISPBeautify(uint8_t& on) = 0;
    virtual int EnableISPAWB(uint8_t on) = 0;
    virtual int IsEnableISPAWB(uint8_t& on) = 0;
    virtual int EnableISPCCM(uint8_t on) = 0;
    virtual int IsEnableISPCCM(uint8_t& on) = 0;
    virtual void SetNeedNotifyAutoStop(uint8_t on) = 0;
    virtual uint8_t IsNeedNotifyAutoStop() = 0;
    // There is no timeout parameter, unlike GetAutoDetectBlock, so the caller cannot limit the
    // wait from outside.
    virtual int WaitAutoDetectFinish() = 0;
    // A search that worked but met no motor is reported through found, a failed search through the
    // code, so both need checking.
    virtual int FindSwingMotor(uint8_t& found) = 0;
    virtual int IsSupportCamFeatureData(uint8_t& on) = 0;
    virtual int SetCamFeatureData(SQxFeatureData feature) = 0;
    virtual int GetCamFeatureData(SQxFeatureData* feature) = 0;
    virtual int IsSupportMulRate(uint8_t& on) = 0;
    virtual int EnableMulRateHDR(uint8_t on) = 0;
    virtual int IsEnableMulRateHDR(uint8_t& on) = 0;
    virtual int SetMulInterRate(uint32_t value) = 0;
    virtual int GetMulInterRate(uint32_t& value) = 0;
    virtual int SetMulRateCycle(uint32_t value) = 0;
    virtual int GetMulRateCycle(uint32_t& value) = 0;
    virtual int SetLowExpNum(uint32_t value) = 0;
    virtual int GetLowExpNum(uint32_t& value) = 0;
    // Takes in one call the three values that also have setters of their own. The order is cycle,
    // inter rate, low-exposure count, while SetMulInterRate is declared before SetMulRateCycle
    // above; all are uint32_t, so a mix-up compiles.
    virtual int SetHDRConfig(uint32_t rateCycle, uint32_t interRate, uint32_t lowExpNum) = 0;
    virtual int GetHDRConfig(uint32_t& rateCycle, uint32_t& interRate, uint32_t& lowExpNum) = 0;
    virtual int IsSupportTrigDelay(uint8_t& on) = 0;
    virtual int SetTrigDelay(uint32_t value) = 0;
    virtual int GetTrigDelay(uint32_t& value) = 0;
    // The convertor interface describes the same data as four intrinsics and a 3 x 4 RT stored row
    // by row, so the buffers need 4 and 12 floats. Row r, column c sits at index 4 * r + c: the
    // last value of the second row is 4 * 1 + 3 = 7. The map must go back through
    // ReleaseRGBMapData.
    virtual int GetRGBCalibParam(float* intrinsic, float* extrinsic, SQxVideoResolution* res,
                                 SQxLv2DPointShortU** map) = 0;
    virtual void ReleaseRGBMapData(SQxLv2DPointShortU** map) = 0;
    virtual int IsSupportTimeStamp(uint8_t& on) = 0;
    virtual int EnableTimeStamp(uint8_t on) = 0;
    virtual int IsEnableTimeStamp(uint8_t& on) = 0;
    virtual int GetTimeStamp(uint64_t& t) = 0;
    virtual bool IsSupportLaserLightOnOffCtl() = 0;
    virtual int TurnOnLaserLight(uint8_t on) = 0;
    // The code is a reference here, so a caller must supply a variable for it. A false result
    // means the light is off only if the code reports success.
    virtual bool IsLaserLightOn(int& code) = 0;
    virtual bool IsSupportChangeLaserLightLevel() = 0;
    virtual SQxLvRange GetLaserLightLevelRange(int& code) = 0;  // {min, max}, {0, 0} on failure
    // The permitted levels come from GetLaserLightLevelRange. Check its code first, because the
    // {0, 0} it gives on failure is not a usable range.
    virtual int SetLaserLightLevel(int level) = 0;
    virtual int GetLaserLightLevel(int& code) = 0;
};

// Calibration settings kept apart from the main device interface. It does not derive from
// IQxUnknown, so a pointer to it holds no reference and does not keep the sensor object alive.
class IQxDeviceCalibInterface {
public:
    virtual ~IQxDeviceCalibInterface() = default;
    virtual int SetLROffset(uint32_t value) = 0;
    virtual int GetLROffset(uint32_t& value) = 0;
    virtual int SetTBOffset(uint32_t value) = 0;
    virtual int GetTBOffset(uint32_t& value) = 0;
    virtual int EnableLROffset(uint8_t on) = 0;
    virtual uint32_t IsEnableLROffset(int* code) = 0;
    virtual int EnableTBOffset(uint8_t on) = 0;
    virtual uint32_t IsEnableTBOffset(int* code) = 0;
    virtual bool NeedFormatROI() = 0;
    virtual int EnableCalibROI(uint8_t on) = 0;
    virtual uint8_t IsEnableCalibROI() = 0;
    virtual int SetParallaxOffset(uint32_t value) = 0;
    // The setter takes a uint32_t but the value returns as an int, so anything above 2147483647
    // has no positive counterpart on reading.
    virtual int GetParallaxOffset(int* code) = 0;
    // As a parameter, m is a pointer to rows of four doubles. The compiler checks the row length
    // but not that there are four rows.
    virtual int ResetCalibMatrix(const double m[4][4]) = 0;
    virtual int GetCalibMatrix(double m[4][4]) = 0;
    virtual int ClearCalibMatrix() = 0;
    virtual int RotateMap(uint8_t on) = 0;
    // The code pointer is a uint32_t* here, while the sibling calls take an int*. Passing the
    // address of an int does not compile.
    virtual uint8_t IsRotateMap(uint32_t* code) = 0;
    virtual int SwapLRSensor(uint8_t on) = 0;
    virtual uint8_t IsSwapLRSensor(int* code) = 0;
    virtual int VerticalFlipLRSensor(uint8_t on) = 0;
    virtual uint8_t IsVerticalFlipLRSensor(int* code) = 0;
    virtual int ReloadMapData() = 0;
    virtual void ReleaseMapData() = 0;
    virtual bool IsSupportCModeCalib() = 0;
    virtual int SetCModeQMatrix(const double* q) = 0;
    virtual int GetCModeQMatrix(double* q) = 0;
    virtual int SetCModeParallaxOffset(uint32_t value) = 0;
    virtual int GetCModeParallaxOffset(int* code) = 0;
    virtual int EnableReverseChannel(uint8_t on) = 0;
    virtual int IsEnableReverseChannel(uint8_t& on) = 0;
    virtual int QueryOriQMatrix(double* q) = 0;
    virtual int IsSingleEyeCamera(uint8_t& on) = 0;
    virtual int SwitchSingleEyeSensor(uint8_t on) = 0;
    virtual int IsSwitchSingleEyeSensor(uint8_t& on) = 0;
    virtual int SetResultMatrixRT(const double* m) = 0;
    virtual int GetResultMatrixRT(double* m) = 0;
};

// Trigger input and output settings of the sensor, again without reference counting.
class IQxTriggerInterface {
public:
    virtual int Trigger() = 0;
    // The kind selects which delay is meant, so GetTriggerDelay must be given the same kind to
    // read this value back.
    virtual int SetTriggerDelay(uint32_t kind, uint32_t delay) = 0;
    virtual int GetTriggerDelay(uint32_t kind, uint32_t& delay) = 0;
    virtual int TriggerPolar(uint8_t on) = 0;
    virtual bool GetTriggerPolar(int* code) = 0;
    virtual int SetTriggerDivCoe(uint32_t value) = 0;
    virtual int GetTriggerDivCoe(uint32_t& value) = 0;
    virtual int IgnoreExtSignal(uint8_t on) = 0;
    virtual uint32_t IsIgnoreExtSignal(int* code) = 0;
    virtual int EnableHwExtEn(uint8_t on) = 0;
    virtual uint32_t IsEnableHwExtEn(int* code) = 0;
    virtual int GenSoftExtEn(uint8_t on) = 0;
    virtual int SwapTriggerSignal(uint8_t on) = 0;
    virtual uint32_t IsSwapTriggerSignal(int* code) = 0;
    virtual bool IsSupportBiphaseEncoder() = 0;
    virtual int SetEnInPointSignal(uint32_t value) = 0;
    virtual int GetEnInPointSignal(uint32_t& value) = 0;
    virtual int SetStrobeTriggerMode(EQxStrobeTriggerOutMode mode) = 0;
    virtual int GetStrobeTriggerMode(EQxStrobeTriggerOutMode& mode) = 0;
    virtual int EnableStrobeTriggerOn(uint8_t on) = 0;
    virtual int IsEnableStrobeTriggerOn(uint8_t& on) = 0;
    virtual int SetTriggerDebounce(uint32_t value) = 0;
    virtual int GetTriggerDebounce(uint32_t& value) = 0;
    virtual int HasTriggerSignal(uint8_t& on) = 0;
    virtual int GetTriggerSignalEncodeNo(SQxEncoderData* data) = 0;

protected:
    // Protected and non-virtual: deleting through this interface does not compile, so the object's
    // lifetime stays with whoever holds the implementing class.
    ~IQxTriggerInterface() = default;
};

class IQxDeviceEthConfig {
public:
    virtual ~IQxDeviceEthConfig() = default;
    // Three byte arrays of the same type with no lengths: keep the order address, mask, gateway,
    // which QueryIPConfig uses as well.
    virtual int ConfigIP(const unsigned char* address, const unsigned char* mask, const unsigned char* gateway) = 0;
    virtual int QueryIPConfig(unsigned char* address, unsigned char* mask, unsigned char* gateway) = 0;
    // A MAC address is six bytes, and the pointer does not carry that length.
    virtual int ConfigMAC(const unsigned char* mac) = 0;
    virtual int ConfigIPType(EQxLvEthernetEyeIPType type) = 0;
    virtual EQxLvEthernetEyeIPType GetIPType() = 0;
};

// Maintenance operations: writing update files, choosing and deleting stored programs, and the
// user number. Several of them change what the device keeps, so they differ from the plain
// settings above.
class IQxDeviceUpdateInterface {
public:
    virtual ~IQxDeviceUpdateInterface() = default;
    virtual int WriteUserNumber(const char* number) = 0;
    virtual int ReadUserNumber(char* number) = 0;
    virtual int UpdateFile(EQxXilinxUpdateType kind, const char* project, const char* version, const char* path,
                           IQxProgressNotify* notify) = 0;
    // Same operation, with the data coming from a file object instead of a path. A literal nullptr
    // as fourth argument fits both overloads and does not compile without a cast.
    virtual int UpdateFile(EQxXilinxUpdateType kind, const char* project, const char* version, IQxFile* file,
                           IQxProgressNotify* notify) = 0;
    virtual int EraseEMMC(uint32_t a, uint32_t b) = 0;
    virtual int SetNewPgmFlag(uint8_t on) = 0;
    virtual int SetCurPgm(int index) = 0;
    virtual int GetCurPgm() = 0;
    virtual int DeleteSysPgm(int index) = 0;
    // The number of entries comes back in count, apart from the pointer, so read no entry beyond
    // it and none when the pointer is null.
    virtual SQxSystemProjectInfo* QueryPgmList(int& count) = 0;
    virtual uint32_t QueryFSBLVersion() = 0;
};
