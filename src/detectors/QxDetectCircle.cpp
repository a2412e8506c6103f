/*
 * Keeps a list of circle parameters in step with a control board and asks the board to detect.
 * Each edit marks the list as changed and raises its generation; UpdateDetectParam writes the list
 * to bytes and sends it, and Detect does this before its own request. Answers arrive in
 * OnCommandProc, which replaces the list or the third parameters. The list, its flag and
 * generation and the third parameters are shared between threads under m_listLock, which is not
 * held while a command is sent.
 */
#include "detectors/QxDetectCircle.h"

#include <cstring>

#include "kernel/QxLogUtils.h"
#include "kernel/QxMemFile.h"

namespace QxCircleParamList {
void Write(const std::vector<SQx3DCircleParam>& list, std::vector<uint8_t>& out) {
    // Appends the value's bytes as they lie in memory, so the little-endian wire order relies on a
    // little-endian host.
    auto put = [&](int32_t v) {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        out.insert(out.end(), p, p + sizeof v);
    };
    put(1);  // version
    put(int32_t(list.size()));
    for (const SQx3DCircleParam& p : list) {
        put(p.eType);
        put(int32_t(p.vecValues.size()));
        for (int32_t v : p.vecValues) put(v);
        // The reader expects exactly n deviations, so short lists are filled with 0 and extra ones
        // dropped. Type 1 with values 10, 20 and deviation 5 is written as 1, 2, 10, 20, 5, 0,
        // which is 24 bytes.
        for (size_t i = 0; i < p.vecValues.size(); ++i) put(i < p.vecDeviations.size() ? p.vecDeviations[i] : 0);
    }
}

int Read(const uint8_t* data, uint64_t length, std::vector<SQx3DCircleParam>& out) {
    CQxMemFile file;
    uint32_t version = 0;
    int32_t count = 0;
    // The count is tested against the bytes present before the list is allocated: with 20 bytes
    // left, 20 / 8 allows at most 2 entries.
    if (!data || !file.Open(data, length) || !file.ReadValue(version) || !file.ReadValue(count) || count < 0 ||
        uint64_t(count) > file.GetRemaining() / 8)  // every entry holds at least its type and n
        return keErrorCode_ParseFailed;
    std::vector<SQx3DCircleParam> list(static_cast<size_t>(count));
    for (SQx3DCircleParam& p : list) {
        int32_t n = 0;
        // Each value and its deviation take 4 bytes, so n = 3 needs 24 bytes. The product is
        // formed in 64 bits and cannot wrap, and the test comes before the vectors grow.
        if (!file.ReadValue(p.eType) || !file.ReadValue(n) || n < 0 || uint64_t(n) * 8 > file.GetRemaining())
            return keErrorCode_ParseFailed;
        p.vecValues.resize(size_t(n));
        p.vecDeviations.resize(size_t(n));
        if (n &&
            (!file.Read(p.vecValues.data(), uint32_t(n) * 4) || !file.Read(p.vecDeviations.data(), uint32_t(n) * 4)))
            return keErrorCode_ParseFailed;
    }
    out = std::move(list);
    return 0;
}
}  // namespace QxCircleParamList

bool QxCreateDetectCircle(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return CQxDetectCircle::CreateInstance(param, device, out);
}

bool CQxDetectCircle::CreateInstance(const SQxCreateDetectParam& param, IQxDevice* device, IQxDetect** out) {
    return QxHandOut(new (std::nothrow) CQxDetectCircle(), out,
                     [&](CQxDetectCircle* t) { return t->_Init(param, device); });
}

bool CQxDetectCircle::_Init(const SQxCreateDetectParam& param, IQxDevice* device) {
    if (!Attach(param, device, "UnSupport This Device")) return false;
    // Registered before the query below, so that the answer finds the callback. The flag makes the
    // destructor withdraw it even when a later step of _Init fails.
    Board()->RegisterCallBack(this);
    m_bRegistered = true;
    if (const int rc = Board()->SwitchAlgorithm(keDetectType_Circle, nullptr, 0)) {
        QxLogUtils::PrintLog(1, "Switch Circle %d", rc);
        return false;
    }
    // The board answers through the callback, which loads the list; the
    // status is not looked at.
    _Send(keNubraDeviceCmd_QueryCircleParam, nullptr, 0);
    return true;
}

CQxDetectCircle::~CQxDetectCircle() {
    // No answer reaches a released tool, and no delivery either.
    if (m_bRegistered) Board()->RegisterCallBack(nullptr);
    // Comes last, because the callback has to be withdrawn while the board is still attached.
    Detach();
}

int CQxDetectCircle::_Send(uint32_t code, const void* data, uint32_t length) {
    IQxNubraDevice* b = Board();
    return b ? b->SendCommand(code, data, length, 1, -1) : int(keErrorCode_NotSupported);
}

// ---- the parameter list ----

int CQxDetectCircle::ClearDetectParam() {
    std::lock_guard<std::mutex> lk(m_listLock);
    m_vecParams.clear();
    _Changed();
    return 0;
}

int CQxDetectCircle::AddDetectParam(const SQx3DCircleParam& p) {
    std::lock_guard<std::mutex> lk(m_listLock);
    SQx3DCircleParam copy = p;
    // The caller's deviations are replaced to keep one per value: three values with the default
    // maximum of 5 get 5, 5, 5.
    copy.vecDeviations.assign(copy.vecValues.size(), m_nMaxDeviation);
    m_vecParams.push_back(std::move(copy));
    _Changed();
    return 0;
}

int CQxDetectCircle::RemoveDetectParam(uint32_t index) {
    std::lock_guard<std::mutex> lk(m_listLock);
    if (index >= m_vecParams.size()) return keErrorCode_OutOfRange;
    m_vecParams.erase(m_vecParams.begin() + index);
    _Changed();
    return 0;
}

int CQxDetectCircle::SetMaxReviation(int deviation) {
    std::lock_guard<std::mutex> lk(m_listLock);
    m_nMaxDeviation = deviation;
    // assign also sets the length, so an entry read from the board ends up with one deviation per
    // value as before. Later additions use the new maximum too.
    for (SQx3DCircleParam& p : m_vecParams) p.vecDeviations.assign(p.vecValues.size(), deviation);
    _Changed();
    return 0;
}

int CQxDetectCircle::GetDetectParam(uint32_t index, SQx3DCircleParam& p) {
    std::lock_guard<std::mutex> lk(m_listLock);
    if (index >= m_vecParams.size()) return keErrorCode_OutOfRange;
    p = m_vecParams[index];
    return 0;
}

uint32_t CQxDetectCircle::GetDetectParamCount() {
    std::lock_guard<std::mutex> lk(m_listLock);
    return uint32_t(m_vecParams.size());
}

int CQxDetectCircle::UpdateDetectParam() {
    // The list is written under the lock and sent outside it: the board may
    // answer on its own thread, which takes the lock.
    std::vector<uint8_t> bytes;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lk(m_listLock);
        if (!m_bChanged) return 0;
        bytes.reserve(1u << 20);
        QxCircleParamList::Write(m_vecParams, bytes);
        // Remembers which state of the list was written. If it is sent at generation 7 and an
        // addition raises it to 8 meanwhile, the flag stays set and the next call sends again.
        generation = m_nGeneration;
    }
    // The flag stays set here, so later calls fail the same way until the list gets shorter or is
    // replaced.
    if (bytes.size() > CQxMemFile::kMaxSize) return keErrorCode_InvalidParam;
    const int rc = _Send(keNubraDeviceCmd_SetCircleParam, bytes.data(), uint32_t(bytes.size()));
    if (rc == 0) {
        std::lock_guard<std::mutex> lk(m_listLock);
        if (m_nGeneration == generation) m_bChanged = false;  // a change since then is still to be sent
    }
    return rc;
}

// ---- output and third parameters ----

int CQxDetectCircle::SetDetectOutputParam(double value, uint8_t flag) {
    m_sOutput.dValue = value;
    m_sOutput.nFlag = flag == 1 ? 1 : 0;
    return _Send(keNubraDeviceCmd_SetCircleOutputParam, &m_sOutput, sizeof m_sOutput);
}

int CQxDetectCircle::GetDetectOutputParam(double& value, uint8_t& flag) {
    IQxNubraDevice* b = Board();
    if (!b) return keErrorCode_NotSupported;
    SQxOutputParam reply;
    const int rc = b->QueryCommand(keNubraDeviceCmd_GetCircleOutputParam, nullptr, 0, &reply, sizeof reply);
    // On failure neither the stored copy nor the caller's variables change.
    if (rc != 0) return rc;
    m_sOutput = reply;
    value = m_sOutput.dValue;
    flag = m_sOutput.nFlag == 1 ? 1 : 0;
    return 0;
}

int CQxDetectCircle::SetThirdDetectParam(const float* values3) {
    if (!values3) return keErrorCode_NullParam;
    // The length is three floats of 4 bytes each.
    return _Send(keNubraDeviceCmd_SetCircleThirdParam, values3, 12);
}

int CQxDetectCircle::GetThirdDetectParam(float* values3) {
    if (!values3) return keErrorCode_NullParam;
    // The board answers through the callback before the command returns.
    const int rc = _Send(keNubraDeviceCmd_GetCircleThirdParam, nullptr, 0);
    if (rc != 0) return rc;
    // OnCommandProc fills m_fThird under this lock; it holds the last accepted answer, or zeros
    // before the first.
    std::lock_guard<std::mutex> lk(m_listLock);
    memcpy(values3, m_fThird, sizeof m_fThird);
    return 0;
}

int CQxDetectCircle::OnCommandProc(uint32_t code, unsigned char* data, uint32_t length) {
    if (code == keNubraDeviceCmd_QueryCircleParam) {
        std::vector<SQx3DCircleParam> list;
        // Parsed into a local list and outside the lock, so a refused answer leaves the current
        // parameters as they are.
        if (const int rc = QxCircleParamList::Read(data, length, list)) {
            QxLogUtils::PrintLog(1, "Circle Param: list of %u bytes refused (%d)", unsigned(length), rc);
            return 0;
        }
        std::lock_guard<std::mutex> lk(m_listLock);
        m_vecParams = std::move(list);
        // The list now matches the board, so there is nothing to send. The generation still rises,
        // so that a send under way does not take this list for the one it wrote.
        m_bChanged = false;
        ++m_nGeneration;
    } else if (code == keNubraDeviceCmd_GetCircleThirdParam) {
        // A longer answer is accepted, and its first 12 bytes are used.
        if (!data || length < 12) {
            QxLogUtils::PrintLog(1, "Circle Third Param: %u bytes refused", unsigned(length));
            return 0;
        }
        std::lock_guard<std::mutex> lk(m_listLock);
        memcpy(m_fThird, data, sizeof m_fThird);
    }
    return 0;
}

// ---- detection ----

int CQxDetectCircle::Detect() {
    // The old result goes first, so a failed update or request does not leave it behind as if it
    // were new.
    m_pDetectResult.reset();
    if (const int rc = UpdateDetectParam()) return rc;
    return Request();
}
