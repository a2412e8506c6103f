// The per-feature objects a sensor hands out. Declared here because the
// device creates and drives them; implemented in the hardware layer. Each
// interface declares every operation of the object; what is not built yet
// is on the list of src/device/QxPendingOperations.h.
#pragma once
#include <cstdint>

#include "device/QxDeviceTypes.h"
#include "kernel/QxUnknown.h"

class IQxMemBlock;

// Application-parameter records kept on the sensor by key.
class IQxDeviceAppDataStore : public IQxUnknown {
public:
    enum EQxDeviceAppDataParam : uint32_t {
        // swing motor
        keDeviceAppDataParam_SwingStopAngle = 8,
        keDeviceAppDataParam_SwingEndAngleThres = 18,
        keDeviceAppDataParam_SwingAngleSpeed = 44,
        keDeviceAppDataParam_SwingBackAngleSpeed = 45,
        keDeviceAppDataParam_SwingRotateAngleThres = 46,
        // other settings
        keDeviceAppDataParam_ROIOffsetAngle = 19,
        keDeviceAppDataParam_AutoCoverControl = 21,
        keDeviceAppDataParam_LeftEyeOrigin = 28,
        keDeviceAppDataParam_LeftEye2Stereo0 = 32,
        keDeviceAppDataParam_LeftEye2Stereo1 = 33,
        keDeviceAppDataParam_LeftEye2Stereo2 = 34,
        keDeviceAppDataParam_Stereo2LeftEye0 = 35,
        keDeviceAppDataParam_Stereo2LeftEye1 = 36,
        keDeviceAppDataParam_Stereo2LeftEye2 = 37,
        keDeviceAppDataParam_DetectEnvLevel = 38,
        keDeviceAppDataParam_StrobeTimeRatio = 39,
        keDeviceAppDataParam_AutoCoverParam = 40,
        keDeviceAppDataParam_MaxWorkRange = 41,
        keDeviceAppDataParam_Compress = 42,
        keDeviceAppDataParam_InstallServoMotor = 43,
        keDeviceAppDataParam_LRRGBExpose = 47,
        keDeviceAppDataParam_LocalMapDataLoad = 50,
        keDeviceAppDataParam_AutoTurnOffStrobeTime = 51,
        keDeviceAppDataParam_TrackingScanPara = 55,  // tracking scan: 60 bytes
        keDeviceAppDataParam_ISPAWB = 56,
        keDeviceAppDataParam_ISPCCM = 57,
        keDeviceAppDataParam_ISPBeautify = 58,
    };
    virtual int WriteAppParam(EQxDeviceAppDataParam key, const void* data, uint32_t length) = 0;
    // Copies exactly length bytes on success; the buffer is untouched otherwise.
    virtual int ReadAppParam(EQxDeviceAppDataParam key, void* data, uint32_t length) = 0;
};

// Kind of swing scan: 1 one pass from the start to the end angle, 2 back and forth.
enum EQxSwingMotorScanMode : uint32_t { keSwingMotorScanMode_Single = 1, keSwingMotorScanMode_BackAndForth = 2 };
// Direction the swing motor turns in (as the sensor numbers it).
enum EQxSwingRotateDirect : uint32_t {};
// SQxSwingMotorDevInfo: the public record of include/QxLv/QxLvSwingMotor.h.
struct SQxCalibResult;

// The swing motor of a sensor: angles in degrees (tenths on the wire),
// speeds in the controller's units, times in ms. Getters with an int* put
// the code there.
class IQxSwingMotorDevice : public IQxUnknown {
public:
    virtual int Enable(uint8_t on, uint8_t flag) = 0;
    virtual uint8_t IsEnable() = 0;
    virtual int EnableLaserLight(uint8_t on) = 0;
    virtual uint8_t IsEnableLaserLight(int* code) = 0;
    virtual int SetLaserLight(uint32_t level) = 0;
    virtual uint32_t GetLaserLight(int* code) = 0;
    virtual int SetAngleSpeed(int32_t speed) = 0;
    virtual int GetAngleSpeed(int32_t& speed) = 0;
    virtual int SetSwingBackAngleSpeed(int32_t speed) = 0;
    virtual int GetSwingBackAngleSpeed(int32_t& speed) = 0;
    virtual int ResetAngleSpeed() = 0;
    virtual int GetSwingAngleSpeedRange(int32_t& minimum, int32_t& maximum) = 0;
    virtual int EnableCheckSwingAngleSpeed(uint8_t on) = 0;
    virtual uint8_t IsEnableCheckSwingAngleSpeed() = 0;
    virtual int QueryMotorMaxAngle(int32_t& angle) = 0;
    virtual int SetMotorAngle(float start, float end) = 0;
    virtual int GetMotorAngle(float& start, float& end) = 0;
    virtual int SetCurPosToMotorStartPos() = 0;
    virtual int SetCurPosToMotorEndPos() = 0;
    virtual int Rotate(float angle, uint8_t wait) = 0;
    virtual int RotateStopPos(uint8_t wait) = 0;
    virtual int RotateToStartPos(uint8_t wait) = 0;
    virtual int SetScanMode(uint32_t mode) = 0;  // EQxSwingMotorScanMode
    virtual uint32_t GetScanMode() = 0;          // EQxSwingMotorScanMode
    virtual int SetStopTime(uint32_t ms) = 0;
    virtual int32_t GetCurPos(int* code) = 0;  // tenths of a degree
    virtual float GetCurAngle(int* code) = 0;  // degrees
    virtual int GetSwingMotorInfo(SQxSwingMotorDevInfo& info) = 0;
    virtual int SetZeroPos() = 0;
    virtual int SetLeftLimitPos() = 0;
    virtual int SetRightLimitPos() = 0;
    virtual int MoveLeft() = 0;
    virtual int MoveRight() = 0;
    virtual bool IsIdleStatus(int* code) = 0;
    virtual int WaitIdleStatus() = 0;
    virtual uint32_t QuerySwingStatus(int* code) = 0;
    virtual uint32_t QueryWarningInfo(int* code) = 0;
    virtual uint32_t QueryMotorZero(int* code) = 0;
    virtual int SetEndAngleThres(float threshold) = 0;
    virtual float GetEndAngleThres() = 0;
    virtual int SetStopAngle(int32_t angle) = 0;
    virtual int32_t GetStopAngle() = 0;
    virtual int32_t GetSwingVersionCode() = 0;
    virtual int StopSwing() = 0;
    virtual void SetSwingRotateDirect(EQxSwingRotateDirect direction) = 0;
    virtual EQxSwingRotateDirect GetSwingRotateDirect() = 0;
    virtual int SetWorkDistanceRange(double nearDistance, double farDistance) = 0;
    virtual int GetWorkDistanceRange(double& nearDistance, double& farDistance) = 0;
    virtual int UpdateDistanceRange() = 0;
    virtual int ConfigCalibrateParam(const SQxCalibResult& result) = 0;
    virtual int ConfigOffsetParam(int32_t a, int32_t b, float x, float y) = 0;
    virtual int QueryOffsetParam(int32_t& a, int32_t& b, float& x, float& y) = 0;
    virtual int EnableFlash(uint8_t on) = 0;
    virtual int SetRoateAngleThres(float threshold) = 0;
    virtual float GetRoateAngleThres() = 0;
};

// Maintenance of the swing controller (the swing motor object answers as
// this too).
class IQxSwingMotorDebugInterface {
public:
    virtual ~IQxSwingMotorDebugInterface() = default;
    virtual int SetSpeedPI(uint32_t p, uint32_t i) = 0;
    virtual int GetSpeedPI(uint32_t* p, uint32_t* i) = 0;
    virtual int SetCurrentPI(uint32_t p, uint32_t i) = 0;
    virtual int GetCurrentPI(uint32_t* p, uint32_t* i) = 0;
    virtual int EnableAdjustPID(uint8_t on) = 0;
    virtual int Update(const char* path) = 0;
    virtual int TestSelf(const unsigned char* bytes, uint32_t n) = 0;
    virtual int SetSpeedFactor(float factor) = 0;
    virtual int ResetMotor() = 0;
    virtual int Reboot() = 0;
    virtual int FindMotorZero() = 0;
    virtual int MotorSelfCheck() = 0;
    virtual int ReadSwingDevLog(unsigned char* dst, uint32_t* length) = 0;
    virtual int CheckSPIComm() = 0;
};

// The dust cover in front of the optics (the swing motor object answers as
// this too).
class IQxSwingMotorCoverInterface {
public:
    virtual ~IQxSwingMotorCoverInterface() = default;
    virtual int EnableCover(uint8_t on) = 0;
    virtual int IsEnableCover(bool& on) = 0;
    virtual int OpenCover() = 0;
    virtual int CloseCover() = 0;
    virtual int FindZero() = 0;
    virtual int MFindZero() = 0;
    virtual int SetOpenCoverRound(int8_t round) = 0;  // -100..-1
    virtual int GetOpenCoverRound(char& round) = 0;
    virtual int SetDustOpenAngle(uint8_t angle) = 0;  // 1..100
    virtual int GetDustOpenAngle(char& angle) = 0;
    virtual int SetCloseCoverOffset(int16_t offset) = 0;
    virtual int GetCloseCoverOffset(int16_t& offset) = 0;
    virtual int Support() = 0;
    virtual int UnSupport() = 0;
    virtual uint8_t IsSupport() = 0;
    virtual int SaveClosePos() = 0;
};

// Image mode of the colour camera's HDR output, 0..3.
enum EQxRGBHDROutImageMode : int32_t {};

// The colour camera of a sensor. Getters with an int* return the value and
// put the code there.
class IQxRGBCamera : public IQxUnknown {
public:
    virtual int Enable(uint8_t on) = 0;
    virtual uint8_t IsEnable() = 0;
    virtual int SetRGBROI(const SQxLvROIRect& roi) = 0;
    virtual int GetRGBROI(SQxLvROIRect& roi) = 0;
    virtual int EnableAWB(uint8_t on) = 0;
    virtual uint8_t IsEnableAWB(int* code) = 0;
    virtual int SetRVal(float value) = 0;
    virtual float GetRVal(int* code) = 0;
    virtual int SetGVal(float value) = 0;
    virtual float GetGVal(int* code) = 0;
    virtual int SetBVal(float value) = 0;
    virtual float GetBVal(int* code) = 0;
    virtual int SetRGBFrameRate(uint32_t rate) = 0;
    virtual uint32_t GetRGBFrameRate(int* code) = 0;
    virtual int SetRGBExpose(uint32_t expose) = 0;
    virtual uint32_t GetRGBExpose(int* code) = 0;
    virtual int RefreshRGBExpose() = 0;
    virtual int SetRGBGain(uint32_t gain) = 0;
    virtual uint32_t GetRGBGain(int* code) = 0;
    virtual int SetRGBTriggerMode(uint32_t mode) = 0;
    virtual uint32_t GetRGBTriggerMode(int* code) = 0;
    virtual int SetRGBTriggerCount(uint32_t count) = 0;
    virtual uint32_t GetRGBTriggerCount(int* code) = 0;
    virtual int GenRGBSoftSignal() = 0;
    virtual int SetRGBDelaySnapShot(const uint32_t* values) = 0;  // two values
    virtual int GetRGBDelaySnapShot(uint32_t* values) = 0;        // two values
    virtual int EnableAutoExpose(uint8_t on) = 0;
    virtual uint8_t IsEnableAutoExpose(int* code) = 0;
    virtual int SetAutoExposeThres(float threshold) = 0;
    virtual float GetAutoExposeThres(int* code) = 0;
    virtual int SetAutoExposeAdjustTimeOut(uint32_t timeout) = 0;
    virtual uint32_t GetAutoExposeAdjustTimeOut(int* code) = 0;
    virtual int SetColorCortectMatrix(const double m[3][3]) = 0;
    virtual int GetColorCortectMatrix(double m[3][3]) = 0;
    virtual int SwitchAWBAlgo(uint8_t on) = 0;
    virtual int EnableColorSync(uint8_t on) = 0;
    virtual uint8_t IsEnableColorSync(int* code) = 0;
    virtual int SetRGBASyncParamData(float a, const float* p, const float* q, uint32_t n) = 0;  // p, q: two values
    virtual int GetRGBASyncParamData(float& a, float* p, float* q, uint32_t& n) = 0;
    virtual float CalcMaxDx(const SQxLv3DPointF& point, uint32_t direction, float value) = 0;
    // The sensor's answer for n points, valid until the next call; null on failure.
    virtual const void* CalcRGBUV(const SQxLv3DPointF* points, int n) = 0;
    virtual int GetResolution(SQxVideoResolution& res) = 0;
    virtual uint32_t GetColorFormat() = 0;  // EQxLvImageType of the colour images
    virtual int SetGrayMode(uint8_t on) = 0;
    virtual int IsGrayMode(uint8_t& on) = 0;
    virtual int SetIsSupportRGBHDR(uint8_t on) = 0;
    virtual int IsSupportRGBHDR(uint8_t& on) = 0;
    virtual int EnableHDR(uint8_t on) = 0;
    virtual int IsEnableHDR(uint8_t& on) = 0;
    virtual int SetHDRHighExpose(uint32_t expose) = 0;
    virtual uint32_t GetHDRHighExpose(int* code) = 0;
    virtual int SetHDRLowExpose(uint32_t expose) = 0;
    virtual uint32_t GetHDRLowExpose(int* code) = 0;
    virtual int ConfigMoltenPoolROI(const SQxLvROIRect* roi) = 0;
    virtual int GetConfigMoltenPoolROI(SQxLvROIRect* roi) = 0;
    virtual int SetRGBHDRImageMode(EQxRGBHDROutImageMode mode) = 0;
    virtual EQxRGBHDROutImageMode GetRGBHDRImageMode(int* code) = 0;
};

// The single-register Set/Get pairs of the laser-algorithm registers.
#define QX_ALGO_REGISTER_PAIRS(X) \
    X(DistVarth)                  \
    X(CalibBetterRgnPtNumTh)      \
    X(MaxLineWidth)               \
    X(LineDispatchWinSize)        \
    X(LineDispatchWinMinThres)    \
    X(LinePDMinGap)               \
    X(LinePDRecordEdgePkgFlagIn)  \
    X(PkInfoPnsrMinCheckLen)      \
    X(PkInfoPixelBoundary)        \
    X(PkInfoPkWpkSameRng)         \
    X(PkInfoMax3DWidth)           \
    X(PkInfoStaureateValTh)       \
    X(PkInfoGaussLineWidth)       \
    X(PkInfoGaussMaxDeviation)    \
    X(RgnMacroRemoveWeakEnd)      \
    X(RgnMacroWeakEndChkLen)      \
    X(RgnMacroMinEnergyK)         \
    X(RgnMacroValidRgnMinLen)     \
    X(CalibPtSnrTh)               \
    X(CalibBetterPtValTh)         \
    X(CalibBetterPtRunLenTh)      \
    X(CalibBetterRgnPtNumRatio)   \
    X(CalibBetterIterateWinTh)    \
    X(CalibParallaxOffset)        \
    X(LrPtGenWeakEnhangceFlag)    \
    X(LrPtGenStrongSSFlag)        \
    X(LrPtGenValidSSLenTh)        \
    X(LrPtGenSupportMultiMatch)   \
    X(LrPtGenNoisyLenTh)          \
    X(LrPtGenSsMaxParallaxDeviTh) \
    X(LrPtGenLargeDepthOfField)   \
    X(LrPtGenMultiChkRunLenTh)    \
    X(SmoothingWinSize)           \
    X(SmoothingDigiGain)          \
    X(Compute3DSmoothing)         \
    X(DegenerationTh)             \
    X(DeGenerationNoiseTh)        \
    X(PlaneFlag)                  \
    X(DynamicCalibParamMode)      \
    X(StaticCalibParamMode)

struct SQxPanelCalibData;

// Preset profiles of the laser-line detection (-1 keeps the current one).
enum EQxLaserObjectDetectPresetProfile : int32_t { keLaserObjectDetectPresetProfile_Keep = -1 };

// Laser-algorithm registers of the sensor: named pairs, a table of 38 named
// registers plus the ones the sensor lists itself, addressable by index or
// name, and a parameter text file. Getters with an int* return 0 on failure
// and put the code there.
class IQxHardwareLaserAlgo : public IQxUnknown {
public:
    virtual int EnableSupportSS(uint8_t on) = 0;
    virtual uint32_t IsEnableSupportSS(int* err) = 0;
    virtual int EnableSupportSingleReflect(uint8_t on) = 0;
    virtual uint32_t IsEnableSupportSingleReflect(int* err) = 0;
#define QX_ALGO_PAIR(name)                     \
    virtual int Set##name(uint32_t value) = 0; \
    virtual uint32_t Get##name(int* err) = 0;
    QX_ALGO_REGISTER_PAIRS(QX_ALGO_PAIR)
#undef QX_ALGO_PAIR
    virtual void SaveAlgoParam(const char* path) = 0;
    virtual void LoadAlgoParam(const char* path) = 0;
    virtual int SetPresetProfile(EQxLaserObjectDetectPresetProfile profile) = 0;
    virtual int GetPresetProfile(EQxLaserObjectDetectPresetProfile& profile) = 0;
    virtual int32_t GetAutoRegCount(int* err) = 0;
    virtual int GetAutoRegName(int32_t index, char* name) = 0;  // name: 64 bytes
    virtual uint32_t GetAutoRegType(int32_t index, int* err) = 0;
    virtual int GetAutoRegVal(int32_t index, unsigned char* value) = 0;  // value: 4 bytes
    virtual int SetAutoRegVal(int32_t index, const unsigned char* value, uint32_t length) = 0;
    virtual int GetAutoRegVal(const char* name, unsigned char* value) = 0;
    virtual int SetAutoRegVal(const char* name, const unsigned char* value, uint32_t length) = 0;
    virtual int SetCustomPlaneFlag(int32_t flag) = 0;
    virtual int32_t GetCustomPlaneFlag(int* err) = 0;
    virtual int SetAutoPlaneFlag(uint8_t flag) = 0;
    virtual uint32_t GetAutoPlaneFlag(int* err) = 0;
    virtual bool IsSupportStaticCalibParam() = 0;
    virtual int UseStaticCalibParam(uint8_t on) = 0;
    virtual uint32_t IsUseStaticCalibParam(int* err) = 0;
    // The swing-panel calibration records kept on the sensor; the read hands
    // out count records (owned by the object until the next read), or null.
    virtual int WriteSwingPanelParam(const SQxPanelCalibData* records, uint32_t count, float value) = 0;
    virtual SQxPanelCalibData* ReadSwingPanelParam(uint32_t& count, int* err, float& value) = 0;
    virtual int UseDynamicCalibParam(uint8_t on) = 0;
    virtual uint32_t IsUseDynamicCalibParam(int* err) = 0;
    virtual int SetRefPlaneCalibParam(const double* params) = 0;  // five doubles
    virtual int GetRefPlaneCalibParam(double* params) = 0;
    virtual int EnableCompute3DSingleEye(uint8_t on) = 0;
    virtual uint32_t IsEnableCompute3DSingleEye(int* err) = 0;
    virtual int SetCompute3DSEParam(const float* params) = 0;  // four floats
    virtual int GetCompute3DSEParam(float* params) = 0;
};

// Kinds of chip information; names and units of the three values are the
// sensor's.
enum EQxDevChipInfo : int32_t {
    keDevChipInfo_Kind1 = 1,
    keDevChipInfo_Kind2 = 2,
    keDevChipInfo_Kind3 = 3,
    keDevChipInfo_Kind4 = 4,
};

// Logic version text and chip information of the sensor.
class IQxHardwareStatusInfo : public IQxUnknown {
public:
    // The logic version text (read once, then kept), or null when it cannot be read.
    virtual const char* QueryPLVersion() = 0;
    // Three measured values of a kind 1..4; another kind gives keErrorCode_NotSupported.
    virtual int QueryChipInfo(EQxDevChipInfo kind, float& a, float& b, float& c) = 0;
    virtual int EnableChipInfo(uint8_t on) = 0;
};

// The sensor's own laser line: level range, level and on/off switch. With
// the convert flag, levels are the caller's scale (0 is the brightest).
class IQxHardwareLaserLight : public IQxUnknown {
public:
    virtual int GetExtLaserLightRange(int32_t& min, int32_t& max) = 0;
    virtual int SetLaserLightLevel(uint8_t convert, int32_t level) = 0;
    virtual int GetLaserLightLevel(uint8_t convert, int32_t& level) = 0;
    virtual int SetIsSupportTurnOffLaserLight(uint8_t on) = 0;
    virtual int IsSupportTurnOffLaserLight(uint8_t& on) = 0;  // written only on success
    virtual int SetIsSupportChangeLaserLightLevel(uint8_t on) = 0;
    virtual int IsSupportChangeLaserLightLevel(uint8_t& on) = 0;  // written only on success
    virtual int EnableLaserLight(uint8_t on) = 0;
    // Low byte of the switch (0 when the read fails); err receives the code.
    virtual uint8_t IsEnableLaserLight(int* err) = 0;
};

// Strobe laser, PWM output, external light and channel 3, and the automatic
// switch-off of the strobe laser. Flag getters write their byte always (0
// after a failed read) unless marked "only on success"; value getters write
// only on success.
class IQxHardwareStrobeLaser : public IQxUnknown {
public:
    virtual int IsSupportStrobeByPl(uint8_t& on) = 0;
    virtual int SetInstallStrobeDevice(uint8_t on) = 0;
    virtual int IsInstallStrobeDevice(uint8_t& on) = 0;
    virtual int IsSupportStrobe(uint8_t& on) = 0;
    virtual int EnableStrobe(uint8_t on) = 0;
    virtual int IsEnableStrobe(uint8_t& on) = 0;
    // A successful switch-on starts the switch-off timing, a switch-off stops it.
    virtual int TurnOnStrobeLaser(uint8_t on) = 0;
    virtual int IsTurnOnStrobeLaser(uint8_t& on) = 0;
    virtual int SetStrobeTime(uint32_t time) = 0;
    virtual int GetStrobeTime(uint32_t& time) = 0;
    virtual int SetStrobeTimeOffset(int32_t offset) = 0;
    virtual int GetStrobeTimeOffset(int32_t& offset) = 0;
    // Strobe time ratio in percent, kept in the application parameters.
    virtual int SetStrobeTimeRatio(float ratio) = 0;
    // Computed from exposure and frame rate, stored and handed out (always written).
    virtual int GetStrobeTimeRatio(float& ratio) = 0;
    virtual int IsSupportPwmByPl(uint8_t& on) = 0;
    virtual int SetInstallPwmDevice(uint8_t on) = 0;
    virtual int IsInstallPwmDevice(uint8_t& on) = 0;
    virtual int IsSupportPwmControl(uint8_t& on) = 0;
    virtual int SetPwmFreq(uint32_t freq) = 0;
    virtual int GetPwmFreq(uint32_t& freq) = 0;
    virtual int SetPwmRatio(uint32_t ratio) = 0;
    virtual int GetPwmRatio(uint32_t& ratio) = 0;
    virtual int IsSupportExtLightByPl(uint8_t& on) = 0;
    virtual int SetInstallExtLightDevice(uint8_t on) = 0;
    virtual int IsInstallExtLightDevice(uint8_t& on) = 0;
    virtual int IsSupportExtLight(uint8_t& on) = 0;
    virtual int EnableExtLight(uint8_t on) = 0;
    virtual int IsEnableExtLight(uint8_t& on) = 0;
    virtual int EnableAutoControlExtLight(uint8_t on) = 0;
    virtual int IsEnableAutoControlExtLight(uint8_t& on) = 0;  // only on success
    virtual int SetAutoControlWaitTime(uint32_t time) = 0;
    virtual int GetAutoControlWaitTime(uint32_t& time) = 0;
    virtual int IsSupportCh3ByPl(uint8_t& on) = 0;
    virtual int SetInstallCh3Device(uint8_t on) = 0;
    virtual int IsInstallCh3Device(uint8_t& on) = 0;  // only on success
    virtual int IsSupportCh3(uint8_t& on) = 0;
    virtual int EnableCh3(uint8_t on) = 0;
    virtual int IsEnableCh3(uint8_t& on) = 0;  // only on success
    // 10..50000; others give keErrorCode_InvalidParam without a write.
    virtual int SetCh3Freq(uint32_t freq) = 0;
    virtual int GetCh3Freq(uint32_t& freq) = 0;
    virtual int SetCh3Ratio(uint32_t ratio) = 0;
    virtual int GetCh3Ratio(uint32_t& ratio) = 0;
    // Switch-off delay in minutes (not 0), kept in the application parameters.
    virtual int SetAutoTurnOffStrobeLaserTime(uint32_t minutes) = 0;
    virtual int GetAutoTurnOffStrobeLaserTime(uint32_t& minutes) = 0;
    // One pass of the automatic switch-off; called by the device's check task.
    virtual void CheckTask() = 0;
};

// Capture settings for sensor-side debugging; the sensor takes the first field.
struct SQxDebugCapParam {
    uint32_t nMode;
    uint32_t nReserved[3];
};

// Maintenance and diagnosis operations of the sensor: debug messages with
// chunked transfers, test-output switches, swing and eMMC logs, counters and
// a few local flags.
class IQxDeviceDebugInterface : public IQxUnknown {
public:
    enum EQxDebugCommandType : uint32_t {
        keDebugCommand_Transfer1 = 1,
        keDebugCommand_Transfer2 = 2,
        keDebugCommand_Transfer3 = 3,
        keDebugCommand_Transfer4 = 4,
        keDebugCommand_SetOutputLaserDataType = 7,
        keDebugCommand_ClearProgramInfo = 8,
        keDebugCommand_SetAlgoMask = 9,
        keDebugCommand_SetDebugCap = 10,
        keDebugCommand_Transfer12 = 12,
        keDebugCommand_Transfer13 = 13,
        keDebugCommand_ToggleLight = 14,
        keDebugCommand_SetTestPatten = 18,
        keDebugCommand_ReopenSensor = 19,
        keDebugCommand_Reboot = 22,
        keDebugCommand_EnablePrintLog = 25,
        keDebugCommand_EnableShowCModeImage = 26,
        keDebugCommand_ReadSwingRegVal = 27,
        keDebugCommand_EnableOutputTestData = 29,
        keDebugCommand_GetSwingCalibROI = 30,
        keDebugCommand_GetRefXYZ = 31,
        keDebugCommand_GetDebugAddr = 32,
        keDebugCommand_GetSwingLogCount = 34,
        keDebugCommand_AutoPhaseData = 35,
        keDebugCommand_EMMCLogSize = 36,
        keDebugCommand_EMMCLogChunk = 37,
        keDebugCommand_GetCurrentCalibParam = 38,
        keDebugCommand_GetTestSwingTime = 39,
    };
    virtual int ReadDebugData(uint32_t sub, unsigned char* data, uint32_t length, unsigned char* reply,
                              uint32_t replyLength) = 0;
    virtual int WriteDebugData(uint32_t sub, const unsigned char* data, uint32_t length) = 0;
    virtual int EnableOriPicMode(uint8_t on) = 0;
    virtual uint8_t IsEnableOriPicMode() = 0;
    virtual int SetAlgoMask(uint32_t mask) = 0;
    virtual int SetDebugCap(const SQxDebugCapParam& param) = 0;
    virtual int ToggleLight() = 0;
    virtual int SetTestPatten(uint32_t pattern) = 0;
    virtual int EnablePrintLog(uint8_t on) = 0;
    virtual int32_t GetSwingLogCount() = 0;
    virtual int GetSwingLog(int32_t index, char* text) = 0;  // text: 256 bytes
    virtual int ReadSwingRegVal(uint32_t address, uint32_t count, IQxMemBlock** out) = 0;
    virtual int SetOutputLaserDataType(int32_t type) = 0;
    virtual int EnableShowCModeImage(uint8_t on) = 0;
    virtual int EnableSwingLog(uint8_t on) = 0;
    virtual void PrintSwingLog() = 0;
    virtual int EnableOutputTestData(uint8_t on) = 0;
    virtual int GetSwingCalibROI(SQxLvROIRect* first, SQxLvROIRect* second) = 0;
    virtual int GetDebugAddr(int32_t kind, uint32_t* address) = 0;
    virtual int SetEthSendDataLength(uint32_t length) = 0;
    virtual int GetInterruptTimes(uint32_t* times) = 0;  // three values
    virtual int ClearInterruptTime() = 0;
    virtual int32_t QueryRTCStatus(int* err) = 0;
    virtual int SetSwingAngleResolution(uint32_t value) = 0;
    // Low byte of the angle-resolution index; err receives the code.
    virtual uint8_t GetSwingAngleResolution(int* err) = 0;
    virtual int ClearProgramInfo() = 0;
    virtual void EnterDebugMode(uint8_t on) = 0;
    virtual uint8_t IsEnterDebugMode() = 0;
    virtual int GetRefXYZ(int32_t* x, int32_t* y, int32_t* z) = 0;
    virtual int GetLogFromEMMC(uint8_t kind, unsigned char* buffer, uint32_t* length) = 0;
    virtual int32_t GetCurrentCalibParam(int* err) = 0;
    virtual int GetTestSwingTime(double* times) = 0;  // ten doubles
};

// Calibration data kept on the sensor: reference point, maps (first or
// second of a pair), colour-camera calibration, the framed calibration record
// and the laser filter ranges. Sizes in bytes.
class IQxDeviceCalibDataOpera : public IQxUnknown {
public:
    virtual int WriteRef3D(const SQxLv3DPoint& p) = 0;
    virtual int ReadRef3D(SQxLv3DPoint& p) = 0;
    virtual int WriteMap(bool first, const unsigned char* data, uint32_t n) = 0;
    virtual int ReadMap(bool first, unsigned char* buffer, uint32_t n) = 0;
    virtual bool IsSupportSparseMapData() = 0;
    virtual int WriteSparseMapData(uint32_t set, bool first, const unsigned char* data, uint32_t n) = 0;
    virtual int ReadSparseMapData(uint32_t set, bool first, unsigned char* buffer, uint32_t n) = 0;
    virtual int GetSparseMapReg(uint32_t set, unsigned char* buffer, uint32_t n) = 0;
    virtual int FastGetMapData(bool first, unsigned char* buffer, uint32_t n) = 0;
    virtual int WriteCMap(bool first, const unsigned char* data, uint32_t n) = 0;
    virtual int ReadCMap(bool first, unsigned char* buffer, uint32_t n) = 0;
    virtual int WriteRGBTuTvTk(const float* values) = 0;  // three floats
    virtual int ReadRGBTuTvTk(float* values) = 0;
    virtual int WriteRGBParallaxOffset(int32_t offset) = 0;
    // The offset (0 when the read fails); the read's code into *result when given.
    virtual int32_t ReadRGBParallaxOffset(int* result) = 0;
    virtual int WriteRGBMap(const unsigned char* data, uint32_t n) = 0;
    virtual int ReadRGBMap(unsigned char* buffer, uint32_t n) = 0;
    virtual int SetRGBCalibCamInfo(const float* values) = 0;  // four floats
    virtual int GetRGBCalibCamInfo(float* values) = 0;
    virtual int SetRGBCalibRTMatrixData(const float* values) = 0;  // twelve floats
    virtual int GetRGBCalibRTMatrixData(float* values) = 0;
    // Framed calibration record of at most 1007 bytes.
    virtual int WriteCalibData(const unsigned char* data, uint32_t n) = 0;
    virtual int ReadCalibData(unsigned char* buffer, uint32_t n) = 0;
    virtual int WriteMapDesc(const char* text) = 0;  // 256 bytes
    virtual int ReadMapDesc(char* buffer) = 0;       // 256 bytes
    virtual bool IsDownloadMap() = 0;
    virtual void WriteProtectTimeStamp(uint64_t stamp) = 0;
    virtual int SetLaserFilterYData(const double* range) = 0;  // two doubles
    virtual int GetLaserFilterYData(double* range) = 0;
    virtual int SetLaserFilterZData(const double* range) = 0;  // two doubles
    virtual int GetLaserFilterZData(double* range) = 0;
    // The device's local map cache files (stereo and colour maps), removed
    // after a successful write of the map they hold; null or empty: none.
    virtual void SetMapCacheFiles(const char* /*stereo*/, const char* /*colour*/) {}
};

// One entry of a sensor directory, as the sensor sends it (288 bytes).
struct SQxFileDesc {
    unsigned char data[288];
};

// The sensor's file system: directories, files, the file run at start.
class IQxInnerFileSystemOpera : public IQxUnknown {
public:
    virtual int MakeDir(const char* path) = 0;
    virtual int DelDir(const char* path) = 0;
    virtual int TransFile(const char* localPath, const char* sensorName) = 0;
    virtual int RenameFile(const char* oldPath, const char* newPath) = 0;
    virtual int DelFile(const char* path) = 0;
    virtual int OpenDir(const char* path) = 0;
    virtual int ReadDir(SQxFileDesc& entry) = 0;
    virtual int CloseDir() = 0;
    virtual int SetAutoRunFile(const char* path) = 0;
    virtual int GetAutoRunFile(char* path) = 0;  // 256 bytes
};

// An unsigned range {minimum, maximum}.
struct SQxLvRangeU {
    uint32_t nMin;
    uint32_t nMax;
};
// Lens type of the image sensors (as the sensor numbers it).
enum EQxSensorLenType : uint32_t {};

// The image sensors of the stereo pair: phases, error status, lens type.
// Getters with an int* put the code there.
class IQxDeviceSensorInterface : public IQxUnknown {
public:
    virtual int ReopenSensor() = 0;
    virtual int GetSensorPhaseValue(bool left, uint32_t* phases) = 0;  // four values
    virtual uint8_t GetSensorErrorStatus(int* err) = 0;
    virtual int SetOutOfPhaseArea(const SQxLvRangeU& area) = 0;
    virtual int GetOutOfPhaseArea(SQxLvRangeU& area) = 0;
    virtual int EnableFixedPhase(uint8_t on) = 0;
    virtual int IsEnableFixedPhase(uint8_t& on) = 0;
    virtual int SetSensorLenType(EQxSensorLenType type) = 0;
    virtual int GetSensorLenType(EQxSensorLenType& type) = 0;
    virtual int SetFixedPhase(const uint32_t* phases) = 0;  // eight values
    virtual int GetFixedPhase(uint32_t* phases) = 0;
    virtual int GetAutoDetectPhaseData(unsigned char* data, uint32_t& length) = 0;
    virtual int EnableAutoResetPhase(uint8_t on) = 0;
    virtual int32_t IsEnableAutoResetPhase(int* err) = 0;
    virtual int ResetPhase() = 0;
    virtual int SetAutoResetPhaseThreshold(int32_t threshold) = 0;
    virtual uint8_t GetAutoResetPhaseThreshold(int* err) = 0;
    // The phase-value lists: the number of values the sensor sent, copied
    // into values (when not null), which must hold kiMaxPhaseValues; a longer
    // reply is refused.
    static constexpr uint32_t kiMaxPhaseValues = 256;
    virtual int32_t GetAutoPhaseDeltaVal(int32_t* values, int* err) = 0;
    virtual int32_t GetErrorPhaseValue(int32_t* values, int* err) = 0;
};

class IQxLumotrixProductInterface : public IQxUnknown {
public:
    virtual int QueryProductName(unsigned char* name) = 0;
    virtual int QueryEMMCSerialNumber(unsigned char* serial) = 0;
    virtual int QueryQSpiSerialNumber(unsigned char* serial) = 0;
    virtual int QueryFSBLCapability(uint32_t& capability) = 0;
};
