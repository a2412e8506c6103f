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
#include "device/QxLaserFrameView.h"
#include "device/QxLumotrixDeviceDefaults.h"
#include "kernel/QxMultiThreadQueue.h"

// Push kinds: the first word of every command-17 payload.
enum EQxXilinxPushDataType : int32_t {
    keXilinxPushDataType_LaserData = -1,
    keXilinxPushDataType_PLStatistics = 1,
    keXilinxPushDataType_LogisticsResult = 2,
    keXilinxPushDataType_LogisticsObjInfo = 3,
    keXilinxPushDataType_LogisticsData = 4,
    keXilinxPushDataType_CircleMark = 5,
    keXilinxPushDataType_DivRebar = 6,
    keXilinxPushDataType_TestData = 7,
    keXilinxPushDataType_RGBImage = 10,
    keXilinxPushDataType_RGBColorData = 11,
    keXilinxPushDataType_CustomData = 100,
    keXilinxPushDataType_TransData = 101,
    keXilinxPushDataType_ChipInfo = 10001,
    keXilinxPushDataType_SwingTimeOut = 10002,
    keXilinxPushDataType_CheckErrorInfo = 10003,
    keXilinxPushDataType_Push10004 = 10004,
    keXilinxPushDataType_TraceResult = 10005,
    keXilinxPushDataType_NotifyData = 10006,
    keXilinxPushDataType_LogisticsTime = 10007,
    keXilinxPushDataType_Push10008 = 10008,
    keXilinxPushDataType_Push10009 = 10009,
    keXilinxPushDataType_ReopenSensor = 10010,
    keXilinxPushDataType_NewClient = 10011,
};

struct SQxXilinxPushDataEle {
    int32_t nType = 0;
    IQxMemBlock* pBlock = nullptr;  // one reference
};

// Inclusive frame-id range; also the payload of message 209.
struct SQxXilinxGetLaserData {
    uint32_t nFirst = 0;
    uint32_t nLast = 0;
    bool operator==(const SQxXilinxGetLaserData&) const = default;
};

enum EQxXilinxDevStatus : int32_t { keXilinxDevStatus_Idle = 1, keXilinxDevStatus_Consuming = 2 };

class CQxXilinxLumoDevice : public CQxLumotrixDeviceDefaults, public IQxDeviceReceiver {
public:
    static constexpr uint32_t kiHeartbeatMs = 3000;
    static constexpr uint32_t kiHeartbeatFailLimit = 3;
    static constexpr uint32_t kiPushQueueMax = 1000;
    static constexpr uint32_t kiRGBQueueMax = 20;
    static constexpr uint32_t kiLaserCacheMax = 1000;  // frames held ahead of a gap
    static constexpr uint32_t kiResendRetries = 5;     // requests for one gap before it is given up
    static constexpr uint32_t kiTransDataMax = 64u * 1024 * 1024;

    static bool CreateInstance(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool,
                               const SQxLvEyeDeviceInfoEx* info, CQxXilinxLumoDevice** out);

    // IQxDevice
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
    int GetTimeStamp(uint64_t& t) override;
    void OnCheckTask() override;

    // IQxDeviceCalibInterface
    int GetCalibMatrix(double m[4][4]) override;

    // IQxDeviceReceiver (the channel's receive thread)
    int OnTransData(uint32_t operaType, uint32_t command, IQxMemBlock* payload) override;
    void OnNotifyDeviceWorkStatus(uint32_t status) override;

    // Counters for diagnosis: frames dropped by kind of cause.
    struct SQxStreamCounters {
        std::atomic<uint64_t> nReceived{0}, nDelivered{0}, nQueueFull{0}, nMalformed{0}, nResendRequests{0},
            nLostFrames{0};
    };
    const SQxStreamCounters& GetStreamCounters() const { return m_Counters; }

protected:
    CQxXilinxLumoDevice();
    ~CQxXilinxLumoDevice() override;

private:
    bool _Init(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool, const SQxLvEyeDeviceInfoEx* info);
    int _IsValidDevice() const { return m_pCmdExecuter ? 0 : keErrorCode_DeviceNotOpened; }
    int _OpenSetup(IQxDeviceHardwareFactory* hw);
    void _ReleaseHardware();
    void _ReadAppParams();
    void _ReadAppSwitches();
    void _CreateCheckers();
    void _BeginConvert();
    void _EndConvert();
    int _SwitchDebugMode(uint32_t mode);
    bool _IsEnableSwingMotor();
    bool _SwingScanModeOne();
    void _ReportStatus(uint32_t status);
    void _ClearReceiveState();
    int _ChunkedRead(uint32_t address, unsigned char* data, uint32_t length);
    int _ChunkedWrite(uint32_t address, const unsigned char* data, uint32_t length);

    // receive path
    void _HandlePush(int32_t kind, IQxMemBlock* block, const uint8_t* data, uint32_t length);
    void _HandleTransData(const uint8_t* data, uint32_t length);
    void _HandleSwingTimeOut(const uint8_t* data, uint32_t length);
    void _QueueBlock(int32_t kind, IQxMemBlock* block, const char* lossText);
    bool _ParseFrameId(IQxMemBlock* block, uint32_t& id);
    bool _IsLostLaserFrameId(uint32_t id);
    bool _PushLaserData(IQxMemBlock* block, bool& kept);
    void _PushCacheLaserData();
    int _GetLaserDataFromFrameId(const SQxXilinxGetLaserData& range);
    void _OnRequestLoop(IQxEvent* stop);

    // processing path
    void _OnProcessLoop(IQxEvent* stop);
    void _ProcessElement(const SQxXilinxPushDataEle& ele);
    int _CreateCustomResultBlock(bool prefix, IQxMemBlock* block, bool singleShot, IQxDataBlock** out);
    void _OnNormalModeOutputData(IQxDataBlock* block, bool angleValid, float angle, bool endAngle);

    SQxFrameGeometry _Geometry() const;

    // links and owned objects
    IQxRandomMemBlockPool* m_pMemPool = nullptr;
    IQxSurfacePool* m_pSurfacePool = nullptr;
    IQxDeviceNotify* m_pNotify = nullptr;
    IQxDeviceListener* m_pListener = nullptr;
    IQxDeviceCmdChannel* m_pCmdExecuter = nullptr;
    std::atomic<IQxEyeDeviceDataCallBack*> m_pDataCallBack{nullptr};
    IQxSignal* m_pStopSignal = nullptr;
    std::mutex m_StopSignalLock;  // guards m_pStopSignal against fire and replace
    IQxSwingMotorDevice* m_pSwingMotor = nullptr;
    IQxHardwareLaserLight* m_pLaserLight = nullptr;
    IQxHardwareStrobeLaser* m_pStrobeLaser = nullptr;
    IQxHardwareLaserAlgo* m_pLaserAlgo = nullptr;
    IQxRGBCamera* m_pRGBCamera = nullptr;
    IQxHardwareStatusInfo* m_pStatusInfo = nullptr;
    IQxDeviceCalibDataOpera* m_pCalibDataOpera = nullptr;
    IQxDeviceDebugInterface* m_pDebugInterface = nullptr;
    IQxDeviceAppDataStore* m_pAppDataStore = nullptr;
    IQxLumotrixProductInterface* m_pProductInterface = nullptr;
    CQxXilinxDeviceFrameParamData* m_pFrameParam = nullptr;
    IQxTimeStampConvertSuite* m_pTimeStampCheck = nullptr;
    IQxTimeStampConvertSuite* m_pRGBTimeStampCheck = nullptr;
    IQxValueConvertSuite* m_pFrameCheck = nullptr;
    IQxValueConvertSuite* m_pRGBFrameCheck = nullptr;
    IQxValueConvertSuite* m_pEncoderCheck = nullptr;
    IQxValueConvertSuite* m_pRGBEncoderCheck = nullptr;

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
    IQxThread* m_pProcessThread = nullptr;
    IQxThread* m_pRequestThread = nullptr;
    IQxEvent* m_pStopEvent = nullptr;
    IQxEvent* m_pStopFinishEvent = nullptr;
    std::atomic<int32_t> m_eProcessStatus{keXilinxDevStatus_Idle};
    CQxMultiThreadQueue<SQxXilinxPushDataEle> m_PushQueue;
    CQxMultiThreadQueue<SQxXilinxGetLaserData> m_RequestQueue;
    std::deque<SQxXilinxPushDataEle> m_LaserCache;  // receive thread only
    std::mutex m_LostMapLock;
    std::map<uint32_t, int32_t> m_LostFrameMap;
    int64_t m_nLastLaserFrameId = -1;
    std::map<uint64_t, uint32_t> m_GapRequests;  // range key -> requests sent; resend thread only

    // status
    std::atomic<bool> m_bInstalled{true};
    std::atomic<bool> m_bCapturing{false};
    std::atomic<bool> m_bOnline{false};
    uint8_t m_bLastOnline = 0;
    uint32_t m_nHeartbeatFailures = 0;
    IQxSignal* m_pAckSignal = nullptr;
    uint64_t m_tLastHeartbeatMs = 0;  // steady clock
    int32_t m_nDetectType = -1;
    uint32_t m_nImageDataMode = 0;
    uint8_t m_bAutoSwitchMode = 0;
    uint32_t m_nAutoSwitchMode = 0;
    uint8_t m_nTransPicMode = 0;
    uint8_t m_bStreamDisabled = 0;
    std::atomic<int32_t> m_nLastPushType{0};
    uint32_t m_nTransDataReceived = 0, m_nTransDataSize = 0;
    IQxMemBlock* m_pTransDataBlock = nullptr;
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

    SQxStreamCounters m_Counters;
};

// Makes the device for an information record of device type 4.
bool QxCreateXilinxLumoDevice(const SQxLvEyeDeviceInfoEx* info, IQxSurfacePool* surfacePool,
                              IQxRandomMemBlockPool* memPool, IQxEyeDevice** out);
