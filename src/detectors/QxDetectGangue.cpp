/*
 * Drives a control board that detects by itself: settings go out as commands, and two inputs come
 * back. Board pushes enter at OnCommandProc, which stores the object list for QueryResult and
 * switches the gate in CCaptureCB. Capture results pass through that gate to the sink, so a
 * stream-on push opens the path and the next object list closes it. The gate flag is shared by
 * both inputs, while the list has its own mutex.
 */
#include "detectors/QxDetectGangue.h"

#include <cstdio>
#include <cstring>

#include "detect/QxToolCaptureCB.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxMemFile.h"

// The capture callback with the board's output flag: results pass only while
// it is on.
class CQxDetectGangue::CCaptureCB final : public IQxDataCaptureCallBack {
public:
    // The gate starts closed, so no result reaches the tool before the board's first stream-on
    // push. The flag is atomic because board pushes set it while the capture's thread reads it.
    explicit CCaptureCB(CQxDetectGangue* owner) : m_inner(owner) {}
    void EnableOutputStream(bool on) { m_bOutput = on; }
    void OnCaptureSurface(IQxUnknown*, IQxSurfaceCollection*, const SQxOutputFrameProps&) override {}
    void OnCaptureResultData(IQxUnknown* source, IQxDetectResult* result) override {
        if (m_bOutput) m_inner.OnCaptureResultData(source, result);
    }
    void OnOutputUnknownData(IQxUnknown*, IQxDataBlock*) override {}
    void Detach() { m_inner.Detach(); }

private:
    std::atomic<bool> m_bOutput{false};
    CQxToolCaptureCB<CQxDetectGangue> m_inner;
};

bool QxCreateDetectGangue(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxDetectGangue::CreateInstance(param, device, out);
}

bool CQxDetectGangue::CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return QxHandOut(new (std::nothrow) CQxDetectGangue(), out,
                     [&](CQxDetectGangue* t) { return t->_Init(param, device); });
}

bool CQxDetectGangue::_Init(const SQxCreateDetectParam& param, IQxDevice* device) {
    if (!device || device->GetDeviceType() != keDeviceType_Nubra || !dynamic_cast<IQxNubraDevice*>(device)) {
        QxLogUtils::PrintLog(3, "Do not Support This Device");
        return false;
    }
    m_pDevice = QxShare(device);
    // The callback must exist before RegisterCallBack below, since OnCommandProc uses it without a
    // null check.
    m_pCaptureCB = CQxRef<CCaptureCB>(new (std::nothrow) CCaptureCB(this));
    m_pEngine = QxShare(param.pCaptureEngine);
    if (!m_pCaptureCB) return false;
    if (const int rc = _Board()->SwitchAlgorithm(keDetectType_Gangue, nullptr, 0)) {
        QxLogUtils::PrintLog(1, "Switch Gangue %d", rc);
        return false;
    }
    _Board()->RegisterCallBack(this);
    // Set only once the board holds this tool. After a failed setup the destructor therefore
    // leaves the board's callback alone.
    m_bRegistered = true;
    return true;
}

CQxDetectGangue::~CQxDetectGangue() {
    // No push reaches a released tool, and no delivery either.
    if (m_bRegistered) _Board()->RegisterCallBack(nullptr);
    // Pushes are ended before this, as they still use the callback object; the stream is stopped
    // only if this tool started it.
    if (m_pCaptureCB) m_pCaptureCB->Detach();
    if (m_bStreaming && m_pEngine && m_pDevice) m_pEngine->StopDetect(m_pDevice.get());
    UnRegisterResultSink();
}

int CQxDetectGangue::_Send(uint32_t code, const void* data, uint32_t length) {
    IQxNubraDevice* b = _Board();
    return b ? b->SendCommand(code, data, length, 1, -1) : int(keErrorCode_NotSupported);
}

void CQxDetectGangue::GetResolution(SQxVideoResolution& res) {
    if (m_pDevice) m_pDevice->GetResolution(res);
}

// The old result is dropped before the request, so a failed call cannot leave an earlier result
// for GetDetectResult.
int CQxDetectGangue::Detect() {
    m_pDetectResult.reset();
    if (!m_pEngine || !m_pDevice) return keErrorCode_NullParam;
    return m_pEngine->RequestData(m_pDevice.get(), keDetectType_Gangue, m_pDetectResult.put());
}

bool CQxDetectGangue::IsAutoDetecting() {
    IQxNubraDevice* b = _Board();
    return b && b->IsCapturing();
}

// The board's own capture state decides whether there is anything to do: asking for the present
// state returns 0 without calling the engine.
int CQxDetectGangue::EnableAutoDetect(bool on) {
    if (!m_pEngine || !m_pDevice) return keErrorCode_NullParam;
    if (on == IsAutoDetecting()) return 0;
    const int rc = on ? m_pEngine->StartDetect(m_pDevice.get(), keDetectType_Gangue, m_pCaptureCB.get(), nullptr)
                      : m_pEngine->StopDetect(m_pDevice.get());
    m_bStreaming = on && rc == 0;
    return rc;
}

int CQxDetectGangue::GetDetectResult(IQxDetectResult** out) {
    if (!out) return keErrorCode_NullParam;
    *out = QxSafeAddRef(m_pDetectResult.get());
    return *out ? 0 : keErrorCode_NullRedoOutput;
}

void CQxDetectGangue::RegisterResultSink(IQxEyeDeviceSink* sink) { m_Sink.Set(sink); }

void CQxDetectGangue::UnRegisterResultSink() { m_Sink.Clear(); }

// The local reference keeps the sink alive through the call, even if it is unregistered meanwhile.
void CQxDetectGangue::OnCaptureResultData(IQxUnknown*, IQxDetectResult* result) {
    CQxRef<IQxEyeDeviceSink> sink = m_Sink.Get();
    if (sink && result) sink->OutputResult(result);  // last: the callback may end the tool
}

int CQxDetectGangue::SetDetectParam(const SQxDetectGangueParam& p) {
    CQxMemFile file;
    if (!file.Open(1024) || !file.Write(&p, sizeof p)) return keErrorCode_NoMemory;
    return _Send(keNubraDeviceCmd_SetGangueParam, file.GetBuffer(), uint32_t(file.GetLength()));
}

int CQxDetectGangue::GetDetectParam(SQxDetectGangueParam& p) { return _Query(keNubraDeviceCmd_GetGangueParam, p); }

// A failed query also reads as false, so false alone does not prove that the board answered.
bool CQxDetectGangue::IsCalibration() {
    uint8_t first = 0;
    return _Query(keNubraDeviceCmd_IsCalibration, first) == 0 && first != 0;
}

// Four numbers of three digits and three dots make 15 characters, which just fit before the
// terminator. All 16 bytes are sent, zero-filled after the text.
int CQxDetectGangue::SetPLCNetwork(char* text) {
    if (!text) return keErrorCode_NullParam;
    char buffer[16] = {};
    memcpy(buffer, text, strnlen(text, sizeof buffer - 1));  // at most 15 characters: the address stays terminated
    return _Send(keNubraDeviceCmd_SetPLCNetwork, buffer, sizeof buffer);
}

// The text is input and output: its present content goes out as the request, and on success the
// first four reply bytes replace it. Each is at most 255, so the result needs no more than 15
// characters and the terminator. On an error the text stays as it was.
int CQxDetectGangue::GetPLCNetwork(char* text) {
    IQxNubraDevice* b = _Board();
    if (!b) return keErrorCode_NotSupported;
    if (!text) return keErrorCode_NullParam;
    char request[16] = {};
    memcpy(request, text, strnlen(text, sizeof request));
    uint8_t reply[24] = {};
    const int rc = b->QueryCommand(keNubraDeviceCmd_GetPLCNetwork, request, sizeof request, reply, sizeof reply);
    if (rc == 0) snprintf(text, 16, "%u.%u.%u.%u", reply[0], reply[1], reply[2], reply[3]);
    return rc;
}

int CQxDetectGangue::EnableFilterBaseHeight(uint8_t on) {
    // Only exactly 1 switches the filter on; 2 or 255 sends 0. The flag is widened because the
    // command carries four bytes.
    const uint32_t v = on == 1 ? 1 : 0;
    return _Send(keNubraDeviceCmd_EnableFilterBaseHeight, &v, sizeof v);
}

// Copies under the lock, so the caller never sees a half-filled list. Reading does not consume it:
// the same objects come back until the next result push.
void CQxDetectGangue::QueryResult(std::vector<SQxGangueObjectResult>& out) {
    std::lock_guard<std::mutex> lk(m_listLock);
    out = m_vecObjects;
}

int CQxDetectGangue::OnCommandProc(uint32_t code, unsigned char* data, uint32_t length) {
    if (code == keNubraDeviceCmd_GangueStreamOn) {
        m_pCaptureCB->EnableOutputStream(true);
        return -1;
    }
    if (code != keNubraDeviceCmd_GangueResult) return -1;
    // i32 n, then n records of 200 bytes; a list that announces more records
    // than its bytes hold keeps only the whole records present.
    CQxMemFile file;
    int32_t n = 0;
    if (!data || !file.Open(data, length) || !file.ReadValue(n)) n = 0;
    // With 604 bytes, 600 remain after the count, enough for 3 records; an announced 5 is then cut
    // to 3.
    const uint64_t present = file.GetRemaining() / sizeof(SQxGangueObjectResult);
    if (n > 0 && uint64_t(n) > present) {
        QxLogUtils::PrintLog(1, "Gangue Result: %d Objects Announced, %u Present", n, unsigned(present));
        n = int32_t(present);
    }
    {
        std::lock_guard<std::mutex> lk(m_listLock);
        // A negative count, missing data or an unreadable count gives an empty list, which still
        // replaces the previous one.
        m_vecObjects.assign(size_t(n > 0 ? n : 0), SQxGangueObjectResult{});
        for (SQxGangueObjectResult& o : m_vecObjects) file.Read(&o, sizeof o);
    }
    // Closes the gate only after the new list is stored; results are held back until another
    // stream-on push.
    m_pCaptureCB->EnableOutputStream(false);
    return 0;
}
