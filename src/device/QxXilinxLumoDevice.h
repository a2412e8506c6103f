// The device object of one opened line-scan sensor of the built-in family:
// open sequence, receive path with swing-scan ordering and resend requests,
// processing thread, capture control, heartbeat and reconnect.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "device/QxConvertSuites.h"
#include "device/QxDeviceServices.h"
#include "device/QxLumoLaserFrame.h"
#include "device/QxXilinxDeviceFrameParamData.h"
#include "device/QxDeviceInterfaces.h"
#include "device/QxPendingOperations.h"
#include "device/QxStreamOrder.h"
#include "kernel/QxMapData.h"
#include "kernel/QxMultiThreadQueue.h"
#include "kernel/QxOrderedWorkPool.h"

enum EQxXilinxDevStatus : int32_t { keXilinxDevStatus_Idle = 1, keXilinxDevStatus_Consuming = 2 };

class CQxXilinxLumoDevice : public IQxLumotrixDevice,
                            public IQxDeviceReceiver,
                            public IQxDeviceCalibInterface,
                            public IQxTriggerInterface,
                            public IQxDeviceEthConfig,
                            public IQxDeviceUpdateInterface {
public:
    static constexpr uint32_t kiHeartbeatMs = 3000;
    static constexpr uint32_t kiHeartbeatFailLimit = 3;
    static constexpr uint32_t kiPushQueueMax = CQxPushQueue::kiMaxCount;
    static constexpr uint32_t kiRGBQueueMax = 20;
    static constexpr uint32_t kiLaserCacheMax = CQxStreamOrder::kiLaserCacheMax;
    static constexpr uint32_t kiResendRetries = CQxStreamOrder::kiResendRetries;
    static constexpr uint32_t kiTransDataMax = 64u * 1024 * 1024;

    static bool CreateInstance(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool,
                               const SQxLvEyeDeviceInfoEx* info, CQxXilinxLumoDevice** out);

    // IQxDevice
    uint32_t GetDeviceType() override { return keDeviceType_Lumotrix; }
    SQxLvEyeDeviceInfoEx* GetDeviceInfo() override;
    int Open(void* pOpenParam) override;
    void Close() override;
    bool IsOpen() override { return m_pCmdExecuter != nullptr; }
    void Uninstall() override;
    int SetNotify(IQxDeviceNotify* pNotify) override;
    void RegisterListener(IQxDeviceListener* pListener) override { m_pListener = pListener; }
    uint8_t GetDeviceCap() override;
    int GetResolution(SQxVideoResolution& res) override;
    void LockDevice() override { m_DeviceLock.lock(); }
    void UnLockDevice() override { m_DeviceLock.unlock(); }
    int ReadData(EQxOpDataType type, unsigned char* data, uint32_t length, uint32_t* outLength) override;
    int WriteData(EQxOpDataType type, const unsigned char* data, uint32_t length) override;
    int ReadCustomData(uint32_t offset, unsigned char* data, uint32_t length) override;
    int WriteCustomData(uint32_t offset, const unsigned char* data, uint32_t length) override;
    void QueryAlgoDataRange(uint32_t& first, uint32_t& second) override;

    // IQxEyeDevice
    int GetVersion(SQxLvVersionInfo& info) override;
    int GetQMatrix(double* q) override;
    int GetFrameRate(uint16_t& rate) override;
    int GetDetectROI(SQxLvROIRect& left, SQxLvROIRect& right) override;
    IQxUnknown* GetCoreEye() override { return nullptr; }
    int WriteSerialNum(const unsigned char* serial) override;
    int WriteDeviceID(const char* id) override;
    bool CheckOnline() override;
    int Reconnect() override;

    // IQxLumoDevice
    uint32_t GetHardWareVersion() override;
    int Detect(IQxLumoResultBlock** out) override;
    int PreAutoDetect() override;
    int BeginGetAutoDetect(uint32_t type, IQxEyeDeviceDataCallBack* callback, IQxSignal** outSignal) override;
    int GetAutoDetectBlock(IQxLumoResultBlock**, uint32_t) override { return 0; }
    int EndGetAutoDetect() override;
    int PostEndAutoDetect() override;
    bool IsAutoDetecting() override { return m_bCapturing; }
    // The end of an automatic detection is still to be reported (set by the
    // application's stop work, cleared once it reported the finish).
    void SetNeedNotifyAutoStop(uint8_t on) override { m_bNeedNotifyAutoStop = on; }
    uint8_t IsNeedNotifyAutoStop() override { return m_bNeedNotifyAutoStop; }
    int EnableAutoSwitchMode(void* context, uint8_t on, EQxLvEyeDataWorkMode mode) override;
    int EnableTransPicMode(uint8_t on) override;
    uint8_t IsEnableTransPicMode() override { return m_nTransPicMode; }
    void EnableCallBackMode(uint8_t) override {}
    bool IsCallBackMode() override { return true; }
    bool QuerySwingDevice(IQxSwingMotorDevice** out) override;
    bool QueryRGBCamera(IQxRGBCamera** out) override;
    bool QueryHardwareLaserAlgo(IQxHardwareLaserAlgo** out) override;
    int SwitchImageDataMode(EQxLvEyeDataWorkMode mode) override;
    uint32_t GetImageDataMode() override { return m_nImageDataMode; }
    void EnableSwitchModeWhenDetect(uint8_t) override {}
    uint8_t IsEnableSwitchModeWhenDetect() override { return 0; }
    void EnableAutoRotateAngle(uint8_t on) override { m_bAutoRotateAngle = on; }
    bool IsEnableAutoRoateAngle() override { return m_bAutoRotateAngle != 0; }
    void OnNotify(EQxDeviceWorkStatus status) override { OnNotifyDeviceWorkStatus(uint32_t(status)); }
    uint8_t IsStopStream() override { return m_bStreamDisabled; }
    // Operations this sensor family has no function for: they answer
    // keErrorCode_NotSupported and send nothing.
    int SetDetectInterval(int) override { return keErrorCode_NotSupported; }
    int GetDetectInterval() override { return keErrorCode_NotSupported; }
    int ConfigImgBitMode(uint32_t) override { return keErrorCode_NotSupported; }
    int SetGap(uint16_t) override { return keErrorCode_NotSupported; }
    int SetTriggerN(uint32_t, uint32_t) override { return keErrorCode_NotSupported; }
    int SetCustomCommand(uint16_t, uint16_t, uint32_t) override { return keErrorCode_NotSupported; }
    int ReadCustomCommand(uint16_t, uint16_t, uint32_t&) override { return keErrorCode_NotSupported; }
    int EnableHeartBeat(uint8_t, uint8_t, uint32_t, uint32_t) override { return keErrorCode_NotSupported; }
    int WriteSPICustomData(const unsigned char*, int) override { return keErrorCode_NotSupported; }
    int UpdateInfo() override { return keErrorCode_NotSupported; }
    int EnableCheckTrigger(uint8_t) override { return keErrorCode_NotSupported; }
    int EnableStreamListener(uint8_t, uint32_t) override { return keErrorCode_NotSupported; }

    // IQxLumotrixDevice
    uint32_t GetProjectType() override { return m_nProjectType; }
    int GetOriResolution(SQxVideoResolution& res) override;
    int Detect(uint32_t type, IQxDataBlock** out) override;
    int WriteUserData(uint32_t offset, const unsigned char* data, uint32_t length) override;
    int ReadUserData(uint32_t offset, unsigned char* data, uint32_t length) override;
    bool QueryHardwareStatusInfo(IQxHardwareStatusInfo** out) override;
    double GetRuntime(int* code) override;
    int WriteCapability(uint32_t value) override;
    int ReadCapability(uint32_t& value) override;
    int WriteAppData(uint32_t address, const unsigned char* data, uint32_t length) override;
    int ReadAppData(uint32_t address, unsigned char* data, uint32_t length) override;
    uint32_t QuerySupportMaxROIWidth() override { return m_nMaxROIWidth; }
    uint32_t QuerySupportMinROIWidth() override { return m_nMinROIWidth; }
    int GetCalibROI(SQxLvROIRect& left, SQxLvROIRect& right) override;
    int GetPLVersion(char* text) override;
    void GetSensorStatus(unsigned char* status) override;
    int RenameDeviceName(const char* name) override;
    int QueryPetaLinuxVer(char* text) override;
    uint32_t GetSensorChipType(int* code) override;
    uint32_t QueryCurCapFlag() override;
    bool IsOnline() override { return m_bOnline; }
    bool QueryAppDataStore(IQxDeviceAppDataStore** out) override;
    int GetDateTime(SQxDateTime& time) override;
    int SetDateTime(const SQxDateTime& time) override;
    int ResetEncoder() override;
    void EnableSwingDebugMode(uint8_t on) override { m_bSwingDebugMode = on; }
    int GetScaleXY(int& x, int& y) override;
    bool QueryDebugInterface(IQxDeviceDebugInterface** out) override;
    bool QueryCalibDataOpera(IQxDeviceCalibDataOpera** out) override;
    bool QueryHardwareLaserLight(IQxHardwareLaserLight** out) override;
    bool QueryHardwareStrobeLaser(IQxHardwareStrobeLaser** out) override;
    bool QueryProductInterface(IQxLumotrixProductInterface** out) override;
    void EnableColorData(uint8_t on) override { m_bColorData = on; }
    uint8_t IsEnableColorData() override { return m_bColorData; }
    void OnCheckTask() override;

    // Depth of the left/right images in the frames (16: words, brought to
    // 8 bits by a right shift of the align position, mod 32).
    int SetImageBitDepth(uint32_t value) override { return m_nImageBitDepth = value, 0; }
    int GetImageBitDepth(uint32_t& value) override { return value = m_nImageBitDepth, 0; }
    int SetImageConvertAlignPos(uint32_t value) override { return m_nImageAlignPos = value, 0; }
    int GetImageConvertAlignPos(uint32_t& value) override { return value = m_nImageAlignPos, 0; }
    // Copy of the last left (or right) image bytes decoded from a frame.
    void CopyLRImageCache(bool left, std::vector<uint8_t>& out);

    // IQxDeviceCalibInterface
    int GetCalibMatrix(double m[4][4]) override;

    // IQxDeviceReceiver (the channel's receive thread)
    int OnTransData(uint32_t operaType, uint32_t command, IQxMemBlock* payload) override;
    void OnNotifyDeviceWorkStatus(uint32_t status) override;

    // Counters for diagnosis: frames dropped by kind of cause.
    using SQxStreamCounters = ::SQxStreamCounters;
    const SQxStreamCounters& GetStreamCounters() const { return m_Counters; }
    // The receive side's queue and order, for diagnosis.
    CQxPushQueue& GetPushQueue() { return m_PushQueue; }
    CQxStreamOrder& GetStreamOrder() { return m_Order; }

    // True on this device's delivery thread, the one thread that calls the
    // data callback during a stream (its frames are decoded on a few worker
    // threads beforehand, which never call out), and the receive thread
    // while it delivers a line itself. A stop or close asked from there must
    // not wait for the delivery to finish.
    bool IsDeliveryThread() const;
    // True on the receive thread while it delivers a line of this device
    // itself (for diagnosis).
    bool DeliversOnReceiveThread() const;
    // Worker threads that decode the frames of a stream ahead of delivery.
    uint32_t GetDecodeWorkers() const { return m_DecodePool.Workers(); }

    // ---- Settings (QxXilinxLumoDeviceSettings*.cpp) ----
    // Detect ROI, calibration ROI and resolutions
    int SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) override;
    int QueryRealROI(SQxLvROIRect& left, SQxLvROIRect& right) override;
    int UpdateROI() override;
    bool NeedFormatROI() override;
    uint8_t IsEnableCalibROI() override { return m_bEnableCalibROI; }
    int GetCalibResolution(SQxVideoResolution& res) override;
    void QueryResolutionScale(float& x, float& y) override;
    // The calibration map as the ROI operations use it; the stereo-map code
    // installs it (null: no map, the caller works in sensor coordinates).
    using IQxROIMapping = IQxMapConversion;
    void SetROIMapping(IQxROIMapping* map) { m_pROIMapping = map; }
    // Exposure, gain, frame rate and parameter ranges
    int SetExpose(EQxLvExposeMode mode, uint32_t value) override;
    int GetExpose(EQxLvExposeMode& mode, uint32_t& value) override;
    int SetCameraGain(uint32_t sensor, uint16_t gain) override;
    int GetCameraGain(uint32_t sensor, uint16_t& gain) override;
    int SetFrameRate(uint16_t rate) override;
    int GetRunningFPS(int* code) override;
    int SetLimitFPS(int fps) override;
    int GetLimitFPS(int* code) override;
    int QueryParamRange(EQxDeviceParamType type, uint32_t& minimum, uint32_t& maximum) override;
    // Single shots of images: one stereo pair, one colour image
    int GetImage(IQxSurface** left, IQxSurface** right, uint32_t timeoutMs) override;
    int GetRGBImage(IQxSurface** image) override;
    int QueryOriQMatrix(double* q) override;
    // Switches, modes and stereo parameters
    int EnableOriPoint(uint8_t on) override;
    uint8_t IsOnlyResult(int* code) override;
    bool IsSupportLowPower() override;
    int EnableLowPowerMode(uint8_t on) override;
    int IsEnableLowPowerMode(uint8_t& on) override;
    int EnterLowPowerDuration(double duration) override;
    int GetLowPowerIntervalDurataion(double& duration) override;
    int SetLowPowerLevel(int level) override;
    int GetLowPowerLevel(int& level) override;
    int EnableGaussModeEx(uint8_t a, uint8_t b) override;
    int IsEnableGaussModeEx(uint8_t* a, uint8_t* b) override;
    int EnableDenoise(uint8_t on) override;
    uint8_t IsEnableDenoise() override;
    int SwapLRSensor(uint8_t on) override;
    uint8_t IsSwapLRSensor(int* code) override;
    int VerticalFlipLRSensor(uint8_t on) override;
    uint8_t IsVerticalFlipLRSensor(int* code) override;
    int EnableAccelerator(uint8_t on) override;
    int EnableDynamicROI(uint8_t on) override;
    uint8_t IsEnableDynamicROI(int* code) override;
    int SetPostFrameNum(uint32_t value) override;
    int GetPostFrameNum(uint32_t& value) override;
    int SetFineTune(float value) override;
    int GetFineTune(float& value) override;
    int SetSpeedMode(uint32_t mode) override;
    int GetSpeedMode(uint32_t& mode) override;
    int SetSpeedCoe(float value) override;
    int GetSpeedCoe(float& value) override;
    int SetRGBMaxSearchRng(uint32_t value);
    int SetRGBDOffsetDistance(float value) override;
    int GetRGBDOffsetDistance(float& value) override;
    int EnableOutputLaserLine(uint8_t on) override;
    uint8_t IsEnableOutputLaserLine(int* code) override;
    int EnableOutputCoalData(uint8_t on) override;
    uint8_t IsEnableOutputCoalData(int* code) override;
    uint8_t QueryStreamStatus(int* code) override;
    int SetGraySource(EQxGrayValueSource source) override;
    int GetGraySource(EQxGrayValueSource& source) override;
    int GetEncoderStatus(uint32_t* values) override;
    int RotateMap(uint8_t on) override;
    uint8_t IsRotateMap(uint32_t* code) override;
    bool IsSupportIntensityData() override;
    bool IsSupportAsyncRGBD() override;
    int SetLaserParam(uint32_t value) override;
    int GetLaserParam(uint32_t& value) override;
    void EnableLogisticsFloatResult(uint32_t on) override { m_bLogisticsFloatResult = on != 0; }
    bool IsLogisticsFloatResult() const { return m_bLogisticsFloatResult; }
    void OnlyTransOriImage(uint8_t on) override { m_bOnlyOriImage = on; }
    int SetQMatrix(const double* q) override;
    int SetParallaxOffset(uint32_t value) override;
    int GetParallaxOffset(int* code) override;
    bool IsSupportBin() override;
    int EnableBinMode(uint8_t on) override;
    uint8_t IsEnableBinMode(int* code) override;
    int ResetCalibMatrix(const double m[4][4]) override;
    int ClearCalibMatrix() override;
    // Trigger
    int SetTriggerMode(uint32_t mode) override;
    int GetTriggerMode(uint32_t& mode) override;
    int Trigger() override;
    int SetTriggerDelay(uint32_t kind, uint32_t delay) override;
    int GetTriggerDelay(uint32_t kind, uint32_t& delay) override;
    int TriggerPolar(uint8_t on) override;
    bool GetTriggerPolar(int* code) override;
    int SetTriggerDivCoe(uint32_t value) override;
    int GetTriggerDivCoe(uint32_t& value) override;
    int IgnoreExtSignal(uint8_t on) override;
    uint32_t IsIgnoreExtSignal(int* code) override;
    int EnableHwExtEn(uint8_t on) override;
    uint32_t IsEnableHwExtEn(int* code) override;
    int GenSoftExtEn(uint8_t on) override;
    int SwapTriggerSignal(uint8_t on) override;
    uint32_t IsSwapTriggerSignal(int* code) override;
    bool IsSupportBiphaseEncoder() override;
    int SetEnInPointSignal(uint32_t value) override;
    int GetEnInPointSignal(uint32_t& value) override;
    // Network settings of the open sensor
    int ConfigIP(const unsigned char* address, const unsigned char* mask, const unsigned char* gateway) override;
    int QueryIPConfig(unsigned char* address, unsigned char* mask, unsigned char* gateway) override;
    int ConfigMAC(const unsigned char* mac) override;
    int ConfigIPType(EQxLvEthernetEyeIPType type) override;
    EQxLvEthernetEyeIPType GetIPType() override;
    int WriteMACAddress(const unsigned char* mac) override;
    int ChangeEtherInfo(const unsigned char* address) override;
    // Hardware sub-objects made on first query, raw command channels
    bool QueryFileSystemOpera(IQxInnerFileSystemOpera** out) override;
    bool QuerySensorInterface(IQxDeviceSensorInterface** out) override;
    int SendEyeCmd(int command, const unsigned char* data, int length, unsigned char* reply,
                   int replyCapacity) override;
    int SendDataToPeta(const unsigned char* data, uint32_t length) override;
    int ActivePetaLinux(uint8_t flag) override;
    int ActivePSChannel(uint8_t flag) override;
    int SendCustomTransData(const unsigned char* data, uint32_t length) override;
    static constexpr uint32_t kiPSChunk = 0x200000;

    // colour and stereo image settings
    int EnableTrans3DRGBImage(uint8_t on) override;
    uint8_t IsEnableTrans3DRGBImage(int* code) override;
    bool GetLaserResultSurface(IQxSurface** out) override;
    int IsRgbImageRotate180(uint8_t& on) override;
    int SetRgbImageRotate180(uint8_t on) override;
    int EnableRotateRGBImage(uint8_t on) override;
    int IsEnableRotateRGBImage(uint8_t& on) override;
    int SetRGBImageRotateType(EQxImageRotateType type) override;
    int GetRGBImageRotateType(EQxImageRotateType& type) override;
    int SetLRSensorImageType(EQxLvImageType left, EQxLvImageType right) override;
    int SetSensorColorMapData(const unsigned char* data) override;
    int GetSensorColorMapData(unsigned char* data) override;
    int SetRGBOutputChannel(EQxRGBOutputChannelType channel) override;
    int GetRGBOutputChannel(EQxRGBOutputChannelType& channel) override;
    int SetLRSensorType(EQxLRSensorType type) override;
    int GetLRSensorType(EQxLRSensorType& type) override;
    int SetLRRGBExpose(uint32_t expose) override;
    int GetLRRGBExpose(uint32_t& expose) override;
    int SaveLRImageCacheData(const char* leftPath, const char* rightPath) override;
    int IsSupportCamFeatureData(uint8_t& on) override;
    int SetCamFeatureData(SQxFeatureData feature) override;
    int GetCamFeatureData(SQxFeatureData* feature) override;
    // ---- Exposure modes, time stamp and laser light (QxXilinxLumoDeviceExposure.cpp) ----
    int ConfigDetectEnvLevel(EQxEnvType env, uint32_t level) override;
    int GetConfigDetectEnvLevel(SQxEnvLevel& level) override;
    int GetDetectEnvLevelRange(EQxEnvType env, SQxLvRange& range) override;
    int EnableMulRateHDR(uint8_t on) override;
    int IsEnableMulRateHDR(uint8_t& on) override;
    int IsSupportMulRate(uint8_t& on) override;
    int SetMulInterRate(uint32_t value) override;
    int GetMulInterRate(uint32_t& value) override;
    int SetMulRateCycle(uint32_t value) override;
    int GetMulRateCycle(uint32_t& value) override;
    int SetLowExpNum(uint32_t value) override;
    int GetLowExpNum(uint32_t& value) override;
    int SetHDRConfig(uint32_t rateCycle, uint32_t interRate, uint32_t lowExpNum) override;
    int GetHDRConfig(uint32_t& rateCycle, uint32_t& interRate, uint32_t& lowExpNum) override;
    int EnableLowExp(uint8_t on) override;
    int IsEnableLowExp(uint8_t& on) override;
    int IsSupportLowExp(uint8_t& on) override;
    int ConfigSideCaptureExpose(EQxLvExposeMode mode, uint32_t value) override;
    int GetSideCaptureExpose(EQxLvExposeMode& mode, uint32_t& value) override;
    int EnableSideCapture(uint8_t on) override;
    int IsEnableSideCapture(uint8_t& on) override;
    int IsSupportSideCapture(uint8_t& on) override;
    int SetCaptureMode(EQxCaptureMode mode) override;
    int GetCaptureMode(EQxCaptureMode& mode) override;
    bool IsSupportCaptureMode() override;
    int SetTrigDelay(uint32_t value) override;
    int GetTrigDelay(uint32_t& value) override;
    int IsSupportTrigDelay(uint8_t& on) override;
    int EnableTimeStamp(uint8_t on) override;
    int IsEnableTimeStamp(uint8_t& on) override;
    int IsSupportTimeStamp(uint8_t& on) override;
    int GetTimeStamp(uint64_t& t) override;
    int SetAntiReflectGainType(EQxAntiReflectGainType type) override;
    int GetAntiReflectGainType(EQxAntiReflectGainType& type) override;
    int SetAntiReflectCmpsDirType(EQxAntiReflectCmpsDirType type) override;
    int GetAntiReflectCmpsDirType(EQxAntiReflectCmpsDirType& type) override;
    int SetAntiReflectCmpsDot(uint32_t value) override;
    int GetAntiReflectCmpsDot(uint32_t& value) override;
    int EnableAntiReflectDebug(uint8_t on) override;
    int IsEnableAntiReflectDebug(uint8_t& on) override;
    bool IsSupportLaserLightOnOffCtl() override;
    int TurnOnLaserLight(uint8_t on) override;
    bool IsLaserLightOn(int& code) override;
    bool IsSupportChangeLaserLightLevel() override;
    SQxLvRange GetLaserLightLevelRange(int& code) override;
    int SetLaserLightLevel(int level) override;
    int GetLaserLightLevel(int& code) override;
    int EnableISPAWB(uint8_t on) override;
    int IsEnableISPAWB(uint8_t& on) override;
    int EnableISPCCM(uint8_t on) override;
    int IsEnableISPCCM(uint8_t& on) override;
    int EnableISPBeautify(uint8_t on) override;
    int IsEnableISPBeautify(uint8_t& on) override;
    int EnableCompress(uint8_t on) override;
    int IsEnableCompress(uint8_t& on) override;
    bool IsSupportHighFrequenceFallingEdge() override;
    int SetOutputLaserInterval(uint32_t value) override;
    int GetOutputLaserInterval(uint32_t& value) override;
    int EnableOutputTearData(uint8_t on) override;
    uint8_t IsEnableOutputTearData(int* code) override;
    int WriteDebugRegister(uint32_t address, uint32_t value) override;
    int Enable485Signal(uint8_t on) override;
    int IsEnable485Signal(uint8_t& on) override;
    int GetLaserContrastRatio(uint32_t* values) override;
    // ---- end of exposure modes ----
    // ---- Calibration (QxXilinxLumoDeviceCalib.cpp): calibration interface and
    // registers, the stereo calibration map and its local cache ----
    int SetLROffset(uint32_t value) override;
    int GetLROffset(uint32_t& value) override;
    int SetTBOffset(uint32_t value) override;
    int GetTBOffset(uint32_t& value) override;
    int EnableLROffset(uint8_t on) override;
    uint32_t IsEnableLROffset(int* code) override;
    int EnableTBOffset(uint8_t on) override;
    uint32_t IsEnableTBOffset(int* code) override;
    int EnableCalibROI(uint8_t on) override;
    int ReloadMapData() override;
    void ReleaseMapData() override;
    bool QueryMapData(IQxMapData** out) override;
    bool IsSupportCModeCalib() override;
    int SetCModeQMatrix(const double* q) override;
    int GetCModeQMatrix(double* q) override;
    int SetCModeParallaxOffset(uint32_t value) override;
    int GetCModeParallaxOffset(int* code) override;
    int EnableReverseChannel(uint8_t on) override;
    int IsEnableReverseChannel(uint8_t& on) override;
    int IsSingleEyeCamera(uint8_t& on) override;
    int SwitchSingleEyeSensor(uint8_t on) override;
    int IsSwitchSingleEyeSensor(uint8_t& on) override;
    int SetStrobeTriggerMode(EQxStrobeTriggerOutMode mode) override;
    int GetStrobeTriggerMode(EQxStrobeTriggerOutMode& mode) override;
    int EnableStrobeTriggerOn(uint8_t on) override;
    int IsEnableStrobeTriggerOn(uint8_t& on) override;
    void EnableSaveOriData(uint8_t on) override { m_bSaveOriData = on; }
    uint8_t IsEnableSaveOriData() override { return m_bSaveOriData; }
    int EnableCalcRGB2DPoint(uint8_t on) override;
    int EnableLocalMapDataLoad(uint8_t on) override;
    int IsEnableLocalMapDataLoad(uint8_t& on) override;
    int CalcColor2DFrom3D(const SQxLv3DPoint& point, SQxLv2DPoint& out) override;
    int GetRGBCalibParam(float* intrinsic, float* extrinsic, SQxVideoResolution* res,
                         SQxLv2DPointShortU** map) override;
    void ReleaseRGBMapData(SQxLv2DPointShortU** map) override;
    int UpdateCalibParam() override;
    // The colour window of a detect window pair, computed by the sensor
    // (common functions 1, 2 and 3); each stores its output only on success.
    int _CalcRGBROI(const SQxLvROIRect& left, const SQxLvROIRect& right, SQxLvROIRect& out);
    int _CalcRGBCalibROI(const SQxLvROIRect& left, const SQxLvROIRect& right, SQxLvROIRect& out);
    int _CalibRGBROI2OriROI(const SQxLvROIRect& in, SQxLvROIRect& out);
    // ---- Camera cover, servo, linear actuator and IO control (QxXilinxLumoDeviceCover.cpp) ----
    int CoverCamera(uint8_t cover) override;
    int IsCameraCovered(bool& covered) override;
    int EnableAutoCoverControl(uint8_t on) override;
    uint8_t IsEnableAutoCoverControl() override { return m_bAutoCoverControl; }
    int SetAutoCoverControlParam(SQxAutoCoverControlParam param) override;
    int GetAutoCoverControlParam(SQxAutoCoverControlParam& param) override;
    bool IsSupportIOControl() override;
    int EnableIOControl(uint8_t on) override;
    int IsEnableIOControl(uint8_t& on) override;
    int SetIODbdTh(uint32_t value) override;
    int GetIODbdTh(uint32_t& value) override;
    int SetCameraServoPola(uint32_t value) override;
    int GetCameraServoPola(uint32_t& value) override;
    int SetCameraServoStatusPlusWidth(EQxServoStatusType status, uint32_t width) override;
    int GetCameraServoStatusPlusWidth(EQxServoStatusType status, uint32_t& width) override;
    int SetCameraServoSpeedCycle(uint32_t cycle) override;
    int GetCameraServoSpeedCycle(uint32_t& cycle) override;
    int SetCameraServoWaitTime(uint32_t time) override;
    int GetCameraServoWaitTime(uint32_t& time) override;
    int SetCameraServoMoveCount(uint32_t count) override;
    int GetCameraServoMoveCount(uint32_t& count) override;
    int SetServoPlusWidth(int width) override;
    int SetServoDefaultPlusWidth(uint32_t width) override;
    int GetServoDefaultPlusWidth(uint32_t& width) override;
    bool IsSupportCameraServo() override;
    int InstallServoMotor(uint8_t on) override;
    uint8_t IsInstallServoMotor() override { return m_bInstallServoMotor; }
    bool IsSupportLinearActuator() override;
    int SetSupportLinearActuatorDevice(uint8_t on) override;
    int LinearActuatorFindZero() override;
    int LinearActuatorMFindZero() override;
    int EnableLinearActuatorCover(uint8_t on) override;
    int IsEnableLinearActuatorCover(uint8_t& on) override;
    int LinearActuatorSaveClosePos() override;
    int SetOpenCoverRound(int round) override;
    int GetOpenCoverRound(int& round) override;
    int SetDustOpenAngle(int angle) override;
    int GetDustOpenAngle(int& angle) override;
    int SetCloseCoverOffset(int offset) override;
    int GetCloseCoverOffset(int& offset) override;
    int SaveDustCoverConfigType(EQxDustCoverConfigType type) override;
    int LoadDustCoverConfigType(EQxDustCoverConfigType type) override;
    int QueryDustCoverConfigType(EQxDustCoverConfigType& type) override;
    // The servo record as the device keeps it (for diagnosis and tests).
    SQxLvServoData GetServoData() const { return m_sServoData; }
    // ---- Geometry, matrices, trigger signal and swing angles (QxXilinxLumoDeviceGeometry.cpp) ----
    int SetResultMatrixRT(const double* m) override;
    int GetResultMatrixRT(double* m) override;
    int EnableLeftEyeOrigin(uint8_t on) override;
    int IsEnableLeftEyeOrigin(uint8_t& on) override;
    int SaveLeftEyeCalibData(const double* data) override;
    int QueryLeftEyeCalibData(double* data) override;
    int SaveLeftEye2StereoMatrix(const double* m) override;
    int SaveStereo2LeftEyeMatrix(const double* m) override;
    int QueryLeftEye2StereoMatrix(double* m) override;
    int QueryStereo2LeftEyeMatrix(double* m) override;
    int Calc2DFrom3D(const SQxLv3DPoint& point, SQxLv2DPoint& out) override;
    int SetROIOffsetAngle(float left, float right) override;
    int GetROIOffsetAngle(float& left, float& right) override;
    int GetOffsetFromAngle(float angle, uint32_t* out) override;
    int GetROITraceTableSize(uint32_t* size) override;
    int GetROITraceTable(uint32_t* first, uint32_t* second, uint32_t capacity) override;
    int SetMaxWorkRange(double minimum, double maximum) override;
    int GetMaxWorkRange(double& minimum, double& maximum) override;
    int HasTriggerSignal(uint8_t& on) override;
    int GetTriggerSignalEncodeNo(SQxEncoderData* data) override;
    int SetTriggerDebounce(uint32_t value) override;
    int GetTriggerDebounce(uint32_t& value) override;
    void EnableConvertEncodeNoToTimeStamp(uint8_t on) override { m_bEncodeNoToTimeStamp = on != 0; }
    bool IsEnableConvertEncodeNoToTimeStamp() const { return m_bEncodeNoToTimeStamp; }
    int GetSwingEncode(uint32_t& value) override;
    bool IsSupportStaticPanelCalib() override { return (m_sCapability & 0x02000000u) != 0; }
    // The most entries of an angle table (one per 0.1 degree up to 3600 degrees).
    static constexpr uint32_t kiMaxTraceTable = 36001;

    // ---- further switches, stream control and checks (QxXilinxLumoDeviceStreamControl.cpp) ----
    int DisableStream(uint8_t on) override;
    uint8_t IsDisableStream(int* code) override;
    int EnableReSync(uint8_t on) override;
    int ReSyncSample(uint8_t on) override;
    int CheckNetworkSpeed(uint32_t* speeds) override;
    int SetPupilDistance(uint32_t value) override;
    int GetPupilDistance(uint32_t& value) override;
    int EnableQuickMode(uint8_t on) override;
    int IsEnableQuickMode(uint8_t& on) override;
    int AddWriteAccount(const unsigned char* data, uint32_t length) override;
    int ClearWriteAccount() override;
    int CheckWriteAccount(const unsigned char* data, uint32_t length) override;
    int SetModbusBaudRate(uint32_t rate) override;
    int GetModbusBaudRate(uint32_t& rate) override;
    int WaitAutoDetectFinish() override;
    int FindSwingMotor(uint8_t& found) override;
    // ---- end of further switches ----

    // ---- firmware update and programs (QxXilinxLumoDeviceFirmware.cpp) ----
    int WriteUserNumber(const char* number) override;
    int ReadUserNumber(char* number) override;
    int UpdateFile(EQxXilinxUpdateType kind, const char* project, const char* version, const char* path,
                   IQxProgressNotify* notify) override;
    int UpdateFile(EQxXilinxUpdateType kind, const char* project, const char* version, IQxFile* file,
                   IQxProgressNotify* notify) override;
    int EraseEMMC(uint32_t a, uint32_t b) override;
    int SetNewPgmFlag(uint8_t on) override;
    int SetCurPgm(int index) override;
    int GetCurPgm() override;
    int DeleteSysPgm(int index) override;
    SQxSystemProjectInfo* QueryPgmList(int& count) override;
    uint32_t QueryFSBLVersion() override;
    // ---- end of firmware update and programs ----

    // ---- Tracking scan (QxXilinxLumoDeviceTracking.cpp) ----
    int SetTrackingScanPara(SQxTrackingScanPara* para, uint32_t outputRate) override;
    int GetTrackingScanPara(SQxTrackingScanPara* para) override;
    int SetToTrackingScanMode(SQxTrackingScanPara* out) override;
    int RestoreToNonTrackingScanMode(SQxTrackingScanPara* out) override;
    int EnableTrackingScan(uint8_t on) override;
    // ---- end of tracking scan ----

    // ---- Emulation mode (QxXilinxLumoDeviceEmulation.cpp) ----
    int IsSupportEmulationMode() override;
    int EnableEmulationMode(uint8_t on) override;
    int IsEnableEmulationMode(uint8_t& on) override;
    int ConfigEmulationResolution(uint32_t* wh) override;
    int GetEmulationResolution(uint32_t* wh) override;
    int ConfigEmulationParam(const char* dataDir, const char* paramDir, const char* prefix, OtherParam& other) override;
    int PushDetectImageData(const char* prefix, uint32_t noTrigger) override;
    // ---- end of emulation mode ----

    // The operations not built yet (the one list of QxPendingOperations.h).
    QX_PENDING_SENSOR(QX_PENDING_OVERRIDE)

private:
    // Runs a register operation when the command channel is there.
    template <class F>
    int _Checked(F&& f) {
        int rc = _IsValidDevice();
        return rc ? rc : f();
    }
    bool _IsCalibMode() const { return m_pROIMapping && m_bEnableCalibROI; }
    bool _IsBinCalib() const { return m_bBinMode && (m_sCapability & 0x00010000u); }
    int _SendLogisticsSpecialCommand(uint32_t id, const void* data, uint32_t length);
    int _SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right, bool format);
    int _Convert2CalibROI(const SQxLvROIRect& left, const SQxLvROIRect& right, int32_t rw, int32_t rh,
                          SQxLvROIRect out[2]);
    int _ReadROIBlock();
    int _NetConfig(const void* payload, uint32_t length);
    // Hands out a member made on the first query, made once under m_LazyLock.
    template <class T, class Make>
    bool _QueryLazy(CQxRef<T>& member, T** out, Make&& make);

    IQxROIMapping* m_pROIMapping = nullptr;
    // calibration (QxXilinxLumoDeviceCalib.cpp)
    void _CreateCalibMap();
    bool _LoadStereoMapFromDevice(IQxMemBlock** first, IQxMemBlock** second);
    int _UpdateCalibMap(uint8_t enable);
    int _EnableCalibROI(uint8_t enable, uint8_t force);
    void _InitResolutionScale();
    int _GetCommonFunctionFlag();
    void _OpenCalibration();  // open step 29
    bool _CacheName(const char* suffix, char path[256]) const;
    CQxRef<IQxMapData> m_pMapData;
    uint8_t m_sCommonFunctionFlag[8] = {};
    uint8_t m_bCalcRGB2DPoint = 0;
    CQxRef<IQxColourPointConvertor> m_pPointConvertorRef;  // holds m_pPointConvertor
    std::mutex m_ConvertorLock;                            // guards m_pPointConvertorRef, set once (callbacks read it)
    CQxRef<IQxColourPointConvertor> _PointConvertor();
    CQxXilinxPointConvertor* m_pPointConvertor = nullptr;
    CQxRef<IQxInnerFileSystemOpera> m_pFileSystem;
    CQxRef<IQxDeviceSensorInterface> m_pSensorInterface;
    std::mutex m_LazyLock;
    bool m_bLogisticsFloatResult = false;
    SQxVideoResolution m_sCalibResolution{0, 0};
    float m_fScaleX = 1.0f, m_fScaleY = 1.0f;
    // colour HDR processing of the centre images (QxXilinxLumoDeviceHDR.cpp)
    struct SQxLvRGBHDRProcessPara {
        uint8_t bEnabled = 0;
        uint32_t nLowExpNum = 0;     // frames per cycle before its end
        uint8_t bHaveBase = 0;       // a cycle end was seen since the start
        uint32_t nCycleCounter = 0;  // frames since the cycle start
        CQxRef<IQxMemBlock> pBlock;  // not otherwise used
        CQxRef<IQxSurface> pBase;    // the kept cycle-end image
        uint32_t nImageMode = 0;     // 0 every image, 1 overlays, 2 low exposures, 3 cycle ends
        SQxLvROIRect sMoltenPoolROI{};
        uint32_t nLastFrameIndex = 0;
    };
    void _RGBHDRProcessParaInit(SQxLvRGBHDRProcessPara* para);
    bool _CenterImageProcess(IQxSurface** image, uint32_t& frameWord);
    bool _RGBHDROverlayProcess(SQxLvRGBHDRProcessPara* para, IQxSurface** image);
    static void _ReleaseRGBHDRProcessPara(SQxLvRGBHDRProcessPara* para);
    SQxLvRGBHDRProcessPara m_sRGBHDRProcess;
    std::mutex m_HDRLock;  // the stream start prepares what the processing thread uses

    // exposure modes: the anti-reflection guard and a switch kept in the store
    int _AntiReflectGuard();
    int _StoreSwitch(uint32_t key, uint8_t on, uint8_t& member);
    // ---- end of Settings ----

    // ---- Tracking scan (QxXilinxLumoDeviceTracking.cpp) ----
    static constexpr int kiTrackingMinFrameRate = 1000, kiTrackingROIWidth = 64, kiTrackingROIHeight = 256;
    int _checkTrackingScanPara(const SQxTrackingScanPara& para);
    int32_t _findFltrRgnTh();
    void _getCurTrackingScanRelatedPara(SQxTrackingScanPara& para);
    void _setToTrackingScanRelatedPara(SQxTrackingScanPara& para, bool queryRate);
    int _readTrackingScanParaFromCamera(SQxTrackingScanPara* out);  // open
    // Processing thread: the line handed on now (an owned reference) or null.
    CQxRef<IQxLumoResultBlock> _laserLineDownSamplingProcess(IQxLumoResultBlock* block);
    // Processing thread: delivers a laser line, through the down-sampling
    // while tracking scan is on.
    void _DeliverDownSampled(IQxLumoResultBlock* block);
    struct SQxDownSampling {
        uint32_t nCount = 0;
        uint64_t nFirstTime = 0;   // µs
        uint64_t nTargetTime = 0;  // µs
        CQxRef<IQxLumoResultBlock> pHeld;
        bool bHeldDelivered = false;  // the held line went out already
    };
    // Guards the parameters, the switch and the down-sampling state: the
    // processing thread and callers meet here.
    std::mutex m_TrackingLock;
    SQxTrackingScanPara m_sTrackingScanPara{};
    SQxTrackingScanPara m_sTrackingScanParaBackUp{};
    bool m_bTrackingScanParaValid = false;
    bool m_bTrackingScan = false;
    SQxDownSampling m_sDownSampling;
    // ---- end of tracking scan ----

    // ---- Emulation mode (QxXilinxLumoDeviceEmulation.cpp) ----
    int _SetDetectFullROI(const SQxLvROIRect rects[4]);
    int _ConfigEmulationParam(const char* dataDir, const char* paramDir, const char* prefix, OtherParam& other);
    uint32_t m_nSavedTriggerMode = 1;  // the trigger mode before emulation
    // ---- end of emulation mode ----

    // ---- Camera cover, servo, geometry (QxXilinxLumoDeviceCover.cpp, QxXilinxLumoDeviceGeometry.cpp) ----
    int _SetServoCycle(uint32_t cycle);
    int _GetServoCycle(uint32_t& cycle);
    int _SetServoPlusWidth(uint32_t width);
    int _GetServoPlusWidth(uint32_t& width);
    int _SetServoData(const SQxLvServoData& data);
    int _GetServoData(SQxLvServoData* data);
    // Open: the servo record read and, when invalid, reset; the cycle sent.
    void _ReadServoData();
    // The cover face of the swing motor, null without one.
    IQxSwingMotorCoverInterface* _CoverInterface();
    int _LoadResultRT(double* m);
    int _TraceTableSize(uint32_t& size);
    SQxLvServoData m_sServoData{2, {200000, 50000}, 2000000, 100, 10};
    std::atomic<uint8_t> m_bCameraCovered{0};
    bool m_bEncodeNoToTimeStamp = false;
    // ---- end of camera cover, servo, geometry ----
    // ---- firmware update and programs (QxXilinxLumoDeviceFirmware.cpp) ----
    int _ProgramMsg(uint32_t sub, const void* data, uint32_t length);
    std::mutex m_PgmListLock;
    std::vector<SQxSystemProjectInfo> m_PgmList;  // the last list read; QueryPgmList hands it out
    // ---- end of firmware update and programs ----

protected:
    CQxXilinxLumoDevice();
    ~CQxXilinxLumoDevice() override;

private:
    bool _Init(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool, const SQxLvEyeDeviceInfoEx* info);
    int _IsValidDevice() const { return m_pCmdExecuter ? 0 : keErrorCode_DeviceNotOpened; }
    int _OpenSetup(IQxDeviceHardwareFactory* hw);
    // the steps of _OpenSetup, in their order
    void _ReadPhases(IQxDeviceCmdChannel& ch, IQxDeviceHardwareFactory* hw);
    int _ReadStreamFormat(IQxDeviceCmdChannel& ch);
    int _ReadQMatrix(IQxDeviceCmdChannel& ch);
    void _ReadCalibration(IQxDeviceCmdChannel& ch);
    int _ReadDetectROI(IQxDeviceCmdChannel& ch);
    void _ReadAppData(IQxDeviceCmdChannel& ch, IQxDeviceHardwareFactory* hw);
    void _ReadFrameLayout(IQxDeviceCmdChannel& ch);
    void _CreateHardwareObjects(IQxDeviceCmdChannel& ch, IQxDeviceHardwareFactory* hw);
    void _ReadConversion();
    void _ReadCompensation(IQxDeviceCmdChannel& ch);
    void _ReadCaptureModes(IQxDeviceCmdChannel& ch);
    int _ReadFeature(IQxDeviceCmdChannel& ch);
    void _ReadTimeSupport(IQxDeviceCmdChannel& ch);
    void _ReleaseHardware();
    void _ReadAppParams();
    void _ReadAppSwitches();
    void _CreateCheckers();
    void _BeginConvert();
    void _EndConvert();
    int _SwitchDebugMode(uint32_t mode);
    // The sensor's application algorithm on (stream start) or off; the
    // result is not reported.
    void _EnterAppAlgo();
    void _ExitAppAlgo();
    // Work mode of a single shot: images alone (2) when the left window is
    // wider than the sensor sends with laser lines, else lines with images (1).
    uint32_t _SingleShotWorkMode() const {
        return (m_nProjectType != 3 && uint32_t(m_sDetectROI[0].nRight - m_sDetectROI[0].nLeft) > m_nMaxROIWidth) ? 2
                                                                                                                  : 1;
    }
    bool _IsEnableSwingMotor();
    bool _SwingScanModeOne();
    // The listener of status and data notices, with a reference of its own,
    // so that a SetNotify meanwhile cannot release it under the caller.
    CQxRef<IQxDeviceNotify> _Notify();
    void _ReportStatus(uint32_t status);
    void _ReportOnlineChange();
    int _RefreshVersionText();
    void _OnStreamEndedOffline();
    void _ClearReceiveState();
    void _LogStreamCounters();
    int _ChunkedRead(uint32_t address, unsigned char* data, uint32_t length);
    int _ChunkedWrite(uint32_t address, const unsigned char* data, uint32_t length);

    // receive path
    void _HandlePush(int32_t kind, IQxMemBlock* block, const uint8_t* data, uint32_t length);
    // Pushes 1 and 7 for the test factory's notifier (QxXilinxLumoDeviceTestData.cpp).
    void _NotifyTestData(int32_t kind, const uint8_t* data, uint32_t length);
    void _HandleTransData(const uint8_t* data, uint32_t length);
    void _HandleSwingTimeOut(const uint8_t* data, uint32_t length);
    void _QueueBlock(int32_t kind, CQxRef<IQxMemBlock> block, uint64_t bytes, const char* lossText);
    bool _ParseFrameId(IQxMemBlock* block, uint32_t& id, uint64_t* bytes = nullptr);
    bool _IsLostLaserFrameId(uint32_t id);
    bool _PushLaserData(CQxRef<IQxMemBlock> block, bool& kept);
    void _PushCacheLaserData();
    int _GetLaserDataFromFrameId(const SQxXilinxGetLaserData& range);
    void _OnRequestLoop(IQxEvent* stop);

    // processing path: the processing thread takes the pushes in order,
    // prepares laser frames (parse, images, counters, all order dependent),
    // lets the workers make and decode the blocks, and delivers them in the
    // order taken; any other push waits until the frames before it are out.
    struct SQxLaserJob {
        CQxRef<IQxMemBlock> pFrame;  // the frame's block
        bool bPrefix = false;
        int32_t nRc = 0;
        SQxLumoLaserFrameInfo sInfo;
        SQxLumoBlockSource sSrc;  // its surfaces are the ones held below
        CQxRef<IQxSurface> pLeft, pRight, pColor, pColorLookup;
        CQxRef<IQxDataBlock> pOut;  // the block made by the worker
        bool bAhead = false;        // decode ahead into the block's buffer
        int32_t nAheadType = 0;
        SQxLaserResultAfterProcParam sAhead;
        // Releases the surfaces (the block made holds its own).
        void DropSurfaces() {
            for (CQxRef<IQxSurface>* p : {&pLeft, &pRight, &pColor, &pColorLookup}) p->reset();
            sSrc.pLeft = sSrc.pRight = sSrc.pColor = sSrc.pColorLookup = nullptr;
        }
    };
    void _OnProcessLoop(IQxEvent* stop);
    bool _PumpStream();
    bool _NextMadeJob(uint32_t& slot, uint32_t timeoutMs);
    void _DeliverJob(SQxLaserJob& job);
    void _DropJobs();
    static void _ReleaseJob(SQxLaserJob& job);
    static void _RunLaserJob(void* self, uint32_t slot);
    static void _MakeLaserBlock(SQxLaserJob& job);
    void _ProcessElement(const SQxXilinxPushDataEle& ele);
    int _PrepareLaserJob(bool prefix, IQxMemBlock* block, bool singleShot, SQxLaserJob& job);
    int _CreateCustomResultBlock(bool prefix, IQxMemBlock* block, bool singleShot, IQxDataBlock** out);
    int _GetOutputData(int32_t type, IQxDataBlock** out, bool singleShot);
    // infrared marks: a mark frame (push 5, single shot of type 18) and a
    // trace result (push 10005) into their blocks; 0 or a code.
    int _CreateInfraredMarkBlock(IQxMemBlock* block, IQxDataBlock** out);
    int _CreateInfraredTraceBlock(IQxMemBlock* block, IQxDataBlock** out);
    void _OnNormalModeOutputData(IQxLumoResultBlock* block);
    // logistics: delivery in logistics mode (QxXilinxLumoDeviceLogistics.cpp),
    // on the processing thread only.
    struct SQxLogisticsDelivery {
        CQxRef<IQxLumoResultBlock> pPending;                          // the finished line waiting for its result
        std::deque<SQxXilinxPushDataEle> deferred;                    // taken while a line waits, not yet handled
        std::deque<std::pair<CQxRef<IQxUnknown>, uint32_t>> results;  // {object results, part index}
        uint32_t nPartIndex = 0;
        uint32_t nState = 3;
    };
    bool _IsLogisticsMode() const { return m_nProjectType == 2 && m_nDetectType == 22; }
    void _PumpLogistics();
    void _ResetLogistics();
    void _OnLogisticsElement(const SQxXilinxPushDataEle& ele);
    void _OnLogisticsLine(IQxMemBlock* frame);
    void _PairLogistics();
    void _DeliverLogisticsPending(IQxUnknown* addition);
    int _CreateLogisticsDataBlock(IQxMemBlock* block, IQxDataBlock** out);
    SQxLogisticsDelivery m_Logistics;
    int _CreateSurfaceFromResult(const SQxLumoImageArea& area, IQxMemBlock* block, const uint8_t* frame,
                                 uint64_t length, bool left, IQxSurface** out);
    int _CreateSurface(const uint8_t* data, uint64_t length, IQxMemBlock* block, IQxSurface** out,
                       uint32_t& frameIndex);
    int _OnOutputCenterImage(IQxMemBlock* block, IQxSurface** out, uint32_t& frameIndex);
    void _OutputColorImageBlock(IQxSurface* color);
    void _ReleaseColorImages(bool all);
    void _UpdateFrameParam();
    // colour and stereo image settings
    void _UpdateLRPixelFormat();
    void _ReadColorOutput(IQxDeviceCmdChannel& ch);
    void _FitColorROI(SQxLvROIRect& colour, int64_t width, int64_t height);

    SQxLumoFrameFormat _FrameFormat(bool prefix) const;

    // links and owned objects
    CQxRef<IQxRandomMemBlockPool> m_pMemPool;
    CQxRef<IQxSurfacePool> m_pSurfacePool;
    CQxRef<IQxDeviceNotify> m_pNotify;  // replaced under m_NotifyLock; read through _Notify()
    std::mutex m_NotifyLock;
    IQxDeviceListener* m_pListener = nullptr;
    CQxRef<IQxDeviceCmdChannel> m_pCmdExecuter;
    std::atomic<IQxEyeDeviceDataCallBack*> m_pDataCallBack{nullptr};
    CQxRef<IQxSignal> m_pStopSignal;
    std::mutex m_StopSignalLock;  // guards m_pStopSignal against fire and replace
    CQxRef<IQxSwingMotorDevice> m_pSwingMotor;
    CQxRef<IQxHardwareLaserLight> m_pLaserLight;
    CQxRef<IQxHardwareStrobeLaser> m_pStrobeLaser;
    CQxRef<IQxHardwareLaserAlgo> m_pLaserAlgo;
    CQxRef<IQxRGBCamera> m_pRGBCamera;
    CQxRef<IQxHardwareStatusInfo> m_pStatusInfo;
    CQxRef<IQxDeviceCalibDataOpera> m_pCalibDataOpera;
    CQxRef<IQxDeviceDebugInterface> m_pDebugInterface;
    CQxRef<IQxDeviceAppDataStore> m_pAppDataStore;
    CQxRef<IQxLumotrixProductInterface> m_pProductInterface;
    CQxRef<IQxTimeStampConvertSuite> m_pTimeStampCheck;
    CQxRef<IQxTimeStampConvertSuite> m_pRGBTimeStampCheck;
    CQxRef<IQxValueConvertSuite> m_pFrameCheck;
    CQxRef<IQxValueConvertSuite> m_pRGBFrameCheck;
    CQxRef<IQxValueConvertSuite> m_pEncoderCheck;
    CQxRef<IQxValueConvertSuite> m_pRGBEncoderCheck;

    // identity and sensor properties
    SQxLvEyeDeviceInfoEx* m_pDeviceInfo = nullptr;  // owned copy of the record
    uint32_t m_sCapability = 0;
    uint32_t m_nProjectType = 0;
    uint32_t m_nFrameIdMode = 0;
    uint32_t m_nFrameRate = 0;
    double m_dTickPeriod = 0;
    double m_dEncoderTimeFactor = 0;
    uint32_t m_nFrameHeadSize = 0;
    uint32_t m_nFrameHeadTail = 0;
    uint32_t m_nMaxLinePoints = 0;
    uint32_t m_nMaxROIWidth = 512, m_nMinROIWidth = 64;
    uint32_t m_nScaleX = 1, m_nScaleY = 1;
    SQxVideoResolution m_sResolution{0, 0};
    SQxVideoResolution m_sOutResolution{0, 0};
    uint8_t m_bBinMode = 0;
    double m_dQMatrix[16] = {};
    SQxLvROIRect m_sDetectROI[2] = {};
    SQxLvROIRect m_sCalibROI[2] = {};
    uint8_t m_bPhaseValid[3] = {};
    std::vector<SQxLumoZCompensateData> m_ZCompensate;

    // threads, queues, synchronisation
    std::recursive_mutex m_DeviceLock;
    CQxRef<IQxThread> m_pProcessThread;
    CQxRef<IQxThread> m_pRequestThread;
    CQxRef<IQxEvent> m_pStopEvent;
    CQxRef<IQxEvent> m_pStopFinishEvent;
    CQxRef<IQxEvent> m_pWakeEvent;  // set by every push, so the processing thread wakes at once
    std::atomic<int32_t> m_eProcessStatus{keXilinxDevStatus_Idle};
    // stream generations: counted by every start; the processing thread keeps
    // the one it set up for, so a stream restarted before it saw the stop
    // still gets a set-up of its own.
    std::atomic<uint32_t> m_nStreamGeneration{0};
    uint32_t m_nProcessGeneration = 0;  // processing thread only
    bool _StreamGoesOn() const;         // delivering thread: not stopped, not restarted since the set-up
    // The stream's counters, push queue, frame order, resend requests and
    // lost-frame table.
    SQxStreamCounters m_Counters;
    CQxPushQueue m_PushQueue;
    CQxStreamOrder m_Order{m_PushQueue, m_Counters};
    SQxStreamCounts m_StreamStart;  // the counters when the stream started
    CQxOrderedWorkPool m_DecodePool;
    // Queued frames the processing thread makes itself; the workers take
    // those beyond.
    static constexpr uint32_t kInlineBacklog = 4;
    // How long the processing thread waits for the next frame of a flowing
    // stream before it sleeps (about what a sleep and a wake-up cost).
    static constexpr uint32_t kSpinForFrameUs = 8;
    std::vector<SQxLaserJob> m_Jobs;  // one per pool slot
    // Delivery on the receive thread: one thread delivers at a time (the
    // token). The receive thread delivers a pushed line itself, on its own
    // thread, when its read ended at the line's end and nothing is queued or
    // in flight; the processing thread delivers everything queued, holding
    // the token until the queue has drained. Inside a delivery on the
    // receive thread other threads read the connection (a command waiting
    // for its reply, and the processing thread once the delivery has taken
    // kTakeOverReadUs), and what they read is queued.
    enum EQxDeliverer : int32_t { keDeliverer_None = 0, keDeliverer_Receive = 1, keDeliverer_Process = 2 };
    static constexpr uint32_t kTakeOverReadUs = 4000;
    static constexpr uint32_t kPumpSliceUs = 1000;  // one read of the processing thread meanwhile
    // The processing thread's looks between wake-ups: during a stream (a
    // delivery on the receive thread is taken over at most kLookMs after it
    // is due) and while no stream runs.
    static constexpr uint32_t kLookMs = 4;
    static constexpr uint32_t kIdleLookMs = 50;
    uint32_t _NextLookMs(bool active) const;
    mutable std::mutex m_DeliverLock;
    std::atomic<int32_t> m_eDeliverer{keDeliverer_None};  // written under m_DeliverLock
    std::atomic<int64_t> m_nReceiveDeliveryStart{0};  // steady clock ns of the delivery on the receive thread, 0: none
    SQxLaserJob m_ReceiveJob;                         // the receive thread's line
    bool _DeliverOnReceiveThread(IQxMemBlock* frame);
    bool _TakeDeliveryToken();  // processing thread: false while the receive thread delivers
    void _ReturnDeliveryToken();
    bool _ReceiveDeliveryOverdue() const;
    // Other threads: until a delivery on the receive thread has ended.
    void _WaitReceiveDelivery() const;
    // The consumer's last request (processing thread only): what the
    // workers decode the next frames into.
    bool m_bAheadKnown = false;
    int32_t m_nAheadType = 0;
    SQxLaserResultAfterProcParam m_sAheadParam;

    // status
    std::atomic<bool> m_bInstalled{true};
    std::atomic<bool> m_bCapturing{false};
    std::atomic<bool> m_bOnline{false};
    std::atomic<uint8_t> m_bLastOnline{0};  // the state last reported (heartbeat and channel threads)
    std::atomic<uint8_t> m_bNeedNotifyAutoStop{0};
    std::atomic<bool> m_bStreamEndedOffline{false};  // the stop now due ends a stream lost while offline
    uint32_t m_nHeartbeatFailures = 0;
    CQxRef<IQxSignal> m_pAckSignal;
    uint64_t m_tLastHeartbeatMs = 0;  // steady clock
    int32_t m_nDetectType = -1;
    uint32_t m_nImageDataMode = 0;
    uint8_t m_bAutoSwitchMode = 0;
    uint32_t m_nAutoSwitchMode = 0;
    uint8_t m_nTransPicMode = 0;
    uint8_t m_bStreamDisabled = 0;
    std::atomic<int32_t> m_nLastPushType{0};
    uint32_t m_nTransDataReceived = 0, m_nTransDataSize = 0;
    CQxRef<IQxMemBlock> m_pTransDataBlock;
    float m_fSwingAngleResolution = 0.1f;
    float m_fLastSwingAngle = 0;
    uint8_t m_bSwingForward = 1;
    uint64_t m_nStartTimeStamp = 0;
    uint8_t m_bAutoRotateAngle = 1;

    // settings cached at open
    uint8_t m_bEnableCalibROI = 1;
    uint8_t m_bSupportFeatureData = 0;
    uint16_t m_nFeatureFlags = 0, m_nPupilDistance = 0;
    uint8_t m_bSupportSideCapture = 0;
    uint32_t m_nSideCaptureExpose = 0;
    uint8_t m_bSupportLowExp = 0, m_bLowExp = 0;
    uint32_t m_nCaptureMode = 0;
    uint8_t m_bSupportCaptureMode = 0;
    uint8_t m_bSupportMulRate = 0, m_bMulRateHDR = 0;
    uint8_t m_bSupportTrigDelay = 0;
    uint8_t m_bSupportTimeStamp = 0, m_bTimeStamp = 0;
    int32_t m_eRGBRotateType = -1;
    uint8_t m_bRGBRotateTypeRead = 0;
    uint8_t m_bAutoCoverControl = 0;
    uint32_t m_nAutoCoverParam[3] = {500, 2000, 10};
    uint8_t m_bServoInstallRead = 0, m_bInstallServoMotor = 0;
    uint8_t m_bCompress = 1;
    uint8_t m_bLocalMapDataLoad = 0;
    uint32_t m_nLeftEyeOriginWord = 0;
    uint8_t m_bLeftEyeOrigin = 0;
    double m_dLeftEye2Stereo[16] = {}, m_dStereo2LeftEye[16] = {};
    uint32_t m_nDetectEnvLevel[2] = {0xFFFFFFFF, 0};
    double m_dMaxWorkRange[2] = {0, 0};
    float m_fROIOffsetAngle[2] = {0, 0};
    uint32_t m_nLRRGBExpose = 5000;
    uint8_t m_bISPAWB = 1, m_bISPCCM = 1, m_bISPBeautify = 0;
    uint32_t m_eLeftImageType = 7, m_eRightImageType = 7;
    uint8_t m_bColorData = 0, m_bSwingDebugMode = 0, m_bSaveOriData = 0, m_bOnlyOriImage = 0;

    // images of the frames and of the colour camera
    std::atomic<uint32_t> m_nImageBitDepth{8}, m_nImageAlignPos{0};
    CQxMultiThreadQueue<CQxRef<IQxSurface>> m_RGBSurfaceQueue;  // colour images waiting for the next laser frame
    std::mutex m_SurfaceLock;                                   // guards the two surfaces below
    CQxRef<IQxSurface> m_pLastRGBSurface;                       // last colour image pushed by the sensor
    CQxRef<IQxSurface> m_pColorSurface;                         // colour image kept for colouring laser points
    uint32_t m_nRGBFrameIndex = 0;
    uint8_t m_bRotateRGBImage = 1;
    std::mutex m_ImageCacheLock;
    std::vector<uint8_t> m_LeftImageCache, m_RightImageCache;

    // Conversion data handed to every result block (read only there).
    CQxXilinxDeviceFrameParamData m_FrameParam;
};

// Makes the device for an information record of device type 4.
bool QxCreateXilinxLumoDevice(const SQxLvEyeDeviceInfoEx* info, IQxSurfacePool* surfacePool,
                              IQxRandomMemBlockPool* memPool, IQxEyeDevice** out);
