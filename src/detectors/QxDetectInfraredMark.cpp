/*
 * Runs infrared mark detection on either a control board or a sensor, chosen by the device type.
 * The board switches to its own algorithm, while the sensor is driven by special commands and
 * register access; apart from the diameter setter, the mark settings work on the sensor only.
 * Single results are kept under a mutex for GetDetectResult. Streamed results go straight to the
 * sink, and raw mark blocks are first wrapped as results.
 */
#include "detectors/QxDetectInfraredMark.h"

#include <cstring>
#include <vector>

#include "blocks/QxLumoIRMarkDataBlock.h"
#include "detect/QxPubDetectInfraredMarkResult.h"
#include "detectors/QxLogisticsInnerUtils.h"
#include "kernel/QxLogUtils.h"

namespace {
constexpr int kWriteRegister = 2;
constexpr uint32_t kSaturationRegister = 0x610000;
constexpr uint32_t kMarkCapability = 0x40;
// Special command ids of the mark program.
enum : uint32_t {
    keMarkCmd_Enter = 1,
    keMarkCmd_SetDiameter = 2,
    keMarkCmd_GetDiameter = 3,
    keMarkCmd_EnableTrace = 5,
    keMarkCmd_IsEnableTrace = 6,
    keMarkCmd_SetTraceDistance = 7,
    keMarkCmd_GetTraceDistance = 8,
    keMarkCmd_ResetSequenceID = 9,
    keMarkCmd_GetSequenceCount = 10,
    keMarkCmd_GetSequenceID = 11,
};
// The most sequence ids one query reads.
constexpr uint32_t kMaxSequenceIds = 65535;
}  // namespace

bool QxCreateDetectInfraredMark(bool variant, const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxDetectInfraredMark::CreateInstance(variant, param, device, out);
}

bool CQxDetectInfraredMark::CreateInstance(bool variant, const SQxCreateDetectParam& param, IQxDevice* device,
                                           IQxDetect** out) {
    return QxHandOut(new (std::nothrow) CQxDetectInfraredMark(), out,
                     [&](CQxDetectInfraredMark* t) { return t->_Init(variant, param, device); });
}

CQxDetectInfraredMark::~CQxDetectInfraredMark() {
    // A delivery in flight finishes first; none reaches this tool afterwards.
    if (m_pCaptureCB) m_pCaptureCB->Detach();
}

// The callback object is made before the device is switched, so running out of memory leaves the
// device's mode untouched. The variant matters on a board only; a sensor is entered the same way
// for both.
bool CQxDetectInfraredMark::_Init(bool variant, const SQxCreateDetectParam& param, IQxDevice* device) {
    const uint32_t type = device ? device->GetDeviceType() : 0;
    if (type != keDeviceType_Nubra && type != keDeviceType_Lumotrix) {
        QxLogUtils::PrintLog(3, "UnSupport This Device");
        return false;
    }
    m_pDevice = CQxRef<IQxDevice>::Share(device);
    m_pCaptureEngine = CQxRef<IQxDataCaptureEngine>::Share(param.pCaptureEngine);
    m_pCaptureCB = CQxRef<CQxInfraredMarkCaptureCallback>(new (std::nothrow) CQxInfraredMarkCaptureCallback(this));
    if (!m_pCaptureCB) return false;
    if (IQxNubraDevice* board = _Board()) {
        // The board's own algorithm, variant 1 (type 18) or 2 (type 19).
        const uint32_t v = variant ? 1 : 2;
        // The same detection type is passed for both variants; the four-byte value tells them
        // apart.
        const int rc = board->SwitchAlgorithm(keDetectType_InfraredMark1, &v, 4);
        if (rc != 0) {
            QxLogUtils::PrintLog(1, "Switch Infrared Mark %d", rc);
            return false;
        }
        // A board is ready here and never gets the sensor's capability check or enter command.
        return true;
    }
    // The capability word as the sensor reports it.
    if (!QxSensorRegisterUtils::HasCapability(_Sensor(), kMarkCapability)) {
        QxLogUtils::PrintLog(1, "No Infrared Mark Device");
        return false;
    }
    const uint32_t on = 1;
    _SendLogisticsSpecialCommand(keMarkCmd_Enter, &on, 4);  // its answer is not looked at
    return true;
}

// This and _Sensor check the type as well as the interface, so at most one of them gives a device.
// Callers use a null answer to pick the other path or to return NotSupported.
IQxNubraDevice* CQxDetectInfraredMark::_Board() const {
    if (!m_pDevice || m_pDevice->GetDeviceType() != keDeviceType_Nubra) return nullptr;
    return dynamic_cast<IQxNubraDevice*>(m_pDevice.get());
}

IQxLumotrixDevice* CQxDetectInfraredMark::_Sensor() const {
    if (!m_pDevice || m_pDevice->GetDeviceType() != keDeviceType_Lumotrix) return nullptr;
    return dynamic_cast<IQxLumotrixDevice*>(m_pDevice.get());
}

int CQxDetectInfraredMark::_SendLogisticsSpecialCommand(uint32_t id, const void* data, uint32_t length) {
    IQxLumotrixDevice* s = _Sensor();
    if (!s) return keErrorCode_NotSupported;
    return QxLogisticsInnerUtils::SendLogisticsSpecialCommand(s, id, static_cast<const uint8_t*>(data), length);
}

int CQxDetectInfraredMark::_GetLogisticsSpecialCommand(uint32_t id, void* reply, uint32_t length) {
    IQxLumotrixDevice* s = _Sensor();
    if (!s) return keErrorCode_NotSupported;
    return QxLogisticsInnerUtils::GetLogisticsSpecialCommand(s, id, static_cast<uint8_t*>(reply), length);
}

void CQxDetectInfraredMark::GetResolution(SQxVideoResolution& res) {
    if (m_pDevice) m_pDevice->GetResolution(res);
}

int CQxDetectInfraredMark::Detect() {
    CQxRef<IQxDetectResult> result;
    {
        // Clearing first means that GetDetectResult finds nothing while a request is running,
        // rather than an older result.
        std::lock_guard<std::mutex> lk(m_mutexResult);
        m_pResult.reset();
    }
    if (!m_pCaptureEngine || !m_pDevice) return keErrorCode_NullParam;
    // The request runs without the lock, so GetDetectResult need not wait for the device. The
    // local reference receives the result and is moved in afterwards.
    const int rc = m_pCaptureEngine->RequestData(m_pDevice.get(), keDetectType_InfraredMark1, result.put());
    std::lock_guard<std::mutex> lk(m_mutexResult);
    m_pResult = std::move(result);
    return rc;
}

int CQxDetectInfraredMark::EnableAutoDetect(bool on) {
    if (!m_pCaptureEngine || !m_pDevice) return keErrorCode_NullParam;
    // The device is asked for its state, so a repeated start or stop returns 0 without reaching
    // the engine.
    if (on == IsAutoDetecting()) return 0;
    if (on)
        return m_pCaptureEngine->StartDetect(m_pDevice.get(), keDetectType_InfraredMark1, m_pCaptureCB.get(), nullptr);
    return m_pCaptureEngine->StopDetect(m_pDevice.get());
}

bool CQxDetectInfraredMark::IsAutoDetecting() {
    if (IQxLumotrixDevice* s = _Sensor()) return s->IsAutoDetecting();
    if (IQxNubraDevice* b = _Board()) return b->IsCapturing();
    return false;
}

int CQxDetectInfraredMark::GetDetectResult(IQxDetectResult** out) {
    if (!out) return keErrorCode_NullParam;
    // The lock covers both the read and the added reference; otherwise Detect could drop the
    // result in between. The caller owns that reference and must release it.
    std::lock_guard<std::mutex> lk(m_mutexResult);
    *out = QxSafeAddRef(m_pResult.get());
    return *out ? 0 : keErrorCode_NullRedoOutput;
}

void CQxDetectInfraredMark::RegisterResultSink(IQxEyeDeviceSink* sink) { m_Sink.Set(sink); }

void CQxDetectInfraredMark::UnRegisterResultSink() { m_Sink.Clear(); }

void CQxDetectInfraredMark::OnCaptureResultData(IQxUnknown*, IQxDetectResult* result) {
    CQxRef<IQxEyeDeviceSink> sink = m_Sink.Get();
    // The callback behind the sink may release this tool: nothing of it is
    // touched after this call.
    if (sink) sink->OutputResult(result);
}

void CQxDetectInfraredMark::OnOutputUnknownData(IQxUnknown* source, IQxDataBlock* block) {
    auto* marks = dynamic_cast<IQxXilinxInfraredMarkDataBlock*>(block);
    // Blocks of other kinds are ignored.
    if (!marks) return;
    CQxRef<IQxDetectInfraredMarkResult> result;
    // The sink may end this tool during the call, so only the local result reference is used
    // afterwards. A sink that needs the result later must hold its own reference.
    if (CQxLumoInfraredMarkResult::CreateInstance(marks, result.put())) OnCaptureResultData(source, result.get());
}

int CQxDetectInfraredMark::SetMarkDiameter(int diameter) {
    const int32_t d = diameter;
    // The board takes the diameter as its own command; the sensor gets the same four bytes as a
    // special command.
    if (IQxNubraDevice* b = _Board()) return b->SendCommand(keNubraDeviceCmd_SetMarkDiameter, &d, 4, 1, -1);
    return _SendLogisticsSpecialCommand(keMarkCmd_SetDiameter, &d, 4);
}

int CQxDetectInfraredMark::GetMarkDiameter(int& diameter) {
    // Starts from the caller's value, so without a sensor the diameter stays unchanged. There is
    // no board path for reading.
    int32_t d = diameter;
    const int rc = _GetLogisticsSpecialCommand(keMarkCmd_GetDiameter, &d, 4);
    diameter = d;
    return rc;
}

int CQxDetectInfraredMark::SetSatureateVal(int value) {
    IQxLumotrixDevice* s = _Sensor();
    if (!s) return keErrorCode_NotSupported;
    // The message is two 32-bit words, the register and then the value, which makes the 8 bytes
    // sent. A negative value keeps its bit pattern: -1 goes out as 0xFFFFFFFF.
    const uint32_t msg[2] = {kSaturationRegister, uint32_t(value)};
    return s->SendEyeCmd(kWriteRegister, reinterpret_cast<const unsigned char*>(msg), 8, nullptr, 0);
}

int CQxDetectInfraredMark::GetSatureateVal(int& value) {
    IQxLumotrixDevice* s = _Sensor();
    if (!s) return keErrorCode_NotSupported;
    uint32_t v = uint32_t(value);
    const int rc = QxSensorRegisterUtils::ReadRegister(s, kSaturationRegister, v);
    value = int(v);
    return rc;
}

int CQxDetectInfraredMark::EnableTraceMark(uint8_t on) {
    // Widened to the four bytes of the command but otherwise passed as given, so 2 is sent as 2.
    const uint32_t v = on;
    return _SendLogisticsSpecialCommand(keMarkCmd_EnableTrace, &v, 4);
}

int CQxDetectInfraredMark::IsEnableTraceMark(uint8_t& on) {
    if (!_Sensor()) return keErrorCode_NotSupported;
    // Zero is the answer if the query fails without writing a reply. Only the low byte is handed
    // on: 0x101 reads as 1.
    uint32_t v = 0;
    const int rc = _GetLogisticsSpecialCommand(keMarkCmd_IsEnableTrace, &v, 4);
    on = uint8_t(v & 0xFF);  // whatever the status
    return rc;
}

int CQxDetectInfraredMark::SetTraceDistance(float distance) {
    return _SendLogisticsSpecialCommand(keMarkCmd_SetTraceDistance, &distance, 4);
}

int CQxDetectInfraredMark::GetTraceDistance(float& distance) {
    return _GetLogisticsSpecialCommand(keMarkCmd_GetTraceDistance, &distance, 4);
}

int CQxDetectInfraredMark::ResetSequenceID(const uint32_t* ids, uint32_t count) {
    if (count && !ids) return keErrorCode_NullParam;
    if (count > kMaxSequenceIds) return keErrorCode_InvalidParam;
    // The message is the count followed by the ids, so three ids make four words, or 16 bytes. A
    // count of 0 is allowed with null ids and sends the single word 0.
    std::vector<uint32_t> msg(1 + uint64_t(count));
    msg[0] = count;
    if (count) std::memcpy(msg.data() + 1, ids, uint64_t(count) * 4);
    return _SendLogisticsSpecialCommand(keMarkCmd_ResetSequenceID, msg.data(), uint32_t(msg.size() * 4));
}

// count: the capacity of ids on entry; the number of traced marks on return.
// At most the capacity is copied.
int CQxDetectInfraredMark::GetSequenceID(uint32_t* ids, uint32_t& count) {
    // Kept apart because count is overwritten with the device's number before the copy.
    const uint32_t capacity = count;
    uint32_t n = 0;
    int rc = _GetLogisticsSpecialCommand(keMarkCmd_GetSequenceCount, &n, 4);
    if (rc == 0) count = n;
    // With null ids the call only asks for the number, which lets a caller size its array first.
    if (!ids || rc != 0 || n == 0) return rc;
    // Bounds the allocation by a number that came from the device; count already holds that number
    // when this returns.
    if (n > kMaxSequenceIds) {
        QxLogUtils::PrintLog(1, "Infrared Mark: %u sequence ids, more than %u", n, kMaxSequenceIds);
        return keErrorCode_InvalidParam;
    }
    // One word more than the ids, for the leading word of the reply, which is skipped below.
    std::vector<uint32_t> reply(uint64_t(n) + 1, 0);
    rc = _GetLogisticsSpecialCommand(keMarkCmd_GetSequenceID, reply.data(), uint32_t(reply.size() * 4));
    // With room for 4 and 6 marks traced, 7 words are read, 4 ids are copied and count returns 6.
    // A count above the capacity thus tells the caller that ids were left out. If this second
    // query fails, ids stays untouched although count is already updated.
    if (rc == 0) std::memcpy(ids, reply.data() + 1, uint64_t(std::min(n, capacity)) * 4);
    return rc;
}
