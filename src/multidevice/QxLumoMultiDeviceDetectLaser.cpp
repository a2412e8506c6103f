/*
 * Runs line scans on a group of sensors that acts as one data source. EnableAutoDetect resets the
 * position, prepares the sensors and starts the capture engine. Lines then arrive in
 * OnCaptureResultData, which advances the travel offset, applies the distance stop, gives the line
 * its parameters, caches it if asked and hands it to the sink. The position lives in m_sState, or
 * in one record per device in the mode _IsHffeMode reports. m_paramLock guards the parameters and
 * the sink's lock guards the cache; where both are needed the sink's lock comes first, so never
 * take it while holding m_paramLock.
 */
#include "multidevice/QxLumoMultiDeviceDetectLaser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "detect/QxLumoDetectLaserPeakValleyResult.h"
#include "kernel/QxLogUtils.h"
#include "multidevice/QxMultiEyeSourceData.h"

namespace {
constexpr const char* kszEncodeSuite = "Laser Encode Suite";
constexpr size_t kMaxEncoderAt = 512;  // u32 in the information record
// Four flag bits belong to one axis. A mask of 0x21 therefore addresses Y (0x1) and Z (0x20).
constexpr uint32_t kFilterY = 0xF, kFilterZ = 0xF0, kFilterX = 0xF00;

// Copied byte by byte, which needs no alignment at that offset. The record must reach at least 516
// bytes; without a record the answer is 0.
uint32_t MaxEncoderNo(IQxDevice* d) {
    uint32_t v = 0;
    if (const auto* info = reinterpret_cast<const uint8_t*>(d->GetDeviceInfo()))
        std::memcpy(&v, info + kMaxEncoderAt, 4);
    return v;
}
bool IsLaserType(IQxDevice* d) {
    const uint32_t t = d->GetDeviceType();
    return t == keDeviceType_Lumo || t == keDeviceType_Lumotrix;
}

// The source's device i with a reference, released when the holder goes.
struct SQxDeviceRef {
    CQxRef<IQxDevice> ref;
    IQxDevice* p = nullptr;
    // p stays null when the source yields no device for the index, so users test it first.
    SQxDeviceRef(IQxMultiDataSource* s, int i) {
        s->QueryDevice(i, ref.put());
        p = ref.get();
    }
};
}  // namespace

bool QxCreateLumoMultiDetectLaser(const SQxCreateDetectParam& param, const std::vector<IQxDevice*>& devices,
                                  IQxDetect** out) {
    return CQxLumoMultiDeviceDetectLaser::CreateInstance(param, devices, out);
}

bool CQxLumoMultiDeviceDetectLaser::CreateInstance(const SQxCreateDetectParam& param,
                                                   const std::vector<IQxDevice*>& devices, IQxDetect** out) {
    return QxHandOut(new (std::nothrow) CQxLumoMultiDeviceDetectLaser(), out,
                     [&](CQxLumoMultiDeviceDetectLaser* t) { return t->_Init(param, devices); });
}

// Gives the parameters defined values before _Init reads the reference line into them.
CQxLumoMultiDeviceDetectLaser::CQxLumoMultiDeviceDetectLaser() { m_sState.sAfterProcParam.Reset(); }

CQxLumoMultiDeviceDetectLaser::~CQxLumoMultiDeviceDetectLaser() {
    // Stopping comes first, while engine, source and callback still exist.
    if (m_pCaptureEngine && m_pMultiDataSource) m_pCaptureEngine->StopDetect(m_pMultiDataSource.get());
    // No delivery reaches the tool once its callback is detached.
    if (m_pCaptureCB) m_pCaptureCB->Detach();
    // Needs both the engine and the source, so it must precede their release.
    if (m_pCaptureEngine && m_pMultiDataSource) m_pCaptureEngine->RemoveCacheSource(m_pMultiDataSource.get());
    m_pCaptureEngine.reset();
    m_Sink.Clear();
    m_pLastResult.reset();
    m_pPeakValleyResult.reset();
    m_pMultiDataSource.reset();
    m_pDataSaver.reset();
    m_pSurfacePool.reset();
    m_pCaptureCB.reset();
    m_pEncoderSuite.reset();
    m_sState.pEncoderSuite.reset();
    m_pStopSignal.reset();
    // The map holds plain pointers that this class owns, so the records are deleted by hand.
    for (auto& [dev, rec] : m_mapHffeEncodeData) {
        rec->pEncoderSuite.reset();
        delete rec;
    }
    _ClearCache();
}

bool CQxLumoMultiDeviceDetectLaser::_Init(const SQxCreateDetectParam& param, const std::vector<IQxDevice*>& devices) {
    // The data source is the one part whose absence makes creation fail.
    if (!QxCreateMultiDetectLumoDataSource(param.pMemPool, param.pAlgoFactory, param.pSurfacePool, devices,
                                           m_pMultiDataSource.put()) ||
        !m_pMultiDataSource)
        return false;
    // The callback keeps a pointer back to this tool, which is why the destructor detaches it.
    m_pCaptureCB = CQxRef<CQxDetectMultiDeviceCaptureCB>(new CQxDetectMultiDeviceCaptureCB(this));
    m_pCaptureEngine = QxShare(param.pCaptureEngine);
    m_pSurfacePool = QxShare(param.pSurfacePool);
    // A return of 0 means the source supplied a reference line, and calibration starts switched
    // on.
    if (m_pMultiDataSource->GetRefrenceLine(m_sState.sAfterProcParam.sRefLaserLine) == 0)
        m_sState.sAfterProcParam.bIsCalibration = 1;
    // The result is not checked here; m_pEncoderSuite may stay null, and most users test for that.
    QxCreateEncodeSuite(kszEncodeSuite, m_pEncoderSuite.put());
    for (IQxDevice* d : devices) {
        if (!d || !m_pMultiDataSource->IsMasterDev(d)) continue;
        if (IsLaserType(d) && m_pEncoderSuite) m_pEncoderSuite->SetMaxEncoderNo(MaxEncoderNo(d));
        // The search ends at the first master, whether or not its type supplied an encoder limit.
        break;
    }
    // The common state shares the tool's suite, so encoder settings made later reach it directly.
    // The per-device records get suites of their own.
    m_sState.pEncoderSuite = m_pEncoderSuite;
    if (IQxTestFactory* f = QxGlobalSetting::GetTestFactory()) f->QueryDataSaver(m_pDataSaver.put());
    return true;
}

// ---- detection ----

bool CQxLumoMultiDeviceDetectLaser::_IsHffeMode() {
    // In either case lines are positioned per device, with the records that _PrepareHffe fills.
    return m_pMultiDataSource->GetExternTriggerMode() == 10 || m_eMulDevType == keMultiDevType_Single;
}

// Puts the position back to the begin offset. The -1 marks and the cleared flag make the next line
// a starting point: it gets this offset and sets the base for the following difference.
void CQxLumoMultiDeviceDetectLaser::_ResetState(SQxPosState& s, double begin) {
    s.sAfterProcParam.dFrameOffset = 0.0;
    s.sAfterProcParam.dXOffset = begin;
    s.nLastTimeStamp = -1;
    s.nBaseTimeDelta = -1;
    s.dLastEncodeDistance = 0.0;
    if (s.pEncoderSuite) s.pEncoderSuite->Clear();
    // A separate flag is needed because 0.0 is also a valid encoder distance.
    s.bHasLastEncodeDistance = false;
}

void CQxLumoMultiDeviceDetectLaser::_PrepareHffe(IQxDevice* device) {
    // A reference to the map's slot, so a record created below is stored at once. On later starts
    // the existing record is reused.
    HffeEncodeData*& rec = m_mapHffeEncodeData[device];
    if (!rec) {
        rec = new HffeEncodeData();
        QxCreateEncodeSuite(kszEncodeSuite, rec->pEncoderSuite.put());
    }
    // The record works on its own copy of the settings as they stand at this start.
    rec->sAfterProcParam = m_sState.sAfterProcParam;
    // Must follow the copy, which would otherwise overwrite the offsets set here.
    _ResetState(*rec, m_dBeginOffset.load());
    rec->bResetOffset = false;
    if (IQxEncoderSuite* s = rec->pEncoderSuite.get()) {
        // Devices count their pulses separately, so the settings are copied while the counting
        // state stays apart.
        if (m_pEncoderSuite) {
            s->SetRollerRadius(m_pEncoderSuite->GetRollerRadius());
            s->SetEncodeDistancePerPulse(m_pEncoderSuite->GetEncodeDistancePerPulse());
            s->SetEncodeParamType(m_pEncoderSuite->GetEncodeParamType());
            s->SetResolution(m_pEncoderSuite->GetResolution());
            s->SetRunDirection(m_pEncoderSuite->GetRunDirection());
        }
        s->BeginConvertEncodeData();
        if (IsLaserType(device)) s->SetMaxEncoderNo(MaxEncoderNo(device));
    }
}

int CQxLumoMultiDeviceDetectLaser::EnableAutoDetect(bool on) {
    if (!m_pCaptureEngine || !m_pMultiDataSource) return keErrorCode_NullParam;
    if (IsAutoDetecting() == on) return 0;
    if (!on) {
        // The suites end their conversion only once the engine has stopped; if the stop fails they
        // carry on with the scan.
        const int rc = m_pCaptureEngine->StopDetect(m_pMultiDataSource.get());
        if (rc == 0) {
            if (m_pEncoderSuite) m_pEncoderSuite->EndConvertEncodeData();
            for (auto& [dev, rec] : m_mapHffeEncodeData)
                if (rec->pEncoderSuite) rec->pEncoderSuite->EndConvertEncodeData();
        }
        return rc;
    }
    if (m_pCaptureCB) m_pCaptureCB->SettleBeforeStart("Multi-Device Laser");
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        _ResetState(m_sState, m_dBeginOffset.load());
        // The begin offset has just been applied, so a pending request for it is settled.
        m_bResetOffset = false;
    }
    // Lines of the previous scan must not mix with those of the new one.
    _ClearCache();
    if (m_pEncoderSuite) m_pEncoderSuite->BeginConvertEncodeData();

    CQxRef<IQxDevice> master;
    m_pMultiDataSource->QueryMasterDevice(master.put());
    uint32_t strobeMode = 0;
    // The cast yields null for no master or one without this interface, and the strobe mode then
    // stays 0.
    if (auto* trig = dynamic_cast<IQxTriggerInterface*>(master.get())) {
        EQxStrobeTriggerOutMode m{};
        if (trig->GetStrobeTriggerMode(m) == 0) strobeMode = uint32_t(m);
    }
    // Distance per frame of speed mode; a frame rate that cannot be read, or
    // 0, gives no coefficient at all rather than an infinite one.
    double perFrame = 0.0;
    bool perFrameValid = false;
    if (auto* l = dynamic_cast<IQxLumotrixDevice*>(master.get())) {
        uint16_t fps = 0;
        if (l->GetFrameRate(fps) == 0 && fps > 0) {
            // A speed of 100 at 50 frames per second gives 2 per frame.
            perFrame = m_dRunSpeed / fps;
            perFrameValid = true;
        }
    }
    master.reset();
    const bool hffe = _IsHffeMode();
    const uint32_t trigger = m_pMultiDataSource->GetExternTriggerMode();
    for (int i = 0; i < m_pMultiDataSource->GetDeviceCount(); ++i) {
        SQxDeviceRef d(m_pMultiDataSource.get(), i);
        if (!d.p) continue;
        if (auto* l = dynamic_cast<IQxLumotrixDevice*>(d.p)) {
            l->SetSpeedMode(1);
            if (m_eProcMode == kePointCloudProcMode_Speed && !perFrameValid)
                QxLogUtils::PrintLog(2, "Device %p: no frame rate, speed coefficient left unchanged",
                                     static_cast<void*>(d.p));
            else
                l->SetSpeedCoe(float(m_eProcMode == kePointCloudProcMode_Speed     ? perFrame
                                     : m_eProcMode == kePointCloudProcMode_Encoder ? m_pEncoderSuite->GetEncodeStep()
                                                                                   : m_dFixedStep));
            if (trigger == 10 && strobeMode == 1) l->EnableConvertEncodeNoToTimeStamp(1);
        }
        // The records are created before StartDetect, so the delivery path just looks them up and
        // does not change the map.
        if (hffe) _PrepareHffe(d.p);
    }
    // The signal of an earlier scan may already have fired and would make _DistanceStop drop
    // lines, so it goes before a new one is fetched.
    m_pStopSignal.reset();
    const int rc = m_pCaptureEngine->StartDetect(m_pMultiDataSource.get(), 0, m_pCaptureCB.get(), m_pStopSignal.put());
    // An engine without a capture for data sources answers 0 without starting
    // anything: report that instead of a scan that never delivers.
    auto* src = dynamic_cast<CQxMultiEyeSourceData*>(m_pMultiDataSource.get());
    // A source of this class with no queues after a successful start shows that nothing is
    // running.
    if (rc == 0 && src && src->GetQueueDepths().empty()) {
        QxLogUtils::PrintLog(1, "CQxLumoMultiDeviceDetectLaser: the capture engine did not start the group");
        return keErrorCode_NotSupported;
    }
    return rc;
}

// Turns the line's encoder number or time stamp into travel: dFrameOffset is the step from the
// previous line and dXOffset the sum since the begin offset. The first line after a reset adds no
// step.
void CQxLumoMultiDeviceDetectLaser::_OnProcOffsetDistance(SQxPosState& s, IQxDetectLaserResult* line,
                                                          const char* warning) {
    SQxLaserResultAfterProcParam& p = s.sAfterProcParam;
    switch (m_eProcMode) {
        case kePointCloudProcMode_Encoder: {
            if (!s.pEncoderSuite) return;
            const double d = s.pEncoderSuite->ConvertEncodeData(uint32_t(line->GetEncodeNo()));
            // With a begin offset of 10, encoder distances of 100, 102.5 and 105 place the lines
            // at 10, 12.5 and 15.
            if (s.bHasLastEncodeDistance) {
                p.dFrameOffset = d - s.dLastEncodeDistance;
                p.dXOffset += p.dFrameOffset;
            }
            s.dLastEncodeDistance = d;
            s.bHasLastEncodeDistance = true;
            break;
        }
        case kePointCloudProcMode_FixedStep:
            // The stamp serves here as a mark that a line has gone before; its value does not
            // enter the step. With begin offset 0 and a step of 0.5 the lines lie at 0, 0.5 and 1.
            if (s.nLastTimeStamp != -1) {
                p.dFrameOffset = m_dFixedStep;
                p.dXOffset += p.dFrameOffset;
            }
            s.nLastTimeStamp = int64_t(line->GetTimeStamp());
            break;
        case kePointCloudProcMode_Speed: {
            const int64_t ts = int64_t(line->GetTimeStamp());
            if (s.nLastTimeStamp != -1) {
                const int64_t delta = ts - s.nLastTimeStamp;
                // The factor 1e-6 treats stamps as microseconds and the speed as distance per
                // second: a difference of 20000 at speed 100 gives 2. A negative speed moves the
                // offset backwards.
                p.dFrameOffset = double(delta) * m_dRunSpeed * 1e-6;
                p.dXOffset += p.dFrameOffset;
                // The first gap becomes the yardstick. With 1000 stored, a gap of 12000 differs by
                // 11000, which exceeds 10000, so it is logged and becomes the new yardstick; a gap
                // of 11000 still passes. The warning leaves the offset as computed.
                if (s.nBaseTimeDelta == -1) {
                    s.nBaseTimeDelta = delta;
                } else if (std::llabs(s.nBaseTimeDelta - delta) > std::llabs(s.nBaseTimeDelta) * 10) {
                    // In 64 bits, so long gaps cannot overflow the comparison.
                    QxLogUtils::PrintLog(2, warning, unsigned(s.nLastTimeStamp), unsigned(ts),
                                         unsigned(s.nBaseTimeDelta));
                    s.nBaseTimeDelta = delta;
                }
            }
            s.nLastTimeStamp = ts;
            break;
        }
        default:
            break;
    }
}

bool CQxLumoMultiDeviceDetectLaser::_DistanceStop(double xOffset) {
    // True when the line is dropped.
    if (!m_pStopSignal || !(m_dCaptureDistance > 1e-7) || m_dCaptureDistance > xOffset) return false;
    // The line that first reaches the distance fires the signal and is still delivered; later ones
    // are dropped. With a distance of 100, lines at 98 and 100 pass and one at 102 does not.
    if (m_pStopSignal->Wait(0) != keSignalWait_Pending) return true;
    m_pStopSignal->Fire();
    return false;
}

// Entry point for lines from the capture callback. The sink's lock is held while the line is
// positioned, cached and saved, so clearing or re-fusing the cache waits for it.
void CQxLumoMultiDeviceDetectLaser::OnCaptureResultData(IQxUnknown*, IQxDetectResult* result) {
    if (!result) return;
    std::unique_lock<std::mutex> sinkLock(m_Sink.Lock());
    // Without a receiver the line is skipped entirely, and the position does not advance either.
    if (!m_Sink.Locked()) return;
    if (auto* line = dynamic_cast<IQxDetectLaserResult*>(result)) {
        auto* fused = dynamic_cast<CQxLumoDetectMulDevLaserResult*>(result);
        SQxLaserResultAfterProcParam param;
        // Stays false when no record exists for the line's device; the line is then passed on with
        // the parameters it already has.
        bool positioned = false;
        bool drop = false;
        {
            std::lock_guard<std::mutex> lk(m_paramLock);
            if (_IsHffeMode()) {
                IQxDevice* dev = fused ? fused->GetDevice() : nullptr;
                auto it = dev ? m_mapHffeEncodeData.find(dev) : m_mapHffeEncodeData.end();
                if (it != m_mapHffeEncodeData.end()) {
                    HffeEncodeData& rec = *it->second;
                    // Reading and clearing the flag in one step applies a requested offset once,
                    // and a request made just afterwards is kept for the next line.
                    if (rec.bResetOffset.exchange(false)) _ResetState(rec, m_dBeginOffset.load());
                    _OnProcOffsetDistance(
                        rec, line, "HighFrequenceFallingEdge Output: ErrorTimeStamp %u OriTimeStamp %u PreDelta %u");
                    drop = _DistanceStop(rec.sAfterProcParam.dXOffset);
                    // Copied so that ProcessResult can run after m_paramLock is released.
                    param = rec.sAfterProcParam;
                    positioned = true;
                }
            } else {
                if (m_bResetOffset.exchange(false)) _ResetState(m_sState, m_dBeginOffset.load());
                _OnProcOffsetDistance(m_sState, line, "Output: ErrorTimeStamp %u OriTimeStamp %u PreDelta %u");
                drop = _DistanceStop(m_sState.sAfterProcParam.dXOffset);
                param = m_sState.sAfterProcParam;
                positioned = true;
            }
        }
        // A dropped line reaches neither the cache nor the saver nor the sink.
        if (drop) return;
        // Must come before caching and output, because the points are fused on request with the
        // parameters stored here.
        if (positioned) line->ProcessResult(param);
        if (m_bEnablePointCloudCache && fused) {
            // A limit of 0 means no limit. When the cache is full, further lines are still
            // delivered, and the message appears once until the cache is cleared.
            if (m_nCacheLimit && m_vecPointCloudCache.size() >= m_nCacheLimit) {
                if (!m_bCacheLimitLogged)
                    QxLogUtils::PrintLog(2, "CQxLumoMultiDeviceDetectLaser: point-cloud cache full at %u lines",
                                         m_nCacheLimit);
                m_bCacheLimitLogged = true;
            } else {
                // The cache shares the object that the sink receives instead of copying it.
                m_vecPointCloudCache.push_back(QxShare(fused));
            }
        }
    }
    IQxDebugProfile* prof = QxQueryDebugProfile();
    if (auto* line = dynamic_cast<IQxDetectLaserResult*>(result);
        line && m_pDataSaver && prof && prof->IsEnableSaveLaserData())
        m_pDataSaver->SaveLaserData(line);
    // Handed on without the lock: the caller's receiver may call back into
    // this tool (stop, a new sink) on this thread.
    CQxRef<IQxEyeDeviceSink> sink = m_Sink.Locked();
    sinkLock.unlock();
    sink->OutputResult(result);
}

int CQxLumoMultiDeviceDetectLaser::Detect() {
    // Old results go first, so after a failed capture GetDetectResult reports that there is none.
    m_pPeakValleyResult.reset();
    m_pLastResult.reset();
    SQxLaserResultAfterProcParam param;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        // A single capture has no travel behind it, so its line lies at the begin offset.
        _ResetState(m_sState, m_dBeginOffset.load());
        param = m_sState.sAfterProcParam;
    }
    if (!m_pCaptureEngine) return keErrorCode_NullParam;
    CQxRef<IQxDetectResult> r;
    const int rc = m_pCaptureEngine->RequestData(m_pMultiDataSource.get(), 0, r.put());
    if (rc == 0 && r) {
        // A result that is not a laser line leaves m_pLastResult empty although the capture itself
        // returned 0.
        m_pLastResult = QxShare(dynamic_cast<IQxDetectLaserResult*>(r.get()));
        if (m_pLastResult) m_pLastResult->ProcessResult(param);
    }
    return rc;
}

// The caller receives a reference of its own and must release it.
int CQxLumoMultiDeviceDetectLaser::GetDetectResult(IQxDetectResult** out) {
    if (!out) return keErrorCode_NullParam;
    *out = QxSafeAddRef(static_cast<IQxDetectResult*>(m_pLastResult.get()));
    return *out ? 0 : keErrorCode_NoResult;
}

void CQxLumoMultiDeviceDetectLaser::RegisterResultSink(IQxEyeDeviceSink* sink) { m_Sink.Set(sink); }

void CQxLumoMultiDeviceDetectLaser::GetResolution(SQxVideoResolution& res) { m_pMultiDataSource->GetResolution(res); }

// ---- settings ----

int CQxLumoMultiDeviceDetectLaser::SetLaserStandard(int value, const std::vector<SQxLvROIRect>& left,
                                                    const std::vector<SQxLvROIRect>& right) {
    const int rc = m_pMultiDataSource->SetLaserStandard(value, left, right);
    std::lock_guard<std::mutex> lk(m_paramLock);
    SQxLaserResultAfterProcParam& p = m_sState.sAfterProcParam;
    // The outcome shows in the calibration flag, not in the return value. The reference line is
    // read only if the source accepted the standard; otherwise the old line stays stored with
    // calibration off.
    p.bIsCalibration = rc == 0 && m_pMultiDataSource->GetRefrenceLine(p.sRefLaserLine) == 0 ? 1 : 0;
    return 0;
}

int CQxLumoMultiDeviceDetectLaser::SetMinSlotDeep(double d) {
    if (d == m_dMinSlotDeep) return 0;
    // The kept peak and valley result was computed for the old depth, so it is dropped to be built
    // again on request.
    m_pPeakValleyResult.reset();
    m_dMinSlotDeep = d;
    return 0;
}

int CQxLumoMultiDeviceDetectLaser::GetPeakValleyResult(IQxDetectLaserPeakValleyResult** out) {
    return CQxLumoDetectLaserPeakValleyResult::FromLastLine(m_pLastResult.get(), m_dMinSlotDeep, m_pPeakValleyResult,
                                                            out);
}

// Writes the same limits to the axes named in the mask, then enables the filter.
int CQxLumoMultiDeviceDetectLaser::SetFilterRange(uint32_t mask, double* range) {
    if (!range) return keErrorCode_NullParam;
    {
        std::lock_guard<std::mutex> lk(m_paramLock);
        SQxLaserResultAfterProcParam& p = m_sState.sAfterProcParam;
        if (mask & kFilterY) p.dYRange[0] = range[0], p.dYRange[1] = range[1];
        if (mask & kFilterZ) p.dZRange[0] = range[0], p.dZRange[1] = range[1];
        if (mask & kFilterX) p.dXRange[0] = range[0], p.dXRange[1] = range[1];
    }
    // Called after the inner scope has ended, because EnableFilter takes the same mutex, which is
    // not recursive.
    EnableFilter(mask, 1);
    return 0;
}

int CQxLumoMultiDeviceDetectLaser::GetFilterRange(uint32_t mask, double* range) {
    // Takes and frees the lock itself, so it has to run before the lock below.
    if (!IsEnableFilter(mask)) return keErrorCode_FilterNotEnabled;
    if (!range) return keErrorCode_NullParam;
    std::lock_guard<std::mutex> lk(m_paramLock);
    const SQxLaserResultAfterProcParam& p = m_sState.sAfterProcParam;
    // One pair of values is returned. If the mask names several axes, X overrides Z and Z
    // overrides Y.
    if (mask & kFilterY) range[0] = p.dYRange[0], range[1] = p.dYRange[1];
    if (mask & kFilterZ) range[0] = p.dZRange[0], range[1] = p.dZRange[1];
    if (mask & kFilterX) range[0] = p.dXRange[0], range[1] = p.dXRange[1];
    return 0;
}

void CQxLumoMultiDeviceDetectLaser::EnableFilter(uint32_t flag, uint8_t on) {
    std::lock_guard<std::mutex> lk(m_paramLock);
    uint32_t& f = m_sState.sAfterProcParam.nFilterFlags;
    if (!on) {
        f &= ~flag;
        return;
    }
    // A request for one axis switches the other two off: flags 0x1 with a request of 0x10 end as
    // 0x10. Bits of the same axis add up, so 0x3 with a request of 0x4 gives 0x7.
    if (flag & kFilterY) f &= ~(kFilterZ | kFilterX);
    if (flag & kFilterZ) f &= ~(kFilterY | kFilterX);
    if (flag & kFilterX) f &= ~(kFilterY | kFilterZ);
    f |= flag;
}

bool CQxLumoMultiDeviceDetectLaser::IsEnableFilter(uint32_t flag) {
    std::lock_guard<std::mutex> lk(m_paramLock);
    // All requested bits must be set; with flags 0x1 a query for 0x3 is false.
    return (m_sState.sAfterProcParam.nFilterFlags & flag) == flag;
}

int CQxLumoMultiDeviceDetectLaser::SetFilterInfo(double* x, double* y, double* z, uint32_t flags) {
    if (!x || !y || !z) return keErrorCode_NullParam;
    std::lock_guard<std::mutex> lk(m_paramLock);
    SQxLaserResultAfterProcParam& p = m_sState.sAfterProcParam;
    // Replaces the whole flag word as given, without the exclusion between axes that EnableFilter
    // applies.
    p.nFilterFlags = flags;
    std::memcpy(p.dXRange, x, sizeof p.dXRange);
    std::memcpy(p.dYRange, y, sizeof p.dYRange);
    std::memcpy(p.dZRange, z, sizeof p.dZRange);
    return 0;
}

int CQxLumoMultiDeviceDetectLaser::GetFilterInfo(double* x, double* y, double* z, uint32_t& flags) {
    if (!x || !y || !z) return keErrorCode_NullParam;
    std::lock_guard<std::mutex> lk(m_paramLock);
    const SQxLaserResultAfterProcParam& p = m_sState.sAfterProcParam;
    flags = p.nFilterFlags;
    std::memcpy(x, p.dXRange, sizeof p.dXRange);
    std::memcpy(y, p.dYRange, sizeof p.dYRange);
    std::memcpy(z, p.dZRange, sizeof p.dZRange);
    return 0;
}

int CQxLumoMultiDeviceDetectLaser::SetMaxDeviation(double d) {
    std::lock_guard<std::mutex> lk(m_paramLock);
    m_sState.sAfterProcParam.sRefLaserLine.dMaxDeviation = d;
    return 0;
}

void CQxLumoMultiDeviceDetectLaser::SetRunDirection(EQxObjRunDirect dir) {
    if (dir == m_eRunDirection) return;
    m_eRunDirection = dir;
    if (m_pEncoderSuite) m_pEncoderSuite->SetRunDirection(dir);
    // Any direction other than forward gives a negative sign. Taking the magnitude first makes the
    // result independent of the old sign: 80 or -80 becomes -80 in reverse.
    const double sign = dir == keObjRunDirect_Forward ? 1.0 : -1.0;
    m_dRunSpeed = sign * std::fabs(m_dRunSpeed);
    m_dFixedStep = sign * std::fabs(m_dFixedStep);
}

int CQxLumoMultiDeviceDetectLaser::SetRunSpeedValue(double v) {
    if (v < 0) return keErrorCode_OutOfRange;
    if (std::fabs(m_dRunSpeed - v) < 1e-6) return 0;
    // Callers give a magnitude and the sign comes from the run direction, so 80 in reverse is
    // stored as -80.
    m_dRunSpeed = m_eRunDirection == keObjRunDirect_Forward ? std::fabs(v) : -std::fabs(v);
    return 0;
}

int CQxLumoMultiDeviceDetectLaser::SetOffsetValue(double v) {
    // Stored before the flags, so a line that sees a flag also reads the new offset. During a scan
    // the change takes effect with the next line.
    m_dBeginOffset = v;
    m_bResetOffset = true;
    std::lock_guard<std::mutex> lk(m_paramLock);
    // The records carry separate flags because each device's next line consumes its own.
    for (auto& [dev, rec] : m_mapHffeEncodeData) rec->bResetOffset = true;
    return 0;
}

void CQxLumoMultiDeviceDetectLaser::SetFlip(uint32_t flip) {
    std::lock_guard<std::mutex> lk(m_paramLock);
    m_sState.sAfterProcParam.nFlip = flip;
}

bool CQxLumoMultiDeviceDetectLaser::IsCalibration() {
    std::lock_guard<std::mutex> lk(m_paramLock);
    return m_sState.sAfterProcParam.bIsCalibration != 0;
}

int CQxLumoMultiDeviceDetectLaser::SetRollerRadius(double r) {
    // Reaches m_sState at once through the shared suite; the per-device suites take such settings
    // over in _PrepareHffe at the next start.
    if (m_pEncoderSuite) m_pEncoderSuite->SetRollerRadius(r);
    return 0;
}
void CQxLumoMultiDeviceDetectLaser::SetEncodeParamType(EQxEncodeParamType t) {
    if (m_pEncoderSuite) m_pEncoderSuite->SetEncodeParamType(t);
}
EQxEncodeParamType CQxLumoMultiDeviceDetectLaser::GetEncodeParamType() {
    return m_pEncoderSuite ? m_pEncoderSuite->GetEncodeParamType() : keEncodeParamType_RollerRadius;
}
void CQxLumoMultiDeviceDetectLaser::SetEncoderResolution(uint32_t r) {
    if (m_pEncoderSuite) m_pEncoderSuite->SetResolution(r);
}
uint32_t CQxLumoMultiDeviceDetectLaser::GetEncoderResolution() {
    return m_pEncoderSuite ? m_pEncoderSuite->GetResolution() : 0;
}
void CQxLumoMultiDeviceDetectLaser::SetEncoderDistancePerPulse(double d) {
    if (m_pEncoderSuite) m_pEncoderSuite->SetEncodeDistancePerPulse(d);
}
double CQxLumoMultiDeviceDetectLaser::GetEncoderDistancePerPulse() {
    return m_pEncoderSuite ? m_pEncoderSuite->GetEncodeDistancePerPulse() : 0.0;
}

int CQxLumoMultiDeviceDetectLaser::SetCaptureInterval(uint32_t n) {
    if (n == 0) return keErrorCode_NullParam;
    // Zeroed first, so if the source leaves it unfilled the height is 0 and any interval is
    // refused.
    SQxVideoResolution res{};
    GetResolution(res);
    // The interval must lie below the image height: at 1024 rows 1023 is accepted and 1024 is not.
    if (n >= res.nHeight) return keErrorCode_NullParam;
    std::lock_guard<std::mutex> lk(m_paramLock);
    m_sState.sAfterProcParam.nCaptureInterval = n;
    return 0;
}

uint32_t CQxLumoMultiDeviceDetectLaser::GetCaptureInterval() {
    std::lock_guard<std::mutex> lk(m_paramLock);
    return m_sState.sAfterProcParam.nCaptureInterval;
}

double CQxLumoMultiDeviceDetectLaser::GetCaptureDistance(int* err) {
    if (err) *err = 0;
    return m_dCaptureDistance;
}

// Reports the travel per frame in the current mode. A return of 0 can be a real value or a
// failure; the code in err tells them apart.
double CQxLumoMultiDeviceDetectLaser::QueryDistancePerFrame(int* err) {
    CQxRef<IQxDevice> master;
    m_pMultiDataSource->QueryMasterDevice(master.put());
    int code = 0;
    double d = 0.0;
    auto* l = dynamic_cast<IQxLumotrixDevice*>(master.get());
    if (!l) {
        code = keErrorCode_NotSupported;
    } else {
        uint16_t fps = 0;
        uint32_t lo = 0, hi = 0;
        code = l->GetFrameRate(fps);
        // Each query runs only if the one before succeeded, so the first error is the one
        // reported.
        if (code == 0) code = l->QueryParamRange(keDeviceParamType_FrameRate, lo, hi);
        if (code == 0) {
            // Limits the rate to the sensor's maximum: 500 with a maximum of 300 counts as 300,
            // which at speed 150 gives 0.5 per frame.
            if (fps > hi) fps = uint16_t(hi);
            switch (m_eProcMode) {
                case kePointCloudProcMode_Speed:
                    // A frame rate of 0 has no distance per frame.
                    if (fps == 0)
                        code = keErrorCode_InvalidParam;
                    else
                        d = m_dRunSpeed / fps;
                    break;
                case kePointCloudProcMode_Encoder:
                    d = m_pEncoderSuite ? m_pEncoderSuite->GetEncodeStep() : 0.0;
                    break;
                case kePointCloudProcMode_FixedStep:
                    d = m_dFixedStep;
                    break;
                default:
                    break;
            }
        }
    }
    master.reset();
    if (err) *err = code;
    return code == 0 ? d : 0.0;
}

int CQxLumoMultiDeviceDetectLaser::QueryParamRange(EQxDeviceParamType type, uint32_t& minimum, uint32_t& maximum) {
    for (int i = 0; i < m_pMultiDataSource->GetDeviceCount(); ++i) {
        SQxDeviceRef d(m_pMultiDataSource.get(), i);
        auto* l = dynamic_cast<IQxLumotrixDevice*>(d.p);
        if (!l) continue;
        uint32_t lo = 0, hi = 0;
        l->QueryParamRange(type, lo, hi);
        if (i == 0) {
            minimum = lo;
            maximum = hi;
        } else {
            // Narrows to the range all queried sensors share: 10 to 500 and 20 to 300 give 20 to
            // 300. Without overlap the minimum ends above the maximum.
            minimum = std::max(minimum, lo);
            maximum = std::min(maximum, hi);
        }
    }
    return 0;
}

int CQxLumoMultiDeviceDetectLaser::SetMulDevType(EQxMultiDevType t) {
    // Kept here as well as in the source because _IsHffeMode reads it.
    m_eMulDevType = t;
    m_pMultiDataSource->SetMulDevType(t);
    return 0;
}

int CQxLumoMultiDeviceDetectLaser::SetMulStaticDevScanMode(EQxMultiStaticDevScanMode m) {
    m_eMulStaticDevScanMode = m;
    m_pMultiDataSource->SetMulStaticDevScanMode(m);
    return 0;
}

// ---- the point-cloud cache ----

void CQxLumoMultiDeviceDetectLaser::_ClearCache() {
    std::vector<CQxRef<CQxLumoDetectMulDevLaserResult>> v;
    {
        std::lock_guard<std::mutex> lk(m_Sink.Lock());  // the line thread appends under it
        v.swap(m_vecPointCloudCache);
    }
    v.clear();  // released outside the lock
    // Lets the next full cache be logged again.
    m_bCacheLimitLogged = false;
}

int CQxLumoMultiDeviceDetectLaser::EnablePointCloudCache(uint8_t on) {
    // Cleared before the cache is emptied; in the other order a line arriving in between could
    // stay behind in it.
    m_bEnablePointCloudCache = on != 0;
    if (!on) _ClearCache();
    return 0;
}

// Fuses the cached lines again with new matrices and lists them in an array for the caller. A
// count of 0 is allowed and repeats the fusion with the matrices the lines already have.
int CQxLumoMultiDeviceDetectLaser::RedoMulDevPointCloudFusion(uint32_t count, IQxDevice** devices,
                                                              SQxLvDeviceFusionData* fusion,
                                                              SQxLaserLineCacheData* out) {
    if (!out) return keErrorCode_NullRedoOutput;
    if (count > 0 && (!devices || !fusion)) return keErrorCode_InvalidParam;
    // Held throughout, so new lines wait until the whole cache has been fused again.
    std::lock_guard<std::mutex> lk(m_Sink.Lock());
    if (!m_bEnablePointCloudCache || m_vecPointCloudCache.empty()) return keErrorCode_NoResult;
    const size_t n = m_vecPointCloudCache.size();
    // Sized for the full cache and owned by the caller afterwards, who returns it through
    // ReleaseMulDevReFusionPointCloud.
    auto* lines = new (std::nothrow) SQxLaserLineData[n];
    if (!lines) return keErrorCode_NoMemory;
    uint32_t j = 0;
    for (const auto& r : m_vecPointCloudCache) {
        if (!r) continue;
        // Needed because new matrices alone do not make a line fuse again.
        r->ResetResultDataType();
        r->SetDeviceFusionData(count, devices, fusion);
        SQxLaserLineData& l = lines[j];
        std::memset(&l, 0, sizeof l);
        int c = 0;
        // The pointers lead into the cached line's own block. They end with the cache, which a new
        // start or switching it off clears, and with the next fusion of that line.
        l.p3DPoints = r->Get3DResult(m_eResultDataType, c);
        l.p2DPoints = r->Get2DResult(m_eResultDataType, c);
        l.nPointCount = uint32_t(c);
        // These offsets come from the scan itself; the new fusion does not change them.
        r->GetOffsetValue(l.dXOffset, l.dFrameOffset);
        l.nFrameIndex = r->GetFrameIndex();
        l.nTimeStamp = r->GetTimeStamp();
        l.nEncoderNo = uint32_t(r->GetEncodeNo());
        bool flag = false;
        l.fSwingAngle = r->GetSwingAngle(flag);
        l.bEndOnceScan = r->IsEndOnceScan() ? 1 : 0;
        ++j;
    }
    // Counts the filled entries, which lie without gaps at the front of the array. The output is
    // written only on success.
    out->nLineCount = j;
    out->eDataType = m_eResultDataType;
    out->pLines = lines;
    return 0;
}

// Frees the array but not the points, which belong to the cached lines. Clearing the pointer makes
// a second call harmless.
int CQxLumoMultiDeviceDetectLaser::ReleaseMulDevReFusionPointCloud(SQxLaserLineCacheData* cache) {
    if (!cache) return 0;
    delete[] cache->pLines;
    cache->pLines = nullptr;
    cache->nLineCount = 0;
    return 0;
}
