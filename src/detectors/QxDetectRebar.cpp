/*
 * Runs a counting pass on a control board and relays the laser lines streamed meanwhile to a
 * result sink. Creation switches the board to the rebar or label algorithm, and the settings that
 * reach the board go out as commands. Starting a pass sends the run speed and resets the placement
 * state before the capture engine begins to deliver; the capture callback then turns elapsed time
 * and speed into an offset for each laser line. The count does not travel in that stream:
 * GetRebarResult requests it while the board is capturing.
 */
#include "detectors/QxDetectRebar.h"

#include <json/json.h>

#include <cmath>
#include <cstring>

#include "kernel/QxLogUtils.h"

// ---- result ----

CQxDetectRebarResult::CQxDetectRebarResult(const SQxRebarResult& record)
    : m_nTimeStamp(record.nTimeStamp), m_vecItems(record.vecItems), m_pImage(QxShare(record.pImage)) {
    memcpy(m_nMarkBlock, record.nMarkBlock, sizeof m_nMarkBlock);
}

// Pointers handed out earlier by GetRebarItemInfo are invalid after this, because they point into
// the cleared vector.
void CQxDetectRebarResult::ClearResource() {
    m_vecItems.clear();
    m_pImage.reset();
    m_nTimeStamp = 0;
}

bool CQxDetectRebarResult::GetRebarSurface(IQxSurface** out) {
    if (!out) return false;
    *out = QxSafeAddRef(m_pImage.get());
    return *out != nullptr;
}

// The array stays owned by this result, so it must not be used after the result is released. With
// no items the pointer is null and count is 0.
const SQxLvCounterItem* CQxDetectRebarResult::GetRebarItemInfo(int& count) {
    count = int(m_vecItems.size());
    return m_vecItems.empty() ? nullptr : m_vecItems.data();
}

// ---- board algorithm ----

CQxDetectRebarNubraAlgo::CQxDetectRebarNubraAlgo(uint32_t code, IQxNubraDevice* board) : m_pBoard(board) {
    if (m_pBoard) m_pBoard->SwitchAlgorithm(code, nullptr, 0);
}

int CQxDetectRebarNubraAlgo::_Send(uint32_t code, const void* data, uint32_t length) {
    // A null board is a legal state of this object: the constructor skips the switch and each
    // command ends here with keErrorCode_NotSupported.
    if (!m_pBoard) return keErrorCode_NotSupported;
    return m_pBoard->SendCommand(code, data, length, 1, -1);
}

// Nests the items as configList, then Group, then algoConfig, then itemList. Values are written as
// JSON strings, numbers too: SetCounterTimeOut(5000) yields an item with id "6", name
// "CountTimeOut" and value "5000".
std::string CQxDetectRebarNubraAlgo::ConfigText(const std::vector<SQxItem>& items) {
    Json::Value list(Json::arrayValue);
    for (const SQxItem& i : items) {
        Json::Value item;
        item["id"] = i.id;
        item["name"] = i.name;
        item["value"] = i.value;
        list.append(item);
    }
    Json::Value inner;
    inner["id"] = "2";
    inner["name"] = "algoConfig";
    inner["itemList"] = list;
    Json::Value group;
    group["id"] = "1";
    group["name"] = "Group";
    group["itemList"] = Json::Value(Json::arrayValue);
    group["itemList"].append(inner);
    Json::Value root;
    root["configList"] = Json::Value(Json::arrayValue);
    root["configList"].append(group);
    return root.toStyledString();
}

int CQxDetectRebarNubraAlgo::SetDetectDistance(uint32_t front, uint32_t back) {
    const std::string text =
        ConfigText({{"1", "nFrontDis", std::to_string(front)}, {"2", "nBackDis", std::to_string(back)}});
    return _Send(keNubraDeviceCmd_SetAlgoConfig, text.data(), uint32_t(text.size()));
}

int CQxDetectRebarNubraAlgo::SetCounterTimeOut(uint32_t ms) {
    const std::string text = ConfigText({{"6", "CountTimeOut", std::to_string(ms)}});
    return _Send(keNubraDeviceCmd_SetAlgoConfig, text.data(), uint32_t(text.size()));
}

int CQxDetectRebarNubraAlgo::SetRunSpeedValue(double v) { return _Send(keNubraDeviceCmd_SetRunSpeed, &v, sizeof v); }

int CQxDetectRebarNubraAlgo::SetDetectMarkSize(const SQxLvSize& size) {
    const uint32_t v[2] = {size.nWidth, size.nHeight};
    return _Send(keNubraDeviceCmd_SetMarkSize, v, sizeof v);
}

int CQxDetectRebarNubraAlgo::GetResult(EQxObjRunDirect direction, IQxDetectRebarResult** out) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    // Out is already null here, so a caller sees no old pointer on any failure below. The
    // direction is then sent as a request, and the record is read only if the board took that
    // request.
    if (!m_pBoard || !m_pBoard->IsCapturing()) return keErrorCode_NotSupportedByBoard;
    const uint32_t d = direction;
    if (int rc = _Send(keNubraDeviceCmd_RequestRebarResult, &d, sizeof d)) return rc;
    SQxRebarResult record;
    const int rc = m_pBoard->GetRebarResult(record);
    // The record's image carries the board's reference: the result takes its
    // own and the record's is dropped with the record.
    CQxRef<IQxSurface> image(record.pImage);
    // Tested only after the image reference has an owner, so a surface left in the record by a
    // failing call is dropped as well.
    if (rc != 0) return rc;
    *out = new (std::nothrow) CQxDetectRebarResult(record);
    return *out ? 0 : keErrorCode_NoMemory;
}

// ---- tool ----

bool QxCreateDetectRebar(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxDetectRebar::CreateInstance(keDetectType_Rebar, param, device, out);
}
bool QxCreateDetectLabel(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxDetectRebar::CreateInstance(keDetectType_Label, param, device, out);
}

bool CQxDetectRebar::CreateInstance(uint32_t code, const SQxCreateDetectParam& param, IQxDevice* device,
                                    IQxDetect** out) {
    return QxHandOut(new (std::nothrow) CQxDetectRebar(), out,
                     [&](CQxDetectRebar* t) { return t->_Init(code, param, device); });
}

bool CQxDetectRebar::_Init(uint32_t code, const SQxCreateDetectParam& param, IQxDevice* device) {
    m_pEngine = QxShare(param.pCaptureEngine);
    m_pDevice = QxShare(device);
    m_pCaptureCB = CQxRef<CQxToolCaptureCB<CQxDetectRebar>>(new (std::nothrow) CQxToolCaptureCB<CQxDetectRebar>(this));
    if (!m_pCaptureCB) return false;
    // Needs m_pDevice set above, since _Board() casts it. A device that is no IQxNubraDevice gives
    // a null board; creation can still succeed, and the board commands then return
    // keErrorCode_NotSupported.
    m_pAlgo = std::make_unique<CQxDetectRebarNubraAlgo>(code, _Board());
    m_pAlgo->SetCounterTimeOut(5000);
    return m_pEngine != nullptr;
}

CQxDetectRebar::~CQxDetectRebar() {
    // No delivery reaches a freed tool: detach first (a delivery in flight
    // finishes), then end a pass that still runs (safe form: the stream would
    // otherwise outlive the tool's callback).
    if (m_pCaptureCB) m_pCaptureCB->Detach();
    if (m_bStreaming && m_pEngine && m_pDevice) m_pEngine->StopDetect(m_pDevice.get());
    UnRegisterResultSink();
}

void CQxDetectRebar::GetResolution(SQxVideoResolution& res) {
    if (m_pDevice) m_pDevice->GetResolution(res);
}

int CQxDetectRebar::Detect() {
    // Dropped before the checks, so after a failed request GetDetectResult cannot hand out the
    // result of an earlier one.
    m_pDetectResult.reset();
    if (!m_pEngine || !m_pDevice) return keErrorCode_NullParam;
    return m_pEngine->RequestData(m_pDevice.get(), keDetectType_Laser, m_pDetectResult.put());
}

bool CQxDetectRebar::IsAutoDetecting() {
    IQxNubraDevice* b = _Board();
    // Asks the board instead of m_bStreaming, so a device without a board always reads as not
    // detecting and a stop request on it returns 0 at once.
    return b && b->IsCapturing();
}

int CQxDetectRebar::EnableAutoDetect(bool on) {
    if (!m_pEngine || !m_pDevice) return keErrorCode_NullParam;
    if (on == IsAutoDetecting()) return 0;
    if (on) {
        if (m_pCaptureCB) m_pCaptureCB->SettleBeforeStart("Rebar");
        // The tool's own SetRunSpeedValue only stores the number; this is where the board gets it.
        // A change during a pass therefore alters the line placement at once but reaches the board
        // with the next start.
        if (int rc = m_pAlgo->SetRunSpeedValue(m_dRunSpeed)) return rc;
        m_sAfterProc.dFrameOffset = 0.0;
        m_sAfterProc.dXOffset = 0.0;
        // A negative value means no line seen yet: the first line of a pass only records its time
        // and is placed at offset 0. These resets must come before StartDetect, after which the
        // capture thread writes the same fields.
        m_nLastTimeStamp = -1;
        const int rc = m_pEngine->StartDetect(m_pDevice.get(), keDetectType_Rebar, m_pCaptureCB.get(), nullptr);
        QxLogUtils::PrintLog(3, "StartAutoDetect %d", rc);
        m_bStreaming = rc == 0;
        return rc;
    }
    const int rc = m_pEngine->StopDetect(m_pDevice.get());
    QxLogUtils::PrintLog(3, "StopAutoDetect %d", rc);
    m_bStreaming = false;
    return rc;
}

int CQxDetectRebar::GetDetectResult(IQxDetectResult** out) {
    if (!out) return keErrorCode_NullParam;
    *out = QxSafeAddRef(m_pDetectResult.get());
    return *out ? 0 : keErrorCode_NullRedoOutput;
}

void CQxDetectRebar::RegisterResultSink(IQxEyeDeviceSink* sink) { m_Sink.Set(sink); }

void CQxDetectRebar::UnRegisterResultSink() { m_Sink.Clear(); }

int CQxDetectRebar::SetDetectDistance(uint32_t front, uint32_t back) { return m_pAlgo->SetDetectDistance(front, back); }

int CQxDetectRebar::GetRebarResult(IQxDetectRebarResult** out) { return m_pAlgo->GetResult(m_eDirection, out); }

int CQxDetectRebar::SetDetectMarkSize(const SQxLvSize& size) { return m_pAlgo->SetDetectMarkSize(size); }

int CQxDetectRebar::EnableResultImage(uint8_t on) {
    IQxNubraDevice* b = _Board();
    if (!b) return keErrorCode_NotSupported;
    // Only exactly 1 switches the image on; a 2, for example, is sent as 0. The flag is widened
    // because the command carries four bytes.
    const uint32_t v = on == 1 ? 1 : 0;
    return b->SendCommand(keNubraDeviceCmd_EnableResultImage, &v, sizeof v, 1, -1);
}

void CQxDetectRebar::OnCaptureResultData(IQxUnknown*, IQxDetectResult* result) {
    CQxRef<IQxEyeDeviceSink> sink = m_Sink.Get();
    // Without a sink the time stamp is not advanced either, so the next line delivered to a sink
    // covers the whole gap and the X offset stays continuous.
    if (!sink || !result) return;
    if (auto* line = dynamic_cast<IQxDetectLaserResult*>(result)) {
        const int64_t t = int64_t(result->GetTimeStamp());
        if (m_nLastTimeStamp >= 0) {
            const double speed = std::fabs(m_dRunSpeed.load());
            // The sign of the stored speed is ignored; the direction alone decides which way the
            // offset grows.
            const double v = m_eDirection.load() == keObjRunDirect_Forward ? speed : -speed;
            // With a time difference of 20000 and a speed of 500 the step is 10 forward and -10
            // otherwise. After two such forward steps dFrameOffset is 10, the last step, while
            // dXOffset is 20, the sum.
            const double step = double(t - m_nLastTimeStamp) * v * 0.000001;
            m_sAfterProc.dFrameOffset = step;
            m_sAfterProc.dXOffset += step;
        }
        m_nLastTimeStamp = t;
        // Applied before the sink sees the line. Results that are not laser lines skip this block
        // and are passed on as they came.
        line->ProcessResult(m_sAfterProc);
    }
    // Last: the sink's callback may stop the pass or end the tool.
    sink->OutputResult(result);
}
