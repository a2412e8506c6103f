/*
 * Simulates a two-eye camera that draws its image pairs itself and delivers them at a fixed
 * period. StartImageStream takes a scene and resets the frame counter and the due time; from then
 * on either _PushLoop hands pairs to the callback from its own thread, or the taker fetches them
 * with GetStreamImage. Both ways draw through _Render and share scene, counter and due time under
 * m_lock. StopImageStream clears the streaming flag and wakes whoever is waiting for the next
 * frame.
 */
#include "QxTavixCamera.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace {
// A value that is not wholly decimal digits or exceeds max is replaced by the default, not
// clamped: period_ms=20000 gives 10, not 10000.
uint32_t Key(const std::map<std::string, std::string>& m, const char* key, uint32_t otherwise, uint32_t max) {
    auto it = m.find(key);
    if (it == m.end()) return otherwise;
    char* end = nullptr;
    const unsigned long v = strtoul(it->second.c_str(), &end, 10);
    return end && *end == 0 && v <= max ? uint32_t(v) : otherwise;
}
}  // namespace

IQxEyeDevice* QxMakeStubSmartCamera(const SQxLvEyeDeviceInfoEx& info, const char* factory, IQxSurfacePool* pool) {
    return new CQxStubSmartCamera(info, factory, pool);
}

CQxStubSmartCamera::CQxStubSmartCamera(const SQxLvEyeDeviceInfoEx& info, const char* factory, IQxSurfacePool* pool)
    : m_info(info), m_pPool(pool) {
    memset(m_info.szModel, 0, sizeof m_info.szModel);
    strncpy(m_info.szModel, factory, sizeof m_info.szModel - 1);
    if (m_pPool) m_pPool->AddRef();
}

CQxStubSmartCamera::~CQxStubSmartCamera() {
    Close();
    if (m_thread.joinable()) m_thread.join();
    if (m_pPool) m_pPool->Release();
}

void CQxStubSmartCamera::Close() {
    StopImageStream();
    m_bOpen = false;
}

CQxStubSmartCamera::SScene CQxStubSmartCamera::_ReadScene() {
    std::map<std::string, std::string> m;
    const char* env = getenv("QX_TAVIX_STUB_SCENE");
    const std::string text = env ? env : "";
    // Each round takes the text up to the next ';' or the end. With "width=800;height=600" the
    // pairs start at 0 and 10, and at = 21 then ends the loop. Pieces without '=' are skipped, and
    // a repeated key keeps its last value.
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(at, end - at);
        if (size_t eq = pair.find('='); eq != std::string::npos) m[pair.substr(0, eq)] = pair.substr(eq + 1);
        at = end + 1;
    }
    SScene s;
    s.bCallBack = Key(m, "callback", 0, 1) == 1;
    s.nPeriodMs = Key(m, "period_ms", 10, 10000);
    s.nWidth = Key(m, "width", 640, 4096);
    s.nHeight = Key(m, "height", 480, 4096);
    s.nDisparity = Key(m, "disparity", 20, 1000);
    s.nStopDelayMs = Key(m, "stop_delay_ms", 0, 1000);
    // The third square covers columns 500 to 539 of the left image.
    if (s.nWidth < 560) s.nWidth = 560;  // room for the three squares
    // One square's height; it also keeps the height from being 0, by which _Render takes a
    // remainder.
    if (s.nHeight < 40) s.nHeight = 40;
    return s;
}

int CQxStubSmartCamera::GetResolution(SQxVideoResolution& r) {
    const SScene s = _ReadScene();
    r = {s.nWidth, s.nHeight};
    return 0;
}

// During a stream the answer is the mode it was started with, even if the environment has changed
// since; otherwise it is the mode a start would take now.
bool CQxStubSmartCamera::IsCallBackMode() {
    std::lock_guard<std::mutex> lk(m_lock);
    return m_bStreaming ? m_scene.bCallBack : _ReadScene().bCallBack;
}

// The caller holds m_lock, since the scene is read here. On success the caller receives one
// reference to each image; on failure left and right are not written.
bool CQxStubSmartCamera::_Render(uint64_t frame, IQxSurface** left, IQxSurface** right) {
    const uint32_t w = m_scene.nWidth, h = m_scene.nHeight;
    IQxSurface* s[2] = {};
    static const uint8_t kColours[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};  // B G R of red, green, blue
    for (int eye = 0; eye < 2; ++eye) {
        if (!m_pPool || !m_pPool->QuerySurface(w, h, keLvImageType_BGR24, &s[eye]) || !s[eye]) break;
        SQxLockMemory mem;
        if (!s[eye]->LockSurface(mem)) continue;
        SQxSurfaceDesc d;
        s[eye]->GetDesc(d);
        // A described pitch of 0 is taken as rows without padding, 1920 bytes at width 640.
        const uint64_t pitch = d.nPitch ? d.nPitch : uint64_t(w) * 3;
        for (uint32_t y = 0; y < h && (y + 1) * pitch <= mem.size; ++y)
            memset(mem.data + y * pitch, 80, uint64_t(w) * 3);
        for (uint32_t k = 0; k < 3; ++k) {
            // With height 480, square 1 starts at row 210 in frame 10 and, wrapped round, at row
            // 90 in frame 70. A square that reaches the bottom edge is cut off there, not
            // continued at the top.
            const uint32_t top = uint32_t((frame * 6 + k * 150) % h);
            // Signed, because the shift can pass the left edge: a disparity of 120 puts square 0
            // at column -20, and only its columns 0 to 19 are drawn.
            const int64_t x0 = int64_t(100 + 200 * k) - (eye ? int64_t(m_scene.nDisparity) : 0);
            for (uint32_t y = top; y < top + 40 && y < h; ++y)
                for (int64_t x = x0; x < x0 + 40; ++x)
                    if (x >= 0 && x < int64_t(w) && (y + 1) * pitch <= mem.size)
                        memcpy(mem.data + y * pitch + uint64_t(x) * 3, kColours[k], 3);
        }
        s[eye]->UnLockSurface();
        s[eye]->SetFrameIndex(frame);
    }
    if (s[0] && s[1]) {
        *left = s[0];
        *right = s[1];
        return true;
    }
    // One eye may have got its surface before the other failed, so that reference is given back.
    QxSafeRelease(&s[0]);
    QxSafeRelease(&s[1]);
    return false;
}

int CQxStubSmartCamera::GetImage(IQxSurface** left, IQxSurface** right, uint32_t) {
    if (!left || !right) return keErrorCode_NullParam;
    std::lock_guard<std::mutex> lk(m_lock);
    // A running stream keeps the scene it started with; the single image is then drawn from that
    // one.
    if (!m_bStreaming) m_scene = _ReadScene();
    return _Render(0, left, right) ? 0 : keErrorCode_NoSurface;
}

int CQxStubSmartCamera::StartImageStream(IQxEyeDeviceDataCallBack* callback) {
    std::unique_lock<std::mutex> lk(m_lock);
    if (m_bStreaming) return keErrorCode_Busy;
    // An earlier push thread that ended itself (its receiver stopped the
    // stream) is joined before the stream is on again, so that it cannot
    // see the new stream and go on; outside the lock, which it may still
    // need to leave its loop. From that thread itself (a receiver that
    // restarts) its loop simply goes on.
    const bool fromPushThread = m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id();
    if (m_thread.joinable() && !fromPushThread) {
        std::thread ended = std::move(m_thread);
        lk.unlock();
        ended.join();
        lk.lock();
        // The lock was open during the join, so another caller may have started a stream
        // meanwhile.
        if (m_bStreaming) return keErrorCode_Busy;
    }
    m_scene = _ReadScene();
    if (m_scene.bCallBack && !callback) return keErrorCode_NullParam;
    m_pCallBack = callback;
    m_nFrame = 0;
    // The first frame is due at once.
    m_next = std::chrono::steady_clock::now();
    m_bStreaming = true;
    // Made under the lock, which the loop takes first: a receiver that stops
    // the stream at once finds m_thread already set.
    if (m_scene.bCallBack && !fromPushThread) m_thread = std::thread([this] { _PushLoop(); });
    return 0;
}

void CQxStubSmartCamera::_PushLoop() {
    std::unique_lock<std::mutex> lk(m_lock);
    while (m_bStreaming) {
        if (m_cv.wait_until(lk, m_next, [this] { return !m_bStreaming; })) break;
        // Counted from the due time, not from now, so a slow receiver does not shift the schedule:
        // at 10 ms, if frame 0 takes 25 ms, frame 1 follows without waiting.
        m_next += std::chrono::milliseconds(m_scene.nPeriodMs);
        IQxSurface *left = nullptr, *right = nullptr;
        const uint64_t frame = m_nFrame++;
        if (!_Render(frame, &left, &right)) continue;
        // Copied under the lock, because a stop clears the member.
        IQxEyeDeviceDataCallBack* cb = m_pCallBack;
        lk.unlock();  // the receiver may stop the stream
        // The time is derived from the frame number, not from a clock: frame 3 at 10 ms gets 30000
        // microseconds.
        SQxOutputFrameProps props{frame, frame * uint64_t(m_scene.nPeriodMs) * 1000};
        if (cb) cb->OnOutputSurface(left, right, props);
        left->Release();
        right->Release();
        lk.lock();
    }
}

int CQxStubSmartCamera::GetStreamImage(IQxSurface** left, IQxSurface** right, SQxOutputFrameProps, uint32_t timeoutMs) {
    if (!left || !right) return keErrorCode_NullParam;
    *left = *right = nullptr;
    std::unique_lock<std::mutex> lk(m_lock);
    if (!m_bStreaming || m_scene.bCallBack) return keErrorCode_NotSupported;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The frame comes too late for this call, so the timeout is waited out and the frame stays
    // due: with 30 ms to go and a timeout of 10, a following call has about 20 left to wait. A
    // stop ends the wait early with the same code.
    if (m_next > until) {
        m_cv.wait_until(lk, until, [this] { return !m_bStreaming; });
        return keErrorCode_NetTimeout;
    }
    if (m_cv.wait_until(lk, m_next, [this] { return !m_bStreaming; })) return keErrorCode_NetTimeout;
    m_next += std::chrono::milliseconds(m_scene.nPeriodMs);
    return _Render(m_nFrame++, left, right) ? 0 : keErrorCode_NoSurface;
}

int CQxStubSmartCamera::StopImageStream() {
    std::thread ended;
    uint32_t delayMs = 0;
    {
        std::lock_guard<std::mutex> lk(m_lock);
        // Only a stop that really ends a stream is delayed; a repeated one is not.
        delayMs = m_bStreaming ? m_scene.nStopDelayMs : 0;
        m_bStreaming = false;
        m_pCallBack = nullptr;
        m_cv.notify_all();
        // From the push thread itself (a receiver that stops) the thread ends
        // when the receiver returns; it is joined by the next start or the end.
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) ended = std::move(m_thread);
    }
    // Joined after the lock is released, since the loop needs it to leave. Unless called from the
    // push thread, no callback runs any more after this.
    if (ended.joinable()) ended.join();
    if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    return 0;
}
