// Answers of a device for every operation it does not implement: codes
// keErrorCode_NotSupported, flags false, values 0, pointers null. Only for
// the device kinds that really lack operations (the plug-in devices: control
// boards, laser eyes, smart cameras) and the test doubles standing for them.
// The built-in sensor does not derive from it: it overrides every operation,
// and the ones not built yet are on the list of QxPendingOperations.h.
#pragma once
#include "device/QxDeviceInterfaces.h"

// The answers for the operations of every device and eye device are the
// plug-in interface's (CQxDeviceDefaults, CQxEyeDeviceDefaults).
class CQxLumotrixDeviceDefaults : public CQxEyeDeviceDefaults<IQxLumotrixDevice>,
                                  public IQxDeviceCalibInterface,
                                  public IQxTriggerInterface,
                                  public IQxDeviceEthConfig,
                                  public IQxDeviceUpdateInterface {
public:
    // IQxDevice
    uint32_t GetDeviceType() override { return keDeviceType_Lumotrix; }
    // IQxEyeDetectDevice
    // IQxLumoDevice
    uint32_t GetHardWareVersion() override { return 0; }
    int SetLaserParam(uint32_t) override { return keErrorCode_NotSupported; }
    int GetLaserParam(uint32_t&) override { return keErrorCode_NotSupported; }
    int Detect(IQxLumoResultBlock**) override { return keErrorCode_NotSupported; }
    int PreAutoDetect() override { return keErrorCode_NotSupported; }
    int BeginGetAutoDetect(uint32_t, IQxEyeDeviceDataCallBack*, IQxSignal**) override {
        return keErrorCode_NotSupported;
    }
    int GetAutoDetectBlock(IQxLumoResultBlock**, uint32_t) override { return keErrorCode_NotSupported; }
    int EndGetAutoDetect() override { return keErrorCode_NotSupported; }
    int PostEndAutoDetect() override { return keErrorCode_NotSupported; }
    bool IsAutoDetecting() override { return false; }
    int EnableAutoSwitchMode(void*, uint8_t, EQxLvEyeDataWorkMode) override { return keErrorCode_NotSupported; }
    int SetDetectInterval(int) override { return keErrorCode_NotSupported; }
    int GetDetectInterval() override { return keErrorCode_NotSupported; }
    int ConfigImgBitMode(uint32_t) override { return keErrorCode_NotSupported; }
    int EnableTransPicMode(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsEnableTransPicMode() override { return 0; }
    int EnableAccelerator(uint8_t) override { return keErrorCode_NotSupported; }
    int SetTriggerMode(uint32_t) override { return keErrorCode_NotSupported; }
    int GetTriggerMode(uint32_t&) override { return keErrorCode_NotSupported; }
    int EnableDynamicROI(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsEnableDynamicROI(int*) override { return 0; }
    int SetGap(uint16_t) override { return keErrorCode_NotSupported; }
    int SetTriggerN(uint32_t, uint32_t) override { return keErrorCode_NotSupported; }
    void EnableCallBackMode(uint8_t) override {}
    bool IsCallBackMode() override { return false; }
    bool QuerySwingDevice(IQxSwingMotorDevice**) override { return false; }
    bool QueryRGBCamera(IQxRGBCamera**) override { return false; }
    bool QueryHardwareLaserAlgo(IQxHardwareLaserAlgo**) override { return false; }
    int SetCustomCommand(uint16_t, uint16_t, uint32_t) override { return keErrorCode_NotSupported; }
    int ReadCustomCommand(uint16_t, uint16_t, uint32_t&) override { return keErrorCode_NotSupported; }
    int EnableHeartBeat(uint8_t, uint8_t, uint32_t, uint32_t) override { return keErrorCode_NotSupported; }
    int WriteSPICustomData(const unsigned char*, int) override { return keErrorCode_NotSupported; }
    int SendEyeCmd(int, const unsigned char*, int, unsigned char*, int) override { return keErrorCode_NotSupported; }
    int UpdateInfo() override { return keErrorCode_NotSupported; }
    int EnableCheckTrigger(uint8_t) override { return keErrorCode_NotSupported; }
    int EnableStreamListener(uint8_t, uint32_t) override { return keErrorCode_NotSupported; }
    int SwitchImageDataMode(EQxLvEyeDataWorkMode) override { return keErrorCode_NotSupported; }
    uint32_t GetImageDataMode() override { return 0; }
    void EnableSwitchModeWhenDetect(uint8_t) override {}
    uint8_t IsEnableSwitchModeWhenDetect() override { return 0; }
    void EnableAutoRotateAngle(uint8_t) override {}
    bool IsEnableAutoRoateAngle() override { return false; }
    void OnNotify(EQxDeviceWorkStatus) override {}
    uint8_t IsStopStream() override { return 0; }
    // IQxLumotrixDevice
    uint32_t GetProjectType() override { return 0; }
    int GetOriResolution(SQxVideoResolution&) override { return keErrorCode_NotSupported; }
    int GetCalibResolution(SQxVideoResolution&) override { return keErrorCode_NotSupported; }
    int Detect(uint32_t, IQxDataBlock**) override { return keErrorCode_NotSupported; }
    int QueryParamRange(EQxDeviceParamType, uint32_t&, uint32_t&) override { return keErrorCode_NotSupported; }
    int WriteUserData(uint32_t, const unsigned char*, uint32_t) override { return keErrorCode_NotSupported; }
    int ReadUserData(uint32_t, unsigned char*, uint32_t) override { return keErrorCode_NotSupported; }
    int QueryRealROI(SQxLvROIRect&, SQxLvROIRect&) override { return keErrorCode_NotSupported; }
    bool QueryHardwareStatusInfo(IQxHardwareStatusInfo**) override { return false; }
    bool QueryFileSystemOpera(IQxInnerFileSystemOpera**) override { return false; }
    bool QueryMapData(IQxMapData**) override { return false; }
    double GetRuntime(int*) override { return 0; }
    int WriteCapability(uint32_t) override { return keErrorCode_NotSupported; }
    int ReadCapability(uint32_t&) override { return keErrorCode_NotSupported; }
    uint8_t IsOnlyResult(int*) override { return 0; }
    int EnableOriPoint(uint8_t) override { return keErrorCode_NotSupported; }
    bool IsSupportLowPower() override { return false; }
    int EnableLowPowerMode(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableLowPowerMode(uint8_t&) override { return keErrorCode_NotSupported; }
    int EnterLowPowerDuration(double) override { return keErrorCode_NotSupported; }
    int GetLowPowerIntervalDurataion(double&) override { return keErrorCode_NotSupported; }
    int SetLowPowerLevel(int) override { return keErrorCode_NotSupported; }
    int GetLowPowerLevel(int&) override { return keErrorCode_NotSupported; }
    int EnableGaussModeEx(uint8_t, uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableGaussModeEx(uint8_t*, uint8_t*) override { return keErrorCode_NotSupported; }
    void EnableLogisticsFloatResult(uint32_t) override {}
    int WriteAppData(uint32_t, const unsigned char*, uint32_t) override { return keErrorCode_NotSupported; }
    int ReadAppData(uint32_t, unsigned char*, uint32_t) override { return keErrorCode_NotSupported; }
    void OnlyTransOriImage(uint8_t) override {}
    uint32_t QuerySupportMaxROIWidth() override { return 0; }
    uint32_t QuerySupportMinROIWidth() override { return 0; }
    int GetCalibROI(SQxLvROIRect&, SQxLvROIRect&) override { return keErrorCode_NotSupported; }
    int UpdateROI() override { return keErrorCode_NotSupported; }
    int GetPLVersion(char*) override { return keErrorCode_NotSupported; }
    void GetSensorStatus(unsigned char*) override {}
    int SendDataToPeta(const unsigned char*, uint32_t) override { return keErrorCode_NotSupported; }
    int ActivePetaLinux(uint8_t) override { return keErrorCode_NotSupported; }
    int EnableOutputLaserLine(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsEnableOutputLaserLine(int*) override { return 0; }
    int EnableOutputCoalData(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsEnableOutputCoalData(int*) override { return 0; }
    int SendCustomTransData(const unsigned char*, uint32_t) override { return keErrorCode_NotSupported; }
    int ActivePSChannel(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t QueryStreamStatus(int*) override { return 0; }
    int RenameDeviceName(const char*) override { return keErrorCode_NotSupported; }
    int QueryPetaLinuxVer(char*) override { return keErrorCode_NotSupported; }
    bool IsSupportBin() override { return false; }
    int EnableBinMode(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsEnableBinMode(int*) override { return 0; }
    void QueryResolutionScale(float&, float&) override {}
    int GetRunningFPS(int*) override { return keErrorCode_NotSupported; }
    int SetLimitFPS(int) override { return keErrorCode_NotSupported; }
    int GetLimitFPS(int*) override { return keErrorCode_NotSupported; }
    uint32_t GetSensorChipType(int*) override { return 0; }
    uint32_t QueryCurCapFlag() override { return 0; }
    int SetPostFrameNum(uint32_t) override { return keErrorCode_NotSupported; }
    int GetPostFrameNum(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetFineTune(float) override { return keErrorCode_NotSupported; }
    int GetFineTune(float&) override { return keErrorCode_NotSupported; }
    int SetSpeedMode(uint32_t) override { return keErrorCode_NotSupported; }
    int GetSpeedMode(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetSpeedCoe(float) override { return keErrorCode_NotSupported; }
    int GetSpeedCoe(float&) override { return keErrorCode_NotSupported; }
    int SetRGBDOffsetDistance(float) override { return keErrorCode_NotSupported; }
    int GetRGBDOffsetDistance(float&) override { return keErrorCode_NotSupported; }
    int UpdateCalibParam() override { return keErrorCode_NotSupported; }
    void EnableSaveOriData(uint8_t) override {}
    uint8_t IsEnableSaveOriData() override { return 0; }
    bool IsOnline() override { return false; }
    bool QueryAppDataStore(IQxDeviceAppDataStore**) override { return false; }
    int GetDateTime(SQxDateTime&) override { return keErrorCode_NotSupported; }
    int SetDateTime(const SQxDateTime&) override { return keErrorCode_NotSupported; }
    int SetGraySource(EQxGrayValueSource) override { return keErrorCode_NotSupported; }
    int GetGraySource(EQxGrayValueSource&) override { return keErrorCode_NotSupported; }
    int GetEncoderStatus(uint32_t*) override { return keErrorCode_NotSupported; }
    int ResetEncoder() override { return keErrorCode_NotSupported; }
    bool IsSupportIntensityData() override { return false; }
    bool IsSupportAsyncRGBD() override { return false; }
    int SetOutputLaserInterval(uint32_t) override { return keErrorCode_NotSupported; }
    int GetOutputLaserInterval(uint32_t&) override { return keErrorCode_NotSupported; }
    int EnableOutputTearData(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsEnableOutputTearData(int*) override { return 0; }
    int DisableStream(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsDisableStream(int*) override { return 0; }
    int EnableReSync(uint8_t) override { return keErrorCode_NotSupported; }
    int ReSyncSample(uint8_t) override { return keErrorCode_NotSupported; }
    int EnableCalcRGB2DPoint(uint8_t) override { return keErrorCode_NotSupported; }
    int EnableTrans3DRGBImage(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsEnableTrans3DRGBImage(int*) override { return 0; }
    bool GetLaserResultSurface(IQxSurface**) override { return false; }
    void EnableColorData(uint8_t) override {}
    uint8_t IsEnableColorData() override { return 0; }
    void EnableSwingDebugMode(uint8_t) override {}
    int GetScaleXY(int&, int&) override { return keErrorCode_NotSupported; }
    bool QueryDebugInterface(IQxDeviceDebugInterface**) override { return false; }
    bool QueryCalibDataOpera(IQxDeviceCalibDataOpera**) override { return false; }
    bool QueryHardwareLaserLight(IQxHardwareLaserLight**) override { return false; }
    bool QueryHardwareStrobeLaser(IQxHardwareStrobeLaser**) override { return false; }
    bool QueryProductInterface(IQxLumotrixProductInterface**) override { return false; }
    bool QuerySensorInterface(IQxDeviceSensorInterface**) override { return false; }
    int GetRGBImage(IQxSurface**) override { return keErrorCode_NotSupported; }
    int CoverCamera(uint8_t) override { return keErrorCode_NotSupported; }
    int IsCameraCovered(bool&) override { return keErrorCode_NotSupported; }
    int EnableAutoCoverControl(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsEnableAutoCoverControl() override { return 0; }
    int SetAutoCoverControlParam(SQxAutoCoverControlParam) override { return keErrorCode_NotSupported; }
    int GetAutoCoverControlParam(SQxAutoCoverControlParam&) override { return keErrorCode_NotSupported; }
    bool IsSupportIOControl() override { return false; }
    int EnableIOControl(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableIOControl(uint8_t&) override { return keErrorCode_NotSupported; }
    int SetIODbdTh(uint32_t) override { return keErrorCode_NotSupported; }
    int GetIODbdTh(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetCameraServoPola(uint32_t) override { return keErrorCode_NotSupported; }
    int GetCameraServoPola(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetCameraServoStatusPlusWidth(EQxServoStatusType, uint32_t) override { return keErrorCode_NotSupported; }
    int GetCameraServoStatusPlusWidth(EQxServoStatusType, uint32_t&) override { return keErrorCode_NotSupported; }
    int SetCameraServoSpeedCycle(uint32_t) override { return keErrorCode_NotSupported; }
    int GetCameraServoSpeedCycle(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetCameraServoWaitTime(uint32_t) override { return keErrorCode_NotSupported; }
    int GetCameraServoWaitTime(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetCameraServoMoveCount(uint32_t) override { return keErrorCode_NotSupported; }
    int GetCameraServoMoveCount(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetServoPlusWidth(int) override { return keErrorCode_NotSupported; }
    bool IsSupportCameraServo() override { return false; }
    bool IsSupportLinearActuator() override { return false; }
    int SetSupportLinearActuatorDevice(uint8_t) override { return keErrorCode_NotSupported; }
    int LinearActuatorFindZero() override { return keErrorCode_NotSupported; }
    int LinearActuatorMFindZero() override { return keErrorCode_NotSupported; }
    int EnableLinearActuatorCover(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableLinearActuatorCover(uint8_t&) override { return keErrorCode_NotSupported; }
    int LinearActuatorSaveClosePos() override { return keErrorCode_NotSupported; }
    int SetServoDefaultPlusWidth(uint32_t) override { return keErrorCode_NotSupported; }
    int GetServoDefaultPlusWidth(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetOpenCoverRound(int) override { return keErrorCode_NotSupported; }
    int GetOpenCoverRound(int&) override { return keErrorCode_NotSupported; }
    int SetDustOpenAngle(int) override { return keErrorCode_NotSupported; }
    int GetDustOpenAngle(int&) override { return keErrorCode_NotSupported; }
    int SetCloseCoverOffset(int) override { return keErrorCode_NotSupported; }
    int GetCloseCoverOffset(int&) override { return keErrorCode_NotSupported; }
    void EnableConvertEncodeNoToTimeStamp(uint8_t) override {}
    int GetOffsetFromAngle(float, uint32_t*) override { return keErrorCode_NotSupported; }
    bool IsSupportHighFrequenceFallingEdge() override { return false; }
    bool IsSupportStaticPanelCalib() override { return false; }
    int SetROIOffsetAngle(float, float) override { return keErrorCode_NotSupported; }
    int GetROIOffsetAngle(float&, float&) override { return keErrorCode_NotSupported; }
    int GetROITraceTableSize(uint32_t*) override { return keErrorCode_NotSupported; }
    int GetROITraceTable(uint32_t*, uint32_t*, uint32_t) override { return keErrorCode_NotSupported; }
    int IsRgbImageRotate180(uint8_t&) override { return keErrorCode_NotSupported; }
    int SetRgbImageRotate180(uint8_t) override { return keErrorCode_NotSupported; }
    int CheckNetworkSpeed(uint32_t*) override { return keErrorCode_NotSupported; }
    int SetPupilDistance(uint32_t) override { return keErrorCode_NotSupported; }
    int GetPupilDistance(uint32_t&) override { return keErrorCode_NotSupported; }
    int EnableQuickMode(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableQuickMode(uint8_t&) override { return keErrorCode_NotSupported; }
    int EnableRotateRGBImage(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableRotateRGBImage(uint8_t&) override { return keErrorCode_NotSupported; }
    int SetRGBImageRotateType(EQxImageRotateType) override { return keErrorCode_NotSupported; }
    int GetRGBImageRotateType(EQxImageRotateType&) override { return keErrorCode_NotSupported; }
    int AddWriteAccount(const unsigned char*, uint32_t) override { return keErrorCode_NotSupported; }
    int ClearWriteAccount() override { return keErrorCode_NotSupported; }
    int CheckWriteAccount(const unsigned char*, uint32_t) override { return keErrorCode_NotSupported; }
    int IsSupportEmulationMode() override { return keErrorCode_NotSupported; }
    int EnableEmulationMode(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableEmulationMode(uint8_t&) override { return keErrorCode_NotSupported; }
    int ConfigEmulationResolution(uint32_t*) override { return keErrorCode_NotSupported; }
    int GetEmulationResolution(uint32_t*) override { return keErrorCode_NotSupported; }
    int ConfigEmulationParam(const char*, const char*, const char*, OtherParam&) override {
        return keErrorCode_NotSupported;
    }
    int PushDetectImageData(const char*, uint32_t) override { return keErrorCode_NotSupported; }
    int SaveDustCoverConfigType(EQxDustCoverConfigType) override { return keErrorCode_NotSupported; }
    int LoadDustCoverConfigType(EQxDustCoverConfigType) override { return keErrorCode_NotSupported; }
    int QueryDustCoverConfigType(EQxDustCoverConfigType&) override { return keErrorCode_NotSupported; }
    int EnableLeftEyeOrigin(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableLeftEyeOrigin(uint8_t&) override { return keErrorCode_NotSupported; }
    int SaveLeftEyeCalibData(const double*) override { return keErrorCode_NotSupported; }
    int QueryLeftEyeCalibData(double*) override { return keErrorCode_NotSupported; }
    int SaveLeftEye2StereoMatrix(const double*) override { return keErrorCode_NotSupported; }
    int SaveStereo2LeftEyeMatrix(const double*) override { return keErrorCode_NotSupported; }
    int QueryLeftEye2StereoMatrix(double*) override { return keErrorCode_NotSupported; }
    int QueryStereo2LeftEyeMatrix(double*) override { return keErrorCode_NotSupported; }
    int ConfigDetectEnvLevel(EQxEnvType, uint32_t) override { return keErrorCode_NotSupported; }
    int GetConfigDetectEnvLevel(SQxEnvLevel&) override { return keErrorCode_NotSupported; }
    int GetDetectEnvLevelRange(EQxEnvType, SQxLvRange&) override { return keErrorCode_NotSupported; }
    int GetLaserContrastRatio(uint32_t*) override { return keErrorCode_NotSupported; }
    int GetSwingEncode(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetLRSensorImageType(EQxLvImageType, EQxLvImageType) override { return keErrorCode_NotSupported; }
    int SetMaxWorkRange(double, double) override { return keErrorCode_NotSupported; }
    int GetMaxWorkRange(double&, double&) override { return keErrorCode_NotSupported; }
    int SetImageBitDepth(uint32_t) override { return keErrorCode_NotSupported; }
    int GetImageBitDepth(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetImageConvertAlignPos(uint32_t) override { return keErrorCode_NotSupported; }
    int GetImageConvertAlignPos(uint32_t&) override { return keErrorCode_NotSupported; }
    int IsEnableCompress(uint8_t&) override { return keErrorCode_NotSupported; }
    int EnableCompress(uint8_t) override { return keErrorCode_NotSupported; }
    int SetModbusBaudRate(uint32_t) override { return keErrorCode_NotSupported; }
    int GetModbusBaudRate(uint32_t&) override { return keErrorCode_NotSupported; }
    int CalcColor2DFrom3D(const SQxLv3DPoint&, SQxLv2DPoint&) override { return keErrorCode_NotSupported; }
    int SetAntiReflectGainType(EQxAntiReflectGainType) override { return keErrorCode_NotSupported; }
    int GetAntiReflectGainType(EQxAntiReflectGainType&) override { return keErrorCode_NotSupported; }
    int SetAntiReflectCmpsDirType(EQxAntiReflectCmpsDirType) override { return keErrorCode_NotSupported; }
    int GetAntiReflectCmpsDirType(EQxAntiReflectCmpsDirType&) override { return keErrorCode_NotSupported; }
    int SetAntiReflectCmpsDot(uint32_t) override { return keErrorCode_NotSupported; }
    int GetAntiReflectCmpsDot(uint32_t&) override { return keErrorCode_NotSupported; }
    int EnableAntiReflectDebug(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableAntiReflectDebug(uint8_t&) override { return keErrorCode_NotSupported; }
    int InstallServoMotor(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsInstallServoMotor() override { return 0; }
    int WriteDebugRegister(uint32_t, uint32_t) override { return keErrorCode_NotSupported; }
    int SetSensorColorMapData(const unsigned char*) override { return keErrorCode_NotSupported; }
    int GetSensorColorMapData(unsigned char*) override { return keErrorCode_NotSupported; }
    int Enable485Signal(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnable485Signal(uint8_t&) override { return keErrorCode_NotSupported; }
    int SetRGBOutputChannel(EQxRGBOutputChannelType) override { return keErrorCode_NotSupported; }
    int GetRGBOutputChannel(EQxRGBOutputChannelType&) override { return keErrorCode_NotSupported; }
    int SetLRSensorType(EQxLRSensorType) override { return keErrorCode_NotSupported; }
    int GetLRSensorType(EQxLRSensorType&) override { return keErrorCode_NotSupported; }
    int SetLRRGBExpose(uint32_t) override { return keErrorCode_NotSupported; }
    int GetLRRGBExpose(uint32_t&) override { return keErrorCode_NotSupported; }
    int SaveLRImageCacheData(const char*, const char*) override { return keErrorCode_NotSupported; }
    int Calc2DFrom3D(const SQxLv3DPoint&, SQxLv2DPoint&) override { return keErrorCode_NotSupported; }
    int EnableLocalMapDataLoad(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableLocalMapDataLoad(uint8_t&) override { return keErrorCode_NotSupported; }
    void OnCheckTask() override {}
    int SetCaptureMode(EQxCaptureMode) override { return keErrorCode_NotSupported; }
    int GetCaptureMode(EQxCaptureMode&) override { return keErrorCode_NotSupported; }
    bool IsSupportCaptureMode() override { return false; }
    int ConfigSideCaptureExpose(EQxLvExposeMode, uint32_t) override { return keErrorCode_NotSupported; }
    int GetSideCaptureExpose(EQxLvExposeMode&, uint32_t&) override { return keErrorCode_NotSupported; }
    int IsSupportSideCapture(uint8_t&) override { return keErrorCode_NotSupported; }
    int EnableSideCapture(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableSideCapture(uint8_t&) override { return keErrorCode_NotSupported; }
    int IsSupportLowExp(uint8_t&) override { return keErrorCode_NotSupported; }
    int EnableLowExp(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableLowExp(uint8_t&) override { return keErrorCode_NotSupported; }
    int SetTrackingScanPara(SQxTrackingScanPara*, uint32_t) override { return keErrorCode_NotSupported; }
    int GetTrackingScanPara(SQxTrackingScanPara*) override { return keErrorCode_NotSupported; }
    int SetToTrackingScanMode(SQxTrackingScanPara*) override { return keErrorCode_NotSupported; }
    int RestoreToNonTrackingScanMode(SQxTrackingScanPara*) override { return keErrorCode_NotSupported; }
    int EnableTrackingScan(uint8_t) override { return keErrorCode_NotSupported; }
    int EnableISPBeautify(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableISPBeautify(uint8_t&) override { return keErrorCode_NotSupported; }
    int EnableISPAWB(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableISPAWB(uint8_t&) override { return keErrorCode_NotSupported; }
    int EnableISPCCM(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableISPCCM(uint8_t&) override { return keErrorCode_NotSupported; }
    void SetNeedNotifyAutoStop(uint8_t) override {}
    uint8_t IsNeedNotifyAutoStop() override { return 0; }
    int WaitAutoDetectFinish() override { return keErrorCode_NotSupported; }
    int FindSwingMotor(uint8_t&) override { return keErrorCode_NotSupported; }
    int IsSupportCamFeatureData(uint8_t&) override { return keErrorCode_NotSupported; }
    int SetCamFeatureData(SQxFeatureData) override { return keErrorCode_NotSupported; }
    int GetCamFeatureData(SQxFeatureData*) override { return keErrorCode_NotSupported; }
    int IsSupportMulRate(uint8_t&) override { return keErrorCode_NotSupported; }
    int EnableMulRateHDR(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableMulRateHDR(uint8_t&) override { return keErrorCode_NotSupported; }
    int SetMulInterRate(uint32_t) override { return keErrorCode_NotSupported; }
    int GetMulInterRate(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetMulRateCycle(uint32_t) override { return keErrorCode_NotSupported; }
    int GetMulRateCycle(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetLowExpNum(uint32_t) override { return keErrorCode_NotSupported; }
    int GetLowExpNum(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetHDRConfig(uint32_t, uint32_t, uint32_t) override { return keErrorCode_NotSupported; }
    int GetHDRConfig(uint32_t&, uint32_t&, uint32_t&) override { return keErrorCode_NotSupported; }
    int IsSupportTrigDelay(uint8_t&) override { return keErrorCode_NotSupported; }
    int SetTrigDelay(uint32_t) override { return keErrorCode_NotSupported; }
    int GetTrigDelay(uint32_t&) override { return keErrorCode_NotSupported; }
    int GetRGBCalibParam(float*, float*, SQxVideoResolution*, SQxLv2DPointShortU**) override {
        return keErrorCode_NotSupported;
    }
    void ReleaseRGBMapData(SQxLv2DPointShortU**) override {}
    int IsSupportTimeStamp(uint8_t&) override { return keErrorCode_NotSupported; }
    int EnableTimeStamp(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableTimeStamp(uint8_t&) override { return keErrorCode_NotSupported; }
    int GetTimeStamp(uint64_t&) override { return keErrorCode_NotSupported; }
    bool IsSupportLaserLightOnOffCtl() override { return false; }
    int TurnOnLaserLight(uint8_t) override { return keErrorCode_NotSupported; }
    bool IsLaserLightOn(int&) override { return false; }
    bool IsSupportChangeLaserLightLevel() override { return false; }
    SQxLvRange GetLaserLightLevelRange(int& code) override { return code = keErrorCode_NotSupported, SQxLvRange{0, 0}; }
    int SetLaserLightLevel(int) override { return keErrorCode_NotSupported; }
    int GetLaserLightLevel(int&) override { return keErrorCode_NotSupported; }
    // IQxDeviceCalibInterface
    int SetLROffset(uint32_t) override { return keErrorCode_NotSupported; }
    int GetLROffset(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetTBOffset(uint32_t) override { return keErrorCode_NotSupported; }
    int GetTBOffset(uint32_t&) override { return keErrorCode_NotSupported; }
    int EnableLROffset(uint8_t) override { return keErrorCode_NotSupported; }
    uint32_t IsEnableLROffset(int*) override { return 0; }
    int EnableTBOffset(uint8_t) override { return keErrorCode_NotSupported; }
    uint32_t IsEnableTBOffset(int*) override { return 0; }
    bool NeedFormatROI() override { return false; }
    int EnableCalibROI(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsEnableCalibROI() override { return 0; }
    int SetParallaxOffset(uint32_t) override { return keErrorCode_NotSupported; }
    int GetParallaxOffset(int*) override { return keErrorCode_NotSupported; }
    int ResetCalibMatrix(const double (*)[4]) override { return keErrorCode_NotSupported; }
    int GetCalibMatrix(double (*)[4]) override { return keErrorCode_NotSupported; }
    int ClearCalibMatrix() override { return keErrorCode_NotSupported; }
    int RotateMap(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsRotateMap(uint32_t*) override { return 0; }
    int SwapLRSensor(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsSwapLRSensor(int*) override { return 0; }
    int VerticalFlipLRSensor(uint8_t) override { return keErrorCode_NotSupported; }
    uint8_t IsVerticalFlipLRSensor(int*) override { return 0; }
    int ReloadMapData() override { return keErrorCode_NotSupported; }
    void ReleaseMapData() override {}
    bool IsSupportCModeCalib() override { return false; }
    int SetCModeQMatrix(const double*) override { return keErrorCode_NotSupported; }
    int GetCModeQMatrix(double*) override { return keErrorCode_NotSupported; }
    int SetCModeParallaxOffset(uint32_t) override { return keErrorCode_NotSupported; }
    int GetCModeParallaxOffset(int*) override { return keErrorCode_NotSupported; }
    int EnableReverseChannel(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableReverseChannel(uint8_t&) override { return keErrorCode_NotSupported; }
    int QueryOriQMatrix(double*) override { return keErrorCode_NotSupported; }
    int IsSingleEyeCamera(uint8_t&) override { return keErrorCode_NotSupported; }
    int SwitchSingleEyeSensor(uint8_t) override { return keErrorCode_NotSupported; }
    int IsSwitchSingleEyeSensor(uint8_t&) override { return keErrorCode_NotSupported; }
    int SetResultMatrixRT(const double*) override { return keErrorCode_NotSupported; }
    int GetResultMatrixRT(double*) override { return keErrorCode_NotSupported; }
    // IQxTriggerInterface
    int Trigger() override { return keErrorCode_NotSupported; }
    int SetTriggerDelay(uint32_t, uint32_t) override { return keErrorCode_NotSupported; }
    int GetTriggerDelay(uint32_t, uint32_t&) override { return keErrorCode_NotSupported; }
    int TriggerPolar(uint8_t) override { return keErrorCode_NotSupported; }
    bool GetTriggerPolar(int*) override { return false; }
    int SetTriggerDivCoe(uint32_t) override { return keErrorCode_NotSupported; }
    int GetTriggerDivCoe(uint32_t&) override { return keErrorCode_NotSupported; }
    int IgnoreExtSignal(uint8_t) override { return keErrorCode_NotSupported; }
    uint32_t IsIgnoreExtSignal(int*) override { return 0; }
    int EnableHwExtEn(uint8_t) override { return keErrorCode_NotSupported; }
    uint32_t IsEnableHwExtEn(int*) override { return 0; }
    int GenSoftExtEn(uint8_t) override { return keErrorCode_NotSupported; }
    int SwapTriggerSignal(uint8_t) override { return keErrorCode_NotSupported; }
    uint32_t IsSwapTriggerSignal(int*) override { return 0; }
    bool IsSupportBiphaseEncoder() override { return false; }
    int SetEnInPointSignal(uint32_t) override { return keErrorCode_NotSupported; }
    int GetEnInPointSignal(uint32_t&) override { return keErrorCode_NotSupported; }
    int SetStrobeTriggerMode(EQxStrobeTriggerOutMode) override { return keErrorCode_NotSupported; }
    int GetStrobeTriggerMode(EQxStrobeTriggerOutMode&) override { return keErrorCode_NotSupported; }
    int EnableStrobeTriggerOn(uint8_t) override { return keErrorCode_NotSupported; }
    int IsEnableStrobeTriggerOn(uint8_t&) override { return keErrorCode_NotSupported; }
    int SetTriggerDebounce(uint32_t) override { return keErrorCode_NotSupported; }
    int GetTriggerDebounce(uint32_t&) override { return keErrorCode_NotSupported; }
    int HasTriggerSignal(uint8_t&) override { return keErrorCode_NotSupported; }
    int GetTriggerSignalEncodeNo(SQxEncoderData*) override { return keErrorCode_NotSupported; }
    // IQxDeviceEthConfig
    int ConfigIP(const unsigned char*, const unsigned char*, const unsigned char*) override {
        return keErrorCode_NotSupported;
    }
    int QueryIPConfig(unsigned char*, unsigned char*, unsigned char*) override { return keErrorCode_NotSupported; }
    int ConfigMAC(const unsigned char*) override { return keErrorCode_NotSupported; }
    int ConfigIPType(EQxLvEthernetEyeIPType) override { return keErrorCode_NotSupported; }
    EQxLvEthernetEyeIPType GetIPType() override { return EQxLvEthernetEyeIPType{}; }
    // IQxDeviceUpdateInterface
    int WriteUserNumber(const char*) override { return keErrorCode_NotSupported; }
    int ReadUserNumber(char*) override { return keErrorCode_NotSupported; }
    int UpdateFile(EQxXilinxUpdateType, const char*, const char*, const char*, IQxProgressNotify*) override {
        return keErrorCode_NotSupported;
    }
    int UpdateFile(EQxXilinxUpdateType, const char*, const char*, IQxFile*, IQxProgressNotify*) override {
        return keErrorCode_NotSupported;
    }
    int EraseEMMC(uint32_t, uint32_t) override { return keErrorCode_NotSupported; }
    int SetNewPgmFlag(uint8_t) override { return keErrorCode_NotSupported; }
    int SetCurPgm(int) override { return keErrorCode_NotSupported; }
    int GetCurPgm() override { return keErrorCode_NotSupported; }
    int DeleteSysPgm(int) override { return keErrorCode_NotSupported; }
    SQxSystemProjectInfo* QueryPgmList(int&) override { return nullptr; }
    uint32_t QueryFSBLVersion() override { return 0; }
};
