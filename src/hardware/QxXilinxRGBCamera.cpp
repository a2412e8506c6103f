/*
 * Drives the colour camera by turning calls into register reads and writes on the command channel,
 * with a few settings kept in the application store instead. _Init takes a first snapshot of the
 * cached settings; later a setter writes to the sensor or store first and updates its cached copy
 * only when that succeeds, so a failed write leaves the old value visible. Switching the camera,
 * its window or colour sync goes through _WhileIdle, which refuses the write while the device is
 * auto-detecting. CalcRGBUV differs from the rest in that it keeps the sensor's reply locked in
 * memory and hands out a pointer into it.
 */
#include "hardware/QxXilinxRGBCamera.h"

#include <cstring>
#include <vector>

#include "device/QxRegisterFamily.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxUnknown.h"

namespace {
using namespace QxDevReg;
using K = IQxDeviceAppDataStore;

// These numbers select entries in the application store, so changing one makes the camera read and
// write a different entry from the one already saved.
constexpr K::EQxDeviceAppDataParam kKeySupportHDR = K::EQxDeviceAppDataParam(48);
constexpr K::EQxDeviceAppDataParam kKeyMoltenPoolROI = K::EQxDeviceAppDataParam(49);
constexpr K::EQxDeviceAppDataParam kKeyHDRImageMode = K::EQxDeviceAppDataParam(54);
// Upper bound for the stored mode, applied both when _Init loads it and when SetRGBHDRImageMode
// accepts a new one.
constexpr int32_t kiMaxHDRImageMode = 3;

// White-balance gains travel as value x 256 in a 32-bit register.
int SetGainValue(IQxDeviceCmdChannel& ch, SQxRegDesc r, float value) {
    // The conversion cuts toward zero, so a gain is rounded down to a step of 1/256: 1.5 is sent
    // as 384, while 1.3 gives 332.8 and is sent as 332.
    return QxReg::SetValue(ch, r, int32_t(256.0f * value));
}
float GetGainValue(IQxDeviceCmdChannel& ch, SQxRegDesc r, int* code) {
    // Undoes SetGainValue, but a gain that was cut there does not come back exactly: 332 reads as
    // 1.296875, not 1.3. Do not compare a gain read back with the one set for equality.
    return float(QxReg::GetValue<int32_t>(ch, r, code) / 256.0);
}

// A colour window the camera accepts: inside the colour resolution (and the
// sensor's largest window, 0x3000 pixels), ordered, and at least the
// narrowest width the sensor reports.
int IsValidColorROI(const SQxLvROIRect& r, const SQxVideoResolution& res, uint32_t minWidth) {
    // Right and bottom are exclusive edges, so a window may end exactly at the resolution: with a
    // width of 1920, nRight 1920 passes and 1921 fails.
    constexpr int64_t kMaxSide = 0x3000;
    // The differences are taken in 64 bits because extreme edges, such as -1 and the largest
    // int32_t, would overflow in 32 bits before the range checks could reject them.
    const int64_t w = int64_t(r.nRight) - r.nLeft, h = int64_t(r.nBottom) - r.nTop;
    const bool ok = r.nLeft >= 0 && r.nTop >= 0 && w > 0 && h > 0 && int64_t(r.nRight) <= int64_t(res.nWidth) &&
                    int64_t(r.nBottom) <= int64_t(res.nHeight) && r.nRight <= kMaxSide && r.nBottom <= kMaxSide &&
                    w >= int64_t(minWidth);
    if (ok) return 0;
    QxLogUtils::PrintLog(1, "Invalid RGB ROI %d %d %d %d in %ux%u (min width %u)", r.nLeft, r.nRight, r.nTop, r.nBottom,
                         res.nWidth, res.nHeight, minWidth);
    return keErrorCode_InvalidParam;
}
}  // namespace

bool CQxXilinxRGBCamera::CreateInstance(IQxDeviceCmdChannel* executer, IQxDeviceAppDataStore* store,
                                        IQxLumotrixDevice* device, IQxRGBCamera** out) {
    return QxHandOut(new CQxXilinxRGBCamera(), out, [&](auto* obj) { return obj->_Init(device, executer, store); });
}

// Unpins a reply still held from the last CalcRGBUV, which ends the life of the pointer given to
// the caller.
CQxXilinxRGBCamera::~CQxXilinxRGBCamera() { _ReleaseUVReply(); }

// Unlocks before dropping the reference, since the block may be gone once reset has run. Calling
// it with nothing kept does no harm. CalcRGBUV calls it with m_UVLock held.
void CQxXilinxRGBCamera::_ReleaseUVReply() {
    if (m_pUVReply && m_bUVLocked) m_pUVReply->UnLockMemory();
    m_bUVLocked = false;
    m_pUVReply.reset();
}

bool CQxXilinxRGBCamera::_Init(IQxLumotrixDevice* device, IQxDeviceCmdChannel* executer, IQxDeviceAppDataStore* store) {
    // Only the store is optional. Without it the stored settings keep their defaults, and their
    // setters answer keErrorCode_NotSupported.
    if (!executer || !device) return false;
    m_pDevice = device;
    m_pCmdExecuter = executer;
    m_pAppDataStore = store;
    IQxDeviceCmdChannel& ch = *executer;
    // The device's original resolution goes in first, and the camera's own width and height
    // registers are read over it.
    device->GetOriResolution(m_sResolution);
    QxReg::GetInto(ch, kRGBWidth, m_sResolution.nWidth);
    QxReg::GetInto(ch, kRGBHeight, m_sResolution.nHeight);
    // Needs m_pCmdExecuter, so it has to come after the assignments above.
    _UpdateColorPixelFormat();
    QxReg::GetBytes(ch, kRGBROI, &m_sROI);
    m_bEnable = QxReg::GetValue<uint32_t>(ch, kRGBEnable, nullptr) != 0 ? 1 : 0;
    m_bColorSync = QxReg::GetValue<uint32_t>(ch, kRGBColorSync, nullptr) != 0 ? 1 : 0;
    m_bEnableHDR = QxReg::GetLowByte(ch, kRGBHDR, nullptr);
    // Failed reads from here on do not fail the creation; the camera is usable without its stored
    // settings.
    if (store) {
        uint32_t v = 0;
        if (store->ReadAppParam(kKeySupportHDR, &v, 4) == 0) m_bSupportHDR = uint8_t(v);
        store->ReadAppParam(kKeyMoltenPoolROI, &m_sMoltenPoolROI, sizeof(m_sMoltenPoolROI));
        int32_t mode = 0;
        // A stored mode outside 0 to kiMaxHDRImageMode falls back to 0, so a saved 7 is loaded as
        // 0 and the getter cannot report a value that the setter would refuse.
        if (store->ReadAppParam(kKeyHDRImageMode, &mode, 4) == 0)
            m_eHDRImageMode = EQxRGBHDROutImageMode(mode < 0 || mode > kiMaxHDRImageMode ? 0 : mode);
    }
    return true;
}

uint32_t CQxXilinxRGBCamera::FormatOfColorType(uint32_t type, uint32_t previous) {
    static constexpr uint32_t kFormats[] = {5, 3, 4, 6, 10};
    // The bound check keeps an unknown type from reading past the table: type 4 gives the last
    // entry, 10, and type 5 returns previous.
    return type < std::size(kFormats) ? kFormats[type] : previous;
}

// Gray mode is asked first because it overrides the image type: when it is on, the type register
// is not read at all. If the gray register cannot be read, the known format stays; if only the
// type cannot be read, the format becomes BayerRG.
void CQxXilinxRGBCamera::_UpdateColorPixelFormat() {
    uint32_t gray = 0;
    if (QxReg::GetInto(*m_pCmdExecuter, kRGBGrayMode, gray) != 0) return;
    if (gray != 0) {
        m_nColorFormat = keLvImageType_Mono8;
    } else {
        uint32_t type = 0;
        if (QxReg::GetInto(*m_pCmdExecuter, kRGBImageType, type) != 0)
            m_nColorFormat = keLvImageType_BayerRG;
        else
            m_nColorFormat = FormatOfColorType(type, m_nColorFormat);
    }
    QxLogUtils::PrintLog(3, "Color Sensor Image Type %d", int(m_nColorFormat));
}

// The lock is taken before the auto-detect check and held until write has returned. Testing first
// and locking afterwards would let detection begin between the two. When the device is busy, write
// is not called, so neither the sensor nor the cached value changes.
template <class Write>
int CQxXilinxRGBCamera::_WhileIdle(Write&& write) {
    m_pDevice->LockDevice();
    const int rc = m_pDevice->IsAutoDetecting() ? int(keErrorCode_Busy) : write();
    m_pDevice->UnLockDevice();
    return rc;
}

int CQxXilinxRGBCamera::Enable(uint8_t on) {
    return _WhileIdle([&] {
        const int rc = QxReg::SetFlag(*m_pCmdExecuter, kRGBEnable, on);
        if (rc == 0) m_bEnable = on;
        return rc;
    });
}

// Validation, write and caching form a chain on rc: a window that fails the check is not sent, and
// m_sROI changes only after the sensor has taken the new one. The check itself runs under the lock
// because it asks the device for its minimum width.
int CQxXilinxRGBCamera::SetRGBROI(const SQxLvROIRect& roi) {
    return _WhileIdle([&] {
        int rc = IsValidColorROI(roi, m_sResolution, m_pDevice->QuerySupportMinROIWidth());
        if (rc == 0) rc = QxReg::SetBytes(*m_pCmdExecuter, kRGBROI, &roi);
        if (rc == 0) m_sROI = roi;
        return rc;
    });
}

int CQxXilinxRGBCamera::GetRGBROI(SQxLvROIRect& roi) {
    roi = m_sROI;
    return 0;
}

// This setting and those down to SwitchAWBAlgo skip _WhileIdle, so this class does not refuse them
// during auto-detection. They are not cached either; a getter costs a round trip to the sensor and
// reports the outcome through code.
int CQxXilinxRGBCamera::EnableAWB(uint8_t on) { return QxReg::SetFlag(*m_pCmdExecuter, kRGBAWB, on); }
uint8_t CQxXilinxRGBCamera::IsEnableAWB(int* code) { return QxReg::GetLowByte(*m_pCmdExecuter, kRGBAWB, code); }
int CQxXilinxRGBCamera::SetRVal(float value) { return SetGainValue(*m_pCmdExecuter, kRGBRVal, value); }
float CQxXilinxRGBCamera::GetRVal(int* code) { return GetGainValue(*m_pCmdExecuter, kRGBRVal, code); }
int CQxXilinxRGBCamera::SetGVal(float value) { return SetGainValue(*m_pCmdExecuter, kRGBGVal, value); }
float CQxXilinxRGBCamera::GetGVal(int* code) { return GetGainValue(*m_pCmdExecuter, kRGBGVal, code); }
int CQxXilinxRGBCamera::SetBVal(float value) { return SetGainValue(*m_pCmdExecuter, kRGBBVal, value); }
float CQxXilinxRGBCamera::GetBVal(int* code) { return GetGainValue(*m_pCmdExecuter, kRGBBVal, code); }

int CQxXilinxRGBCamera::SetRGBFrameRate(uint32_t rate) { return QxReg::SetValue(*m_pCmdExecuter, kRGBFrameRate, rate); }
uint32_t CQxXilinxRGBCamera::GetRGBFrameRate(int* code) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kRGBFrameRate, code);
}
int CQxXilinxRGBCamera::SetRGBExpose(uint32_t expose) { return QxReg::SetValue(*m_pCmdExecuter, kRGBExpose, expose); }
uint32_t CQxXilinxRGBCamera::GetRGBExpose(int* code) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kRGBExpose, code);
}
// The register is read with no destination buffer, so the caller learns only whether the request
// succeeded.
int CQxXilinxRGBCamera::RefreshRGBExpose() { return QxReg::GetBytes(*m_pCmdExecuter, kRGBRefreshExpose, nullptr); }
int CQxXilinxRGBCamera::SetRGBGain(uint32_t gain) { return QxReg::SetValue(*m_pCmdExecuter, kRGBGain, gain); }
uint32_t CQxXilinxRGBCamera::GetRGBGain(int* code) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kRGBGain, code);
}
int CQxXilinxRGBCamera::SetRGBTriggerMode(uint32_t mode) {
    return QxReg::SetValue(*m_pCmdExecuter, kRGBTriggerMode, mode);
}
uint32_t CQxXilinxRGBCamera::GetRGBTriggerMode(int* code) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kRGBTriggerMode, code);
}
int CQxXilinxRGBCamera::SetRGBTriggerCount(uint32_t count) {
    return QxReg::SetValue(*m_pCmdExecuter, kRGBTriggerCount, count);
}
uint32_t CQxXilinxRGBCamera::GetRGBTriggerCount(int* code) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kRGBTriggerCount, code);
}
// Sent as a custom command with a 32-bit payload, not as a register write, so there is no value to
// read back.
int CQxXilinxRGBCamera::GenRGBSoftSignal() {
    const uint32_t which = 2;
    return m_pCmdExecuter->SetCustomMsg(keXilinxCommand_SoftTrigger, &which, sizeof(which));
}
int CQxXilinxRGBCamera::SetRGBDelaySnapShot(const uint32_t* values) {
    if (!values) return keErrorCode_NullParam;
    return QxReg::SetBytes(*m_pCmdExecuter, kRGBDelaySnapShot, values);
}
int CQxXilinxRGBCamera::GetRGBDelaySnapShot(uint32_t* values) {
    if (!values) return keErrorCode_NullParam;
    // The read lands in a local pair first, so the caller's array, which needs room for two
    // values, stays untouched when the read fails.
    uint32_t v[2];
    const int rc = QxReg::GetBytes(*m_pCmdExecuter, kRGBDelaySnapShot, v);
    if (rc == 0) std::memcpy(values, v, sizeof(v));
    return rc;
}

int CQxXilinxRGBCamera::EnableAutoExpose(uint8_t on) { return QxReg::SetFlag(*m_pCmdExecuter, kRGBAutoExpose, on); }
uint8_t CQxXilinxRGBCamera::IsEnableAutoExpose(int* code) {
    return QxReg::GetLowByte(*m_pCmdExecuter, kRGBAutoExpose, code);
}
int CQxXilinxRGBCamera::SetAutoExposeThres(float threshold) {
    const int rc = QxReg::SetValue(*m_pCmdExecuter, kRGBAutoExposeThres, threshold);
    QxLogUtils::PrintLog(2, "Exp Thres %.2f [%d]", double(threshold), rc);
    return rc;
}
float CQxXilinxRGBCamera::GetAutoExposeThres(int* code) {
    // A local result is used so that the log line can show it even when the caller passes no code
    // pointer.
    int rc = 0;
    const float v = QxReg::GetValue<float>(*m_pCmdExecuter, kRGBAutoExposeThres, &rc);
    QxLogUtils::PrintLog(2, "Get Exp Thres %.2f [%d]", double(v), rc);
    if (code) *code = rc;
    return v;
}
int CQxXilinxRGBCamera::SetAutoExposeAdjustTimeOut(uint32_t timeout) {
    return QxReg::SetValue(*m_pCmdExecuter, kRGBAutoExposeTimeOut, timeout);
}
uint32_t CQxXilinxRGBCamera::GetAutoExposeAdjustTimeOut(int* code) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kRGBAutoExposeTimeOut, code);
}
int CQxXilinxRGBCamera::SetColorCortectMatrix(const double m[3][3]) {
    // An array parameter is really a pointer to its first row, so null can arrive here despite the
    // declared 3 x 3 size.
    if (!m) return keErrorCode_NullParam;
    return QxReg::SetBytes(*m_pCmdExecuter, kRGBColorMatrix, m);
}
int CQxXilinxRGBCamera::GetColorCortectMatrix(double m[3][3]) {
    if (!m) return keErrorCode_NullParam;
    // Reads straight into the caller's matrix, unlike GetRGBDelaySnapShot, so the contents should
    // be used only when the result is 0.
    return QxReg::GetBytes(*m_pCmdExecuter, kRGBColorMatrix, m);
}
int CQxXilinxRGBCamera::SwitchAWBAlgo(uint8_t on) { return QxReg::SetFlag(*m_pCmdExecuter, kRGBAWBAlgo, on); }

int CQxXilinxRGBCamera::EnableColorSync(uint8_t on) {
    return _WhileIdle([&] {
        const int rc = QxReg::SetFlag(*m_pCmdExecuter, kRGBColorSync, on);
        if (rc == 0) m_bColorSync = on;
        return rc;
    });
}
// Answers from the cached flag without asking the sensor, which is why code is set to 0
// unconditionally.
uint8_t CQxXilinxRGBCamera::IsEnableColorSync(int* code) {
    if (code) *code = 0;
    return m_bColorSync;
}

// {float a, p[0], p[1], q[0], q[1], uint32 n}
struct SQxRGBASyncRecord {
    float a, p[2], q[2];
    uint32_t n;
};
// The record crosses the channel as raw bytes, so padding or a changed field would shift what the
// sensor reads. Five floats and one 32-bit count make 6 x 4 = 24 bytes.
static_assert(sizeof(SQxRGBASyncRecord) == 24);

// Both p and q must point to two floats; the elements are read without a length to check against.
int CQxXilinxRGBCamera::SetRGBASyncParamData(float a, const float* p, const float* q, uint32_t n) {
    if (!p || !q) return keErrorCode_NullParam;
    const SQxRGBASyncRecord rec{a, {p[0], p[1]}, {q[0], q[1]}, n};
    return QxReg::SetBytes(*m_pCmdExecuter, kRGBASyncParam, &rec);
}
int CQxXilinxRGBCamera::GetRGBASyncParamData(float& a, float* p, float* q, uint32_t& n) {
    if (!p || !q) return keErrorCode_NullParam;
    // Read into a local record so that none of the outputs change unless the whole read succeeds.
    SQxRGBASyncRecord rec{};
    const int rc = QxReg::GetBytes(*m_pCmdExecuter, kRGBASyncParam, &rec);
    if (rc != 0) return rc;
    a = rec.a;
    p[0] = rec.p[0], p[1] = rec.p[1];
    q[0] = rec.q[0], q[1] = rec.q[1];
    n = rec.n;
    return 0;
}

float CQxXilinxRGBCamera::CalcMaxDx(const SQxLv3DPointF& point, uint32_t direction, float value) {
    // Six packed 4-byte fields: sub-command at 0, x, y and z at 4, 8 and 12, direction at 16 and
    // value at 20. Each is copied by memcpy, so the byte buffer needs no alignment.
    uint8_t req[24];
    // The sensor's direction flag is the reverse of the argument: 0 is sent as 1, and any other
    // direction as 0.
    const uint32_t sub = kiCalcMaxDx, dir = direction == 0 ? 1u : 0u;
    std::memcpy(req, &sub, 4);
    std::memcpy(req + 4, &point.x, 4);
    std::memcpy(req + 8, &point.y, 4);
    std::memcpy(req + 12, &point.z, 4);
    std::memcpy(req + 16, &dir, 4);
    std::memcpy(req + 20, &value, 4);
    float dx = 0.0f;
    // A failed request returns 0, the same as a computed 0, so the result alone does not tell the
    // caller which it was.
    if (QxReg::GetReply(*m_pCmdExecuter, keXilinxCommand_CommonFunction, req, sizeof(req), &dx, sizeof(dx)) != 0)
        return 0.0f;
    return dx;
}

// Sends all points in one request and returns a pointer to the answer just behind its count, or
// null on any failure. The mutex covers only the exchange, not the caller's later reading, so
// threads that share a camera must agree on when the next call may be made.
const void* CQxXilinxRGBCamera::CalcRGBUV(const SQxLv3DPointF* points, int n) {
    std::lock_guard<std::mutex> g(m_UVLock);
    // Comes before the argument check, so even a call that is refused ends the life of the pointer
    // returned earlier.
    _ReleaseUVReply();
    if (!points || n <= 0 || n > kiMaxUVPoints) return nullptr;
    // An 8-byte head (sub-command and count) is followed by 12 bytes per point. Two points take 32
    // bytes, with the second starting at 20; the maximum of 65536 points takes 786440.
    std::vector<uint8_t> req(8 + 12 * size_t(n));
    const uint32_t sub = kiCalcRGBUV;
    const int32_t count = n;
    std::memcpy(req.data(), &sub, 4);
    std::memcpy(req.data() + 4, &count, 4);
    for (int i = 0; i < n; ++i) {
        // Coordinates are copied one by one, which keeps the request independent of any padding in
        // the point type.
        std::memcpy(req.data() + 8 + 12 * size_t(i), &points[i].x, 4);
        std::memcpy(req.data() + 12 + 12 * size_t(i), &points[i].y, 4);
        std::memcpy(req.data() + 16 + 12 * size_t(i), &points[i].z, 4);
    }
    const int rc = m_pCmdExecuter->GetCustomMsg(keXilinxCommand_CommonFunction, req.data(), uint32_t(req.size()),
                                                m_pUVReply.put());
    IQxMemBlock* reply = m_pUVReply.get();
    if (rc != 0 || !reply) return nullptr;
    // The reply stays pinned while it is kept, so the pointer handed out stays valid.
    SQxLockMemory mem;
    if (!reply->LockMemory(mem)) return nullptr;
    // Recorded at once so that the early returns below need no clean-up: the next call or the
    // destructor unlocks the block.
    m_bUVLocked = true;
    const uint8_t* data = static_cast<const uint8_t*>(mem.data);
    // A block without data counts as empty, so the size test below rejects it before anything is
    // read.
    const uint64_t size = data ? mem.size : 0;
    int32_t answered = 0;
    if (size < 4) return nullptr;
    std::memcpy(&answered, data, 4);
    // The caller indexes the answer by its own n, so an answer for a different number of points is
    // refused as a whole.
    if (answered != n) {
        QxLogUtils::PrintLog(2, "CalcRGBUV: %d points answered for %d", answered, n);
        return nullptr;
    }
    // The answer's layout after the count is the sensor's; it must at least
    // hold one position (two floats) per point.
    if (size - 4 < 8 * uint64_t(n)) {
        QxLogUtils::PrintLog(2, "CalcRGBUV: %llu answer bytes for %d points", (unsigned long long)(size - 4), n);
        return nullptr;
    }
    return data + 4;
}

int CQxXilinxRGBCamera::GetResolution(SQxVideoResolution& res) {
    // This is the resolution found by _Init; nothing in the class reads it again later.
    res = m_sResolution;
    return 0;
}

int CQxXilinxRGBCamera::SetGrayMode(uint8_t on) {
    const int rc = QxReg::SetFlag(*m_pCmdExecuter, kRGBGrayMode, on);
    // The format is read anew instead of being derived from on, because leaving gray mode brings
    // back a format that only the image type register can tell.
    if (rc == 0) _UpdateColorPixelFormat();
    return rc;
}
int CQxXilinxRGBCamera::IsGrayMode(uint8_t& on) { return QxReg::GetLowByteInto(*m_pCmdExecuter, kRGBGrayMode, on); }

int CQxXilinxRGBCamera::SetIsSupportRGBHDR(uint8_t on) {
    if (!m_pAppDataStore) return keErrorCode_NotSupported;
    // Widened to the 4 bytes that _Init reads back under the same key; the two sizes have to stay
    // equal.
    const uint32_t v = on;
    const int rc = m_pAppDataStore->WriteAppParam(kKeySupportHDR, &v, 4);
    if (rc == 0) m_bSupportHDR = on;
    return rc;
}
int CQxXilinxRGBCamera::IsSupportRGBHDR(uint8_t& on) {
    on = m_bSupportHDR;
    return 0;
}
// Writes the sensor's register whatever m_bSupportHDR says; the two flags are kept independently.
int CQxXilinxRGBCamera::EnableHDR(uint8_t on) {
    const int rc = QxReg::SetFlag(*m_pCmdExecuter, kRGBHDR, on);
    if (rc == 0) m_bEnableHDR = on;
    return rc;
}
int CQxXilinxRGBCamera::IsEnableHDR(uint8_t& on) {
    on = m_bEnableHDR;
    return 0;
}
int CQxXilinxRGBCamera::SetHDRHighExpose(uint32_t expose) {
    return QxReg::SetValue(*m_pCmdExecuter, kRGBHDRHighExpose, expose);
}
uint32_t CQxXilinxRGBCamera::GetHDRHighExpose(int* code) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kRGBHDRHighExpose, code);
}
int CQxXilinxRGBCamera::SetHDRLowExpose(uint32_t expose) {
    return QxReg::SetValue(*m_pCmdExecuter, kRGBHDRLowExpose, expose);
}
uint32_t CQxXilinxRGBCamera::GetHDRLowExpose(int* code) {
    return QxReg::GetValue<uint32_t>(*m_pCmdExecuter, kRGBHDRLowExpose, code);
}

// Goes to the store and not to the sensor, and is saved as given, without the checks that
// SetRGBROI applies.
int CQxXilinxRGBCamera::ConfigMoltenPoolROI(const SQxLvROIRect* roi) {
    if (!roi) return keErrorCode_NullParam;
    if (!m_pAppDataStore) return keErrorCode_NotSupported;
    const int rc = m_pAppDataStore->WriteAppParam(kKeyMoltenPoolROI, roi, sizeof(*roi));
    if (rc == 0) m_sMoltenPoolROI = *roi;
    return rc;
}
int CQxXilinxRGBCamera::GetConfigMoltenPoolROI(SQxLvROIRect* roi) {
    if (!roi) return keErrorCode_NullParam;
    *roi = m_sMoltenPoolROI;
    return 0;
}

int CQxXilinxRGBCamera::SetRGBHDRImageMode(EQxRGBHDROutImageMode mode) {
    if (int32_t(mode) < 0 || int32_t(mode) > kiMaxHDRImageMode) {
        QxLogUtils::PrintLog(1, "CQxXilinxRGBCamera::SetRGBHDRImageMode: Input eMode is not Support: %d", int(mode));
        return keErrorCode_NullParam;
    }
    if (!m_pAppDataStore) return keErrorCode_NotSupported;
    // Stored as a fixed 4-byte integer, whatever the size of the enum, to match the read in _Init.
    const int32_t v = int32_t(mode);
    const int rc = m_pAppDataStore->WriteAppParam(kKeyHDRImageMode, &v, 4);
    if (rc == 0) m_eHDRImageMode = mode;
    return rc;
}
EQxRGBHDROutImageMode CQxXilinxRGBCamera::GetRGBHDRImageMode(int* code) {
    if (code) *code = 0;
    return m_eHDRImageMode;
}
