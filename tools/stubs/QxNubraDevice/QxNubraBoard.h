// The stand-in control board: identity, multi-device block, image settings,
// board settings, commands and the image and result streams of the scripted
// scene (QxNubraScene.h). Streams are paced by the scene's period; a wait for
// the next frame ends early when the stream stops. What boards are told goes
// to one journal of the plug-in, which tests read through the extra entry
// QxNubraStubJournal (QxNubraDeviceStub.cpp).
#pragma once
#include <condition_variable>
#include <thread>

#include "QxNubraEntry.h"
#include "QxNubraScene.h"

namespace QxBoardStub {
// One line per command and setting: "<code> <length> <payload>" (payload as
// text when printable, else hex) or "set <name>=<value>".
void JournalAdd(const std::string& line);
}  // namespace QxBoardStub

class CQxStubNubraDevice final : public CQxNubraDeviceDefaults,
                                 public IQxNubraDataExInterface,
                                 public IQxNubraImageSettings {
public:
    CQxStubNubraDevice(const SQxLvNubraDeviceInfoEx& info, IQxSurfacePool* pool);
    ~CQxStubNubraDevice() override;

    // IQxDevice
    uint32_t GetDeviceType() override { return keDeviceType_Nubra; }
    SQxLvEyeDeviceInfoEx* GetDeviceInfo() override { return &m_info; }
    int Open(void*) override { return m_bOpen = true, 0; }
    void Close() override;
    bool IsOpen() override { return m_bOpen; }
    int SetNotify(IQxDeviceNotify*) override { return 0; }
    int GetResolution(SQxVideoResolution& r) override { return r = {1280, 960}, 0; }
    void LockDevice() override { m_deviceLock.lock(); }
    void UnLockDevice() override { m_deviceLock.unlock(); }
    // The laser-standard record (108 bytes, erased at first) is kept as written.
    int ReadData(EQxOpDataType type, unsigned char* data, uint32_t length, uint32_t* outLength) override;
    int WriteData(EQxOpDataType type, const unsigned char* data, uint32_t length) override;
    // IQxNubraDevice
    int GetVersion(SQxLvVersionInfo& v) override { return v.nValidMask |= 2, 0; }
    int GetImage(IQxSurface** left, IQxSurface** right, uint32_t timeoutMs) override;
    int Reconnect() override { return 0; }
    int SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) override;
    int GetDetectROI(SQxLvROIRect& left, SQxLvROIRect& right) override;
    int SetExpose(EQxLvExposeMode mode, uint32_t value) override;
    int GetExpose(EQxLvExposeMode& mode, uint32_t& value) override;
    int SetCameraGain(uint32_t sensor, uint16_t gain) override;
    int SetFrameRate(uint16_t rate) override;
    int32_t GetFixDisparity() override { return 50; }
    int WriteDeviceID(const char* id) override;
    int RenameDeviceName(const char* name32) override;
    int SendCommand(uint32_t code, const void* data, uint32_t length, int wait, int timeoutMs) override;
    int QueryCommand(uint32_t code, const void* request, uint32_t requestLength, void* reply,
                     uint32_t capacity) override;
    int RequestDetectData(const void* param, uint32_t length, IQxDetectResult** out) override;
    int GetRebarResult(SQxRebarResult& out) override;
    int SwitchAlgorithm(uint32_t detectType, const void* data, uint32_t length) override;
    int StartImageCapture() override;
    int GetCaptureImage(IQxSurface** left, IQxSurface** right, uint32_t timeoutMs) override;
    int StopImageCapture() override;
    int StartDetect(uint32_t detectType) override;
    int GetDetectResult(IQxDetectResult** out, uint32_t timeoutMs) override;
    int StopDetect() override;
    bool IsCapturing() override;
    int SetDetectDistance(int front, int back) override;
    int SetDetect3DObjectThres(double x, double y, double z) override;
    int SetDetect3DObjectMinSide(int side) override;
    int Set3DEntity(const SQxLv3DObjectDesc* desc, uint32_t count) override;
    int RegisterCallBack(IQxNubraDeviceCallBack* callback) override;
    uint8_t IsEnableTransPicMode() override { return m_nTransPic; }
    // Laser frames like a sensor: single frames, and a stream pushed to a
    // receiver on a thread of the board (paced and silenced like the other
    // streams). The board hands out no end signal.
    int DetectLaser(IQxLumoResultBlock** out) override;
    int EnableLocalDetect(uint8_t on) override { return _Keep("local_detect", on); }
    int PreAutoDetect() override { return _Keep("pre_auto_detect", 1); }
    int SetTriggerMode(uint32_t mode) override;
    int BeginGetAutoDetect(IQxEyeDeviceDataCallBack* callback, IQxSignal** signal) override;
    int EndGetAutoDetect() override;
    // Board settings: kept and read back as given.
    int GetFrameRate(uint16_t& rate) override { return rate = m_nFrameRate, 0; }
    int SetDebugCode(double code) override { return _Keep("debug", code); }
    int SetLogType(uint32_t type) override { return _Keep("log", type); }
    int EnableTransPicMode(uint8_t on) override { return m_nTransPic = on, 0; }
    int SetCounterDetectMode(uint32_t mode) override { return _Keep("counter_mode", mode); }
    int ConfigThres(uint32_t first, uint32_t second) override;
    int GetDetectThres(void* first, void* second) override;
    int EnableEyeROI(bool on) override { return m_bEyeROI = on, 0; }
    int IsEnableEyeROI(bool& on) override { return on = m_bEyeROI, 0; }
    int EnableEdgeImage(bool on) override { return m_bEdge = on, 0; }
    int IsEnableEdgeImage(bool& on) override { return on = m_bEdge, 0; }
    int SetExposeThres(uint32_t first, uint32_t second) override;
    int GetExposeThres(void* first, void* second) override;
    int ConfigNetWork(const void* ip, const void* mask, const void* gateway) override;
    int GetConfigNetWork(void* ip, void* mask, void* gateway) override;
    int ConfigNetWorkAdapterIP(uint32_t adapter, const void* address) override;
    int GetNetWorkAdapterIP(uint32_t adapter, void* address) override;
    int ConfigThridNetWorkInfo(const void* address, uint32_t value, bool on) override;
    int GetConfigThridNetWorkInfo(void* address, void* value, bool& on) override;
    int ConfigWifiInfo(const void* a, const void* b, const void* c, const void* d) override;
    int GetConfigWifiInfo(void* a, void* b, void* c, void* d) override;
    int EnableEnhancedDetection(uint8_t on) override { return m_nEnhanced = on, 0; }
    uint8_t IsEnableEnhancedDetection(int* code) override {
        if (code) *code = 0;
        return m_nEnhanced;
    }
    int EnableDetectLowLevelLaser(uint8_t on) override { return m_nLowLevel = on, 0; }
    uint8_t IsEnableDetectLowLevelLaser(int* code) override {
        if (code) *code = 0;
        return m_nLowLevel;
    }
    int SetDeviceGap(uint16_t gap) override { return _Keep("gap", gap); }
    int SetRobotCalibParam(const double* matrix16) override;
    int GetRobotCalibParam(double* matrix16) override;
    int SetGangueTargetCount(uint32_t count) override { return _Keep("gangue_target", count); }
    // IQxNubraDataExInterface
    int ReadMultiDevData(unsigned char* buffer, uint32_t& length) override;
    int WriteMultiDevData(const unsigned char* data, uint32_t length) override;
    // IQxNubraImageSettings
    int GetTriggerMode(uint32_t& mode) override { return mode = m_nTriggerMode, 0; }
    int EnableLaserAccelerator(uint8_t on) override { return _Keep("accelerator", on); }
    int EnableDenoise(uint8_t on) override { return _Keep("denoise", on); }
    int ConfigImageQuality(int quality) override { return _Keep("quality", quality); }
    int ConfigDynamicROI(uint8_t on) override { return _Keep("dynamic_roi", on); }

private:
    int _Keep(const char* name, double value);
    QxBoardStub::IQxBoardProducer* _ProducerOf(uint32_t detectType);
    int _Command(QxBoardStub::SQxBoardCommand& cmd);
    bool _WaitForFrame(std::unique_lock<std::mutex>& lk, uint32_t timeoutMs);
    // Unlocks, then waits the script's stop delay.
    void _StopDelay(std::unique_lock<std::mutex>& lk);
    int _Idle(std::unique_lock<std::mutex>& lk, uint32_t timeoutMs);
    void _Push(uint32_t code, std::vector<uint8_t>& bytes);
    void _RenderPair(uint64_t frame, IQxSurface** left, IQxSurface** right);
    void _PushLaser(IQxEyeDeviceDataCallBack* callback);

    SQxLvEyeDeviceInfoEx m_info;  // large enough for the 736-byte record
    bool m_bOpen = false;
    IQxSurfacePool* m_pPool = nullptr;  // one reference
    std::recursive_mutex m_deviceLock;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<std::unique_ptr<QxBoardStub::IQxBoardProducer>> m_vecProducers;
    std::recursive_mutex m_pushLock;                // held while a receiver is called
    IQxNubraDeviceCallBack* m_pCallBack = nullptr;  // under m_pushLock
    // Streams (under m_lock).
    QxBoardStub::CQxBoardScript m_script;
    uint32_t m_nAlgorithm = 0xFFFFFFFFu;  // none until switched
    uint32_t m_nStreamType = 0;
    bool m_bImages = false, m_bResults = false, m_bPushing = false;
    std::thread m_pushThread;  // the laser stream's thread
    uint64_t m_nFrame = 0;
    uint64_t m_nStartUs = 0, m_nNextUs = 0;
    // Settings.
    std::map<std::string, double> m_mapKept;
    SQxLvROIRect m_roi[2] = {};
    uint32_t m_nExposeMode = 0, m_nExpose = 0, m_nTriggerMode = 0;
    uint16_t m_nFrameRate = 30, m_nGain[2] = {};
    uint32_t m_nThres[2] = {}, m_nExposeThres[2] = {};
    uint8_t m_net[3][4] = {}, m_adapter[8][4] = {}, m_third[4] = {};
    uint32_t m_nThirdValue = 0;
    bool m_bThird = false, m_bEyeROI = false, m_bEdge = false;
    char m_wifi[4][32] = {};
    uint8_t m_nTransPic = 0, m_nEnhanced = 0, m_nLowLevel = 0;
    double m_robot[16] = {};
    unsigned char m_block[4096];
    unsigned char m_laserStandard[108];
};
