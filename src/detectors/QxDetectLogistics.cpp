/*
 * Runs parcel scanning on a logistics sensor: keeps host copies of its settings, starts and stops
 * the stream, and gives each line its position along the belt before the sink gets it. Lines
 * arrive through the capture callback, straight from the stream or from the segmentation object
 * fed with the stream's blocks. The step between two lines comes from time stamps and belt speed
 * or from the encoder, and the steps add up to the X offset. EnableAutoDetect resets that running
 * state before the stream starts. Calibration uses the same path, as every processed line also
 * goes to the calibrator.
 */
#include "detectors/QxDetectLogistics.h"

#include <cmath>
#include <cstring>

#include "algo/QxEyeAlgoInterfaces.h"
#include "device/QxLogisticsDataBlocks.h"
#include "detect/QxLumoLaserGeometry.h"
#include "detectors/QxLogisticsInnerUtils.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxParcelGeometry.h"
#include "kernel/QxStringUtils.h"

namespace U = QxLogisticsInnerUtils;

namespace {
constexpr uint32_t kCapLogistics = 0x10, kCapHostSegmentation = 0x20;
constexpr uint32_t kKindLogistics = 0x1000 | 0x2000;
// Stands for "no line yet": the next line then has no predecessor to measure a step from.
constexpr int64_t kNoTimeStamp = -1;
}  // namespace

bool QxCreateDetectLogisticsTool(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxDetectLogistics::CreateInstance(param, device, out);
}

bool CQxDetectLogistics::CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    if (!out) return false;
    return QxHandOut(new (std::nothrow) CQxDetectLogistics(), out,
                     [&](CQxDetectLogistics* t) { return t->_Init(param, device); });
}

CQxDetectLogistics::~CQxDetectLogistics() {
    // A delivery in flight finishes first; none reaches this tool afterwards.
    if (m_pCaptureCB) m_pCaptureCB->Detach();
    if (m_pCaptureEngine && m_pDevice) m_pCaptureEngine->LetGoCapture(m_pDevice.get(), m_pCaptureCB.get(), true);
    // No line reaches the segmentation object any more.
    m_pSegmenter.reset();
}

// The order matters: _ReadSettings must run before the segmentation object and the encoder suite
// are set up, because both take values from it (line limit, base plane height, distance per
// pulse). A missing reference line, a setting that cannot be read or a missing data saver does not
// fail the tool.
bool CQxDetectLogistics::_Init(const SQxCreateDetectParam& param, IQxDevice* device) {
    if (!device || device->GetDeviceType() != keDeviceType_Lumotrix) {
        QxLogUtils::PrintLog(3, "No Support Current Device");
        return false;
    }
    const SQxLvEyeDeviceInfoEx* info = device->GetDeviceInfo();
    // Both bits must be set, hence the comparison with the whole mask: a code with 0x1000 alone
    // yields 0x1000, not 0x3000, and is refused.
    if (!info || (info->nSensorCode & kKindLogistics) != kKindLogistics) return false;
    m_pDevice = QxShare(dynamic_cast<IQxLumotrixDevice*>(device));
    // A failed cast leaves m_pDevice null; the capability word then counts as 0 and the test below
    // refuses the device.
    const uint32_t cap = m_pDevice ? m_pDevice->GetDeviceCap() : 0;
    if (!(cap & kCapLogistics)) {
        QxLogUtils::PrintLog(3, "No Support Logistics");
        return false;
    }
    m_pCaptureCB = CQxRef<CQxLogisticsCaptureCallback>(new (std::nothrow) CQxLogisticsCaptureCallback(this));
    if (!m_pCaptureCB || !CQxLogisticsCalibrator::CreateInstance(m_pDevice.get(), m_pCalibrator.put())) return false;
    m_pCaptureEngine = QxShare(param.pCaptureEngine);
    m_pSurfacePool = QxShare(param.pSurfacePool);
    _LoadReferenceLine();
    _ReadSettings();
    const uint32_t on = 1;
    // The device object is switched to float results only after the sensor has accepted them; a
    // refusal leaves it as it was and the tool goes on.
    if (_Send(keLogisticsCmd_EnableFloatResult, &on, 4) == 0) m_pDevice->EnableLogisticsFloatResult(1);
    CQxRef<IQxEyeAlgoFactory> factory;
    QxCreateEyeAlgoFactory(factory.put());
    if ((cap & kCapHostSegmentation) && !_LoadSegmenter(factory.get())) return false;
    if (!m_pEncoderSuite && QxCreateEncodeSuite("Logistics Encode Suite", m_pEncoderSuite.put()) && m_pEncoderSuite) {
        m_pEncoderSuite->SetEncodeParamType(EQxEncodeParamType(1));
        uint32_t maxEncoder = 0;
        // The encoder limit is read from byte offset 512 of the device information, so this line
        // depends on the layout of that structure. memcpy avoids any demand on alignment.
        std::memcpy(&maxEncoder, reinterpret_cast<const uint8_t*>(info) + 512, 4);
        m_pEncoderSuite->SetMaxEncoderNo(maxEncoder);
        m_pEncoderSuite->SetEncodeDistancePerPulse(m_fDistancePerEncode);
    }
    if (!m_pEncoderSuite) return false;
    // Without a test factory m_pDataSaver stays null, so its uses have to test for it.
    if (IQxTestFactory* f = QxGlobalSetting::GetTestFactory()) f->QueryDataSaver(m_pDataSaver.put());
    if (!QxKernel::QxCreateEvent(m_pAbortEvent.put(), true, false) || !m_pAbortEvent) return false;
    _InitColour(factory.get());
    return true;
}

// The sensor leaves cutting the stream into parcels to the host: the package
// "parcelcutlinux" makes the object that does it; without one the tool fails.
bool CQxDetectLogistics::_LoadSegmenter(IQxEyeAlgoFactory* factory) {
    if (!m_pSegmenter) {
        void* object = nullptr;
        char params[64] = {};
        const int rc = factory ? factory->LoadAlgoPackage("parcelcutlinux", m_pDevice.get(), &object, params)
                               : keErrorCode_AlgoLoadFailed;
        if (rc != 0) QxLogUtils::PrintLog(3, "Logistics: Segmentation Package Not Loaded %d", rc);
        // The object decides, not the return code, which is only logged. A static_cast from void*
        // adjusts nothing, so the package must have stored exactly an IQxLogisticsSegmenter
        // pointer.
        if (object) m_pSegmenter = CQxRef<IQxLogisticsSegmenter>(static_cast<IQxLogisticsSegmenter*>(object));
    }
    if (!m_pSegmenter) return false;
    double base = 0;
    GetBasePlaneHeight(base);
    m_pSegmenter->SetScanMaxLine(m_nScanMaxLine);
    m_pSegmenter->SetBasePlaneHeight(base);
    return true;
}

// Reads the reference line in two steps, first its length with a null buffer, then the record. On
// every early return the parameters stay as Reset left them, without the calibration flag, and
// lines are processed without a reference line.
void CQxDetectLogistics::_LoadReferenceLine() {
    m_sAfterProc.Reset();
    uint32_t length = 0;
    if (m_pDevice->ReadData(keOpDataType_LaserStandard, nullptr, 0, &length) != 0 || length == 0) return;
    // The length comes from the device and sizes an allocation, so it is capped: 1048576 bytes
    // pass, 1048577 are refused.
    if (length > 1024 * 1024) {
        QxLogUtils::PrintLog(2, "Logistics: Laser Standard Of %u Bytes Refused", length);
        return;
    }
    std::vector<uint8_t> record(length);
    uint32_t read = 0;
    if (m_pDevice->ReadData(keOpDataType_LaserStandard, record.data(), length, &read) != 0) return;
    SQxReferenceLaserLine line;
    // The smaller of the two lengths keeps the parser inside the buffer, even if the second read
    // reports more bytes than the first.
    if (QxReadLaserStandard(record.data(), std::min<uint64_t>(read, length), line) != keLaserStandard_Valid) return;
    m_sAfterProc.sRefLaserLine = line;
    m_sAfterProc.bIsCalibration = 1;
}

int CQxDetectLogistics::_Send(uint32_t id, const void* data, uint32_t length) {
    return U::SendLogisticsSpecialCommand(m_pDevice.get(), id, static_cast<const uint8_t*>(data), length);
}

int CQxDetectLogistics::_Query(uint32_t id, void* reply, uint32_t length) {
    return U::GetLogisticsSpecialCommand(m_pDevice.get(), id, static_cast<uint8_t*>(reply), length);
}

namespace {
// A query straight into a copy: a failed query leaves the copy.
template <class T, class Query>
void ReadInto(Query&& query, uint32_t id, T& copy) {
    // The query writes into a local, so a reply that fails halfway cannot damage the copy.
    T v = copy;
    if (query(id, &v, sizeof v) == 0) copy = v;
}
// The variant for atomic copies: the reply is raw bytes, which must not be written into an atomic.
// One store at the end means that other threads see the old or the new value, never a part.
template <class T, class Query>
void ReadInto(Query&& query, uint32_t id, std::atomic<T>& copy) {
    T v = copy;
    if (query(id, &v, sizeof v) == 0) copy = v;
}
}  // namespace

// Fills the host copies from the sensor; a failed query is no error and leaves the earlier value.
// The requested length is the size of the copy's type, so changing a member's type also changes
// the query sent.
void CQxDetectLogistics::_ReadSettings() {
    auto q = [this](uint32_t id, void* r, uint32_t n) { return _Query(id, r, n); };
    ReadInto(q, keLogisticsCmd_GetSpeed, m_dSpeed);
    ReadInto(q, keLogisticsCmd_GetRunMode, m_nRunMode);
    ReadInto(q, keLogisticsCmd_GetFilterHeight, m_dFilterHeight);
    ReadInto(q, keLogisticsCmd_GetAutoStopLength, m_dMaxScanBlockLen);
    ReadInto(q, keLogisticsCmd_GetAutoResetLength, m_dXTotalLength);
    ReadInto(q, keLogisticsCmd_GetAutoResetDiff, m_dObjectDiff);
    ReadInto(q, keLogisticsCmd_GetAutoResetTimeOut, m_dObjectTimeOut);
    SQxLogisticsCalibResult calib{};
    if (_Query(keLogisticsCmd_GetCalibResult, &calib, sizeof calib) == 0) _UseCalibResult(calib);
    ReadInto(q, keLogisticsCmd_GetYOffset, m_dYOffset);
    ReadInto(q, keLogisticsCmd_GetObjMinPoints, m_nObjMinPoint);
    ReadInto(q, keLogisticsCmd_GetSplitDeltaHeight, m_nSplitDeltaHeight);
    ReadInto(q, keLogisticsCmd_GetScanDelay, m_nScanDelay);
    ReadInto(q, keLogisticsCmd_GetScanMaxLines, m_nScanMaxLine);
    uint32_t unused = 0;
    _Query(keLogisticsCmd_QueryOnStart, &unused, 4);
    ReadInto(q, keLogisticsCmd_GetDistancePerPulse, m_fDistancePerEncode);
}

// The result and the inverse computed from it change under one lock, so QueryCalibMatrix and
// GetBasePlaneHeight cannot read them half updated.
void CQxDetectLogistics::_UseCalibResult(const SQxLogisticsCalibResult& r) {
    std::lock_guard<std::mutex> lk(m_mutexCalib);
    m_sCalib = r;
    QxMatrixUtils::GetInverseRT(m_sCalib.dMatrix, m_dInverseCalib);
}

void CQxDetectLogistics::GetResolution(SQxVideoResolution& res) {
    if (m_pDevice) m_pDevice->GetResolution(res);
}

// The device is asked, so the answer follows the sensor's state; without a device it is false.
bool CQxDetectLogistics::IsAutoDetecting() { return m_pDevice && m_pDevice->IsAutoDetecting(); }

int CQxDetectLogistics::QueryAlgo(IQxEyeAlgo** out) {
    // The tool has no algorithm object to hand out.
    return out ? keErrorCode_NoAlgo : keErrorCode_InvalidParam;
}

void CQxDetectLogistics::RegisterResultSink(IQxEyeDeviceSink* sink) { m_Sink.Set(sink); }

void CQxDetectLogistics::UnRegisterResultSink() { m_Sink.Clear(); }

// Asking for the state the device is already in returns 0 and changes nothing. On a start the
// running state is reset before StartDetect, because lines can arrive on another thread from then
// on.
int CQxDetectLogistics::EnableAutoDetect(bool on) {
    if (!m_pCaptureEngine || !m_pDevice) return keErrorCode_NullParam;
    if (on == IsAutoDetecting()) return 0;
    IQxDebugProfile* prof = QxQueryDebugProfile();
    const bool saving = m_pDataSaver && prof && prof->IsEnableSaveLaserData();
    if (!on) {
        const int rc = m_pCaptureEngine->StopDetect(m_pDevice.get());
        // The consumers are closed only after the stream has stopped. If stopping fails, they stay
        // open, since lines may still come in.
        if (rc == 0) {
            m_pEncoderSuite->EndConvertEncodeData();
            if (m_pSegmenter) m_pSegmenter->Stop();
            if (saving) m_pDataSaver->EndSaveLaserData();
        }
        return rc;
    }
    if (m_pCaptureCB) m_pCaptureCB->SettleBeforeStart("Logistics");
    m_dLastEncoder = 0;
    m_dStep = 0;
    // Positions start at the offset last given to ResetOffsetValue, not necessarily at 0.
    m_dXOffset = m_dBeginOffset;
    m_dObjStartX = m_dBeginOffset;
    m_dPrevTimeStep = 0;
    m_nLastTimeStamp = kNoTimeStamp;
    if (m_pDataSaver) {
        SQxLvROIRect left{}, right{};
        // A failure here returns before the saver, the segmentation object or the encoder suite
        // has been started, so nothing has to be undone.
        if (int rc = m_pDevice->GetDetectROI(left, right)) return rc;
        if (saving) {
            // Debug output goes under the program's directory, '/'-separated.
            const std::string dir = QxFilesUtils::GetCurrentPath() + "/Result";
            // A non-zero answer is taken to mean that the directory is missing.
            if (QxFilesUtils::DoesDirExist(dir.c_str()) != 0) QxFilesUtils::CreateDir(dir.c_str());
            double q[16] = {};
            m_pDevice->GetQMatrix(q);
            m_pDataSaver->BeginSaveLaserData(dir.c_str(), m_dSpeed, q, left, right,
                                             QxLumoInnerUtils::GetMaxTimeStamp(m_pDevice.get()),
                                             QxLumoInnerUtils::GetTimePerTimeStamp(m_pDevice.get()));
        }
    }
    if (m_pSegmenter) {
        // Cut lines come back through the same callback as the stream's own, so they too end up in
        // OnCaptureResultData. It is set before Start, so that the first line already has a
        // receiver.
        m_pSegmenter->SetCaptureCallBack(m_pCaptureCB.get());
        m_pSegmenter->Start();
    }
    uint32_t mode = 0;
    // Trigger modes 2 and 3 take the step from the encoder (source 2), other modes from time
    // stamps (source 1). If the query fails, the source of the previous run stays.
    if (m_pDevice->GetTriggerMode(mode) == 0) m_nStepSource = (mode == 2 || mode == 3) ? 2 : 1;
    // Must precede StartDetect: the first line already converts its encoder number, whatever the
    // step source.
    m_pEncoderSuite->BeginConvertEncodeData();
    return m_pCaptureEngine->StartDetect(m_pDevice.get(), keDetectType_Logistics, m_pCaptureCB.get(), nullptr);
}

void CQxDetectLogistics::OnCaptureResultData(IQxUnknown*, IQxDetectResult* result) {
    CQxRef<IQxEyeDeviceSink> sink = m_Sink.Get();
    auto* line = dynamic_cast<IQxDetectLaserResult*>(result);
    // Without a sink the line is dropped before it is processed: the X offset stands still, the
    // next processed line's step spans the gap, and the calibrator gets nothing.
    if (!sink || !line) return;
    CQxRef<IQxUnknown> extra;
    if (!line->QueryAdditionData(extra.put()) || !dynamic_cast<IQxLogisticsAdditionData*>(extra.get())) return;
    // Comes first, so that the sink and the calibrator both see the line with its offset applied.
    _ProcessLine(line, extra.get());
    // The callback behind the sink may stop or release this tool: the
    // calibrator is held apart, and the tool's last reference may drop here.
    CQxRef<CQxLogisticsCalibrator> calibrator = m_pCalibrator;
    CQxRef<IQxUnknown> self = QxShare<IQxUnknown>(this);
    sink->OutputResult(line);
    calibrator->CalibObj(line);
    // If this is the last reference, the destructor must not run here: it waits in Detach for the
    // delivery in flight, which is this very call. Handing the reference over lets another thread
    // do the deletion.
    QxKernel::ReleaseOffLibraryThread(self.detach());
}

void CQxDetectLogistics::OnOutputBlockData(IQxUnknown*, IQxDataBlock* block) {
    // Without a segmentation object blocks are ignored; so are blocks of kinds other than the two
    // below.
    if (!m_pSegmenter || !block) return;
    // The segmentation object answers with lines whose callback may end this
    // tool: the tool (and with it the object) stays until the call is done.
    CQxRef<IQxUnknown> self = QxShare<IQxUnknown>(this);
    if (auto* line = dynamic_cast<IQxLogisticsLaserDataBlock*>(block))
        m_pSegmenter->InputLaserBlock(line);
    else if (auto* map = dynamic_cast<IQxLogisticsObjInfoDataBlock*>(block))
        m_pSegmenter->InputObjInfoBlock(map);
    QxKernel::ReleaseOffLibraryThread(self.detach());
}

// Finds the line's step and X offset, applies them to its points and marks it with its object's
// start. Lines must come one at a time and in order, because each step is the difference from the
// line before, kept in m_nLastTimeStamp and m_dLastEncoder.
void CQxDetectLogistics::_ProcessLine(IQxDetectLaserResult* line, IQxUnknown* extra) {
    auto* add = static_cast<IQxLogisticsAdditionData*>(dynamic_cast<IQxLogisticsAdditionData*>(extra));
    const uint32_t status = add->GetWorkStatus();
    const bool begins = status == IQxLogisticsAdditionData::keLogisticsStatus_ObjBegin;
    const auto now = std::chrono::steady_clock::now();
    // The end of each object restarts the clock for the time-out tested below.
    if (status == IQxLogisticsAdditionData::keLogisticsStatus_ObjResult) m_tLastObjectEnd = now;
    // ResetOffsetValue and GenRunSignal only raise this flag. It is taken at the first line of an
    // object and stays pending until then, so an object under way is not torn apart by a jump in
    // X. The exchange makes each request count once.
    if (begins && m_bResetRequest.exchange(false)) {
        m_dLastEncoder = 0;
        // Makes this line count as the first one: the branch below takes it without a step, at
        // exactly m_dBeginOffset.
        m_nLastTimeStamp = kNoTimeStamp;
        m_dStep = 0;
        m_dXOffset = m_dBeginOffset;
        add->ResetOffset();
        m_pEncoderSuite->Clear();
        m_dPrevTimeStep = 0;
    }
    const int64_t ts = int64_t(line->GetTimeStamp());
    double e = 0;
    // The first line has nothing to be measured against: m_dStep stays 0 and the encoder position
    // is only noted as the base for the next line.
    if (m_nLastTimeStamp == kNoTimeStamp) {
        m_tLastObjectEnd = now;
        e = m_pEncoderSuite->ConvertEncodeData(uint32_t(line->GetEncodeNo()));
    } else {
        if (m_nStepSource == 1) {
            // The factor 1e-6 turns microseconds into seconds: 500 between two time stamps at a
            // speed of 2000 gives a step of 1.0.
            m_dStep = double(ts - m_nLastTimeStamp) * m_dSpeed * 1e-6;
            // Logs a step more than half as large again as the one before: after 1.0 a step of 1.6
            // is logged, 1.4 is not. The step is used all the same. The first test skips the
            // comparison while there is no earlier step.
            if (std::fabs(m_dPrevTimeStep) >= 1e-6 && m_dStep - m_dPrevTimeStep > m_dPrevTimeStep / 2)
                QxLogUtils::PrintLog(3, "Error Step %lf %lf", m_dPrevTimeStep, m_dStep);
            m_dPrevTimeStep = m_dStep;
        } else {
            e = m_pEncoderSuite->ConvertEncodeData(uint32_t(line->GetEncodeNo()));
            // The encoder gives positions, so the step is a difference; a belt running backwards
            // makes it negative and the offset shrinks.
            m_dStep = e - m_dLastEncoder;
        }
        if (begins) {
            const double ms = std::chrono::duration<double, std::milli>(now - m_tLastObjectEnd).count();
            // Only a beginning object may restart the offset, so coordinates within an object stay
            // continuous. One limit is enough: at offset 4990 a step of 20 makes 5010, which
            // exceeds a total length of 5000. The step is set to 0 as well, or the addition below
            // would move the object off m_dBeginOffset.
            if (m_dStep > m_dObjectDiff || m_dStep + m_dXOffset > m_dXTotalLength || ms > m_dObjectTimeOut) {
                m_dStep = 0;
                m_dXOffset = m_dBeginOffset;
                add->ResetOffset();
            }
        }
        m_dXOffset += m_dStep;
    }
    m_nLastTimeStamp = ts;
    m_dLastEncoder = e;
    m_sAfterProc.dFrameOffset = m_dStep;
    m_sAfterProc.dXOffset = m_dXOffset;
    // m_sAfterProc also carries the reference line from _LoadReferenceLine, so the correction and
    // the offset are applied in one go.
    line->ProcessResult(m_sAfterProc);
    if (begins) {
        // Held until the next object begins; the lines in between need it for the object's X at
        // the end of this method.
        m_dObjStartX = m_dXOffset;
        m_nObjStartTimeStamp = ts;
        m_nObjStartEncoder = e > 0 ? uint64_t(e) : 0;  // a belt run backwards starts at 0
    }
    IQxDebugProfile* prof = QxQueryDebugProfile();
    // Saved after the offset has been applied and before _ClipObjects, so the file holds the line
    // as it was before clipping.
    if (m_pDataSaver && prof && prof->IsEnableSaveLaserData()) m_pDataSaver->SaveLaserData(line);
    _ClipObjects(line, extra);
    // Each line of an object carries the X at which the object began, not its own.
    add->SetXOffset(m_dObjStartX);
}

// ---------------------------------------------------------------- calibration

int CQxDetectLogistics::Calibration() {
    if (int rc = m_pCalibrator->BeginCalibObj()) return rc;
    SQxLogisticsCalibResult r;
    // The result is taken as soon as BeginCalibObj succeeds; unlike CalibrationEx, this neither
    // starts the stream nor waits for lines.
    m_pCalibrator->QueryCalibResult(r);
    _UseCalibResult(r);
    return 0;
}

// Runs a whole calibration and blocks the caller until the calibrator has enough lines or
// AbortCalibration is called from another thread; there is no time limit. A sink must be
// registered, since OnCaptureResultData drops lines without one. It must not be called from a sink
// callback, because the lines it waits for come through that same path.
int CQxDetectLogistics::CalibrationEx() {
    // Clears an abort left from before, which would otherwise end this run at once.
    m_pAbortEvent->Reset();
    if (IsAutoDetecting()) return keErrorCode_Busy;
    if (int rc = m_pCalibrator->BeginCalibObj()) return rc;
    if (int rc = EnableAutoDetect(true)) return rc;
    bool aborted = false;
    while (!m_pCalibrator->CanEndCalib()) {
        // Waiting on the event also paces the polling, so the loop does not spin.
        if (m_pAbortEvent->Wait(1)) {
            // Only the sensor's calibration is cleared; the host copy keeps the earlier result.
            // The stream is still stopped below before the method returns.
            _Send(keLogisticsCmd_ClearCalibration, nullptr, 0);
            aborted = true;
            break;
        }
    }
    // The stream ends before EndCalibObj, so no further line is fed in while the result is
    // computed. An abort is reported ahead of a failed stop.
    const int stop = EnableAutoDetect(false);
    if (aborted) return keErrorCode_CalibrationAborted;
    if (stop != 0) return stop;
    const int rc = m_pCalibrator->EndCalibObj();
    // Until this point the host copy is untouched, so a failed calibration leaves the earlier one
    // in use.
    if (rc != 0) return rc;
    SQxLogisticsCalibResult r;
    m_pCalibrator->QueryCalibResult(r);
    _UseCalibResult(r);
    return 0;
}

void CQxDetectLogistics::AbortCalibration() { m_pAbortEvent->Set(); }

// Acts on the sensor alone; GetBasePlaneHeight and QueryCalibMatrix go on answering from the host
// copy.
int CQxDetectLogistics::ClearCalibration() { return _Send(keLogisticsCmd_ClearCalibration, nullptr, 0); }

int CQxDetectLogistics::IsCalibration(uint8_t* out) {
    uint32_t v = 0;
    const int rc = _Query(keLogisticsCmd_IsCalibrated, &v, 4);
    // Only the low byte of the 32-bit reply is passed on. With a null out the caller just learns
    // whether the query worked.
    if (rc == 0 && out) *out = uint8_t(v & 0xFF);
    return rc;
}

void CQxDetectLogistics::SetCalibAngleRange(double minimum, double maximum) {
    m_pCalibrator->SetCalibAngleRange(minimum, maximum);
}

int CQxDetectLogistics::SetCalibAngleStep(double step) { return m_pCalibrator->SetCalibAngleStep(step); }

int CQxDetectLogistics::GetBasePlaneHeight(double& h) {
    std::lock_guard<std::mutex> lk(m_mutexCalib);
    h = m_sCalib.dBasePlaneHeight;
    return 0;
}

int CQxDetectLogistics::QueryCalibMatrix(double m[4][4], uint8_t inverse) {
    if (!m) return keErrorCode_NullParam;
    std::lock_guard<std::mutex> lk(m_mutexCalib);
    // 128 bytes are the 16 doubles of a 4 by 4 matrix; any non-zero inverse selects the inverted
    // one.
    std::memcpy(m, inverse ? m_dInverseCalib : m_sCalib.dMatrix, 128);
    return 0;
}

int CQxDetectLogistics::ResetCalibMatrix(const double m[4][4]) {
    if (!m) return keErrorCode_NullParam;
    return _Send(keLogisticsCmd_SetCalibMatrix, m, 128);
}

// ---------------------------------------------------------------- settings

template <class T, class Kept>
int CQxDetectLogistics::_SetKept(uint32_t id, T value, Kept& kept) {
    // The type of the value fixes the length sent: 8 bytes for a double, 4 for a float or
    // uint32_t, so callers must pass the width the command expects. The copy changes only after
    // the sensor has accepted the value, which lets the getters answer without a query.
    const int rc = _Send(id, &value, sizeof value);
    if (rc == 0) kept = value;
    return rc;
}

int CQxDetectLogistics::SetFilterHeight(double h) {
    return _SetKept(keLogisticsCmd_SetFilterHeight, h, m_dFilterHeight);
}
int CQxDetectLogistics::GetFilterHeight(double* h) {
    if (h) *h = m_dFilterHeight;
    return 0;
}

int CQxDetectLogistics::ResetOffsetValue(double x) {
    // The offset is stored before the flag, so that the processing thread finds the new value when
    // it takes the request. The host restarts its offset at the next object even if the command
    // below fails.
    m_dBeginOffset = x;
    m_bResetRequest = true;
    return _Send(keLogisticsCmd_ResetXOffset, &x, 8);
}

int CQxDetectLogistics::SetSpeed(double speed) {
    // A refusal by the sensor is not reported: the method returns 0, and GetSpeed then still gives
    // the earlier speed.
    _SetKept(keLogisticsCmd_SetSpeed, speed, m_dSpeed);
    return 0;
}
int CQxDetectLogistics::GetSpeed(double* speed) {
    if (speed) *speed = m_dSpeed;
    return 0;
}

int CQxDetectLogistics::SetRunMode(EQxLogisticsRunMode mode) {
    return _SetKept(keLogisticsCmd_SetRunMode, uint32_t(mode), m_nRunMode);
}
int CQxDetectLogistics::GetRunMode(EQxLogisticsRunMode* mode) {
    if (mode) *mode = EQxLogisticsRunMode(m_nRunMode.load());
    return 0;
}

int CQxDetectLogistics::GenRunSignal(uint8_t b) {
    // The signal is accepted in run mode 1 only, judged by the host copy of the mode.
    if (m_nRunMode != 1) return keErrorCode_NotSupported;
    const uint32_t v = b;
    const int rc = _Send(keLogisticsCmd_RunSignal, &v, 4);
    // Requested whatever the sensor answered: the next object starts again at m_dBeginOffset.
    m_bResetRequest = true;
    return rc;
}

int CQxDetectLogistics::AutoStopSignalForMaxScanBlockLen(double v) {
    return _SetKept(keLogisticsCmd_SetAutoStopLength, v, m_dMaxScanBlockLen);
}
int CQxDetectLogistics::GetAutoStopSignalForMaxScanBlockLen(double& v) {
    v = m_dMaxScanBlockLen;
    return 0;
}
int CQxDetectLogistics::AutoResetForXTotleLength(double v) {
    // _ProcessLine compares this limit with the running X offset, and only when an object begins,
    // so an object may extend beyond it.
    return _SetKept(keLogisticsCmd_SetAutoResetLength, v, m_dXTotalLength);
}
int CQxDetectLogistics::GetAutoResetForXTotleLength(double& v) {
    v = m_dXTotalLength;
    return 0;
}
int CQxDetectLogistics::AutoResetForObjectDiff(double v) {
    // Compared with the step between two neighbouring lines, so it limits the gap before a new
    // object, not the object's length.
    return _SetKept(keLogisticsCmd_SetAutoResetDiff, v, m_dObjectDiff);
}
int CQxDetectLogistics::GetAutoResetForObjectDiff(double& v) {
    v = m_dObjectDiff;
    return 0;
}
int CQxDetectLogistics::AutoResetForObjectTimeOut(double v) {
    // In milliseconds, measured on the host's clock from the end of the last object to the start
    // of the next.
    return _SetKept(keLogisticsCmd_SetAutoResetTimeOut, v, m_dObjectTimeOut);
}
int CQxDetectLogistics::GetAutoResetForObjectTimeOut(double& v) {
    v = m_dObjectTimeOut;
    return 0;
}
int CQxDetectLogistics::SetYOffset(double v) { return _SetKept(keLogisticsCmd_SetYOffset, v, m_dYOffset); }
int CQxDetectLogistics::GetYOffset(double& v) {
    v = m_dYOffset;
    return 0;
}
int CQxDetectLogistics::ObjMinPoint(uint32_t v) { return _SetKept(keLogisticsCmd_SetObjMinPoints, v, m_nObjMinPoint); }
int CQxDetectLogistics::GetObjMinPoint(uint32_t& v) {
    v = m_nObjMinPoint;
    return 0;
}
int CQxDetectLogistics::SplitObjDeltaHeight(uint32_t v) {
    return _SetKept(keLogisticsCmd_SetSplitDeltaHeight, v, m_nSplitDeltaHeight);
}
int CQxDetectLogistics::GetSplitObjDeltaHeight(uint32_t& v) {
    v = m_nSplitDeltaHeight;
    return 0;
}
int CQxDetectLogistics::ScanDelay(uint32_t v) { return _SetKept(keLogisticsCmd_SetScanDelay, v, m_nScanDelay); }
int CQxDetectLogistics::GetScanDelay(uint32_t& v) {
    v = m_nScanDelay;
    return 0;
}
int CQxDetectLogistics::ScanMaxLine(uint32_t v) { return _SetKept(keLogisticsCmd_SetScanMaxLines, v, m_nScanMaxLine); }
int CQxDetectLogistics::GetScanMaxLine(uint32_t& v) {
    v = m_nScanMaxLine;
    return 0;
}

int CQxDetectLogistics::EnableShowGround(uint8_t on) {
    // The command takes four bytes, so the flag is widened first. No copy is kept; the getter asks
    // the sensor each time.
    const uint32_t v = on;
    return _Send(keLogisticsCmd_SetShowGround, &v, 4);
}
int CQxDetectLogistics::IsEnableShowGround(uint8_t& on) {
    uint32_t v = 0;
    const int rc = _Query(keLogisticsCmd_GetShowGround, &v, 4);
    // A failed query leaves the caller's value as it was.
    if (rc == 0) on = uint8_t(v & 0xFF);
    return rc;
}

int CQxDetectLogistics::SetDistancePerEncode(float d) {
    const int rc = _SetKept(keLogisticsCmd_SetDistancePerPulse, d, m_fDistancePerEncode);
    // The encoder suite follows only when the sensor has accepted the value, so host and sensor
    // convert pulses with the same distance.
    if (rc == 0) m_pEncoderSuite->SetEncodeDistancePerPulse(d);
    return rc;
}
int CQxDetectLogistics::GetDistancePerEncode(float& d) {
    d = m_fDistancePerEncode;
    return 0;
}

int CQxDetectLogistics::SetPackageSyncType(uint32_t t) { return _Send(keLogisticsCmd_SetPackageSyncType, &t, 4); }
// The reply goes straight into the caller's variable; the host keeps no copy of this setting.
int CQxDetectLogistics::GetPackageSyncType(uint32_t& t) { return _Query(keLogisticsCmd_GetPackageSyncType, &t, 4); }
