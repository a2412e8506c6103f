/*
 * Takes laser lines from a device, either one on request or as a running stream, gives each
 * streamed line an offset along the direction of travel and passes it to a registered receiver. A
 * start asks the capture engine for data; lines come back through OnCaptureResultData, which
 * computes the offset, after-processes the line, optionally saves and caches it, and then outputs
 * it. Single detection goes through _DetectOne or the host data source and keeps its line for
 * later queries. Settings live in one after-processing record and an encoder suite under
 * m_paramLock, while receiver, cache and batch counter are under m_sinkLock. Most setters also
 * write their value to the device's store, from which _Init restores it.
 */
#include "detect/QxLumoDetectLaser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "detect/QxLumoDetectLaserPeakValleyResult.h"
#include "detect/QxLumoLaserGeometry.h"
#include "detect/QxSoftwareLaserDataSource.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxStringUtils.h"
#include "kernel/QxVerifyUtils.h"

namespace {
// Keys of the tool's records in the sensor's application-parameter store.
enum : uint32_t {
    // These numbers address values that outlive the program, so a changed number would no longer
    // find what was stored under the old one.
    keDeviceAppDataParam_ProcMode = 0,
    keDeviceAppDataParam_RunSpeed = 1,
    keDeviceAppDataParam_RollerRadius = 2,
    keDeviceAppDataParam_EncoderResolution = 3,
    keDeviceAppDataParam_FixedStep = 4,
    keDeviceAppDataParam_FilterInfo = 5,
    keDeviceAppDataParam_FillPoint = 6,
    keDeviceAppDataParam_CaptureInterval = 7,
    keDeviceAppDataParam_RunDirection = 9,
    keDeviceAppDataParam_EncoderDistance = 11,
    keDeviceAppDataParam_EncodeParamType = 12,
    keDeviceAppDataParam_CaptureDistance = 13,
    keDeviceAppDataParam_KeepFrontPoint = 20,
    keDeviceAppDataParam_FilterXRange = 22,
    keDeviceAppDataParam_OutputLaserLineNumber = 23,
};

// The tool's filter record (key 5); the 40-byte form ends before dXRange.
struct SQxToolFilterRecord {
    // The layout is the stored format: Y range at byte 0, Z range at 16, flags at 32, nFill at 36
    // and X range at 40. _RestoreParams also relies on the Y and Z ranges being four doubles in a
    // row.
    double dYRange[2];
    double dZRange[2];
    uint32_t nFilterFlags;
    uint32_t nFill;
    double dXRange[2];
};
// Reads pass sizeof(rec) as the length, so padding or a new field would make stored 56-byte
// records fail to match.
static_assert(sizeof(SQxToolFilterRecord) == 56, "filter record is 56 bytes");
// 40 is the offset of dXRange: four doubles (32 bytes) plus two 32-bit words (8 bytes). The X
// range then travels under its own key, 22.
constexpr uint32_t kFilterRecordShort = 40;

// Laser standard record in operation-data area 1.
constexpr uint32_t kLaserStandardSize = kQxLaserStandardSize;
// Index of the check byte, which is computed over the bytes in front of it.
constexpr uint32_t kLaserStandardCheck = kQxLaserStandardCheck;

// Upper limit for lines per output batch, applied both to the setter and to a value restored from
// the device.
constexpr uint32_t kMaxOutputLines = 10000;
// Smaller differences than this count as no change, which spares the device a write.
constexpr double kChangeEps = 1e-6;

bool Finite(double v) { return std::isfinite(v); }
// The magnitude is taken first, so an already signed value can be passed again: -5 gives 5 for
// direction 0 and -5 for any other direction.
double Signed(double v, EQxObjRunDirect dir) { return dir != 0 ? -std::fabs(v) : std::fabs(v); }
// Relies on the mode values running without gaps from Speed to FixedStep.
bool ValidProcMode(uint32_t m) { return m >= kePointCloudProcMode_Speed && m <= kePointCloudProcMode_FixedStep; }
}  // namespace

// ---------------------------------------------------------------- creation

bool QxCreateLumoDetectLaser(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxLumoDetectLaser::CreateInstance(param, device, out);
}

bool CQxLumoDetectLaser::CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return QxHandOut(new (std::nothrow) CQxLumoDetectLaser(), out,
                     [&](CQxLumoDetectLaser* t) { return t->_Init(param, device); });
}

// Only a missing device makes this fail. A missing encoder suite, parameter store or data saver
// does not, and a missing store just means that settings are not kept.
bool CQxLumoDetectLaser::_Init(const SQxCreateDetectParam& param, IQxDevice* device) {
    if (!device) return false;
    m_pDevice = QxShare(device);
    const uint32_t type = device->GetDeviceType();
    // Later code tests the interface pointers and not the device type. A Lumotrix device sets both
    // m_pLumo and m_pLumotrix, so code for the common laser functions needs to look at m_pLumo
    // alone.
    if (type == keDeviceType_Lumo || type == keDeviceType_Lumotrix) {
        m_pLumo = dynamic_cast<IQxLumoDevice*>(device);
        if (type == keDeviceType_Lumotrix) m_pLumotrix = dynamic_cast<IQxLumotrixDevice*>(device);
    }
    // A control board runs its laser algorithm for this tool.
    if (type == keDeviceType_Nubra && (m_pNubra = dynamic_cast<IQxNubraDevice*>(device)) != nullptr)
        m_pNubra->SwitchAlgorithm(keDetectType_Laser, nullptr, 0);
    // The engine is given this separate object instead of the tool itself, so the destructor can
    // cut the link while the engine still holds the callback.
    m_pCaptureCB = CQxRef<CQxDetectLaserCaptureCB>(new CQxDetectLaserCaptureCB(this));
    m_pCaptureEngine = QxShare(param.pCaptureEngine);
    m_pSurfacePool = QxShare(param.pSurfacePool);
    m_pAlgoFactory = param.pAlgoFactory;

    _LoadLaserStandard();
    // Must come before _RestoreParams, which writes the stored encoder values straight into the
    // suite.
    if (!m_pEncoderSuite) QxCreateEncodeSuite("Laser Encode Suite", m_pEncoderSuite.put());
    if (m_pLumo && m_pEncoderSuite) {
        // Maximum encoder number: u32 at byte 512 of the 1084-byte information record.
        if (const auto* info = reinterpret_cast<const uint8_t*>(device->GetDeviceInfo())) {
            // Copied bytewise, because the information record is addressed as raw bytes and gives
            // no promise of alignment.
            uint32_t maxEnc = 0;
            std::memcpy(&maxEnc, info + 512, 4);
            m_pEncoderSuite->SetMaxEncoderNo(maxEnc);
        }
    }
    if (m_pLumotrix && m_pLumotrix->QueryAppDataStore(m_pAppDataStore.put()) && m_pAppDataStore) _RestoreParams();
    if (IQxTestFactory* f = QxGlobalSetting::GetTestFactory()) f->QueryDataSaver(m_pDataSaver.put());
    return true;
}

// Loads the reference line that turns calibration on. On any failure the calibration state stays
// as it was, and creation of the tool goes on.
void CQxLumoDetectLaser::_LoadLaserStandard() {
    // Read as exactly the record's 108 bytes, whatever length the device reports.
    uint8_t buf[kLaserStandardSize] = {0};
    uint32_t len = 0;
    if (m_pDevice->ReadData(keOpDataType_LaserStandard, buf, kLaserStandardSize, &len) != 0) return;
    // Parsed into a local first, so a rejected record never reaches the parameters in use.
    SQxReferenceLaserLine line;
    const int rc = QxReadLaserStandard(buf, sizeof buf, line);
    if (rc != keLaserStandard_Valid) {
        if (rc != keLaserStandard_BadCheck)  // a wrong check is the usual absent record
            QxLogUtils::PrintLog(2, "Laser standard record is not usable (%d); ignored", rc);
        return;
    }
    m_sAfterProcParam.sRefLaserLine = line;
    m_sAfterProcParam.bIsCalibration = 1;
}

// Takes over each stored value only if its read succeeds and the value is usable; otherwise the
// current one stays. It runs from _Init before the tool is handed out, which is why it changes
// guarded members without m_paramLock.
void CQxLumoDetectLaser::_RestoreParams() {
    IQxDeviceAppDataStore* s = m_pAppDataStore.get();
    auto key = [](uint32_t k) { return IQxDeviceAppDataStore::EQxDeviceAppDataParam(k); };
    auto readU32 = [&](uint32_t k, uint32_t& v) { return s->ReadAppParam(key(k), &v, 4) == 0; };
    // NaN and infinity are refused here. d may then hold the refused number, so it must be used
    // only when this returns true.
    auto readF64 = [&](uint32_t k, double& v) { return s->ReadAppParam(key(k), &v, 8) == 0 && Finite(v); };
    uint32_t u = 0;
    double d = 0;
    if (readU32(keDeviceAppDataParam_RunDirection, u) && u <= keObjRunDirect_Reverse)
        m_eRunDirection = EQxObjRunDirect(u);
    if (readU32(keDeviceAppDataParam_ProcMode, u) && ValidProcMode(u)) m_eProcMode = EQxPointCloudProcMode(u);
    if (readF64(keDeviceAppDataParam_RunSpeed, d)) m_dRunSpeed = d;
    if (readF64(keDeviceAppDataParam_CaptureDistance, d)) m_dCaptureDistance = d;
    if (readF64(keDeviceAppDataParam_RollerRadius, d)) m_pEncoderSuite->SetRollerRadius(d);
    // Zero is refused for the same reason as in SetEncoderResolution.
    if (readU32(keDeviceAppDataParam_EncoderResolution, u) && u != 0) m_pEncoderSuite->SetResolution(u);
    if (readF64(keDeviceAppDataParam_EncoderDistance, d)) m_pEncoderSuite->SetEncodeDistancePerPulse(d);
    if (readU32(keDeviceAppDataParam_EncodeParamType, u) && u <= keEncodeParamType_DistancePerPulse)
        m_pEncoderSuite->SetEncodeParamType(EQxEncodeParamType(u));
    if (readF64(keDeviceAppDataParam_FixedStep, d)) m_dFixedStep = d;
    // Speed, step and encoder suite get the direction only after all of them are read.
    // SetRunDirection stores the direction but not the re-signed speed, so the store can hold
    // speed 50 with a reverse direction; signing here makes that -50.
    m_pEncoderSuite->SetRunDirection(m_eRunDirection);
    _SignRunValues();

    SQxToolFilterRecord rec{};
    bool haveFilter = false;
    // The full 56-byte form is tried first. On a length mismatch the 40-byte form is read, which
    // is also what _StoreFilter writes, and the X range is fetched from key 22.
    int rc = s->ReadAppParam(key(keDeviceAppDataParam_FilterInfo), &rec, sizeof(rec));
    if (rc == 0) {
        haveFilter = true;
    } else if (rc == keErrorCode_AppDataLengthMismatch &&
               s->ReadAppParam(key(keDeviceAppDataParam_FilterInfo), &rec, kFilterRecordShort) == 0) {
        // A separate buffer, so a failed read of key 22 does not leave a half-written X range in
        // the record.
        double x[2] = {0, 0};
        if (s->ReadAppParam(key(keDeviceAppDataParam_FilterXRange), x, sizeof(x)) == 0)
            std::memcpy(rec.dXRange, x, sizeof(x));
        haveFilter = true;
    }
    // fv[0] to fv[3] are the two Y limits followed by the two Z limits. One non-finite limit
    // discards the whole record, flags included, so no filter is switched on with a range that was
    // not restored.
    const double* fv = reinterpret_cast<const double*>(&rec);
    if (haveFilter && Finite(fv[0]) && Finite(fv[1]) && Finite(fv[2]) && Finite(fv[3]) && Finite(rec.dXRange[0]) &&
        Finite(rec.dXRange[1])) {
        m_sAfterProcParam.nFilterFlags = rec.nFilterFlags;
        std::memcpy(m_sAfterProcParam.dXRange, rec.dXRange, 16);
        std::memcpy(m_sAfterProcParam.dYRange, rec.dYRange, 16);
        std::memcpy(m_sAfterProcParam.dZRange, rec.dZRange, 16);
    }
    uint8_t b = 0;
    // Any nonzero byte becomes 1, matching the 0 or 1 that the setters store.
    if (s->ReadAppParam(key(keDeviceAppDataParam_FillPoint), &b, 1) == 0) m_sAfterProcParam.bFillPoint = b ? 1 : 0;
    if (s->ReadAppParam(key(keDeviceAppDataParam_KeepFrontPoint), &b, 1) == 0)
        m_sAfterProcParam.bKeepFrontPoint = b ? 1 : 0;
    if (readU32(keDeviceAppDataParam_CaptureInterval, u)) {
        // The valid range is 1 to image height minus 1. With a height of 1024 a stored 1024 is
        // replaced by 1, and the correction is written back so the next start reads a valid value.
        if (u == 0 || int64_t(u) >= int64_t(_ImageHeight())) {
            u = 1;
            _Store(keDeviceAppDataParam_CaptureInterval, &u, 4);
        }
        m_sAfterProcParam.nCaptureInterval = u;
    }
    if (readU32(keDeviceAppDataParam_OutputLaserLineNumber, u)) {
        // 10000 is still accepted; 10001 falls back to 1, which means output line by line, and is
        // written back.
        if (u > kMaxOutputLines) {
            u = 1;
            _Store(keDeviceAppDataParam_OutputLaserLineNumber, &u, 4);
        }
        m_nOutputLineNumber = u;
    }
}

CQxLumoDetectLaser::~CQxLumoDetectLaser() {
    // A tool released while detecting stops its own detection first, and no
    // delivery can reach it once its callback is detached.
    if (m_pCaptureEngine && m_pDevice && _IsAutoDetecting()) EnableAutoDetect(false);
    if (m_pCaptureCB) m_pCaptureCB->Detach();
    if (m_pCaptureEngine && m_pDevice) {
        // The engine identifies the capture by device and callback, so both references must still
        // be held here. Whether the stream is also ended is a global setting.
        m_pCaptureEngine->LetGoCapture(m_pDevice.get(), m_pCaptureCB.get(),
                                       QxGlobalSetting::GetSetting()->bStopStream != 0);
        // The engine has to drop its entry for the data source before the tool gives up its own
        // reference.
        if (m_pDataSource) m_pCaptureEngine->RemoveCacheSource(m_pDataSource.get());
    }
    // The data source was created from the device and the surface pool, so it is released ahead of
    // them.
    m_pDataSource.reset();
    _ClearCache();
    m_pSink.reset();
    m_pLastResult.reset();
    m_pPeakValleyResult.reset();
    m_pAppDataStore.reset();
    m_pDevice.reset();
    m_pDataSaver.reset();
    m_pSurfacePool.reset();
    m_pCaptureEngine.reset();
    m_pCaptureCB.reset();
    m_pEncoderSuite.reset();
    m_pStopSignal.reset();
}

// ---------------------------------------------------------------- helpers

bool CQxLumoDetectLaser::_IsAutoDetecting() {
    // The state is asked of the device and not kept as a flag here, so there is no second copy
    // that could disagree with it. A Lumo interface answers first, and a device with neither
    // interface counts as idle.
    if (m_pLumo) return m_pLumo->IsAutoDetecting();
    return m_pNubra && m_pNubra->IsCapturing();
}

int CQxLumoDetectLaser::_ImageHeight() {
    SQxVideoResolution r;
    GetResolution(r);
    return int(r.nHeight);
}

int CQxLumoDetectLaser::_Store(uint32_t key, const void* data, uint32_t length) {
    // Without a store this reports success, so setters work the same and their values simply last
    // as long as the tool.
    if (!m_pAppDataStore) return 0;
    return m_pAppDataStore->WriteAppParam(IQxDeviceAppDataStore::EQxDeviceAppDataParam(key), data, length);
}

// The values are copied under m_paramLock and written after it is released, so a slow device write
// does not hold up the thread that processes lines. Callers must not hold that lock themselves, as
// std::mutex is not recursive.
void CQxLumoDetectLaser::_StoreFilter() {
    SQxToolFilterRecord rec{};
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        std::memcpy(rec.dYRange, m_sAfterProcParam.dYRange, 16);
        std::memcpy(rec.dZRange, m_sAfterProcParam.dZRange, 16);
        std::memcpy(rec.dXRange, m_sAfterProcParam.dXRange, 16);
        rec.nFilterFlags = m_sAfterProcParam.nFilterFlags;
    }
    // Writes only the part before dXRange; the next write supplies the X range, and the restore
    // code joins the two again.
    _Store(keDeviceAppDataParam_FilterInfo, &rec, kFilterRecordShort);
    _Store(keDeviceAppDataParam_FilterXRange, rec.dXRange, 16);
}

void CQxLumoDetectLaser::_SignRunValues() {
    m_dRunSpeed = Signed(m_dRunSpeed, m_eRunDirection);
    m_dFixedStep = Signed(m_dFixedStep, m_eRunDirection);
}

void CQxLumoDetectLaser::_ClearCache() {
    // Takes the lock itself, so it must be called without it. Clearing also re-arms the one-time
    // message about a full cache.
    std::lock_guard<std::mutex> lk(m_sinkLock);
    m_vecPointCloudCache.clear();
    m_bCacheLimitLogged = false;
}

// Needs m_paramLock. Afterwards the next line counts as the first: it lands on the begin offset
// with a frame offset of 0, and only later lines move on. -1 marks a time stamp or interval that
// is not known yet.
void CQxLumoDetectLaser::_ResetPositioning() {
    m_dFrameOffset = 0.0;
    m_dXOffset = m_dBeginOffset.load();
    m_nLastTimeStamp = -1;
    m_nBaseTimeDelta = -1;
    m_dLastEncodeDistance = 0.0;
    m_bHasLastEncodeDistance = false;
}

// ---------------------------------------------------------------- cycle

void CQxLumoDetectLaser::GetResolution(SQxVideoResolution& res) {
    // With neither interface present, res is left as the caller passed it.
    if (m_pLumo) {
        m_pLumo->GetResolution(res);
    } else if (m_pNubra) {
        m_pNubra->GetResolution(res);
    }
}

int CQxLumoDetectLaser::GetDetectResult(IQxDetectResult** out) {
    if (!out) return keErrorCode_NullParam;
    // This is the line of the last Detect call; streamed lines go to the sink and cache and do not
    // change it.
    m_pLastResult.CopyTo(out);
    return m_pLastResult ? 0 : keErrorCode_NoResult;
}

void CQxLumoDetectLaser::RegisterResultSink(IQxEyeDeviceSink* sink) {
    std::lock_guard<std::mutex> lk(m_sinkLock);
    m_pSink = QxShare(sink);
}

void CQxLumoDetectLaser::UnRegisterResultSink() {
    // A delivery that has already copied the sink can still finish its call after this returns,
    // since it holds a reference of its own and no longer the lock.
    std::lock_guard<std::mutex> lk(m_sinkLock);
    m_pSink.reset();
}

// Starts or stops the running stream. A start resets positioning and cache, settles the fill rows,
// passes speed or encoder step to the device and asks the engine last, so the first line meets a
// complete state. A stop goes the other way round: engine first, then the closing steps.
int CQxLumoDetectLaser::EnableAutoDetect(bool on) {
    if (!m_pCaptureEngine || !m_pDevice) return keErrorCode_NullParam;
    // Asking for the state already in force succeeds and does nothing, so a repeated start does
    // not clear the cache.
    if (_IsAutoDetecting() == on) return 0;
    if (!on) {
        // The engine must be given the same source as at the start: the data source for local
        // detection, the device otherwise.
        int rc = m_bLocalDetect && m_pDataSource ? m_pCaptureEngine->StopDetect(m_pDataSource.get())
                                                 : m_pCaptureEngine->StopDetect(m_pDevice.get());
        if (rc != 0) return rc;
        {
            std::lock_guard<std::mutex> lk(m_sinkLock);
            // A run can end in the middle of a batch. With batches of 3 and 7 lines, the last
            // batch holds one line and was never marked as complete; this call without a result,
            // marked as last, closes it. It is also made when the last batch was full.
            if (m_nOutputLineNumber > 1 && m_pSink) m_pSink->OutputResultEx(nullptr, true);
            m_nOutputLineCount = 0;
        }
        // Counterpart of BeginConvertEncodeData in the start path.
        m_pEncoderSuite->EndConvertEncodeData();
        IQxDebugProfile* prof = QxQueryDebugProfile();
        if (m_pDataSaver && prof && prof->IsEnableSaveLaserData()) m_pDataSaver->EndSaveLaserData();
        return rc;
    }

    if (m_pCaptureCB) m_pCaptureCB->SettleBeforeStart("Laser");
    // The cache therefore holds lines of a single run.
    _ClearCache();
    SQxLvROIRect left{}, right{};
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        _ResetPositioning();
        // Set again at each start, because a previous swing scan may have switched it off.
        m_bProcOffset = true;
    }
    {
        std::lock_guard<std::mutex> lk(m_sinkLock);
        m_nOutputLineCount = 0;
    }
    if (m_pLumo) {
        int rc = m_pLumo->GetDetectROI(left, right);
        if (rc != 0) return rc;
    }
    // Rows for filling gaps come from the left detect region, unless the device can supply its
    // calibration region below. A failure to supply it is no error.
    int32_t fillBegin = left.nTop, fillEnd = left.nBottom;
    if (m_pLumotrix) {
        SQxLvROIRect cl{}, cr{};
        if (m_pLumotrix->GetCalibROI(cl, cr) == 0) fillBegin = cl.nTop, fillEnd = cl.nBottom;
        CQxRef<IQxSwingMotorDevice> swing;
        if (m_pLumotrix->QuerySwingDevice(swing.put()) && swing && swing->IsEnable()) {
            std::lock_guard<std::mutex> lk(m_paramLock);
            m_bProcOffset = false;  // a swing scan keeps every line at the begin offset
        }
        if (swing && swing->IsEnable() && m_pLumotrix->IsEnableAutoRoateAngle()) swing->RotateToStartPos(1);
    }
    // Copies taken under the lock, so the slower device calls below can run without it.
    double speed, step;
    EQxPointCloudProcMode mode;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        m_sAfterProcParam.nFillBeginRow = fillBegin;
        m_sAfterProcParam.nFillEndRow = fillEnd;
        m_pEncoderSuite->BeginConvertEncodeData();
        speed = m_dRunSpeed;
        step = m_pEncoderSuite->GetEncodeStep();
        mode = m_eProcMode;
    }
    IQxDebugProfile* prof = QxQueryDebugProfile();
    // Saving is limited to devices with the Lumo interface, since the file header needs their
    // matrix and time-stamp figures.
    if (m_pLumo && m_pDataSaver && prof && prof->IsEnableSaveLaserData()) {
        char path[256];
        _qxsprintf(path, sizeof(path), "%s/Result", QxFilesUtils::GetCurrentPath().c_str());
        QxFilesUtils::CreateDir(path);
        double q[16] = {0};
        m_pLumo->GetQMatrix(q);
        m_pDataSaver->BeginSaveLaserData(path, speed, q, left, right, QxLumoInnerUtils::GetMaxTimeStamp(m_pLumo),
                                         QxLumoInnerUtils::GetTimePerTimeStamp(m_pLumo));
    }
    if (m_pLumotrix) {
        // The device is told how lines are spaced: mode 0 with the signed run speed, or mode 1
        // with the encoder step. In fixed-step mode its previous setting stays, as the step is
        // applied here, line by line.
        if (mode == kePointCloudProcMode_Speed) {
            m_pLumotrix->SetSpeedMode(0);
            m_pLumotrix->SetSpeedCoe(float(speed));
        } else if (mode == kePointCloudProcMode_Encoder) {
            m_pLumotrix->SetSpeedMode(1);
            m_pLumotrix->SetSpeedCoe(float(step));
        }
    }
    if (m_bLocalDetect && m_pDataSource) {
        // Here the data source's answer counts: a region it refuses ends the start before the
        // engine is asked.
        if (int rc = _LocalDetectROI(true)) return rc;
        m_pStopSignal.reset();
        return m_pCaptureEngine->StartDetect(m_pDataSource.get(), keDetectType_Laser, m_pCaptureCB.get(),
                                             m_pStopSignal.put());
    }
    // The old signal is dropped before the engine writes a new one, so a signal fired in the
    // previous run cannot end this one.
    m_pStopSignal.reset();
    return m_pCaptureEngine->StartDetect(m_pDevice.get(), keDetectType_Laser, m_pCaptureCB.get(), m_pStopSignal.put());
}

void CQxLumoDetectLaser::_OnProcOffsetDistance(IQxDetectLaserResult* line) {
    // Under m_paramLock. The exchange never loses a reset requested meanwhile.
    if (m_bResetOffset.exchange(false)) {
        // Requested by SetOffsetValue. Doing it here, between two lines, keeps a single thread's
        // view of positioning consistent; the present line becomes the first one at the new begin
        // offset.
        _ResetPositioning();
        m_pEncoderSuite->Clear();
    }
    const int64_t ts = int64_t(line->GetTimeStamp());
    switch (m_eProcMode) {
        case kePointCloudProcMode_Encoder: {
            // The offset is the difference of two successive distances: 10.0 followed by 10.5
            // moves the line by 0.5. The first line only records its distance. A separate flag
            // marks that, because no distance value is free to mean "none".
            const double d = m_pEncoderSuite->ConvertEncodeData(uint32_t(line->GetEncodeNo()));
            if (m_bHasLastEncodeDistance) {
                m_dFrameOffset = d - m_dLastEncodeDistance;
                m_dXOffset += m_dFrameOffset;
            }
            m_dLastEncodeDistance = d;
            m_bHasLastEncodeDistance = true;
            break;
        }
        case kePointCloudProcMode_Speed:
            if (m_nLastTimeStamp != -1) {
                const int64_t delta = ts - m_nLastTimeStamp;
                // The speed is taken per million time-stamp units: a gap of 2000 at speed 50 gives
                // 2000 * 50 * 1e-6 = 0.1. A negative speed moves the offset down.
                m_dFrameOffset = double(delta) * m_dRunSpeed * 1e-6;
                m_dXOffset += m_dFrameOffset;
                if (m_nBaseTimeDelta == -1) {
                    m_nBaseTimeDelta = delta;
                } else {
                    // In 64 bits, so long gaps cannot overflow the comparison.
                    const int64_t base = m_nBaseTimeDelta;
                    // Compares each gap with the first one. With a base of 1000, a gap of 11000
                    // differs by exactly 10000 and passes, while 11001 is logged and becomes the
                    // new base. This only reports; the offset has already moved by the full gap.
                    if (std::llabs(base - delta) > std::llabs(base) * 10) {
                        QxLogUtils::PrintLog(2, "Output: ErrorTimeStamp %u OriTimeStamp %u PreDelta %u",
                                             unsigned(m_nLastTimeStamp), unsigned(ts), unsigned(base));
                        m_nBaseTimeDelta = delta;
                    }
                }
            }
            m_nLastTimeStamp = ts;
            break;
        case kePointCloudProcMode_FixedStep:
            // Lines are spaced evenly whatever their time stamps say. The stamp serves only to
            // tell the first line, which stays at the begin offset, from the following ones.
            if (m_nLastTimeStamp != -1) {
                m_dFrameOffset = m_dFixedStep;
                m_dXOffset += m_dFrameOffset;
            }
            m_nLastTimeStamp = ts;
            break;
        default:
            // An unknown mode leaves the offsets in the parameter record unchanged.
            return;
    }
    // The record is what ProcessResult receives, so the running position has to be copied into it
    // for each line.
    m_sAfterProcParam.dFrameOffset = m_dFrameOffset;
    m_sAfterProcParam.dXOffset = m_dXOffset;
}

// Entry for each result of the running stream. Order matters: position, check of the capture
// distance, after-processing, saving, caching, output. Each later step thus sees the processed
// line.
void CQxLumoDetectLaser::OnCaptureResultData(IQxUnknown*, IQxDetectResult* result) {
    if (!result) return;
    // m_paramLock is taken below while this lock is held. Code that needs both must keep that
    // order, or two threads can block each other.
    std::unique_lock<std::mutex> sinkLock(m_sinkLock);
    // Without a receiver the line is dropped completely: it is neither positioned nor cached.
    if (!m_pSink) return;
    auto* line = dynamic_cast<IQxDetectLaserResult*>(result);
    if (line) {
        SQxLaserResultAfterProcParam param;
        bool checkStop;
        {
            std::lock_guard<std::mutex> lk(m_paramLock);
            if (m_bProcOffset) _OnProcOffsetDistance(line);
            // A distance of 0 (anything up to 1e-7) means no limit. Otherwise the run ends once
            // the offset, begin offset included, reaches it: with a distance of 100, a line at
            // exactly 100 triggers the stop.
            checkStop = m_bProcOffset && m_dCaptureDistance > 1e-7 && m_dCaptureDistance <= m_dXOffset;
            // A copy, so ProcessResult works on one consistent set of values while setters remain
            // free to change the original.
            param = m_sAfterProcParam;
        }
        // The line that reaches the distance fires the signal and is not output, nor are lines
        // that arrive after it while the signal stands. Any other answer from Wait lets the line
        // through.
        if (checkStop && m_pStopSignal) {
            const int w = m_pStopSignal->Wait(0);
            if (w == keSignalWait_Signaled) return;
            if (w == keSignalWait_Pending) {
                m_pStopSignal->Fire();
                return;
            }
        }
        line->ProcessResult(param);
        IQxDebugProfile* prof = QxQueryDebugProfile();
        if (m_pDataSaver && prof && prof->IsEnableSaveLaserData()) m_pDataSaver->SaveLaserData(line);
    }
    if (m_bEnablePointCloudCache && line && line->GetType() == keDetectType_Laser) {
        CQxRef<IQxUnknown> addition;
        // Lines carrying logistics addition data are output but not cached.
        const bool logistics = line->QueryAdditionData(addition.put()) && addition;
        addition.reset();
        if (!logistics) {
            // A limit of 0 means no limit. When the cache is full, lines are still output; they
            // are just not kept, and the message appears once until the cache is cleared.
            if (m_nCacheLimit && m_vecPointCloudCache.size() >= m_nCacheLimit) {
                if (!m_bCacheLimitLogged)
                    QxLogUtils::PrintLog(2, "CQxLumoDetectLaser: point-cloud cache full at %u lines", m_nCacheLimit);
                m_bCacheLimitLogged = true;
            } else {
                m_vecPointCloudCache.push_back(QxShare(line));
            }
        }
    }
    // Handed on without the lock: the caller's receiver may call back into
    // this tool (stop, a new sink) on this thread.
    bool ex = false, last = false;
    // Numbers 0 and 1 both mean plain output. With 3, the first and second results go out with
    // last = false, the third with last = true, and counting starts over.
    if (m_nOutputLineNumber >= 2) {
        ex = true;
        if (++m_nOutputLineCount >= m_nOutputLineNumber) {
            m_nOutputLineCount = 0;
            last = true;
        }
    }
    // The reference of its own keeps the receiver alive through the call, even if it is
    // unregistered once the lock is released.
    CQxRef<IQxEyeDeviceSink> sink = m_pSink;
    sinkLock.unlock();
    if (ex)
        sink->OutputResultEx(result, last);
    else
        sink->OutputResult(result);
}

// Takes one line from the device and after-processes it with a private copy of the settings. base
// replaces the stored settings; its offsets are overridden in any case, because a single line has
// no travel and stands at the begin offset.
int CQxLumoDetectLaser::_DetectOne(const SQxLaserResultAfterProcParam* base, IQxDetectLaserResult** out) {
    SQxLaserResultAfterProcParam local;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        local = base ? *base : m_sAfterProcParam;
        local.dFrameOffset = 0.0;
        local.dXOffset = m_dBeginOffset.load();
        // A single line also ends any earlier run's position, so old distances and time stamps
        // cannot affect what follows.
        _ResetPositioning();
        m_pEncoderSuite->Clear();
    }
    if (m_pLumo) {
        SQxLvROIRect left{}, right{};
        int rc = m_pLumo->GetDetectROI(left, right);
        if (rc != 0) return rc;
        // The same choice of fill rows as in EnableAutoDetect, but made in the local copy, so the
        // shared record is not touched.
        local.nFillBeginRow = left.nTop, local.nFillEndRow = left.nBottom;
        SQxLvROIRect cl{}, cr{};
        if (m_pLumotrix && m_pLumotrix->GetCalibROI(cl, cr) == 0)
            local.nFillBeginRow = cl.nTop, local.nFillEndRow = cl.nBottom;
    }
    CQxRef<IQxDetectResult> r;
    // Goes to the device itself even when local detection is on; the host path is handled in
    // Detect.
    int rc = m_pCaptureEngine ? m_pCaptureEngine->RequestData(m_pDevice.get(), keDetectType_Laser, r.put())
                              : keErrorCode_NullParam;
    if (rc == 0 && r) {
        if (auto* line = dynamic_cast<IQxDetectLaserResult*>(r.get())) {
            // r gives up its reference on return, so the caller is handed one of its own.
            line->ProcessResult(local);
            *out = QxSafeAddRef(line);
        }
    }
    return rc;
}

int CQxLumoDetectLaser::Detect() {
    // A single request would interfere with the running stream, so it is refused until the stream
    // is stopped.
    if (_IsAutoDetecting()) return keErrorCode_Busy;
    // The peak-valley result is derived from the last line and must go together with it. Both are
    // dropped before the attempt, so after a failure no old result can pass for the new one.
    m_pPeakValleyResult.reset();
    m_pLastResult.reset();
    _ClearCache();
    if (m_bLocalDetect && m_pDataSource) {
        // The line comes from the host extraction, without after-processing.
        if (int rc = _LocalDetectROI(false)) return rc;
        if (!m_pCaptureEngine) return keErrorCode_NullParam;
        CQxRef<IQxDetectResult> r;
        const int rc = m_pCaptureEngine->RequestData(m_pDataSource.get(), keDetectType_Laser, r.put());
        if (rc != 0) return rc;
        auto* line = dynamic_cast<IQxDetectLaserResult*>(r.get());
        if (!line) return keErrorCode_NoResult;
        m_pLastResult = QxShare(line);
        return 0;
    }
    return _DetectOne(nullptr, m_pLastResult.put());
}

// The device's detect ROIs handed to the data source; the source's answer
// counts only when checked.
int CQxLumoDetectLaser::_LocalDetectROI(bool checked) {
    // Without a Lumo interface there are no regions to hand over, which is not an error.
    if (!m_pLumo) return 0;
    SQxLvROIRect left{}, right{};
    if (int rc = m_pLumo->GetDetectROI(left, right)) return rc;
    const int rc = m_pDataSource->SetDetectROI(left, right);
    return checked ? rc : 0;
}

int CQxLumoDetectLaser::GetPeakValleyResult(IQxDetectLaserPeakValleyResult** out) {
    return CQxLumoDetectLaserPeakValleyResult::FromLastLine(m_pLastResult.get(), m_dMinSlotDeep, m_pPeakValleyResult,
                                                            out);
}

int CQxLumoDetectLaser::SetMinSlotDeep(double d) {
    if (d != m_dMinSlotDeep) {
        // The kept result was computed with the old depth, so the next query has to derive it
        // again from the last line.
        m_pPeakValleyResult.reset();
        m_dMinSlotDeep = d;
    }
    return 0;
}

void CQxLumoDetectLaser::SaveResult(const char* path) {
    // With no detected line nothing is written, and the caller is not told.
    if (m_pLastResult) m_pLastResult->SaveData(path, 500.0, nullptr);
}

// Chooses whether lines are extracted on the host. A control board with the Nubra interface
// decides for itself; otherwise a software data source takes the device's place towards the
// engine.
int CQxLumoDetectLaser::EnableLocalDetect(uint8_t on) {
    if (m_pNubra) return m_pNubra->EnableLocalDetect(on);
    if (!m_pLumo) return keErrorCode_NotSupported;
    if (!on) {
        // The data source is kept, so switching on again reuses it.
        m_bLocalDetect = false;
        return 0;
    }
    if (!m_pDataSource) {
        CQxRef<IQxDataSource> source;
        if (QxCreateSoftwareLaserDataSource(m_pAlgoFactory, m_pSurfacePool.get(), m_pDevice.get(), source.put()))
            m_pDataSource = QxShare(dynamic_cast<IQxSoftwareLaserScanDataSource*>(source.get()));
    }
    // Reached with a null pointer both when creation failed and when the created source lacks the
    // needed interface.
    if (!m_pDataSource) return keErrorCode_NotSupported;
    m_bLocalDetect = true;
    return 0;
}

// Distance between two frames for the current mode. Its sign follows the run direction in speed
// and fixed-step mode, since the signed members are used. Only a Lumotrix device can answer;
// others give 0 and a not-supported code.
double CQxLumoDetectLaser::QueryDistancePerFrame(int* err) {
    int rc = keErrorCode_NotSupported;
    double dist = 0.0;
    if (m_pLumotrix) {
        uint16_t fps = 0;
        uint32_t lo = 0, hi = 0;
        rc = m_pLumotrix->GetFrameRate(fps);
        if (rc == 0) rc = m_pLumotrix->QueryParamRange(keDeviceParamType_FrameRate, lo, hi);
        if (rc == 0) {
            // The set rate can exceed what the device can reach, so the reachable maximum counts.
            // The cast loses nothing: hi is below a 16-bit value here.
            if (fps > hi) fps = uint16_t(hi);
            std::lock_guard<std::mutex> lk(m_paramLock);
            switch (m_eProcMode) {
                case kePointCloudProcMode_Speed:
                    // Speed 50 at 200 frames gives 0.25 per frame; a rate of 0 gives 0 instead of
                    // a division by zero.
                    dist = fps ? m_dRunSpeed / fps : 0.0;
                    break;
                case kePointCloudProcMode_Encoder:
                    dist = m_pEncoderSuite->GetEncodeStep();
                    break;
                case kePointCloudProcMode_FixedStep:
                    dist = m_dFixedStep;
                    break;
                default:
                    break;
            }
        }
    }
    if (err) *err = rc;
    return dist;
}

// ---------------------------------------------------------------- cache

int CQxLumoDetectLaser::GetCachedPointCloudData(EQxResultDataType* type, uint32_t* count, SQxLaserLineData** lines) {
    // While lines are still coming in, the cache would change under the caller, so it can be read
    // only after the stop.
    if (_IsAutoDetecting()) return keErrorCode_Busy;
    std::lock_guard<std::mutex> lk(m_sinkLock);
    int rc = 0;
    uint32_t n = 0;
    SQxLaserLineData* arr = nullptr;
    // A disabled or an empty cache is no error: the call returns 0 with a count of 0 and a null
    // list.
    if (!m_bEnablePointCloudCache) {
        QxLogUtils::PrintLog(1, "CQxLumoDetectLaser::GetCachedPointCloudData: m_bEnablePointCloudCache is False!");
    } else if (m_vecPointCloudCache.empty()) {
        QxLogUtils::PrintLog(1, "CQxLumoDetectLaser::GetCachedPointCloudData: No Cacahed LaserLine Data!");
    } else {
        const size_t cnt = m_vecPointCloudCache.size();
        // Must stay a C allocation, because ReleaseCachedPointCloudData gives the array back with
        // std::free.
        arr = static_cast<SQxLaserLineData*>(std::calloc(cnt, sizeof(SQxLaserLineData)));
        if (!arr) {
            rc = keErrorCode_AllocFailed;
            QxLogUtils::PrintLog(1, "CQxLumoDetectLaser::GetCachedPointCloudData: malloc pLaserLineList Failed!");
        } else {
            for (size_t i = 0; i < cnt; ++i) {
                IQxDetectLaserResult* l = m_vecPointCloudCache[i].get();
                SQxLaserLineData& d = arr[i];
                int c3 = 0, c2 = 0;
                // Only pointers go into the array; the points are not copied here and the release
                // call frees the array alone. Treat them as tied to the cached lines, which the
                // next start or Detect drops.
                d.p3DPoints = l->Get3DResult(m_eResultDataType, c3);
                d.p2DPoints = l->Get2DResult(m_eResultDataType, c2);
                // The count comes from the 2D query, with a negative count taken as 0 so it cannot
                // turn into a huge unsigned number.
                d.nPointCount = uint32_t(std::max(c2, 0));
                l->GetOffsetValue(d.dXOffset, d.dFrameOffset);
                d.nFrameIndex = l->GetFrameIndex();
                d.nTimeStamp = l->GetTimeStamp();
                d.nEncoderNo = uint32_t(l->GetEncodeNo());
                bool valid = false;
                d.fSwingAngle = l->GetSwingAngle(valid);
                d.bEndOnceScan = l->IsEndOnceScan() ? 1 : 0;
            }
            n = uint32_t(cnt);
            QxLogUtils::PrintLog(3, "CQxLumoDetectLaser::GetCachedPointCloudData: DataType: %d, nLineCnt: %d",
                                 int(m_eResultDataType), int(n));
        }
    }
    // Filled in on failure too, so the caller can rely on type and count whatever the return code
    // is.
    if (type) *type = m_eResultDataType;
    if (count) *count = n;
    // A caller that passes no list can still learn the count; the array is then freed at once, as
    // nobody else could do it.
    if (lines)
        *lines = arr;
    else
        std::free(arr);
    return rc;
}

int CQxLumoDetectLaser::ReleaseCachedPointCloudData(uint32_t, SQxLaserLineData** lines) {
    // The pointer is cleared after freeing, so a second release of the same list does nothing. The
    // count argument is not needed.
    if (lines && *lines) {
        std::free(*lines);
        *lines = nullptr;
    }
    return 0;
}

namespace {
// Finds the 3D point for an image position. Entry i of both arrays describes the same point, so
// the index of the 2D match selects the 3D point. The left image position must match exactly, with
// no tolerance, and the first match wins. *out is untouched without a match.
template <class P3>
bool MatchLR(const void* p3, const void* p2, int n, SQxLv2DPoint pos, SQxLv3DPoint* out) {
    auto* pts = static_cast<const P3*>(p3);
    auto* img = static_cast<const SQxLv2DLRPoint*>(p2);
    for (int i = 0; i < n; ++i)
        if (img[i].left.x == pos.x && img[i].left.y == pos.y) {
            *out = {double(pts[i].x), double(pts[i].y), double(pts[i].z)};
            return true;
        }
    return false;
}
}  // namespace

int CQxLumoDetectLaser::GetCached3DPointBy2DPos(SQxLv2DPoint pos, SQxLv3DPoint* out) {
    if (_IsAutoDetecting()) return keErrorCode_Busy;
    // -1 stands for a data type that has not been chosen; without one the point layout is unknown.
    if (m_eResultDataType == EQxResultDataType(-1) || !out) return keErrorCode_NullParam;
    std::lock_guard<std::mutex> lk(m_sinkLock);
    if (m_vecPointCloudCache.empty()) return keErrorCode_InsufficientData;
    // Lines are searched in the order they arrived, so if several contain the position, the
    // earliest one answers.
    for (const CQxRef<IQxDetectLaserResult>& l : m_vecPointCloudCache) {
        int c3 = 0, c2 = 0;
        const void* p3 = l->Get3DResult(m_eResultDataType, c3);
        const void* p2 = l->Get2DResult(m_eResultDataType, c2);
        if (!p3 || !p2) continue;
        // The smaller count keeps the index inside both arrays.
        const int n = std::min(c3, c2);
        bool hit = false;
        switch (m_eResultDataType) {
            // This type has its own 2D layout and so cannot use MatchLR, which expects left-right
            // point pairs.
            case keResultDataType_Position: {
                auto* pts = static_cast<const SQxLv3DPosition*>(p3);
                auto* img = static_cast<const SQxLv2DPosition*>(p2);
                for (int i = 0; i < n && !hit; ++i)
                    if (img[i].left.x == pos.x && img[i].left.y == pos.y)
                        *out = {pts[i].x, pts[i].y, pts[i].z}, hit = true;
                break;
            }
            case keResultDataType_PointF:
                hit = MatchLR<SQxLv3DPointF>(p3, p2, n, pos, out);
                break;
            case keResultDataType_PointXYZ:
                hit = MatchLR<SQxLvPointXYZ>(p3, p2, n, pos, out);
                break;
            case keResultDataType_PointXYZRGBA:
                hit = MatchLR<SQxLvPointXYZRGBA>(p3, p2, n, pos, out);
                break;
            case keResultDataType_PointXYZGray:
                hit = MatchLR<SQxLvPointXYZGray>(p3, p2, n, pos, out);
                break;
            case keResultDataType_PointXYZI:
                hit = MatchLR<SQxLvPointXYZI>(p3, p2, n, pos, out);
                break;
            case keResultDataType_PointRGBA_D:
                hit = MatchLR<SQxLvPointRGBA_D>(p3, p2, n, pos, out);
                break;
            default:
                // A type without a known layout matches nothing, and the search ends with the
                // not-found code.
                break;
        }
        if (hit) return 0;
    }
    return keErrorCode_NotFound;
}

// ---------------------------------------------------------------- settings

int CQxLumoDetectLaser::SetLaserThres(int thres) {
    // The device call takes an unsigned value, so a negative threshold has to be stopped before
    // the cast.
    if (thres < 0 || thres > 255) return keErrorCode_ThresholdOutOfRange;
    return m_pLumo ? m_pLumo->SetLaserParam(uint32_t(thres)) : keErrorCode_NotSupported;
}

int CQxLumoDetectLaser::GetLaserThres() {
    uint32_t v = 0;
    // A failed read also gives 0, so the caller cannot tell it from a threshold of 0.
    if (m_pLumo && m_pLumo->GetLaserParam(v) == 0) return int(v);
    return 0;
}

int CQxLumoDetectLaser::SetLaserInterval(int n) {
    if (!m_pLumo) return keErrorCode_NotSupported;
    const int rc = m_pLumo->SetDetectInterval(n);
    // The host extraction follows the device, so both ways of detecting use the same spacing. Only
    // the device's answer is returned.
    if (m_pDataSource) m_pDataSource->SetPointInterval(n);
    return rc;
}

int CQxLumoDetectLaser::GetLaserInterval() { return m_pLumo ? m_pLumo->GetDetectInterval() : keErrorCode_NotSupported; }

int CQxLumoDetectLaser::_WriteLaserStandard(const uint8_t* record) {
    // record must point to a full record of kLaserStandardSize bytes, as that length is sent
    // regardless of content.
    if (!m_pLumo) return keErrorCode_NotSupported;
    return m_pDevice->WriteData(keOpDataType_LaserStandard, record, kLaserStandardSize);
}

// Makes the reference line anew: calibration off, one fresh line, fit over the two region lists,
// then the new line is put to use and stored in the device.
int CQxLumoDetectLaser::SetLaserStandard(int value, const std::vector<SQxLvROIRect>& listA,
                                         const std::vector<SQxLvROIRect>& listB) {
    if (_IsAutoDetecting()) return keErrorCode_Busy;
    uint8_t buf[kLaserStandardSize];
    // Bytes beyond the copied line and its check byte go to the device as 0x01 and not as stack
    // content.
    std::memset(buf, 0x01, sizeof(buf));
    SQxLaserResultAfterProcParam fresh;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        m_sAfterProcParam.bIsCalibration = 0;  // the line for the fit is not mapped through the old one
        fresh = m_sAfterProcParam;
    }
    CQxRef<IQxDetectLaserResult> line;
    int rc = _DetectOne(&fresh, line.put());
    if (rc != 0) return rc;
    SQxReferenceLaserLine ref;
    // An empty list is refused before the fit and gives the same error as a failed fit.
    const bool ok = !listA.empty() && !listB.empty() &&
                    QxLumoInnerUtils::GetRefenceLaserLine3DPoints(line.get(), listA.data(), int(listA.size()),
                                                                  listB.data(), int(listB.size()), double(value), ref);
    line.reset();
    if (!ok) return keErrorCode_RefLineFailed;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        // Line and calibration flag change under one lock, so a streamed line's copy of the
        // settings holds either the old state or the complete new one.
        m_sAfterProcParam.sRefLaserLine = ref;
        std::memcpy(buf, &m_sAfterProcParam.sRefLaserLine, kLaserStandardCheck);
        // Computed last, over the bytes just copied; the loader checks the record when the tool is
        // next created.
        buf[kLaserStandardCheck] = QxVerifyUtils::XORDataCheck(buf, kLaserStandardCheck);
        m_sAfterProcParam.bIsCalibration = 1;
    }
    // The new line is already in use at this point, whatever the write returns.
    return _WriteLaserStandard(buf);
}

int CQxLumoDetectLaser::ClearLaserStandard() {
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        m_sAfterProcParam.bIsCalibration = 0;
    }
    uint8_t buf[kLaserStandardSize];
    // The stored record is overwritten with a fixed filler, so the old reference line does not
    // come back the next time the tool is created.
    std::memset(buf, 0x01, sizeof(buf));
    return _WriteLaserStandard(buf);
}

bool CQxLumoDetectLaser::IsCalibration() {
    std::lock_guard<std::mutex> lk(m_paramLock);
    return m_sAfterProcParam.bIsCalibration != 0;
}

int CQxLumoDetectLaser::SetMaxDeviation(double d) {
    std::lock_guard<std::mutex> lk(m_paramLock);
    // Changes the value in memory only. A later SetLaserStandard replaces the whole reference
    // line, this value included.
    m_sAfterProcParam.sRefLaserLine.dMaxDeviation = d;
    return 0;
}

namespace {
// Filter flags come in pairs, one pair per axis: 0x1 and 0x2 for Y, 0x10 and 0x20 for Z, 0x100 and
// 0x200 for X. The two of a pair exclude each other. A combination of flags has no partner and
// gives 0.
uint32_t Partner(uint32_t flag) {
    switch (flag) {
        case 0x1:
            return 0x2;
        case 0x2:
            return 0x1;
        case 0x10:
            return 0x20;
        case 0x20:
            return 0x10;
        case 0x100:
            return 0x200;
        case 0x200:
            return 0x100;
        default:
            return 0;
    }
}
}  // namespace

void CQxLumoDetectLaser::EnableFilter(uint32_t flag, uint8_t on) {
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        // Switching a flag on removes its partner: with 0x12 set, enabling 0x1 gives (0x12 & ~0x2)
        // | 0x1 = 0x11. Switching off clears the flag alone.
        uint32_t& f = m_sAfterProcParam.nFilterFlags;
        if (on)
            f = (f & ~Partner(flag)) | flag;
        else
            f &= ~flag;
    }
    // Outside the block above, because _StoreFilter takes m_paramLock itself.
    _StoreFilter();
}

bool CQxLumoDetectLaser::IsEnableFilter(uint32_t flag) {
    std::lock_guard<std::mutex> lk(m_paramLock);
    // With several bits in flag, all of them must be set.
    return (m_sAfterProcParam.nFilterFlags & flag) == flag;
}

int CQxLumoDetectLaser::SetFilterRange(uint32_t mask, double* range) {
    if (!range) return keErrorCode_InvalidParam;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        // range holds two doubles, and each hex digit of the mask selects an axis. A mask of 0x11
        // therefore gives Y and Z the same limits.
        if (mask & 0xF) std::memcpy(m_sAfterProcParam.dYRange, range, 16);
        if (mask & 0xF0) std::memcpy(m_sAfterProcParam.dZRange, range, 16);
        if (mask & 0xF00) std::memcpy(m_sAfterProcParam.dXRange, range, 16);
    }
    EnableFilter(mask, 1);  // stores keys 5 and 22
    return 0;
}

int CQxLumoDetectLaser::GetFilterRange(uint32_t mask, double* range) {
    // The range of a filter that is off is not reported, even though it is still kept.
    if (!IsEnableFilter(mask)) return keErrorCode_FilterNotEnabled;
    if (!range) return keErrorCode_InvalidParam;
    std::lock_guard<std::mutex> lk(m_paramLock);
    // Each axis writes to the same two doubles, so ask for one axis at a time; with several, X
    // overrides Z and Z overrides Y.
    if (mask & 0xF) std::memcpy(range, m_sAfterProcParam.dYRange, 16);
    if (mask & 0xF0) std::memcpy(range, m_sAfterProcParam.dZRange, 16);
    if (mask & 0xF00) std::memcpy(range, m_sAfterProcParam.dXRange, 16);
    return 0;
}

int CQxLumoDetectLaser::SetFilterInfo(double* x, double* y, double* z, uint32_t flags) {
    if (!x || !y || !z) return keErrorCode_InvalidParam;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        // Flags and all three ranges change under one lock, so no line is filtered with a mix of
        // old and new limits.
        m_sAfterProcParam.nFilterFlags = flags;
        std::memcpy(m_sAfterProcParam.dXRange, x, 16);
        std::memcpy(m_sAfterProcParam.dYRange, y, 16);
        std::memcpy(m_sAfterProcParam.dZRange, z, 16);
    }
    _StoreFilter();
    return 0;
}

int CQxLumoDetectLaser::GetFilterInfo(double* x, double* y, double* z, uint32_t& flags) {
    if (!x || !y || !z) return keErrorCode_InvalidParam;
    std::lock_guard<std::mutex> lk(m_paramLock);
    flags = m_sAfterProcParam.nFilterFlags;
    std::memcpy(x, m_sAfterProcParam.dXRange, 16);
    std::memcpy(y, m_sAfterProcParam.dYRange, 16);
    std::memcpy(z, m_sAfterProcParam.dZRange, 16);
    return 0;
}

void CQxLumoDetectLaser::SetRunDirection(EQxObjRunDirect dir) {
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        if (dir == m_eRunDirection) return;
        m_eRunDirection = dir;
        m_pEncoderSuite->SetRunDirection(dir);
        // Speed and fixed step keep their magnitude and only change sign. Only the direction is
        // stored, since _RestoreParams applies the sign again.
        _SignRunValues();
    }
    uint32_t v = dir;
    _Store(keDeviceAppDataParam_RunDirection, &v, 4);
}

int CQxLumoDetectLaser::SetRunSpeedValue(double v) {
    if (v < 0) return keErrorCode_OutOfRange;
    double stored;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        // Written as a negated comparison so NaN is caught: it passes the test for negative
        // values, but every comparison with it is false, so it ends here without a change.
        if (!(std::fabs(m_dRunSpeed - v) >= kChangeEps)) return 0;
        m_dRunSpeed = Signed(v, m_eRunDirection);
        stored = m_dRunSpeed;
    }
    _Store(keDeviceAppDataParam_RunSpeed, &stored, 8);
    return 0;
}

double CQxLumoDetectLaser::GetRunSpeedValue() {
    std::lock_guard<std::mutex> lk(m_paramLock);
    // The sign is internal and follows the run direction; callers set and read magnitudes.
    return std::fabs(m_dRunSpeed);
}

int CQxLumoDetectLaser::SetOffsetValue(double v) {
    // The value is stored before the flag, so the thread that sees the flag also reads the new
    // offset. It takes effect with the next streamed line.
    m_dBeginOffset.store(v);
    m_bResetOffset.store(true);
    return 0;
}

void CQxLumoDetectLaser::SetFlip(uint32_t flip) {
    std::lock_guard<std::mutex> lk(m_paramLock);
    m_sAfterProcParam.nFlip = flip;
}

int CQxLumoDetectLaser::SetRollerRadius(double r) {
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        m_pEncoderSuite->SetRollerRadius(r);
    }
    _Store(keDeviceAppDataParam_RollerRadius, &r, 8);
    return 0;
}

double CQxLumoDetectLaser::GetRollerRadius() {
    std::lock_guard<std::mutex> lk(m_paramLock);
    return m_pEncoderSuite->GetRollerRadius();
}

int CQxLumoDetectLaser::SetPointCloudProcMode(EQxPointCloudProcMode m) {
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        if (m == m_eProcMode) return 0;
        // A running stream uses the new mode from its next line on; the offset reached so far is
        // kept.
        m_eProcMode = m;
    }
    uint32_t v = m;
    _Store(keDeviceAppDataParam_ProcMode, &v, 4);
    return 0;
}

void CQxLumoDetectLaser::SetEncodeParamType(EQxEncodeParamType t) {
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        if (m_pEncoderSuite->GetEncodeParamType() == t) return;
        m_pEncoderSuite->SetEncodeParamType(t);
    }
    uint32_t v = t;
    _Store(keDeviceAppDataParam_EncodeParamType, &v, 4);
}

EQxEncodeParamType CQxLumoDetectLaser::GetEncodeParamType() {
    std::lock_guard<std::mutex> lk(m_paramLock);
    return m_pEncoderSuite->GetEncodeParamType();
}

void CQxLumoDetectLaser::SetEncoderResolution(uint32_t r) {
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        // A resolution of 0 would make the encoder step infinite: refused.
        if (r == 0 || m_pEncoderSuite->GetResolution() == r) return;
        m_pEncoderSuite->SetResolution(r);
    }
    _Store(keDeviceAppDataParam_EncoderResolution, &r, 4);
}

uint32_t CQxLumoDetectLaser::GetEncoderResolution() {
    std::lock_guard<std::mutex> lk(m_paramLock);
    return m_pEncoderSuite->GetResolution();
}

void CQxLumoDetectLaser::SetEncoderDistancePerPulse(double d) {
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        // As with the run speed, NaN is treated as no change.
        if (!(std::fabs(m_pEncoderSuite->GetEncodeDistancePerPulse() - d) >= kChangeEps)) return;
        m_pEncoderSuite->SetEncodeDistancePerPulse(d);
    }
    _Store(keDeviceAppDataParam_EncoderDistance, &d, 8);
}

double CQxLumoDetectLaser::GetEncoderDistancePerPulse() {
    std::lock_guard<std::mutex> lk(m_paramLock);
    return m_pEncoderSuite->GetEncodeDistancePerPulse();
}

int CQxLumoDetectLaser::SetCaptureInterval(uint32_t n) {
    if (n == 0) return keErrorCode_NullParam;
    if (n == GetCaptureInterval()) return 0;
    // Compared in 64 bits, so a very large unsigned interval cannot turn negative and slip below
    // the height.
    if (int64_t(n) >= int64_t(_ImageHeight())) return keErrorCode_NullParam;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        m_sAfterProcParam.nCaptureInterval = n;
    }
    _Store(keDeviceAppDataParam_CaptureInterval, &n, 4);
    return 0;
}

uint32_t CQxLumoDetectLaser::GetCaptureInterval() {
    std::lock_guard<std::mutex> lk(m_paramLock);
    return m_sAfterProcParam.nCaptureInterval;
}

int CQxLumoDetectLaser::SetCaptureDistance(double d) {
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        if (!(std::fabs(m_dCaptureDistance - d) >= kChangeEps)) return 0;
        // Setting 0 removes the limit, and the stream then runs until it is stopped.
        m_dCaptureDistance = d;
    }
    _Store(keDeviceAppDataParam_CaptureDistance, &d, 8);
    return 0;
}

double CQxLumoDetectLaser::GetCaptureDistance(int* err) {
    if (err) *err = 0;
    std::lock_guard<std::mutex> lk(m_paramLock);
    return m_dCaptureDistance;
}

int CQxLumoDetectLaser::SetFixedStep(double s) {
    if (s < 0) return keErrorCode_OutOfRange;
    double stored;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        if (!(std::fabs(m_dFixedStep - s) >= kChangeEps)) return 0;
        // Keeps the sign of the run direction, like the run speed, so the positioning code can
        // simply add the step.
        m_dFixedStep = Signed(s, m_eRunDirection);
        stored = m_dFixedStep;
    }
    _Store(keDeviceAppDataParam_FixedStep, &stored, 8);
    return 0;
}

double CQxLumoDetectLaser::GetFixedStep() {
    std::lock_guard<std::mutex> lk(m_paramLock);
    return std::fabs(m_dFixedStep);
}

int CQxLumoDetectLaser::EnableFillPoint(uint8_t on) {
    const uint8_t v = on ? 1 : 0;
    // Tested before the busy check, so repeating the current setting succeeds even during a run.
    if (IsEnableFillPoint() == (v != 0)) return 0;
    // Refused while the stream runs, so all lines of a run are filled in the same way.
    if (_IsAutoDetecting()) return keErrorCode_Busy;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        m_sAfterProcParam.bFillPoint = v;
    }
    _Store(keDeviceAppDataParam_FillPoint, &v, 1);
    return 0;
}

bool CQxLumoDetectLaser::IsEnableFillPoint() {
    std::lock_guard<std::mutex> lk(m_paramLock);
    return m_sAfterProcParam.bFillPoint != 0;
}

int CQxLumoDetectLaser::SetKeepFrontPoint(uint8_t on) {
    const uint8_t v = on ? 1 : 0;
    if (IsKeepFrontPoint() == (v != 0)) return 0;
    // The same order as in EnableFillPoint: no change is accepted at any time, a real change only
    // when idle.
    if (_IsAutoDetecting()) return keErrorCode_Busy;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        m_sAfterProcParam.bKeepFrontPoint = v;
    }
    _Store(keDeviceAppDataParam_KeepFrontPoint, &v, 1);
    return 0;
}

bool CQxLumoDetectLaser::IsKeepFrontPoint() {
    std::lock_guard<std::mutex> lk(m_paramLock);
    return m_sAfterProcParam.bKeepFrontPoint != 0;
}

int CQxLumoDetectLaser::SetOutputLaserLineNumber(uint32_t n) {
    if (n > kMaxOutputLines) return keErrorCode_InvalidParam;
    if (n == m_nOutputLineNumber) return 0;
    if (_IsAutoDetecting()) return keErrorCode_Busy;
    {
        std::lock_guard<std::mutex> lk(m_sinkLock);
        m_nOutputLineNumber = n;
        // Counting restarts with the new number, so the first batch has its full length.
        m_nOutputLineCount = 0;
    }
    // The new number is in force even if this write fails; the code returned concerns only the
    // storage.
    return _Store(keDeviceAppDataParam_OutputLaserLineNumber, &n, 4);
}

int CQxLumoDetectLaser::EnablePointCloudCache(uint8_t on) {
    if (m_bEnablePointCloudCache == (on != 0)) return 0;
    if (_IsAutoDetecting()) return keErrorCode_Busy;
    // Must run before the lock is taken below, as _ClearCache takes the same lock. Lines from
    // before the switch are dropped in both directions.
    _ClearCache();
    std::lock_guard<std::mutex> lk(m_sinkLock);
    m_bEnablePointCloudCache = on != 0;
    return 0;
}

int CQxLumoDetectLaser::SetLaserResultDataType(EQxResultDataType t) {
    if (t == m_eResultDataType) return 0;
    if (_IsAutoDetecting()) return keErrorCode_Busy;
    std::lock_guard<std::mutex> lk(m_sinkLock);
    // The type is used when the cache is read, not when lines are stored, so it can be changed
    // after a run to read the same lines in another format.
    m_eResultDataType = t;
    return 0;
}
