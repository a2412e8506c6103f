/*
 * Builds one block of laser lines per bar. EnableAutoDetect resets the running offsets, sizes the
 * result block and starts the capture; OnOutputBlockData then works out each line's step, adds it
 * to the X offset, stores the points and hands the block to the sink at the last line. The
 * settings methods send values to the sensor and keep atomic copies, which the delivery thread
 * reads line by line. The running offsets are plain fields, so a reset during a run reaches them
 * through a flag that the delivery thread takes up.
 */
#include "detectors/QxDetectDivRebar.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "detectors/QxLogisticsInnerUtils.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxThread.h"

namespace {
constexpr uint32_t kDivRebarCapability = 0x80;
// Maximum encoder number: u32 at byte 512 of the 1084-byte information record.
constexpr size_t kMaxEncoderAt = 512;

// The step of one line by processing mode.
double Step(uint32_t mode, double dt, double speed, double encoderStep, double perPulse) {
    switch (mode) {
        case 1:
            // A time difference of 2000 at speed 100 gives 2000 x 100 x 1e-6 = 0.2.
            return dt * speed * 1e-6;
        case 2:
            return encoderStep;
        case 3:
            return perPulse;
        default:
            return 0.0;
    }
}
}  // namespace

bool QxCreateDetectDivRebarTool(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxDetectDivRebar::CreateInstance(param, device, out);
}

bool CQxDetectDivRebar::CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return QxHandOut(new (std::nothrow) CQxDetectDivRebar(), out,
                     [&](CQxDetectDivRebar* t) { return t->_Init(param, device); });
}

CQxDetectDivRebar::~CQxDetectDivRebar() {
    // A delivery in flight finishes first; none reaches this tool afterwards.
    if (m_pCaptureCB) m_pCaptureCB->Detach();
    // Both are null when _Init gave up before setting them, so a half-built tool can be destroyed
    // too. _Init sets the engine after the callback object exists, so a tool with an engine also
    // has a callback to let go.
    if (m_pCaptureEngine && m_pDevice) m_pCaptureEngine->LetGoCapture(m_pDevice.get(), m_pCaptureCB.get(), true);
}

bool CQxDetectDivRebar::_Init(const SQxCreateDetectParam& param, IQxDevice* device) {
    if (!device || device->GetDeviceType() != keDeviceType_Lumotrix) {
        QxLogUtils::PrintLog(3, "No Support Current Device");
        return false;
    }
    m_pDevice = CQxRef<IQxLumoDevice>::Share(dynamic_cast<IQxLumoDevice*>(device));
    if (!QxSensorRegisterUtils::HasCapability(m_pDevice.get(), kDivRebarCapability)) {
        QxLogUtils::PrintLog(3, "No Support DivRebar");
        return false;
    }
    m_pCaptureCB =
        CQxRef<CQxToolCaptureCB<CQxDetectDivRebar>>(new (std::nothrow) CQxToolCaptureCB<CQxDetectDivRebar>(this));
    if (!m_pCaptureCB) return false;
    m_pCaptureEngine = QxShare(param.pCaptureEngine);
    m_pSurfacePool = QxShare(param.pSurfacePool);
    // The sensor's settings; a failed query keeps the initial value.
    auto u32 = [&](uint32_t id, std::atomic<uint32_t>& v) {
        uint32_t x = v;
        if (_Get(id, &x, 4) == 0) v = x;
    };
    auto f32 = [&](uint32_t id, std::atomic<float>& v) {
        float x = v;
        if (_Get(id, &x, 4) == 0) v = x;
    };
    u32(keDivRebarCmd_GetScanDelay, m_nScanDelay);
    u32(keDivRebarCmd_GetScanMaxLine, m_nScanMaxLines);
    f32(keDivRebarCmd_GetFilterZMin, m_fZMin);
    f32(keDivRebarCmd_GetFilterZMax, m_fZMax);
    f32(keDivRebarCmd_GetFilterYMin, m_fYMin);
    f32(keDivRebarCmd_GetFilterYMax, m_fYMax);
    u32(keDivRebarCmd_GetValidLines, m_nValidLines);
    u32(keDivRebarCmd_GetBlockMinLines, m_nBlockMinLines);
    double speed = m_dSpeed;
    if (_Get(keDivRebarCmd_GetSpeed, &speed, 8) == 0) m_dSpeed = speed;
    f32(keDivRebarCmd_GetDistancePerEncode, m_fDistancePerEncode);
    u32(keDivRebarCmd_GetProcMode, m_nProcMode);
    if (!m_pEncoderSuite) {
        if (!QxCreateEncodeSuite("DivRebar Encode Suite", m_pEncoderSuite.put()) || !m_pEncoderSuite) return false;
        m_pEncoderSuite->SetEncodeParamType(EQxEncodeParamType(1));
        if (const auto* info = reinterpret_cast<const uint8_t*>(device->GetDeviceInfo())) {
            uint32_t maxEncoder = 0;
            std::memcpy(&maxEncoder, info + kMaxEncoderAt, 4);
            m_pEncoderSuite->SetMaxEncoderNo(maxEncoder);
        }
        // Must follow the distance query above, whose value it passes on; when that query failed,
        // this is the initial 0.
        m_pEncoderSuite->SetEncodeDistancePerPulse(m_fDistancePerEncode.load());
    }
    if (!CQxDetectDivRebarResult::CreateInstance(param.pMemPool, m_pResultRef.put())) return false;
    // A plain pointer to the object m_pResultRef owns, so it is valid as long as that reference is
    // held. The cast fits because CreateInstance makes exactly this type.
    m_pResult = static_cast<CQxDetectDivRebarResult*>(m_pResultRef.get());
    if (IQxTestFactory* f = QxGlobalSetting::GetTestFactory()) f->QueryDataSaver(m_pDataSaver.put());
    m_sParam.Reset();
    return true;
}

int CQxDetectDivRebar::_Send(uint32_t id, const void* data, uint32_t length) {
    return QxDivRebarInnerUtils::SendDivRebarSpecialCommand(m_pDevice.get(), id, static_cast<const uint8_t*>(data),
                                                            length);
}

int CQxDetectDivRebar::_Get(uint32_t id, void* reply, uint32_t length) {
    return QxDivRebarInnerUtils::GetDivRebarSpecialCommand(m_pDevice.get(), id, static_cast<uint8_t*>(reply), length);
}

void CQxDetectDivRebar::GetResolution(SQxVideoResolution& res) {
    if (m_pDevice) m_pDevice->GetResolution(res);
}

bool CQxDetectDivRebar::IsAutoDetecting() { return m_pDevice && m_pDevice->IsAutoDetecting(); }

int CQxDetectDivRebar::QueryAlgo(IQxEyeAlgo** out) {
    if (!out) return keErrorCode_InvalidParam;
    *out = nullptr;
    return keErrorCode_NoAlgo;
}

void CQxDetectDivRebar::RegisterResultSink(IQxEyeDeviceSink* sink) { m_Sink.Set(sink); }

void CQxDetectDivRebar::UnRegisterResultSink() { m_Sink.Clear(); }

int CQxDetectDivRebar::EnableAutoDetect(bool on) {
    if (!m_pCaptureEngine || !m_pDevice) return keErrorCode_NullParam;
    // A start while already detecting returns here, before the offsets and the result block of the
    // running measurement are touched.
    if (on == m_pDevice->IsAutoDetecting()) return 0;
    if (!on) {
        const int rc = m_pCaptureEngine->StopDetect(m_pDevice.get());
        // The encoder conversion ends only once the engine has stopped. After a failed stop lines
        // may still arrive, and they need it.
        if (rc == 0) m_pEncoderSuite->EndConvertEncodeData();
        return rc;
    }
    m_pCaptureCB->SettleBeforeStart("DivRebar");
    // The delivery thread uses these fields without a lock, so they must all be set before
    // StartDetect lets the first line in.
    m_dLastEncoder = 0;
    m_sParam.dFrameOffset = 0;
    m_sParam.dXOffset = m_dBeginOffset;
    m_dPrevTimeStep = 0;
    m_dLastStoredX = 0;
    // A negative value means that no line has arrived yet; the first line then gets no step and
    // sits at the begin offset.
    m_nLastTimeStamp = -1;
    m_bResetRequest = false;
    m_pEncoderSuite->BeginConvertEncodeData();
    SQxLvROIRect left{}, right{};
    if (int rc = m_pDevice->GetDetectROI(left, right)) return rc;
    // The block holds the points of scan maximum lines of the ROI's height,
    // half as many again.
    const double want = double(m_nScanMaxLines.load()) * double(int64_t(left.nBottom) - left.nTop) * 1.5;
    const double capacity = std::trunc(want);
    // A ROI whose bottom lies above its top gives a negative capacity and is refused here. The
    // upper bound is checked before the conversion, because a double that does not fit uint32_t
    // must not be cast to it.
    if (!(capacity >= 0) || capacity > double(std::numeric_limits<uint32_t>::max()) ||
        !m_pResult->ReAllocMem(uint32_t(capacity))) {
        QxLogUtils::PrintLog(1, "DivRebar Capacity %.0lf Not Available", want);
        return keErrorCode_AllocFailed;
    }
    return m_pCaptureEngine->StartDetect(m_pDevice.get(), keDetectType_DivRebar, m_pCaptureCB.get(), nullptr);
}

void CQxDetectDivRebar::OnOutputBlockData(IQxUnknown*, IQxDataBlock* data) {
    // Blocks of another kind leave before any state changes, so they neither add a step nor use up
    // a reset request.
    auto* block = dynamic_cast<IQxLumoResultBlock*>(data);
    if (!block) return;
    // ResetOffsetValue runs on a caller's thread and only sets the flag; taking it here makes the
    // change fall between two lines. With the time stamp back at -1 this line counts as a first
    // line, so its X offset is the begin offset itself.
    if (m_bResetRequest.exchange(false)) {
        m_dLastEncoder = 0;
        m_nLastTimeStamp = -1;
        m_sParam.dFrameOffset = 0;
        m_dLastStoredX = 0;
        m_sParam.dXOffset = m_dBeginOffset;
        m_pEncoderSuite->Clear();
    }
    double e = 0;
    const uint64_t t = block->GetTimeStamp();
    if (m_nLastTimeStamp < 0) {
        // A first line only sets the reference for the next one: its encoder value is remembered,
        // and the offsets stay as the start or reset left them.
        e = m_pEncoderSuite->ConvertEncodeData(uint32_t(block->GetEncodeNo()));
    } else {
        const uint32_t mode = m_nProcMode;
        // The difference is taken unsigned and then read as signed, so a time stamp that went back
        // gives a small negative value: 900 after 1000 gives -100.
        const double dt = double(int64_t(t - uint64_t(m_nLastTimeStamp)));
        if (mode == 2) e = m_pEncoderSuite->ConvertEncodeData(uint32_t(block->GetEncodeNo()));
        // In mode 2 the step is the distance between two converted encoder values: 12.5 after 12.0
        // gives 0.5.
        const double step = Step(mode, dt, m_dSpeed, e - m_dLastEncoder, m_fDistancePerEncode);
        if (mode == 1) {
            // This only logs; the step is used either way. After a step of 0.2, one of 0.35 is
            // logged (0.15 more, above 0.1) and one of 0.25 is not. A previous step near 0 offers
            // nothing to compare with.
            if (std::fabs(m_dPrevTimeStep) >= 1e-6 && step - m_dPrevTimeStep > m_dPrevTimeStep / 2)
                QxLogUtils::PrintLog(3, "Error Step %lf %lf", m_dPrevTimeStep, step);
            m_dPrevTimeStep = step;
        }
        m_sParam.dFrameOffset = step;
        m_sParam.dXOffset += step;
    }
    m_nLastTimeStamp = int64_t(t);
    m_dLastEncoder = e;
    // Comes after the offset update, because the block is processed with this line's own offsets.
    block->ProcessData(m_sParam);
    const uint32_t k = block->GetOriPointCount();
    // Room is asked for the original point count, but nothing is claimed until UseSpace. A line
    // that yields no points leaves the space to the next one, and a line that does not fit is left
    // out while its step still counts.
    SQxLaserLineData* line = k > 0 ? m_pResult->QueryCurSpace(k) : nullptr;
    if (line) {
        int32_t count = 0;
        // The line record shows its points as const; the casts let the block write straight into
        // the result's arrays, without a copy in between.
        block->GetResult(keResultDataType_Position, const_cast<void*>(line->p3DPoints),
                         const_cast<void*>(line->p2DPoints), count);
        if (count > 0) {
            line->nPointCount = uint32_t(count);
            line->dXOffset = m_sParam.dXOffset;
            // Measured from the last stored line, not the last received one, so the steps of lines
            // without points are not lost. With lines at 1.0 (stored), 1.2 (empty) and 1.4
            // (stored), the last gets 0.4.
            line->dFrameOffset = m_sParam.dXOffset - m_dLastStoredX;
            line->nFrameIndex = block->GetFrameIndex();
            line->nEncoderNo = uint32_t(block->GetEncodeNo());
            line->nTimeStamp = t;
            m_dLastStoredX = m_sParam.dXOffset;
            m_pResult->UseSpace(uint32_t(count));
        }
    }
    // Checked outside the storing branch, so the bar is closed even when its last line had no
    // points or found no room.
    if (block->IsLastLine()) {
        CQxRef<IQxEyeDeviceSink> sink = m_Sink.Get();
        // The callback behind the sink may release this tool: it stays alive
        // until the block is done, and a last release is finished off this
        // thread.
        AddRef();
        if (sink) sink->OutputResult(m_pResult);
        sink.reset();
        // The same result object serves every bar, so a sink has to take what it needs from the
        // lines before its callback returns. Only the storage is rewound: the X offset runs on
        // into the next bar until a reset or a new start.
        m_pResult->ResetMem();
        if (m_pDataSaver) m_pDataSaver->EndSaveLaserData();
        // This may drop the last reference, so no member may be touched after it.
        QxKernel::ReleaseOffLibraryThread(this);
    }
}

// ---------------------------------------------------------------- settings

int CQxDetectDivRebar::SetFilterZRange(float min, float max) {
    return _SetRange(keDivRebarCmd_SetFilterZMin, keDivRebarCmd_SetFilterZMax, min, max, m_fZMin, m_fZMax);
}

int CQxDetectDivRebar::GetFilterZRange(float& min, float& max) { return _GetRange(m_fZMin, m_fZMax, min, max); }

int CQxDetectDivRebar::SetFilterYRange(float min, float max) {
    return _SetRange(keDivRebarCmd_SetFilterYMin, keDivRebarCmd_SetFilterYMax, min, max, m_fYMin, m_fYMax);
}

int CQxDetectDivRebar::GetFilterYRange(float& min, float& max) { return _GetRange(m_fYMin, m_fYMax, min, max); }

// The bounds go out as given, without a check that min lies below max.
int CQxDetectDivRebar::_SetRange(uint32_t minId, uint32_t maxId, float min, float max, std::atomic<float>& minCopy,
                                 std::atomic<float>& maxCopy) {
    minCopy = min;
    maxCopy = max;
    _Send(minId, &min, 4);
    _Send(maxId, &max, 4);
    return 0;
}

int CQxDetectDivRebar::_GetRange(const std::atomic<float>& minCopy, const std::atomic<float>& maxCopy, float& min,
                                 float& max) {
    min = minCopy;
    max = maxCopy;
    return 0;
}

// Takes effect at the next delivered line. A start uses the new offset directly and clears the
// request.
int CQxDetectDivRebar::ResetOffsetValue(double offset) {
    m_dBeginOffset = offset;
    m_bResetRequest = true;
    return 0;
}

int CQxDetectDivRebar::SetPointCloudProcMode(uint32_t mode) {
    // The copy changes before the send and stays changed when the send fails, so the next line
    // already takes its step by the new mode.
    m_nProcMode = mode;
    return _Send(keDivRebarCmd_SetProcMode, &mode, 4);
}

int CQxDetectDivRebar::SetSpeed(double speed) {
    // A refused speed leaves the old copy in use for mode 1 while the caller still gets 0;
    // GetSpeed tells which value counts.
    if (_Send(keDivRebarCmd_SetSpeed, &speed, 8) == 0) m_dSpeed = speed;
    return 0;
}

int CQxDetectDivRebar::GetSpeed(double* speed) {
    if (!speed) return keErrorCode_NullParam;
    *speed = m_dSpeed;
    return 0;
}

int CQxDetectDivRebar::SetDistancePerEncode(float distance) {
    const int rc = _Send(keDivRebarCmd_SetDistancePerEncode, &distance, 4);
    // Mode 3 reads the copy and mode 2 goes through the encoder suite, so both must change
    // together, and only once the sensor has accepted the value.
    if (rc == 0) {
        m_fDistancePerEncode = distance;
        m_pEncoderSuite->SetEncodeDistancePerPulse(distance);
    }
    return rc;
}

int CQxDetectDivRebar::GetDistancePerEncode(float& distance) {
    distance = m_fDistancePerEncode;
    return 0;
}

int CQxDetectDivRebar::_SetU32(uint32_t id, uint32_t value, std::atomic<uint32_t>& copy) {
    const int rc = _Send(id, &value, 4);
    if (rc == 0) copy = value;
    return rc;
}

int CQxDetectDivRebar::SetValidLines(uint32_t n) { return _SetU32(keDivRebarCmd_SetValidLines, n, m_nValidLines); }
int CQxDetectDivRebar::GetValidLines(uint32_t& n) {
    n = m_nValidLines;
    return 0;
}
int CQxDetectDivRebar::SetBlockMinLines(uint32_t n) {
    return _SetU32(keDivRebarCmd_SetBlockMinLines, n, m_nBlockMinLines);
}
int CQxDetectDivRebar::GetBlockMinLines(uint32_t& n) {
    n = m_nBlockMinLines;
    return 0;
}
int CQxDetectDivRebar::ScanDelay(uint32_t n) { return _SetU32(keDivRebarCmd_SetScanDelay, n, m_nScanDelay); }
int CQxDetectDivRebar::GetScanDelay(uint32_t& n) {
    n = m_nScanDelay;
    return 0;
}
// The new maximum sizes the result block at the next start; a running measurement keeps the
// capacity it began with.
int CQxDetectDivRebar::ScanMaxLine(uint32_t n) { return _SetU32(keDivRebarCmd_SetScanMaxLine, n, m_nScanMaxLines); }
int CQxDetectDivRebar::GetScanMaxLine(uint32_t& n) {
    n = m_nScanMaxLines;
    return 0;
}
