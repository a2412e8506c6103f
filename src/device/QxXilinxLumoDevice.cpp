#include "device/QxXilinxLumoDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "device/QxBlockView.h"
#include "device/QxFeatureRecord.h"
#include "device/QxLumoBytes.h"
#include "device/QxRegisterFamily.h"
#include "device/QxRegisterMap.h"
#include "QxLv/QxLvCore.h"
#include "kernel/QxClock.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxMatrixUtils.h"
#include "link/QxXilinxEyeInnerUtils.h"

namespace {

constexpr uint32_t kCapRGBCamera = 0x00000002;
constexpr uint32_t kCapTickPeriod = 0x00000010;
constexpr uint32_t kCapDeviceCap21 = 0x00000080;
constexpr uint32_t kCapROIBlock = 0x00000100;
constexpr uint32_t kCapSwingMotor = 0x00000200;
constexpr uint32_t kCapBinQMatrix = 0x00010000;
constexpr uint32_t kCapSingleEye = 0x00200000;
constexpr uint32_t kCapDelta = 0x00400000;
constexpr uint32_t kCapCalcRGB2D = 0x01000000;
constexpr uint32_t kCapRotate = 0x00000004;

constexpr uint32_t kOperaPush = 3;
constexpr uint32_t kImageCaptureStream = 0xFFFFFFFF;  // stream mode of image streams
constexpr uint32_t kZCompensateAddr = 0x68000000;
constexpr uint32_t kZCompensateSize = 4096;

const float s_fStaticAngleResolution[4] = {0.1f, 0.05f, 0.025f, 0.0125f};

using QxLumoBytes::U32;

// Global setting flags read by the device.
enum EQxDeviceGlobalFlag { keFlag_StopStream, keFlag_AppAlgo, keFlag_LoadMapAtOpen, keFlag_OpenWithoutSetup };
bool GlobalFlag(EQxDeviceGlobalFlag f) {
    SQxGlobalSetting* s = QxGlobalSetting::GetSetting();
    if (!s) return false;
    switch (f) {
        case keFlag_StopStream:
            return s->bStopStream != 0;
        case keFlag_AppAlgo:
            return s->bAppAlgorithm != 0;
        case keFlag_LoadMapAtOpen:
            return s->bLoadMapAtOpen != 0;
        case keFlag_OpenWithoutSetup:
            return s->bOpenWithoutSetup != 0;
    }
    return false;
}

// Z-compensation data: uint32 count n, then n pairs {float break point,
// float value}; n is capped by the bytes present.
void ParseCompensateData(const uint8_t* data, uint32_t length, std::vector<SQxLumoZCompensateData>& out) {
    if (length < 4) return;
    uint64_t n = U32(data);
    if (n == 0 || n > (uint64_t(length) - 4) / 8) return;
    std::vector<float> a(n), b(n);
    for (uint64_t i = 0; i < n; ++i) {
        std::memcpy(&a[i], data + 4 + 8 * i, 4);
        std::memcpy(&b[i], data + 8 + 8 * i, 4);
    }
    for (uint64_t i = 0; i < n; ++i) {
        float prevA = i == 0 ? 0.0f : a[i - 1];
        float prevB = i == 0 ? b[0] : b[i - 1];
        out.push_back({prevA, a[i], (b[i] + prevB) / 2});
    }
    out.push_back({a[n - 1], 1.0e8f, b[n - 1]});
}

}  // namespace

// ---------------------------------------------------------------- creation

bool QxCreateXilinxLumoDevice(const SQxLvEyeDeviceInfoEx* info, IQxSurfacePool* surfacePool,
                              IQxRandomMemBlockPool* memPool, IQxEyeDevice** out) {
    if (!out) return false;
    *out = nullptr;
    CQxXilinxLumoDevice* dev = nullptr;
    if (!CQxXilinxLumoDevice::CreateInstance(surfacePool, memPool, info, &dev)) return false;
    *out = dev;
    return true;
}

bool CQxXilinxLumoDevice::CreateInstance(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool,
                                         const SQxLvEyeDeviceInfoEx* info, CQxXilinxLumoDevice** out) {
    return QxHandOut(new (std::nothrow) CQxXilinxLumoDevice(), out,
                     [&](CQxXilinxLumoDevice* t) { return t->_Init(surfacePool, memPool, info); });
}

CQxXilinxLumoDevice::CQxXilinxLumoDevice() {
    m_pDeviceInfo = new SQxLvEyeDeviceInfoEx();
    // The command channel's log lines name registers by the map's names.
    QxXilinxEyeInnerUtils::SetRegisterNames([](uint32_t address) -> const char* {
        const SQxRegDesc* r = QxDevReg::Find(address);
        return r ? r->szName : nullptr;
    });
}

bool CQxXilinxLumoDevice::_Init(IQxSurfacePool* surfacePool, IQxRandomMemBlockPool* memPool,
                                const SQxLvEyeDeviceInfoEx* info) {
    if (!info || info->eDeviceType != keDeviceType_Lumotrix) return false;
    std::memcpy(m_pDeviceInfo, info, sizeof(SQxLvEyeDeviceInfoEx));
    m_pSurfacePool = CQxRef<IQxSurfacePool>::Share(surfacePool);
    m_pMemPool = CQxRef<IQxRandomMemBlockPool>::Share(memPool);
    m_pDeviceInfo->nMaxTimeStamp = 0xFFFFFFFF;
    m_pDeviceInfo->nMaxFrameIndex = 0xFFFFFFFF;
    if (!QxKernel::QxCreateEvent(m_pStopEvent.put(), true, true) ||
        !QxKernel::QxCreateEvent(m_pStopFinishEvent.put(), true, true) ||
        !QxKernel::QxCreateEvent(m_pWakeEvent.put(), false, false))
        return false;
    m_PushQueue.SetWakeEvent(m_pWakeEvent.get());
    if (!QxKernel::QxCreateThread(m_pProcessThread.put()) ||
        !m_pProcessThread->Bind([this](IQxEvent* stop) { _OnProcessLoop(stop); },
                                "CQxXilinxLumoDevice::_OnProcessLoop") ||
        !m_pProcessThread->Start())
        return false;
    if (!QxKernel::QxCreateThread(m_pRequestThread.put()) ||
        !m_pRequestThread->Bind([this](IQxEvent* stop) { _OnRequestLoop(stop); },
                                "CQxXilinxLumoDevice::_OnRequestLoop") ||
        !m_pRequestThread->Start())
        return false;
    const uint32_t workers = CQxOrderedWorkPool::DefaultWorkers();
    m_Jobs.resize(4 * workers);
    return m_DecodePool.Start(workers, uint32_t(m_Jobs.size()), &CQxXilinxLumoDevice::_RunLaserJob, this,
                              kInlineBacklog);
}

void CQxXilinxLumoDevice::_ReleaseHardware() {
    m_pSwingMotor.reset();
    m_pLaserLight.reset();
    m_pStrobeLaser.reset();
    m_pRGBCamera.reset();
    m_pLaserAlgo.reset();
    m_pStatusInfo.reset();
    m_pProductInterface.reset();
    m_pFileSystem.reset();
    m_pSensorInterface.reset();
    m_pDebugInterface.reset();
    m_pCalibDataOpera.reset();
    m_pAppDataStore.reset();
}

CQxXilinxLumoDevice::~CQxXilinxLumoDevice() {
    // Threads first (they use everything below), then the hardware objects,
    // which hold the channel without a reference, then the channel. Delivery
    // ends before the joins (see Uninstall).
    if (m_pStopEvent) m_pStopEvent->Set();
    _WaitReceiveDelivery();
    if (m_pRequestThread) {
        m_pRequestThread->Stop();
        m_pRequestThread->Wait(2000);
    }
    if (m_pProcessThread) {
        m_pProcessThread->Stop();
        if (m_pWakeEvent) m_pWakeEvent->Set();  // it may sleep long between looks
        m_pProcessThread->Wait(2000);
    }
    m_pRequestThread.reset();
    m_pProcessThread.reset();
    m_DecodePool.Stop();
    for (SQxLaserJob& j : m_Jobs) _ReleaseJob(j);
    _ReleaseJob(m_ReceiveJob);
    Close();
    _ReleaseHardware();
    m_pCmdExecuter.reset();
    m_pStopEvent.reset();
    m_pStopFinishEvent.reset();
    m_PushQueue.SetWakeEvent(nullptr);
    m_pWakeEvent.reset();
    m_pNotify.reset();
    m_pMemPool.reset();
    m_pSurfacePool.reset();
    m_pStopSignal.reset();
    m_pTimeStampCheck.reset();
    m_pRGBTimeStampCheck.reset();
    m_pFrameCheck.reset();
    m_pRGBFrameCheck.reset();
    m_pEncoderCheck.reset();
    m_pRGBEncoderCheck.reset();
    m_pTransDataBlock.reset();
    m_pAckSignal.reset();
    _ReleaseColorImages(true);
    delete m_pDeviceInfo;
}

void CQxXilinxLumoDevice::Uninstall() {
    m_bInstalled = false;
    // Delivery ends first: a stream that outpaces its receiver never lets
    // the processing thread leave its pass, and the join below would wait
    // for ever.
    if (m_pStopEvent) m_pStopEvent->Set();
    _WaitReceiveDelivery();
    for (CQxRef<IQxThread>* t : {&m_pRequestThread, &m_pProcessThread}) {
        if (!*t) continue;
        (*t)->Stop();
        if (m_pWakeEvent) m_pWakeEvent->Set();  // the processing thread may sleep long between looks
        (*t)->Wait(2000);
        t->reset();
    }
    m_DecodePool.Stop();
    for (SQxLaserJob& j : m_Jobs) _ReleaseJob(j);
    // (a delivery on the receive thread releases its line itself)
    if (!DeliversOnReceiveThread()) _ReleaseJob(m_ReceiveJob);
    m_pDataCallBack = nullptr;
}

// ---------------------------------------------------------------- open and close

SQxLumoFrameFormat CQxXilinxLumoDevice::_FrameFormat(bool prefix) const {
    SQxLumoFrameFormat f;
    f.bPushPrefix = prefix;
    f.nHeadSize = m_nFrameHeadSize;
    f.nHeadTail = m_nFrameHeadTail;
    f.nProjectType = m_nProjectType;
    f.nCapability = m_sCapability;
    f.nFrameIdMode = m_nFrameIdMode;
    f.nImageLimit = m_sResolution.nHeight;
    f.nImageBytesPerSample = m_nImageBitDepth == 16 ? 2 : 1;
    return f;
}

// The current Q matrix and fixed disparity, before blocks are made.
void CQxXilinxLumoDevice::_UpdateFrameParam() {
    m_FrameParam.UpdateQMatrix(m_dQMatrix);
    m_FrameParam.SetFixedDisparity(int32_t(m_pDeviceInfo->nFixedDisparity));
    m_FrameParam.SetCMode((m_sCapability & kCapBinQMatrix) != 0);
}

int CQxXilinxLumoDevice::Open(void* pOpenParam) {
    if (IsOpen()) return 0;
    m_bInstalled = true;
    CQxRef<IQxDeviceCmdChannel> channel;
    if (!QxDeviceServices::GetChannelFactory()(m_pSurfacePool.get(), m_pMemPool.get(), m_pDeviceInfo->szIP, this,
                                               channel.put()) ||
        !channel)
        return keErrorCode_ConnectFailed;
    m_pCmdExecuter = std::move(channel);
    IQxDeviceCmdChannel* ch = m_pCmdExecuter.get();
    if (GlobalFlag(keFlag_OpenWithoutSetup)) {
        m_bOnline = true;
        m_bLastOnline = 1;
        return 0;
    }
    m_bStreamDisabled = 0;
    bool openFlag = pOpenParam && *static_cast<const uint8_t*>(pOpenParam) != 0;
    if (openFlag && GlobalFlag(keFlag_StopStream)) ch->SetCustomMsg(keXilinxCommand_StopCapture, nullptr, 0);

    IQxDeviceHardwareFactory* hw = QxDeviceServices::GetHardwareFactory();
    int rc = _OpenSetup(hw);
    if (rc != 0) {
        // Nothing may keep a pointer to the channel that goes away now.
        _ReleaseHardware();
        m_pCmdExecuter.reset();
        QxLogUtils::PrintLog(1, "Sensor %s: Open Failed %d", m_pDeviceInfo->szIP, rc);
        return rc;
    }
    m_bOnline = true;
    m_bLastOnline = 1;
    m_tLastHeartbeatMs = QxClock::NowMs();
    return 0;
}

int CQxXilinxLumoDevice::_OpenSetup(IQxDeviceHardwareFactory* hw) {
    IQxDeviceCmdChannel& ch = *m_pCmdExecuter;
    int rc = 0;
    _ReadPhases(ch, hw);
    if ((rc = _ReadStreamFormat(ch)) != 0) return rc;
    if ((rc = _ReadQMatrix(ch)) != 0) return rc;
    _ReadCalibration(ch);
    if ((rc = _ReadDetectROI(ch)) != 0) return rc;
    _ReadAppData(ch, hw);
    _ReadFrameLayout(ch);
    _CreateHardwareObjects(ch, hw);
    _ReadConversion();
    _OpenCalibration();  // common-function flags, colour 2D points, calibration map
    _ReadCompensation(ch);
    _ReadCaptureModes(ch);
    if ((rc = _ReadFeature(ch)) != 0) return rc;
    _ReadTimeSupport(ch);
    return 0;
}

// Stream state, resolution and the camera phases; the debug interface.
void CQxXilinxLumoDevice::_ReadPhases(IQxDeviceCmdChannel& ch, IQxDeviceHardwareFactory* hw) {
    uint32_t v = 0;
    if (QxReg::GetInto(ch, QxDevReg::kStreamRunning, v) == 0) m_bStreamDisabled = v == 0;
    m_sResolution = {m_pDeviceInfo->nWidth, m_pDeviceInfo->nHeight};
    m_sOutResolution = m_sResolution;
    _InitResolutionScale();  // calibration
    _ReadColorOutput(ch);

    uint8_t phase[3][16];
    std::memset(phase, 0xFF, sizeof(phase));
    const SQxRegDesc phases[3] = {QxDevReg::kPhaseLeft, QxDevReg::kPhaseRight, QxDevReg::kPhaseColor};
    for (int i = 0; i < 3; ++i) QxReg::GetBytes(ch, phases[i], phase[i]);
    QxLogUtils::PrintLog(4, "Camera Phase [L]0x%02x%02x%02x%02x [R]0x%02x%02x%02x%02x [C]0x%02x%02x%02x%02x\r\n",
                         phase[0][0], phase[0][1], phase[0][2], phase[0][3], phase[1][0], phase[1][1], phase[1][2],
                         phase[1][3], phase[2][0], phase[2][1], phase[2][2], phase[2][3]);
    if (hw && !m_pDebugInterface) hw->CreateDebugInterface(this, &ch, m_pDebugInterface.put());
    for (int i = 0; i < 3; ++i) {
        m_bPhaseValid[i] = 1;
        for (uint8_t b : phase[i])
            if (b == 0xFF) m_bPhaseValid[i] = 0;
    }
}

// Image data mode, frame rate, capability and the points a line may hold.
int CQxXilinxLumoDevice::_ReadStreamFormat(IQxDeviceCmdChannel& ch) {
    uint32_t v = 0;
    int rc = QxReg::GetInto(ch, QxDevReg::kImageDataMode, v);
    if (rc != 0) return rc;
    m_nImageDataMode = (v & 0x2) ? 1 : 0;
    if ((rc = QxReg::GetInto(ch, QxDevReg::kFrameRate, m_nFrameRate)) != 0) return rc;
    if (QxReg::GetInto(ch, QxDevReg::kCapability, m_sCapability) != 0) m_sCapability = 0;
    double factor = (m_sCapability & kCapSingleEye) ? 3.0 : 1.5;
    m_nMaxLinePoints = uint32_t(std::lround(m_sResolution.nHeight * factor));
    return 0;
}

// Bin mode, the Q matrix and the fixed disparity of that mode.
int CQxXilinxLumoDevice::_ReadQMatrix(IQxDeviceCmdChannel& ch) {
    uint32_t v = 0;
    if (QxReg::GetInto(ch, QxDevReg::kBinMode, v) == 0) m_bBinMode = uint8_t(v);
    bool binQ = m_bBinMode && (m_sCapability & kCapBinQMatrix);
    int rc = QxReg::GetBytes(ch, binQ ? QxDevReg::kBinQMatrix : QxDevReg::kQMatrix, m_dQMatrix);
    QxReg::GetInto(ch, binQ ? QxDevReg::kBinFixedDisparity : QxDevReg::kFixedDisparity, m_pDeviceInfo->nFixedDisparity);
    m_FrameParam.SetFixedDisparity(int32_t(m_pDeviceInfo->nFixedDisparity));
    return rc;
}

// Project type, calibration switch and matrix, ROI limits and scales.
void CQxXilinxLumoDevice::_ReadCalibration(IQxDeviceCmdChannel& ch) {
    uint32_t v = 0;
    QxReg::GetInto(ch, QxDevReg::kProjectType, m_nProjectType);
    if (QxReg::GetInto(ch, QxDevReg::kEnableCalibROI, v) == 0) m_bEnableCalibROI = v != 0;
    // Points go back to the sensor's own coordinates through the inverse of
    // the calibration matrix; without one (or a singular one), none.
    double calib[16], inverse[16];
    if (GetCalibMatrix(reinterpret_cast<double(*)[4]>(calib)) != 0 || !QxMatrixUtils::Invert4x4(calib, inverse))
        QxMatrixUtils::SetIdentity(inverse);
    m_FrameParam.SetInverseRT(inverse);

    QxReg::GetInto(ch, QxDevReg::kMaxROIWidth, m_nMaxROIWidth);
    QxReg::GetInto(ch, QxDevReg::kMinROIWidth, m_nMinROIWidth);
    QxReg::GetInto(ch, QxDevReg::kScaleX, m_nScaleX);
    QxReg::GetInto(ch, QxDevReg::kScaleY, m_nScaleY);
}

// The detect and calibration ROI, from the ROI block or the older forms.
int CQxXilinxLumoDevice::_ReadDetectROI(IQxDeviceCmdChannel& ch) {
    int rc = 0;
    if (m_sCapability & kCapROIBlock) {
        SQxLvROIRect r[4];
        if (QxReg::GetBytes(ch, QxDevReg::kROIBlock, r) == 0) {
            m_sDetectROI[0] = r[0];
            m_sDetectROI[1] = r[1];
            m_sCalibROI[0] = r[2];
            m_sCalibROI[1] = r[3];
        }
    } else {
        uint32_t w[6];
        if (QxReg::GetBytes(ch, QxDevReg::kROIExtended, w) != 0) {
            uint32_t b[5];
            if ((rc = QxReg::GetBytes(ch, QxDevReg::kROIBasic, b)) != 0) return rc;
            w[0] = b[0], w[1] = b[1], w[2] = b[2], w[3] = b[3], w[4] = b[4], w[5] = b[2];
        }
        // {width, height, left top, left x, right x, right top}
        m_sDetectROI[0] = {int32_t(w[3]), int32_t(w[3] + w[0]), int32_t(w[2]), int32_t(w[2] + w[1])};
        m_sDetectROI[1] = {int32_t(w[4]), int32_t(w[4] + w[0]), int32_t(w[5]), int32_t(w[5] + w[1])};
    }
    return 0;
}

// The application-parameter store, its parameters, exposure switches and the colour camera.
void CQxXilinxLumoDevice::_ReadAppData(IQxDeviceCmdChannel& ch, IQxDeviceHardwareFactory* hw) {
    uint32_t v = 0;
    if (hw && !m_pAppDataStore) hw->CreateAppDataStore(this, m_pAppDataStore.put());
    _ReadAppParams();

    if (QxReg::GetInto(ch, QxDevReg::kSideCaptureExpose, m_nSideCaptureExpose) == 0) m_bSupportSideCapture = 1;
    if (QxReg::GetInto(ch, QxDevReg::kSupportLowExp, v) == 0) m_bSupportLowExp = v != 0;
    if (QxReg::GetInto(ch, QxDevReg::kLowExp, v) == 0) m_bLowExp = v != 0;
    if (hw && (m_sCapability & kCapRGBCamera) && !m_pRGBCamera)
        hw->CreateRGBCamera(&ch, m_pAppDataStore.get(), this, m_pRGBCamera.put());
}

// Tick period, encoder time factor, frame head layout, frame-id mode and colour rotation.
void CQxXilinxLumoDevice::_ReadFrameLayout(IQxDeviceCmdChannel& ch) {
    uint32_t v = 0;
    m_dTickPeriod = 5e-9;
    if (m_sCapability & kCapTickPeriod) QxReg::GetInto(ch, QxDevReg::kTickPeriod, m_dTickPeriod);
    QxReg::GetInto(ch, QxDevReg::kEncoderTimeFactor, m_dEncoderTimeFactor);

    m_nFrameHeadSize = 256;
    m_nFrameHeadTail = 104;
    if (QxReg::SetValue(ch, QxDevReg::kFrameHeadReport, uint32_t(0)) == 0) {
        QxReg::GetInto(ch, QxDevReg::kFrameHeadSize, m_nFrameHeadSize);
        QxReg::GetInto(ch, QxDevReg::kFrameHeadTail, m_nFrameHeadTail);
    }
    if (QxReg::GetInto(ch, QxDevReg::kFrameIdMode, m_nFrameIdMode) == 0 && m_nFrameIdMode != 0)
        m_pDeviceInfo->nMaxFrameIndex = 0xFFFF;
    if (QxReg::GetInto(ch, QxDevReg::kRGBRotateType, v) == 0) {
        m_eRGBRotateType = int32_t(v);
        m_bRGBRotateTypeRead = 1;
    } else {
        m_eRGBRotateType = (m_sCapability & kCapRotate) ? 1 : 0;
    }
    _ReadAppSwitches();
}

// The hardware objects of the sensor.
void CQxXilinxLumoDevice::_CreateHardwareObjects(IQxDeviceCmdChannel& ch, IQxDeviceHardwareFactory* hw) {
    if (hw) {
        if (!m_pLaserAlgo) hw->CreateLaserAlgo(&ch, this, m_sCapability, m_pLaserAlgo.put());
        if (!m_pStatusInfo) hw->CreateStatusInfo(&ch, this, m_pStatusInfo.put());
        if ((m_sCapability & kCapSwingMotor) && !m_pSwingMotor)
            hw->CreateSwingMotor(&ch, this, m_pAppDataStore.get(), m_pSwingMotor.put());
        if (!m_pLaserLight) hw->CreateLaserLight(&ch, this, m_pLaserLight.put());
        if (!m_pStrobeLaser) hw->CreateStrobeLaser(&ch, m_pAppDataStore.get(), m_pStrobeLaser.put());
        if (!m_pCalibDataOpera)
            hw->CreateCalibDataOpera(m_nProjectType, m_pDeviceInfo->sNetCard.nCheckValue, &ch, m_pAppDataStore.get(),
                                     m_sResolution, m_sCapability, m_pCalibDataOpera.put());
        // calibration: map writes drop the local map cache files
        char stereo[256] = {}, colour[256] = {};
        if (m_pCalibDataOpera && _CacheName("_SMap.dat", stereo) && _CacheName("_RMap.dat", colour))
            m_pCalibDataOpera->SetMapCacheFiles(stereo, colour);
    }
    if (m_pAppDataStore && m_pAppDataStore->ReadAppParam(IQxDeviceAppDataStore::keDeviceAppDataParam_InstallServoMotor,
                                                         &m_bInstallServoMotor, 1) == 0)
        m_bServoInstallRead = 1;
    _ReadServoData();
}

// Reference point, result transformation and the value checkers of the frames.
void CQxXilinxLumoDevice::_ReadConversion() {
    // Reference point from the debug interface, else from the calibration.
    int32_t ref[3] = {0, 0, 0};
    if (!m_pDebugInterface || m_pDebugInterface->GetRefXYZ(&ref[0], &ref[1], &ref[2]) != 0) {
        SQxLv3DPoint p{};
        if (m_pCalibDataOpera && m_pCalibDataOpera->ReadRef3D(p) == 0) {
            ref[0] = int32_t(std::lround(1024 * p.x + 0.5));
            ref[1] = int32_t(std::lround(1024 * p.y + 0.5));
            ref[2] = 0;
        }
    }
    m_FrameParam.SetRefPoint(ref[0], ref[1], ref[2]);
    // The stored result transformation, else the identity.
    double resultRT[16];
    QxMatrixUtils::SetIdentity(resultRT);
    _LoadResultRT(resultRT);
    m_FrameParam.SetResultRT(resultRT);
    _CreateCheckers();
}

// Z compensation, the encoder reset and the colour exposure of the stereo images.
void CQxXilinxLumoDevice::_ReadCompensation(IQxDeviceCmdChannel& ch) {
    std::vector<uint8_t> comp(kZCompensateSize);
    if (ch.ReadCustomData(kZCompensateAddr, comp.data(), kZCompensateSize, nullptr, 0, keXilinxCommand_ReadData) == 0) {
        m_ZCompensate.clear();
        ParseCompensateData(comp.data(), kZCompensateSize, m_ZCompensate);
    }
    ResetEncoder();
    if (m_pAppDataStore)
        m_pAppDataStore->ReadAppParam(IQxDeviceAppDataStore::keDeviceAppDataParam_LRRGBExpose, &m_nLRRGBExpose, 4);
}

// Capture mode, colour processing switches and the multi-rate HDR.
void CQxXilinxLumoDevice::_ReadCaptureModes(IQxDeviceCmdChannel& ch) {
    if (QxReg::GetInto(ch, QxDevReg::kCaptureMode, m_nCaptureMode) == 0)
        m_bSupportCaptureMode = 1;
    else if (m_pRGBCamera && m_pRGBCamera->IsEnable())
        m_nCaptureMode = 2;
    _readTrackingScanParaFromCamera(nullptr);  // tracking scan
    if (m_pAppDataStore) {
        using K = IQxDeviceAppDataStore;
        m_pAppDataStore->ReadAppParam(K::keDeviceAppDataParam_ISPAWB, &m_bISPAWB, 1);
        m_pAppDataStore->ReadAppParam(K::keDeviceAppDataParam_ISPCCM, &m_bISPCCM, 1);
        m_pAppDataStore->ReadAppParam(K::keDeviceAppDataParam_ISPBeautify, &m_bISPBeautify, 1);
    }
    if (QxReg::SetValue(ch, QxDevReg::kMulRateHDR, m_nLeftEyeOriginWord) == 0) {
        m_bMulRateHDR = uint8_t(m_nLeftEyeOriginWord);
        m_bSupportMulRate = 1;
        if (m_pRGBCamera) m_pRGBCamera->SetIsSupportRGBHDR(0);
    }
}

// The feature record and what it switches on.
int CQxXilinxLumoDevice::_ReadFeature(IQxDeviceCmdChannel& ch) {
    uint8_t feature[255] = {};
    const int rc = QxReg::GetBytes(ch, QxDevReg::kFeatureData, feature);
    QxLogUtils::PrintLog(3, "keXilinxReg_Camera_Feature_Data %d", rc);
    if (rc == 0) {
        m_bSupportFeatureData = 1;
        FeatureData fd{};
        int frc = QxFeatureRecord::DeserializeFeature(feature, sizeof(feature), fd);
        if (frc != 0) return frc;
        m_nFeatureFlags = uint16_t(fd.nFlags);
        m_nPupilDistance = uint16_t(fd.nPupilDistance);
        m_bSupportSideCapture = (m_nFeatureFlags >> 2) & 1;
        QxLogUtils::PrintLog(3, "DeserializeFeature flags=%d, pupilDistance=%d", fd.nFlags, fd.nPupilDistance);
        if ((m_nFeatureFlags & 0x2) && (m_nPupilDistance == 90 || m_nPupilDistance == 130)) {
            if (m_pStrobeLaser) m_pStrobeLaser->EnableStrobe(1);
            SetAntiReflectGainType(EQxAntiReflectGainType(2));
            if (m_pLaserAlgo) m_pLaserAlgo->UseStaticCalibParam(1);
        }
    } else if (rc == keErrorCode_FeatureDataNotSupported) {
        m_bSupportFeatureData = 1;
    }
    return 0;
}

// Trigger delay and time stamp support.
void CQxXilinxLumoDevice::_ReadTimeSupport(IQxDeviceCmdChannel& ch) {
    uint32_t v = 0;
    if (QxReg::GetInto(ch, QxDevReg::kTrigDelay, v) == 0) m_bSupportTrigDelay = 1;
    if (QxReg::GetInto(ch, QxDevReg::kSupportTimeStamp, v) == 0) m_bSupportTimeStamp = uint8_t(v);
    if (QxReg::GetInto(ch, QxDevReg::kTimeStamp, v) == 0) m_bTimeStamp = uint8_t(v);
}

void CQxXilinxLumoDevice::_ReadAppParams() {
    if (!m_pAppDataStore) return;
    using K = IQxDeviceAppDataStore;
    IQxDeviceAppDataStore* s = m_pAppDataStore.get();
    // A 4 x 4 matrix of doubles lies over three keys of 6, 6 and 4 doubles.
    auto readMatrix = [s](K::EQxDeviceAppDataParam first, double* m) {
        std::memset(m, 0, 16 * sizeof(double));
        const uint32_t counts[3] = {6, 6, 4};
        uint32_t at = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            if (s->ReadAppParam(K::EQxDeviceAppDataParam(first + i), m + at, counts[i] * 8) != 0) {
                std::memset(m, 0, 16 * sizeof(double));
                return;
            }
            at += counts[i];
        }
    };
    readMatrix(K::keDeviceAppDataParam_LeftEye2Stereo0, m_dLeftEye2Stereo);
    readMatrix(K::keDeviceAppDataParam_Stereo2LeftEye0, m_dStereo2LeftEye);
    float angles[2];
    if (s->ReadAppParam(K::keDeviceAppDataParam_ROIOffsetAngle, angles, 8) == 0)
        std::memcpy(m_fROIOffsetAngle, angles, 8);
    s->ReadAppParam(K::keDeviceAppDataParam_AutoCoverParam, m_nAutoCoverParam, 12);
}

void CQxXilinxLumoDevice::_ReadAppSwitches() {
    if (!m_pAppDataStore) return;
    using K = IQxDeviceAppDataStore;
    IQxDeviceAppDataStore* s = m_pAppDataStore.get();
    s->ReadAppParam(K::keDeviceAppDataParam_AutoCoverControl, &m_bAutoCoverControl, 1);
    s->ReadAppParam(K::keDeviceAppDataParam_Compress, &m_bCompress, 1);
    s->ReadAppParam(K::keDeviceAppDataParam_LocalMapDataLoad, &m_bLocalMapDataLoad, 1);
    m_nLeftEyeOriginWord = 0;
    if (s->ReadAppParam(K::keDeviceAppDataParam_LeftEyeOrigin, &m_nLeftEyeOriginWord, 4) == 0)
        m_bLeftEyeOrigin = uint8_t(m_nLeftEyeOriginWord);
    m_nDetectEnvLevel[0] = 0xFFFFFFFF;
    m_nDetectEnvLevel[1] = 0;
    s->ReadAppParam(K::keDeviceAppDataParam_DetectEnvLevel, m_nDetectEnvLevel, 8);
    double range[2];
    if (s->ReadAppParam(K::keDeviceAppDataParam_MaxWorkRange, range, 16) == 0) std::memcpy(m_dMaxWorkRange, range, 16);
}

void CQxXilinxLumoDevice::_CreateCheckers() {
    char name[256];
    auto value = [&](const char* fmt, CQxRef<IQxValueConvertSuite>& out, uint32_t maxValue, uint32_t maxDelta) {
        if (out) return;
        std::snprintf(name, sizeof(name), fmt, static_cast<void*>(this));
        if (QxCreateValueConvertSuite(name, out.put())) {
            out->SetMaxValue(maxValue);
            out->SetMaxDelta(maxDelta);
        }
    };
    auto stamp = [&](const char* fmt, CQxRef<IQxTimeStampConvertSuite>& out) {
        if (out) return;
        std::snprintf(name, sizeof(name), fmt, static_cast<void*>(this));
        if (QxCreateTimeStampConvertSuite(name, out.put())) {
            out->EnableAutoCheck(1);
            out->SetMaxTimeStamp(m_pDeviceInfo->nMaxTimeStamp);
            out->SetConvertFactor(1e6 * m_dTickPeriod);
        }
    };
    stamp("KRT TimeStamp Check %p", m_pTimeStampCheck);
    value("KRT Frame Check %p", m_pFrameCheck, m_pDeviceInfo->nMaxFrameIndex, 1);
    value("KRT Encoder Check %p", m_pEncoderCheck, 0xFFFF, 10000);
    value("RGB KRT Frame Check %p", m_pRGBFrameCheck, m_pDeviceInfo->nMaxFrameIndex, 1);
    stamp("RGB KRT TimeStamp Check %p", m_pRGBTimeStampCheck);
    value("RGB KRT Encoder Check %p", m_pRGBEncoderCheck, 0xFFFF, 10000);
}

void CQxXilinxLumoDevice::_BeginConvert() {
    for (IQxValueConvertSuite* s :
         {m_pFrameCheck.get(), m_pRGBFrameCheck.get(), m_pEncoderCheck.get(), m_pRGBEncoderCheck.get()})
        if (s) s->BeginConvert();
    for (IQxTimeStampConvertSuite* s : {m_pTimeStampCheck.get(), m_pRGBTimeStampCheck.get()})
        if (s) s->BeginConvert();
}

void CQxXilinxLumoDevice::_EndConvert() {
    for (IQxValueConvertSuite* s :
         {m_pFrameCheck.get(), m_pRGBFrameCheck.get(), m_pEncoderCheck.get(), m_pRGBEncoderCheck.get()})
        if (s) s->EndConvert();
    for (IQxTimeStampConvertSuite* s : {m_pTimeStampCheck.get(), m_pRGBTimeStampCheck.get()})
        if (s) s->EndConvert();
}

void CQxXilinxLumoDevice::_ClearReceiveState() {
    m_Order.Clear();
    m_PushQueue.ReleaseAll();
}

void CQxXilinxLumoDevice::Close() {
    if (!IsOpen()) return;
    if (GlobalFlag(keFlag_StopStream) && m_bCapturing) {
        m_pCmdExecuter->SetCustomMsg(keXilinxCommand_StopCapture, nullptr, 0);
        m_bCapturing = false;
    }
    QxLogUtils::PrintLog(3, "Sensor %s: Close Device", m_pDeviceInfo->szIP);
    _ReleaseColorImages(false);
    _ClearReceiveState();
    if (m_pStrobeLaser) m_pStrobeLaser->TurnOnStrobeLaser(0);
}

// ---------------------------------------------------------------- identity and data areas

SQxLvEyeDeviceInfoEx* CQxXilinxLumoDevice::GetDeviceInfo() { return m_pDeviceInfo; }

int CQxXilinxLumoDevice::SetNotify(IQxDeviceNotify* pNotify) {
    CQxRef<IQxDeviceNotify> old = CQxRef<IQxDeviceNotify>::Share(pNotify);
    {
        std::lock_guard<std::mutex> lk(m_NotifyLock);
        std::swap(old, m_pNotify);
    }
    old.reset();
    if (m_pSwingMotor && (m_pSwingMotor->QueryWarningInfo(nullptr) & 0x2000))
        OnNotifyDeviceWorkStatus(keDeviceWorkStatus_SwingMotorWarning);
    return 0;
}

uint8_t CQxXilinxLumoDevice::GetDeviceCap() {
    uint8_t cap = (m_sCapability & kCapDeviceCap21) ? 0x21 : 0x01;
    if (m_nProjectType == 2)
        cap |= 0x10;
    else if (m_nProjectType == 3)
        cap |= 0x40;
    else if (m_nProjectType == 4)
        cap |= 0x80;
    return cap;
}

int CQxXilinxLumoDevice::GetResolution(SQxVideoResolution& res) {
    res = {m_pDeviceInfo->nWidth, m_pDeviceInfo->nHeight};
    return 0;
}

int CQxXilinxLumoDevice::GetOriResolution(SQxVideoResolution& res) {
    res = m_sResolution;
    return 0;
}

// Register operations: each is one descriptor and one flavour, behind the
// open check.

int CQxXilinxLumoDevice::GetScaleXY(int& x, int& y) {
    x = int(m_nScaleX);
    y = int(m_nScaleY);
    return 0;
}

void CQxXilinxLumoDevice::OnCheckTask() {
    if (m_pStrobeLaser) m_pStrobeLaser->CheckTask();
}

int CQxXilinxLumoDevice::_SwitchDebugMode(uint32_t mode) {
    int rc = SwitchImageDataMode(EQxLvEyeDataWorkMode(mode));
    if (rc == 0) m_nImageDataMode = mode;
    return rc;
}

int CQxXilinxLumoDevice::EnableAutoSwitchMode(void*, uint8_t on, EQxLvEyeDataWorkMode mode) {
    m_bAutoSwitchMode = on;
    m_nAutoSwitchMode = mode;
    return on ? _SwitchDebugMode(mode) : 0;
}

bool CQxXilinxLumoDevice::_IsEnableSwingMotor() { return m_pSwingMotor && m_pSwingMotor->IsEnable() == 1; }
bool CQxXilinxLumoDevice::_SwingScanModeOne() {
    return _IsEnableSwingMotor() && m_pSwingMotor->GetScanMode() == 1 && m_nImageDataMode == 0;
}

// ---------------------------------------------------------------- status and heartbeat

CQxRef<IQxDeviceNotify> CQxXilinxLumoDevice::_Notify() {
    std::lock_guard<std::mutex> lk(m_NotifyLock);
    return m_pNotify;
}

void CQxXilinxLumoDevice::_ReportStatus(uint32_t status) {
    if (auto notify = _Notify()) notify->OnChangeStatus(this, EQxDeviceWorkStatus(status));
}

void CQxXilinxLumoDevice::OnNotifyDeviceWorkStatus(uint32_t status) {
    if (!_Notify()) return;
    if (status == keDeviceWorkStatus_Offline) {
        m_bOnline = false;
        // One drop is reported once: the heartbeat check that follows sees
        // the offline state as reported already.
        if (m_bLastOnline.exchange(0) == 0) return;
    }
    _ReportStatus(status);
}

bool CQxXilinxLumoDevice::CheckOnline() {
    std::unique_lock<std::recursive_mutex> lock(m_DeviceLock, std::try_to_lock);
    if (!lock.owns_lock() || !m_pCmdExecuter) return false;
    uint64_t elapsed = QxClock::NowMs() - m_tLastHeartbeatMs;
    bool failed = false;
    if (m_pAckSignal) {
        int w = m_pAckSignal->Wait(1);
        if (w == keSignalWait_Pending) {
            if (elapsed < kiHeartbeatMs) return true;
            QxLogUtils::PrintLog(2, "Sensor %s: Wait Ack Signal TimeOut", m_pDeviceInfo->szIP);
            failed = true;
        } else if (w == keSignalWait_Closed) {
            QxLogUtils::PrintLog(2, "Sensor %s: Cancel Ack Signal", m_pDeviceInfo->szIP);
            failed = true;
        } else {
            m_nHeartbeatFailures = 0;
        }
        m_pAckSignal.reset();
    }
    bool result = true;
    int rc = 0;
    if (!failed) {
        if (elapsed < kiHeartbeatMs) return true;
        m_tLastHeartbeatMs = QxClock::NowMs();
        rc = m_pCmdExecuter->SetCustomMsg(keXilinxCommand_CheckOnline, nullptr, 0, m_pAckSignal.put());
    }
    if (rc == keErrorCode_DeviceOffline) {
        m_nHeartbeatFailures = 0;
        m_bOnline = false;
        QxLogUtils::PrintLog(1, "Sensor %s: Device Offline", m_pDeviceInfo->szIP);
        result = false;
    } else if (failed) {
        QxLogUtils::PrintLog(1, "Sensor %s: Check Failed %d", m_pDeviceInfo->szIP, int(m_nHeartbeatFailures));
        if (++m_nHeartbeatFailures >= kiHeartbeatFailLimit) {
            m_bOnline = false;
            result = false;
        }
    }
    _ReportOnlineChange();
    return result;
}

// Reports the online state when it differs from the one reported last.
void CQxXilinxLumoDevice::_ReportOnlineChange() {
    const uint8_t online = m_bOnline.load() ? 1 : 0;
    if (m_bLastOnline.exchange(online) != online && _Notify()) {
        _ReportStatus(online ? keDeviceWorkStatus_Online : keDeviceWorkStatus_Offline);
        if (online && m_pSwingMotor && (m_pSwingMotor->QueryWarningInfo(nullptr) & 0x2000))
            _ReportStatus(keDeviceWorkStatus_SwingMotorWarning);
    }
}

int CQxXilinxLumoDevice::Reconnect() {
    if (!IsOpen()) return -1;
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    if (!m_pCmdExecuter) return -1;
    uint8_t ip[4] = {};
    unsigned a, b, c, d;
    if (std::sscanf(m_pDeviceInfo->szIP, "%u.%u.%u.%u", &a, &b, &c, &d) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255)
        return keErrorCode_InvalidIPAddress;
    ip[0] = uint8_t(a), ip[1] = uint8_t(b), ip[2] = uint8_t(c), ip[3] = uint8_t(d);
    int rc = m_pCmdExecuter->ReConnect(ip);
    if (rc != 0) return rc;
    m_nHeartbeatFailures = 0;
    m_pAckSignal.reset();
    m_tLastHeartbeatMs = QxClock::NowMs();

    // The sensor is online again once it answers: a peer that takes the
    // connection but does not answer (a sensor that hangs) stays offline and
    // is tried again at the next reconnect period.
    rc = _RefreshVersionText();
    if (rc == keErrorCode_CommandTimeout || rc == keErrorCode_DeviceOffline) {
        QxLogUtils::PrintLog(2, "%s Reconnected But No Answer %d", m_pDeviceInfo->szIP, rc);
        return rc;
    }
    m_bOnline = true;
    // Reported here rather than at the next heartbeat check, so that the
    // caller hears of the return before any end of detection it causes.
    _ReportOnlineChange();

    uint32_t running = 0;
    rc = QxReg::GetInto(*m_pCmdExecuter, QxDevReg::kStreamRunning, running);
    if (rc == 0) {
        if ((running != 0) != m_bCapturing.load()) {
            // Only a stopped sensor is adopted; a stream the host did not
            // start is not taken for ours.
            if (running == 0) _OnStreamEndedOffline();
        } else if (m_bCapturing) {
            rc = m_nDetectType == 0 ? m_pCmdExecuter->SetCustomMsg(keXilinxCommand_StartCapture, nullptr, 0)
                                    : m_pCmdExecuter->SetCustomMsg(keXilinxCommand_StartCapture, &m_nDetectType, 4);
        }
    }
    return rc;
}

// The information record of the sensor gives its version text again (it may
// have been updated while it was away); nothing else of it is taken. The
// result is the query's code.
int CQxXilinxLumoDevice::_RefreshVersionText() {
    uint16_t sub = keXilinxNetOpera_QueryDeviceInfo;
    CQxRef<IQxMemBlock> reply;
    int rc = m_pCmdExecuter->GetCustomMsg(keXilinxCommand_NetConfig, &sub, 2, reply.put());
    if (reply) {
        CQxBlockView view(reply.get());
        SQxLvEyeDeviceInfoEx fresh{};
        SQxNetCardInfo card{};
        if (view.Ok() && QxXilinxEyeInnerUtils::FillDeviceInfo(view.Data(), view.Size(), card, fresh)) {
            std::memcpy(m_pDeviceInfo->szVersion, fresh.szVersion, sizeof(fresh.szVersion));
            m_pDeviceInfo->szVersion[sizeof(m_pDeviceInfo->szVersion) - 1] = 0;
        } else {
            QxLogUtils::PrintLog(2, "%s Device Information Reply Refused", m_pDeviceInfo->szIP);
        }
    }
    return rc;
}

// The sensor ended its stream while it was away (it restarted, or its scan
// ended). An automatic detection ends the way every other stop does: the
// stop signal fires, so the caller hears end of scan (statuses 9 and 10)
// and the tools are stopped; until then the host side still counts as
// capturing, so that the stop runs in full. Without a signal to fire the
// sensor's state is adopted at once.
void CQxXilinxLumoDevice::_OnStreamEndedOffline() {
    QxLogUtils::PrintLog(2, "%s Stream Ended While Offline", m_pDeviceInfo->szIP);
    {
        std::lock_guard<std::mutex> sg(m_StopSignalLock);
        if (m_pStopSignal && m_pStopSignal->Wait(0) != keSignalWait_Closed) {
            m_bStreamEndedOffline = true;
            m_pStopSignal->Fire();
            return;
        }
    }
    m_bCapturing = false;
}

// ---------------------------------------------------------------- receive path

int CQxXilinxLumoDevice::OnTransData(uint32_t operaType, uint32_t command, IQxMemBlock* payload) {
    if (!m_bInstalled) return -1;
    if (operaType != kOperaPush) return 0;
    if (command == keXilinxCommand_LaserData) {
        if (!m_bCapturing || !payload) return -1;
        m_Counters.nReceived++;
        auto frame = CQxRef<IQxMemBlock>::Share(payload);
        if (_SwingScanModeOne()) {
            bool kept = false;
            _PushLaserData(std::move(frame), kept);
            _PushCacheLaserData();
            return 0;
        }
        // Frames go on as they come; a gap in their ids is counted as lost.
        uint32_t id = 0;
        uint64_t bytes = 0;
        if (_ParseFrameId(payload, id, &bytes)) m_Order.CountFrame(id);
        if (_DeliverOnReceiveThread(payload)) return 0;
        _QueueBlock(keXilinxPushDataType_LaserData, std::move(frame), bytes, "Lose Laser Block");
        return 0;
    }
    if (command != keXilinxCommand_PushData || !payload) return 0;
    CQxBlockView view(payload);
    if (!view.Ok() || view.Size() < 4) {
        QxLogUtils::PrintLog(3, "Push Data Too Short %u", view.Size());
        m_Counters.nMalformed++;
        return -1;
    }
    int32_t kind = int32_t(U32(view.Data()));
    if ((kind == keXilinxPushDataType_LogisticsResult || kind == keXilinxPushDataType_LogisticsObjInfo ||
         kind == keXilinxPushDataType_LogisticsData) &&
        !m_bCapturing)
        return -1;
    _HandlePush(kind, payload, view.Data(), view.Size());
    m_nLastPushType = kind;
    return 0;
}

void CQxXilinxLumoDevice::_QueueBlock(int32_t kind, CQxRef<IQxMemBlock> block, uint64_t bytes, const char* lossText) {
    // Only a running stream drains the queue: without one the push is dropped.
    if (!m_bCapturing || !m_pDataCallBack) {
        m_Counters.nUnconsumed++;
        return;
    }
    if (!m_PushQueue.Push(SQxXilinxPushDataEle{kind, std::move(block)}, bytes)) m_Order.DroppedAtBound(lossText);
}

void CQxXilinxLumoDevice::_HandlePush(int32_t kind, IQxMemBlock* block, const uint8_t* data, uint32_t length) {
    const char* ip = m_pDeviceInfo->szIP;
    auto queue = [&](const char* loss) { _QueueBlock(kind, CQxRef<IQxMemBlock>::Share(block), length, loss); };
    switch (kind) {
        case keXilinxPushDataType_LogisticsResult:
            return queue("Lose Logistic Block");
        case keXilinxPushDataType_LogisticsObjInfo:
            return queue("Lose Res Ori Block");
        case keXilinxPushDataType_LogisticsData:
            return queue("Lose Logistics Data Block");
        case keXilinxPushDataType_CircleMark:
            return queue("Circle Mark Block");
        case keXilinxPushDataType_DivRebar:
            return queue("Lose DivRebar Block");
        case keXilinxPushDataType_RGBImage:
            return queue("Lose RGB Block");
        case keXilinxPushDataType_RGBColorData:
            return queue("RGB Block");
        case keXilinxPushDataType_ChipInfo:
            return queue("Lose Chip Info Block");
        case keXilinxPushDataType_TraceResult:
            return queue("Lose Laser Block");
        case keXilinxPushDataType_CustomData:
            if (auto notify = _Notify())
                notify->OnNotifyData(IQxDeviceNotify::keDeviceNotify_CustomData, const_cast<uint8_t*>(data + 4),
                                     length - 4);
            return;
        case keXilinxPushDataType_TransData:
            return _HandleTransData(data, length);
        case keXilinxPushDataType_NotifyData:
            if (auto notify = _Notify())
                notify->OnNotifyData(IQxDeviceNotify::keDeviceNotify_NotifyData, const_cast<uint8_t*>(data), length);
            return;
        case keXilinxPushDataType_SwingTimeOut:
            return _HandleSwingTimeOut(data, length);
        case keXilinxPushDataType_CheckErrorInfo:
            if (length >= 8) QxLogUtils::PrintLog(1, "Check Error Info 0x%4x", U32(data + 4));
            return _ReportStatus(keDeviceWorkStatus_CheckError);
        case keXilinxPushDataType_Push10004:
            return _ReportStatus(22);
        case keXilinxPushDataType_Push10008:
            return _ReportStatus(24);
        case keXilinxPushDataType_LogisticsTime:
            if (length >= 20) {
                double a, b;
                std::memcpy(&a, data + 4, 8);
                std::memcpy(&b, data + 12, 8);
                QxLogUtils::PrintLog(3, "Logistics Time %.2lf ms Output Time %.2lf ms", a * 1000, b * 1000);
            }
            return;
        case keXilinxPushDataType_Push10009:
            if (length >= 20) QxLogUtils::PrintLog(3, "Start Stream Error Signal %d", int32_t(U32(data + 4)));
            return;
        case keXilinxPushDataType_ReopenSensor:
            QxLogUtils::PrintLog(3, "%s Reopen Sensor!", ip);
            return;
        case keXilinxPushDataType_NewClient:
            _ReportStatus(keDeviceWorkStatus_NewClientConnected);
            QxLogUtils::PrintLog(3, "New Client Connected");
            return;
        case keXilinxPushDataType_PLStatistics:
        case keXilinxPushDataType_TestData:
            _NotifyTestData(kind, data, length);
            return;
        default:
            return;
    }
}

void CQxXilinxLumoDevice::_HandleTransData(const uint8_t* data, uint32_t length) {
    if (length < 8) {
        QxLogUtils::PrintLog(3, "Trans Data Failed!");
        return;
    }
    uint32_t sub = U32(data + 4);
    if (sub == 1) {
        if (length < 12) return (void)QxLogUtils::PrintLog(3, "Trans Data Failed!");
        m_pTransDataBlock.reset();
        m_nTransDataReceived = 0;
        m_nTransDataSize = U32(data + 8);
        if (m_nTransDataSize == 0) {
            QxLogUtils::PrintLog(3, "Trans Data Size: 0");
        } else if (m_nTransDataSize > kiTransDataMax) {
            QxLogUtils::PrintLog(3, "Trans Data Size Too Large %u", m_nTransDataSize);
            m_nTransDataSize = 0;
        } else if (m_pMemPool) {
            m_pMemPool->QueryBlock(m_nTransDataSize, m_pTransDataBlock.put());
        }
    } else if (sub == 2) {
        if (length < 16) return (void)QxLogUtils::PrintLog(3, "Trans Data Failed!");
        uint32_t offset = U32(data + 8), chunk = U32(data + 12);
        if (offset != m_nTransDataReceived || uint64_t(length) != uint64_t(chunk) + 16 ||
            uint64_t(offset) + chunk > m_nTransDataSize)
            return (void)QxLogUtils::PrintLog(3, "Trans Data Failed!");
        if (chunk > 0) {
            CQxBlockView dst(m_pTransDataBlock.get());
            if (dst.Ok() && uint64_t(dst.Size()) >= uint64_t(offset) + chunk)
                std::memcpy(const_cast<uint8_t*>(dst.Data()) + offset, data + 16, chunk);
            else
                QxLogUtils::PrintLog(3, "MemBlock Copy Data Error");
        }
        m_nTransDataReceived += chunk;
    } else if (sub == 3) {
        if (m_nTransDataReceived != m_nTransDataSize) return (void)QxLogUtils::PrintLog(3, "Trans Data End Failed!");
        if (auto notify = m_nTransDataSize && m_pTransDataBlock ? _Notify() : CQxRef<IQxDeviceNotify>()) {
            CQxBlockView v(m_pTransDataBlock.get());
            if (v.Ok())
                notify->OnNotifyData(IQxDeviceNotify::keDeviceNotify_TransData, const_cast<uint8_t*>(v.Data()),
                                     m_nTransDataSize);
        }
    }
}

void CQxXilinxLumoDevice::_HandleSwingTimeOut(const uint8_t* data, uint32_t length) {
    const char* ip = m_pDeviceInfo->szIP;
    bool repeat = m_nLastPushType == keXilinxPushDataType_SwingTimeOut;
    bool allowed = _IsEnableSwingMotor() && m_bCapturing && m_nImageDataMode == 0;
    if (allowed && m_pSwingMotor->GetScanMode() == 1) {
        if (!repeat) QxLogUtils::PrintLog(3, "%s receive keXilinxPushDataType_SwingTimeOut", ip);
        _PushCacheLaserData();
        allowed = m_Order.IsCacheEmpty() && m_Order.IsRequestQueueEmpty();
    }
    uint32_t command = 0;
    if (length == 8) {
        uint16_t enc;
        std::memcpy(&enc, data + 4, 2);
        if (!repeat) QxLogUtils::PrintLog(3, "%s Swing No Respond Encode %04x", ip, enc);
    } else if (length == 12) {
        uint16_t enc, cmd;
        std::memcpy(&enc, data + 4, 2);
        std::memcpy(&cmd, data + 8, 2);
        command = cmd;
        if (!repeat) QxLogUtils::PrintLog(3, "%s Swing No Respond Encode %04x Command %04x", ip, enc, cmd);
    } else if (!repeat) {
        QxLogUtils::PrintLog(1, "%s Swing No Respond", ip);
    }
    bool fire = command == 1 ? (allowed && !m_bSwingDebugMode) : allowed;
    if (fire) {
        std::lock_guard<std::mutex> g(m_StopSignalLock);
        if (m_pStopSignal) m_pStopSignal->Fire();
    }
    _ReportStatus(command == 1 ? keDeviceWorkStatus_SwingCommandTimeOut : keDeviceWorkStatus_SwingTimeOut);
}

bool CQxXilinxLumoDevice::_ParseFrameId(IQxMemBlock* block, uint32_t& id, uint64_t* bytes) {
    CQxBlockView v(block);
    id = 0;
    if (bytes) *bytes = v.Size();
    return v.Ok() && QxPeekLumoFrameId(v.Data(), v.Size(), _FrameFormat(false), id);
}

bool CQxXilinxLumoDevice::_IsLostLaserFrameId(uint32_t id) { return m_Order.IsLostLaserFrameId(id); }

bool CQxXilinxLumoDevice::_PushLaserData(CQxRef<IQxMemBlock> block, bool& kept) {
    kept = false;
    uint32_t id = 0;
    uint64_t bytes = 0;
    if (!_ParseFrameId(block.get(), id, &bytes)) {
        m_Counters.nMalformed++;
        return false;
    }
    return m_Order.PushLaserData(id, std::move(block), bytes, kept);
}

void CQxXilinxLumoDevice::_PushCacheLaserData() { m_Order.PushCacheLaserData(); }

int CQxXilinxLumoDevice::_GetLaserDataFromFrameId(const SQxXilinxGetLaserData& range) {
    IQxDeviceCmdChannel* ch = m_pCmdExecuter.get();
    if (!ch) return keErrorCode_DeviceNotOpened;
    uint32_t payload[2] = {range.nFirst, range.nLast};
    CQxRef<IQxMemBlock> reply;
    int rc = ch->GetCustomMsg(keXilinxCommand_GetLaserDataByFrameId, payload, sizeof(payload), reply.put());
    if (reply) {
        CQxBlockView v(reply.get());
        if (v.Ok()) m_Order.OnResendReply(range, v.Data(), v.Size());
    }
    return rc;
}

void CQxXilinxLumoDevice::_OnRequestLoop(IQxEvent* stop) {
    const std::function<uint64_t()> now = [] { return QxClock::NowMs(); };
    const std::function<int(const SQxXilinxGetLaserData&)> send = [this](const SQxXilinxGetLaserData& r) {
        return _GetLaserDataFromFrameId(r);
    };
    while (!stop->Wait(10)) m_Order.OnRequestTick(m_pStopEvent->Wait(0), m_bCapturing, now, send);
}

// ---------------------------------------------------------------- processing

namespace {
// The device whose delivery thread this is.
thread_local const CQxXilinxLumoDevice* t_pDeliveryDevice = nullptr;
// The device whose line the receive thread delivers at the moment.
thread_local const CQxXilinxLumoDevice* t_pReceiveDelivery = nullptr;

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

bool CQxXilinxLumoDevice::_TakeDeliveryToken() {
    std::lock_guard<std::mutex> lk(m_DeliverLock);
    if (m_eDeliverer.load() == keDeliverer_Receive) return false;
    m_eDeliverer.store(keDeliverer_Process);
    return true;
}

void CQxXilinxLumoDevice::_ReturnDeliveryToken() {
    bool queued;
    {
        std::lock_guard<std::mutex> lk(m_DeliverLock);
        m_eDeliverer.store(keDeliverer_None);
        queued = !m_PushQueue.IsEmpty();
    }
    // What other threads read meanwhile waits for the processing thread.
    if (queued && m_pWakeEvent) m_pWakeEvent->Set();
}

uint32_t CQxXilinxLumoDevice::_NextLookMs(bool active) const {
    // A delivery on the receive thread is looked at again when it is due to
    // be taken over.
    const int64_t start = m_nReceiveDeliveryStart.load();
    if (start != 0) {
        const int64_t left = start + int64_t(kTakeOverReadUs) * 1000 - SteadyNs();
        return left <= 1000000 ? 1 : uint32_t(std::min<int64_t>((left + 999999) / 1000000, kLookMs));
    }
    // Logistics mode works on every look; a running stream is watched for a
    // delivery on the receive thread that does not end.
    if (active && m_bCapturing && _IsLogisticsMode()) return 1;
    return active ? kLookMs : kIdleLookMs;
}

bool CQxXilinxLumoDevice::_ReceiveDeliveryOverdue() const {
    const int64_t start = m_nReceiveDeliveryStart.load();
    return start != 0 && SteadyNs() - start >= int64_t(kTakeOverReadUs) * 1000;
}

void CQxXilinxLumoDevice::_WaitReceiveDelivery() const {
    if (t_pReceiveDelivery == this) return;
    for (;;) {
        {
            std::lock_guard<std::mutex> lk(m_DeliverLock);
            if (m_eDeliverer.load() != keDeliverer_Receive) return;
        }
        QxClock::SleepMs(1);
    }
}

// On the receive thread, inside the frame's notification: the line is made
// and delivered here when no other delivery runs or waits, the stream is set
// up, and the channel lends its reading (the read ended at the line's end).
// False: the line goes to the queue.
bool CQxXilinxLumoDevice::_DeliverOnReceiveThread(IQxMemBlock* frame) {
    if (!m_pDataCallBack || !m_bInstalled || !m_pCmdExecuter || _IsLogisticsMode() ||
        m_eProcessStatus.load() != keXilinxDevStatus_Consuming)
        return false;
    {
        std::lock_guard<std::mutex> lk(m_DeliverLock);
        // Checked under the lock a stopper takes after it has set the event.
        if (m_eDeliverer.load() != keDeliverer_None || !m_PushQueue.IsEmpty() || m_pStopEvent->Wait(0)) return false;
        m_eDeliverer.store(keDeliverer_Receive);
    }
    // The token holder owns the stream's set-up: a stream the processing
    // thread has not set up yet waits for it in the queue.
    if (m_nProcessGeneration != m_nStreamGeneration.load() || !m_pCmdExecuter->LendReader()) {
        _ReturnDeliveryToken();
        return false;
    }
    const CQxXilinxLumoDevice* outer = t_pDeliveryDevice;
    t_pDeliveryDevice = this;
    t_pReceiveDelivery = this;
    m_nReceiveDeliveryStart.store(SteadyNs());
    SQxLaserJob& j = m_ReceiveJob;
    j.pFrame = CQxRef<IQxMemBlock>::Share(frame);
    j.bPrefix = false;
    j.nRc = _PrepareLaserJob(false, j.pFrame.get(), false, j);
    j.bAhead = m_bAheadKnown;
    if (j.bAhead) {
        j.nAheadType = m_nAheadType;
        j.sAhead = m_sAheadParam;
    }
    if (j.nRc == 0) _MakeLaserBlock(j);
    _DeliverJob(j);
    m_nReceiveDeliveryStart.store(0);
    t_pReceiveDelivery = nullptr;
    t_pDeliveryDevice = outer;
    _ReturnDeliveryToken();  // the last touch of the device
    return true;
}

bool CQxXilinxLumoDevice::IsDeliveryThread() const { return t_pDeliveryDevice == this; }
bool CQxXilinxLumoDevice::DeliversOnReceiveThread() const { return t_pReceiveDelivery == this; }

bool CQxXilinxLumoDevice::_StreamGoesOn() const {
    return !m_pStopEvent->Wait(0) && m_nStreamGeneration.load() == m_nProcessGeneration;
}

void CQxXilinxLumoDevice::_OnProcessLoop(IQxEvent* stop) {
    t_pDeliveryDevice = this;
    // Starts inactive, so a stream begun before the first pass is still
    // announced as consuming and a stop waits for it.
    bool active = false;
    bool flowing = false;   // the last pass took frames
    int32_t spinScore = 0;  // recent waits the spin would have caught, less those it would not
    for (;;) {
        // Sleeps until a push, a stop, a new stream or the end of the thread
        // wakes it, so a busy stream never sleeps between frames; between
        // them it looks at the device now and then (see _NextLookMs). While frames flow and
        // the next one has lately come within kSpinForFrameUs, it is first
        // waited for without sleeping: a sleep and a wake-up cost more.
        if (flowing && spinScore > 0 && m_PushQueue.SpinForPush(kSpinForFrameUs)) {
            spinScore = std::min(spinScore + 1, 8);
        } else {
            const auto t0 = std::chrono::steady_clock::now();
            const bool woken = m_pWakeEvent->Wait(_NextLookMs(active));
            if (flowing) {
                const bool soon =
                    woken && std::chrono::steady_clock::now() - t0 < std::chrono::microseconds(kSpinForFrameUs);
                spinScore = soon ? std::min(spinScore + 1, 8) : std::max(spinScore - 2, -8);
            }
        }
        flowing = false;
        if (stop->Wait(0)) break;
        if (_ReceiveDeliveryOverdue()) {
            // A delivery on the receive thread takes long: the lines that
            // come meanwhile are read here and queued (counted at the bound),
            // not left in the socket.
            if (IQxDeviceCmdChannel* ch = m_pCmdExecuter.get()) ch->PumpReceive(kPumpSliceUs);
            continue;
        }
        if (m_pStopEvent->Wait(0)) {
            _DropJobs();
            _ResetLogistics();
            if (active) {
                m_eProcessStatus = keXilinxDevStatus_Idle;
                active = false;
            }
            continue;
        }
        const bool setUp = !active || m_nStreamGeneration.load() != m_nProcessGeneration;
        if (!setUp && (!m_bCapturing || (!_IsLogisticsMode() && m_PushQueue.IsEmpty() && m_DecodePool.InFlight() == 0)))
            continue;
        // The receive thread delivers: its end wakes this thread when
        // anything was queued meanwhile.
        if (!_TakeDeliveryToken()) continue;
        if (setUp) {
            // A new stream, also one started before this thread saw the last
            // one stop: nothing made for the consumer before goes to it.
            if (active) _DropJobs();
            m_nProcessGeneration = m_nStreamGeneration.load();
            m_bAheadKnown = false;  // the consumer may ask for anything
            _ResetLogistics();
            m_eProcessStatus = keXilinxDevStatus_Consuming;
            active = true;
        }
        if (m_bCapturing) {
            if (_IsLogisticsMode())
                _PumpLogistics();
            else
                flowing = _PumpStream();
        }
        _ReturnDeliveryToken();
    }
    _DropJobs();
    _ResetLogistics();
    m_eProcessStatus = keXilinxDevStatus_Idle;
}

// Keeps the pool's slots filled from the push queue and delivers the oldest
// frame as soon as it is made; returns when both are empty or on a stop,
// true when it took anything from the queue.
//
// This thread makes the frames itself while it keeps up: the workers are
// woken only for frames queued beyond its share (kInlineBacklog), which a
// stream this thread keeps up with never has. A worker would add two thread
// wake-ups (and their CPU time) to every frame it takes, and a late
// wake-up of this thread leaves only a frame or two queued. Once more
// frames queue up, the workers take those beyond the share.
bool CQxXilinxLumoDevice::_PumpStream() {
    uint32_t slot = 0;
    bool took = false;
    for (;;) {
        if (!m_pDataCallBack || !_StreamGoesOn()) return took;
        // A receiver may restart the stream within a delivery below: what
        // comes after is the new stream's and waits for its set-up.
        while (m_DecodePool.InFlight() < m_DecodePool.Depth() &&
               m_nStreamGeneration.load(std::memory_order_relaxed) == m_nProcessGeneration) {
            SQxXilinxPushDataEle e;
            if (!m_PushQueue.Pop(e)) break;
            took = true;
            if (e.nType != keXilinxPushDataType_LaserData && e.nType != keXilinxPushDataType_DivRebar) {
                // In order: everything taken before it goes out first.
                while (_NextMadeJob(slot, 1000)) {
                    _DeliverJob(m_Jobs[slot]);
                    m_DecodePool.Retire();
                }
                if (m_pDataCallBack && _StreamGoesOn()) _ProcessElement(e);
                continue;
            }
            if (!m_DecodePool.Reserve(slot)) break;  // cannot happen: only this thread reserves
            SQxLaserJob& j = m_Jobs[slot];
            j.pFrame = std::move(e.pBlock);
            j.bPrefix = e.nType == keXilinxPushDataType_DivRebar;
            j.nRc = _PrepareLaserJob(j.bPrefix, j.pFrame.get(), false, j);
            j.bAhead = m_bAheadKnown && !j.bPrefix;
            if (j.bAhead) {
                j.nAheadType = m_nAheadType;
                j.sAhead = m_sAheadParam;
            }
            m_DecodePool.Submit(slot, j.nRc == 0);
        }
        if (m_DecodePool.InFlight() == 0) return took;
        if (_NextMadeJob(slot, 2)) {
            _DeliverJob(m_Jobs[slot]);
            m_DecodePool.Retire();
        }
    }
}

// The oldest frame in flight once it is made: this thread makes queued frames
// (the oldest first) while the oldest is not done, and waits up to timeoutMs
// for a worker only when none is left queued. False when nothing is in
// flight or the wait ran out.
bool CQxXilinxLumoDevice::_NextMadeJob(uint32_t& slot, uint32_t timeoutMs) {
    while (!m_DecodePool.Front(slot, false, 0))
        if (!m_DecodePool.RunQueued()) return m_DecodePool.Front(slot, true, timeoutMs);
    return true;
}

void CQxXilinxLumoDevice::_DeliverJob(SQxLaserJob& j) {
    IQxEyeDeviceDataCallBack* cb = m_pDataCallBack;
    if (j.nRc != 0 || !j.pOut) {
        m_Counters.nMalformed++;
    } else if (cb && _StreamGoesOn()) {
        auto* lumo = dynamic_cast<IQxLumoResultBlock*>(j.pOut.get());
        if (j.bPrefix || !lumo) {
            cb->OnOutputResultBlock(j.pOut.get());
            m_Counters.nDelivered++;
        } else {
            _DeliverDownSampled(lumo);  // tracking scan
        }
    }
    _ReleaseJob(j);
}

// Frames made but not delivered when a stream stops: released unseen.
void CQxXilinxLumoDevice::_DropJobs() {
    uint32_t slot = 0;
    m_DecodePool.DropQueued();
    while (m_DecodePool.InFlight() > 0) {
        if (!m_DecodePool.Front(slot, true, 100)) continue;
        _ReleaseJob(m_Jobs[slot]);
        m_DecodePool.Retire();
    }
}

void CQxXilinxLumoDevice::_ReleaseJob(SQxLaserJob& j) {
    j.DropSurfaces();
    j.pOut.reset();
    j.pFrame.reset();
    j.nRc = 0;
}

void CQxXilinxLumoDevice::_RunLaserJob(void* self, uint32_t slot) {
    _MakeLaserBlock(static_cast<CQxXilinxLumoDevice*>(self)->m_Jobs[slot]);
}

// Worker side: the block from the prepared frame, decoded ahead when the
// consumer's wishes are known. Touches nothing of the device.
void CQxXilinxLumoDevice::_MakeLaserBlock(SQxLaserJob& j) {
    QxLumoLaserBlockFactory create = QxDeviceServices::GetLaserBlockFactory();
    j.nRc = create ? create(j.pFrame.get(), j.sInfo, j.sSrc, j.pOut.put()) : keErrorCode_NotSupported;
    if (j.nRc == 0 && !j.pOut) j.nRc = keErrorCode_AllocFailed;
    j.DropSurfaces();
    if (j.nRc == 0 && j.bAhead)
        if (auto* lumo = dynamic_cast<IQxLumoResultBlock*>(j.pOut.get())) lumo->DecodeAhead(j.nAheadType, j.sAhead);
}

void CQxXilinxLumoDevice::_ProcessElement(const SQxXilinxPushDataEle& ele) {
    IQxEyeDeviceDataCallBack* cb = m_pDataCallBack;
    if (!cb) return;
    switch (ele.nType) {
        case keXilinxPushDataType_RGBImage: {
            CQxRef<IQxSurface> image;
            uint32_t index = 0;
            if (_OnOutputCenterImage(ele.pBlock.get(), image.put(), index) != 0 || !image) return;
            {
                std::lock_guard<std::mutex> g(m_SurfaceLock);
                m_pLastRGBSurface = image;
            }
            // Colour HDR: only a complete image goes on.
            {
                IQxSurface* raw = image.detach();
                const bool complete = _CenterImageProcess(&raw, index);
                image = CQxRef<IQxSurface>(raw);
                if (!complete) return;
            }
            m_nRGBFrameIndex = index;
            if (m_bSupportSideCapture || m_nCaptureMode == 1)
                _OutputColorImageBlock(image.get());
            else if (m_nCaptureMode == 2)
                m_RGBSurfaceQueue.Push(std::move(image));
            return;
        }
        case keXilinxPushDataType_RGBColorData: {
            CQxRef<IQxSurface> image;
            uint32_t index = 0;
            {
                std::lock_guard<std::mutex> g(m_SurfaceLock);
                m_pColorSurface.reset();
            }
            if (_OnOutputCenterImage(ele.pBlock.get(), image.put(), index) != 0 || !image) return;
            std::lock_guard<std::mutex> g(m_SurfaceLock);
            m_pColorSurface = std::move(image);
            return;
        }
        case keXilinxPushDataType_ChipInfo: {
            CQxBlockView v(ele.pBlock.get());
            if (auto notify = v.Ok() ? _Notify() : CQxRef<IQxDeviceNotify>())
                notify->OnNotifyData(IQxDeviceNotify::keDeviceNotify_ChipInfo, const_cast<uint8_t*>(v.Data()),
                                     v.Size());
            return;
        }
        case keXilinxPushDataType_CircleMark:
        case keXilinxPushDataType_TraceResult: {
            CQxRef<IQxDataBlock> marks;
            const int rc = ele.nType == keXilinxPushDataType_CircleMark
                               ? _CreateInfraredMarkBlock(ele.pBlock.get(), marks.put())
                               : _CreateInfraredTraceBlock(ele.pBlock.get(), marks.put());
            if (rc != 0 || !marks) {
                m_Counters.nMalformed++;
                return;
            }
            cb->OnOutputResultBlock(marks.get());
            m_Counters.nDelivered++;
            return;
        }
        case keXilinxPushDataType_LogisticsResult:  // logistics
        case keXilinxPushDataType_LogisticsObjInfo:
        case keXilinxPushDataType_LogisticsData:
            return _OnLogisticsElement(ele);
        default:
            QxLogUtils::PrintLog(4, "Push Kind %d Not Decoded", ele.nType);
            return;
    }
}

int CQxXilinxLumoDevice::_CreateCustomResultBlock(bool prefix, IQxMemBlock* block, bool singleShot,
                                                  IQxDataBlock** out) {
    *out = nullptr;
    SQxLaserJob job;
    job.pFrame = CQxRef<IQxMemBlock>::Share(block);
    int rc = _PrepareLaserJob(prefix, block, singleShot, job);
    if (rc == 0) {
        _MakeLaserBlock(job);
        rc = job.nRc;
        *out = job.pOut.detach();
    }
    return rc;
}

// Everything of a frame's block that depends on the order of the frames
// (images, colour queue, converted counters), on the processing thread.
int CQxXilinxLumoDevice::_PrepareLaserJob(bool prefix, IQxMemBlock* block, bool singleShot, SQxLaserJob& job) {
    if (!QxDeviceServices::GetLaserBlockFactory()) return keErrorCode_NotSupported;
    SQxLumoLaserFrameInfo& info = job.sInfo;
    info = SQxLumoLaserFrameInfo();
    SQxLumoBlockSource& src = job.sSrc;
    src = SQxLumoBlockSource();
    {
        CQxBlockView v(block);
        if (!v.Ok()) return keErrorCode_NoData;
        int rc = QxParseLumoLaserFrame(v.Data(), v.Size(), _FrameFormat(prefix), info);
        if (rc == 0 && info.sLeft.bPresent)
            rc = _CreateSurfaceFromResult(info.sLeft, block, v.Data(), v.Size(), true, job.pLeft.put());
        if (rc == 0 && info.sRight.bPresent)
            rc = _CreateSurfaceFromResult(info.sRight, block, v.Data(), v.Size(), false, job.pRight.put());
        src.pLeft = job.pLeft.get();
        src.pRight = job.pRight.get();
        if (rc != 0) {
            QxLogUtils::PrintLog(3, "Bad Laser Frame %d (%u bytes)", rc, v.Size());
            return rc;
        }
    }
    m_RGBSurfaceQueue.Pop(job.pColor);
    src.pColor = job.pColor.get();
    {
        std::lock_guard<std::mutex> g(m_SurfaceLock);
        job.pColorLookup = m_pColorSurface;
    }
    src.pColorLookup = job.pColorLookup.get();
    const bool rgbOn = m_pRGBCamera && m_pRGBCamera->IsEnable();
    // Point colours: through the colour camera while it is on (colour 2D
    // points, calibration), else from the colour image of colour sensors.
    if (m_bSupportSideCapture || !rgbOn)
        src.bColor2D = (m_eLeftImageType != 7 && src.pColorLookup) ? 1 : 0;
    else
        src.bColor2D = m_bCalcRGB2DPoint;
    src.pConvertor = m_bCalcRGB2DPoint ? m_pPointConvertor : nullptr;  // colour 2D points (calibration)
    src.bBinMode = singleShot ? 0 : m_bBinMode;
    src.bGrayAttr = !rgbOn;
    src.nEncoder = m_pEncoderCheck ? m_pEncoderCheck->Convert(info.nRawEncoder) : info.nRawEncoder;
    src.nTimeStamp = m_pTimeStampCheck ? m_pTimeStampCheck->Convert(info.nRawTimeStamp) : info.nRawTimeStamp;
    src.nFrameIndex = m_pFrameCheck ? m_pFrameCheck->Convert(info.nRawFrameIndex) : info.nRawFrameIndex;
    src.fAngleResolution = m_fSwingAngleResolution;
    src.pPool = m_pMemPool.get();
    src.nCapacity = m_nMaxLinePoints;
    src.pZComp = m_ZCompensate.empty() ? nullptr : m_ZCompensate.data();
    src.nZComp = uint32_t(m_ZCompensate.size());
    src.pFrameParam = &m_FrameParam;
    return 0;
}

void CQxXilinxLumoDevice::_OnNormalModeOutputData(IQxLumoResultBlock* block) {
    IQxEyeDeviceDataCallBack* cb = m_pDataCallBack;
    if (!cb) return;
    if (_IsEnableSwingMotor() && m_pSwingMotor->GetScanMode() == 1) {
        std::lock_guard<std::mutex> g(m_StopSignalLock);
        if (m_pStopSignal) {
            if (m_pStopSignal->Wait(0) != keSignalWait_Pending) return;
            if (block->IsEndAngle()) {
                m_pStopSignal->Fire();
                QxLogUtils::PrintLog(2, "Recv Signal.....................................................");
            }
        }
    }
    block->SetEndOnceScan(0);
    bool angleValid = false;
    const float angle = block->GetSwingAngle(angleValid);
    if (_IsEnableSwingMotor() && angleValid) {
        float start = 0, end = 0;
        if (m_pSwingMotor->GetMotorAngle(start, end) == 0) {
            if (angle < start || angle > end) return;
            if (m_pSwingMotor->GetScanMode() == 2) {
                float thres = m_pSwingMotor->GetEndAngleThres();
                if (std::fabs(m_fLastSwingAngle) < 1e-6f) {
                    m_fLastSwingAngle = angle;
                } else if (m_bSwingForward) {
                    if (angle < m_fLastSwingAngle && std::fabs(angle - end) < thres) {
                        m_bSwingForward = 0;
                        m_fLastSwingAngle = 0;
                        block->SetEndOnceScan(1);
                    } else {
                        m_fLastSwingAngle = angle;
                    }
                } else {
                    if (angle > m_fLastSwingAngle && std::fabs(angle - start) < thres) {
                        m_bSwingForward = 1;
                        m_fLastSwingAngle = 0;
                        block->SetEndOnceScan(1);
                    } else {
                        m_fLastSwingAngle = angle;
                    }
                }
            }
        }
    }
    // An image stream also hands the images on by themselves.
    if (uint32_t(m_nDetectType) == kImageCaptureStream) {
        CQxRef<IQxSurface> left, right;
        if (block->QuerySurface(left.put(), right.put())) {
            const SQxOutputFrameProps props{block->GetFrameIndex(), block->GetTimeStamp()};
            cb->OnOutputSurface(left.get(), right.get(), props);
        }
    }
    cb->OnOutputResultBlock(block);
    m_Counters.nDelivered++;
}

// ---------------------------------------------------------------- capture control

int CQxXilinxLumoDevice::PreAutoDetect() {
    if (!m_pStopFinishEvent->Wait(5000))
        QxLogUtils::PrintLog(2, "Sensor %s: Wait Stop Signal Time Out", m_pDeviceInfo->szIP);
    return _SwitchDebugMode(m_nTransPicMode == 1 ? 1 : 0);
}

int CQxXilinxLumoDevice::BeginGetAutoDetect(uint32_t type, IQxEyeDeviceDataCallBack* callback, IQxSignal** outSignal) {
    if (!IsOpen()) return keErrorCode_DeviceNotOpened;
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    IQxEyeDeviceDataCallBack* previous = m_pDataCallBack;
    m_pDataCallBack = callback;
    IQxDeviceCmdChannel& ch = *m_pCmdExecuter;
    int32_t stype = int32_t(type);
    uint32_t mode = m_nTransPicMode == 1 ? 1 : 0;
    int rc = 0;
    auto fail = [&](int code) {
        // The worker threads stay idle and the caller's previous receiver
        // stays installed.
        m_pStopEvent->Set();
        {
            std::lock_guard<std::mutex> sg(m_StopSignalLock);
            m_pStopSignal.reset();
        }
        m_pDataCallBack = previous;
        return code;
    };
    // A running stream only takes the new receiver; nothing else changes.
    if (m_bCapturing) return 0;
    if (m_nProjectType != 3 && uint32_t(m_sDetectROI[0].nRight - m_sDetectROI[0].nLeft) > m_nMaxROIWidth) {
        if (!m_nTransPicMode) return fail(keErrorCode_ROITooWide);
        mode = 2;
    }
    uint32_t running = 0, imageMode = 0;
    if ((rc = QxReg::GetInto(ch, QxDevReg::kStreamRunning, running)) != 0) return fail(rc);
    if ((rc = QxReg::GetInto(ch, QxDevReg::kImageDataMode, imageMode)) != 0) return fail(rc);
    bool stopped = false;
    if (running && ((imageMode & 0x2) ? 1u : 0u) != (mode ? 1u : 0u)) {
        if ((rc = ch.SetCustomMsg(keXilinxCommand_StopCapture, nullptr, 0)) != 0) return fail(rc);
        stopped = true;
    }
    if (!running || stopped) {
        if ((rc = _SwitchDebugMode(mode)) != 0) return fail(rc);
        if (GlobalFlag(keFlag_AppAlgo))
            QxReg::SetValue(ch, QxDevReg::kOriPoint, uint32_t(0));
        else if (type == 0)
            QxReg::SetValue(ch, QxDevReg::kOriPoint, uint32_t(1));
        if (GlobalFlag(keFlag_AppAlgo) || (stype != -1 && stype != 0))
            _EnterAppAlgo();
        else
            _ExitAppAlgo();
    }
    m_nDetectType = stype;
    _BeginConvert();
    _UpdateFrameParam();
    if (outSignal) {
        std::lock_guard<std::mutex> sg(m_StopSignalLock);
        m_pStopSignal.reset();
        QxKernel::QxCreateSignal(m_pStopSignal.put());
    }
    if (_IsEnableSwingMotor()) {
        uint32_t st = 0;
        if (QxReg::GetInto(ch, QxDevReg::kSwingStopStatus, st) == 0)
            QxLogUtils::PrintLog(3, "Swing Stop Status 0x%x", st);
        m_pSwingMotor->ResetAngleSpeed();
        if (m_bAutoRotateAngle) {
            if ((rc = m_pSwingMotor->RotateToStartPos(1)) != 0) return fail(rc);
            QxLogUtils::PrintLog(2, "Rotate Start Angle Finish");
        }
        int err = 0;
        uint8_t idx = m_pDebugInterface ? m_pDebugInterface->GetSwingAngleResolution(&err) : 0xFF;
        if (m_pDebugInterface && err == 0 && idx <= 3) m_fSwingAngleResolution = s_fStaticAngleResolution[idx];
        m_fLastSwingAngle = 0;
        m_bSwingForward = 1;
    }
    _ClearReceiveState();
    m_Order.Reset(m_nFrameIdMode);
    m_StreamStart = m_Counters.Read();
    _ReleaseColorImages(true);
    m_RGBSurfaceQueue.SetMaxCount(kiRGBQueueMax);
    // The processing thread owns its status: one still in the delivery whose
    // receiver stopped the previous stream from inside stays consuming, so a
    // stop of this stream waits for it.
    m_nStreamGeneration++;
    m_pStopEvent->Reset();
    if (m_pWakeEvent) m_pWakeEvent->Set();  // the processing thread sets the stream up
    if (m_sCapability & kCapDelta) {
        bool debug = m_pDebugInterface && m_pDebugInterface->IsEnterDebugMode();
        uint32_t delta = (!m_bCompress || debug) ? 0 : 1;
        if (delta && m_bColorData)
            delta = ((m_sCapability & kCapCalcRGB2D) && m_pRGBCamera && m_pRGBCamera->IsEnable()) ? 1 : 0;
        QxReg::SetValue(ch, QxDevReg::kDeltaStream, delta);
    }
    if (m_bSwingDebugMode && _IsEnableSwingMotor()) QxReg::SetNoData(ch, QxDevReg::kClearInterruptTime);
    if (m_bTimeStamp) {
        if ((rc = GetTimeStamp(m_nStartTimeStamp)) != 0) {
            QxLogUtils::PrintLog(1, "Sensor %s: Get TimeStamp Failed", m_pDeviceInfo->szIP);
            return fail(rc);
        }
        for (IQxTimeStampConvertSuite* s : {m_pTimeStampCheck.get(), m_pRGBTimeStampCheck.get()})
            if (s) s->SetStartTimeStamp(m_nStartTimeStamp);
    }
    _RGBHDRProcessParaInit(&m_sRGBHDRProcess);
    m_bCapturing = true;
    if (type != 0) {
        rc = ch.SetCustomMsg(keXilinxCommand_StartCapture, &stype, 4);
    } else {
        if (m_pDebugInterface)
            m_pDebugInterface->SetOutputLaserDataType((m_pRGBCamera && m_pRGBCamera->IsEnable()) ? 9 : 1);
        rc = ch.SetCustomMsg(keXilinxCommand_StartCapture, nullptr, 0);
    }
    if (rc != 0) {
        m_bCapturing = false;
        QxLogUtils::PrintLog(1, "Sensor %s: Start Stream Failed", m_pDeviceInfo->szIP);
        return fail(rc);
    }
    QxLogUtils::PrintLog(4, "Start Capture Status: %s", m_bCapturing ? "True" : "False");
    if (outSignal) {
        std::lock_guard<std::mutex> sg(m_StopSignalLock);
        m_pStopSignal.CopyTo(outSignal);
    }
    return 0;
}

int CQxXilinxLumoDevice::EndGetAutoDetect() {
    if (!m_pCmdExecuter) return keErrorCode_NoCmdExecuter;
    // A receiver on the processing thread, or on the receive thread while it
    // delivers a line, stops from inside its delivery.
    const bool self = QxKernel::IsCurrentThread(m_pProcessThread.get()) || t_pReceiveDelivery == this;
    std::unique_lock<std::recursive_mutex> g(m_DeviceLock, std::defer_lock);
    if (!self) {
        g.lock();
    } else {
        // A stop on another thread holds the lock while it waits for this
        // thread to leave its delivery: once it has set the event, it ends the
        // stream, and waiting for the lock would wait for ourselves.
        while (!g.try_lock()) {
            if (m_pStopEvent->Wait(0)) return 0;
            QxClock::SleepMs(1);
        }
    }
    const bool endedOffline = m_bStreamEndedOffline.exchange(false);
    int rc = m_pCmdExecuter->SetCustomMsg(keXilinxCommand_StopCapture, nullptr, 0);
    if (rc != 0) QxLogUtils::PrintLog(1, "Sensor %s: Stop Stream Failed", m_pDeviceInfo->szIP);
    // The host side ends even when the sensor did not confirm the stop, so
    // no block is delivered after this returns.
    m_pStopEvent->Set();
    if (m_pWakeEvent) m_pWakeEvent->Set();  // the processing thread goes idle at once
    // Asked from a receiver on the processing thread itself, the stop takes
    // effect when the receiver returns: the thread sees the event and goes
    // idle; waiting here would wait for ourselves.
    if (!self) {
        while (m_pProcessThread && m_eProcessStatus == keXilinxDevStatus_Consuming) QxClock::SleepMs(1);
        _WaitReceiveDelivery();
    }
    if (rc == 0 && m_bAutoSwitchMode) _SwitchDebugMode(m_nAutoSwitchMode);
    m_bCapturing = false;
    if (rc == 0) _ExitAppAlgo();
    _ReleaseColorImages(false);
    {
        std::lock_guard<std::mutex> sg(m_StopSignalLock);
        if (m_pStopSignal) m_pStopSignal->Close();
        m_pStopSignal.reset();
    }
    if (rc == 0 && _IsEnableSwingMotor()) {
        m_pSwingMotor->StopSwing();
        uint8_t strobe = 0;
        if (m_pStrobeLaser && m_pStrobeLaser->IsSupportStrobe(strobe) == 0 && strobe)
            m_pStrobeLaser->TurnOnStrobeLaser(0);
        m_pStopFinishEvent->Reset();
        if (m_pListener) m_pListener->OnStopSignal(this);
    } else if (endedOffline && m_pListener) {
        m_pStopFinishEvent->Reset();  // set again by the post-stop work
        m_pListener->OnStopSignal(this);
    }
    _EndConvert();
    _LogStreamCounters();
    return rc;
}

// The stream's counters, since its start: a warning when frames were lost
// or dropped.
void CQxXilinxLumoDevice::_LogStreamCounters() {
    const SQxStreamCounts c = m_Counters.Read() - m_StreamStart;
    const bool losses = c.nLostFrames || c.nQueueFull || c.nUnconsumed || c.nMalformed;
    QxLogUtils::PrintLog(losses ? 2 : 3,
                         "%s Stream Counters: Received %llu Delivered %llu Lost %llu Dropped At Bound %llu "
                         "No Consumer %llu Malformed %llu Resend Requests %llu Resent %llu",
                         m_pDeviceInfo->szIP, (unsigned long long)c.nReceived, (unsigned long long)c.nDelivered,
                         (unsigned long long)c.nLostFrames, (unsigned long long)c.nQueueFull,
                         (unsigned long long)c.nUnconsumed, (unsigned long long)c.nMalformed,
                         (unsigned long long)c.nResendRequests, (unsigned long long)c.nResent);
}

int CQxXilinxLumoDevice::PostEndAutoDetect() {
    if (m_pSwingMotor && m_bAutoRotateAngle) m_pSwingMotor->RotateStopPos(1);
    // The automatic cover control closes the cover after a stream.
    if (m_bAutoCoverControl) {
        if (m_pRGBCamera && m_pRGBCamera->IsEnable()) {
            m_pRGBCamera->EnableAutoExpose(0);
            m_pRGBCamera->EnableAWB(0);
        }
        CoverCamera(1);
    }
    m_pStopFinishEvent->Set();
    return 0;
}

int CQxXilinxLumoDevice::Detect(uint32_t type, IQxDataBlock** out) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    if (!IsOpen()) return keErrorCode_DeviceNotOpened;
    std::lock_guard<std::recursive_mutex> g(m_DeviceLock);
    if (m_bCapturing) {
        QxLogUtils::PrintLog(1, "%s Capturing", "Detect");
        return keErrorCode_Busy;
    }
    int rc = _SwitchDebugMode(_SingleShotWorkMode());
    if (rc != 0) return rc;
    _UpdateFrameParam();
    return _GetOutputData(int32_t(type), out, true);
}

// One frame on request (command 9), decoded into a block.
int CQxXilinxLumoDevice::_GetOutputData(int32_t type, IQxDataBlock** out, bool singleShot) {
    *out = nullptr;
    CQxRef<IQxMemBlock> reply;
    int rc = m_pCmdExecuter->GetCustomMsg(keXilinxCommand_GetOutputData, nullptr, 0, reply.put());
    if (rc != 0 || !reply) return rc;
    _BeginConvert();
    if (type == keDetectType_InfraredMark1)
        rc = _CreateInfraredMarkBlock(reply.get(), out);
    else
        rc = _CreateCustomResultBlock(false, reply.get(), singleShot, out);
    _EndConvert();
    return rc;
}

int CQxXilinxLumoDevice::Detect(IQxLumoResultBlock** out) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    CQxRef<IQxDataBlock> block;
    int rc = Detect(0, block.put());
    if (auto* lumo = dynamic_cast<IQxLumoResultBlock*>(block.get())) {
        block.detach();
        *out = lumo;  // takes over the reference
    }
    return rc;
}
