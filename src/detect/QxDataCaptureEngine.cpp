#include "detect/QxDataCaptureEngine.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "detect/QxLumoDataCapture.h"
#include "detect/QxNubraDataCapture.h"
#include "detect/QxSourceDataCapture.h"
#include "device/QxDeviceInterfaces.h"
#include "kernel/QxThread.h"

bool CQxDataCaptureEngine::CreateInstance(IQxDataCaptureEngine** out) {
    return QxHandOut(new (std::nothrow) CQxDataCaptureEngine(), out);
}

bool QxCreateCaptureEngine(IQxDataCaptureEngine** out) { return CQxDataCaptureEngine::CreateInstance(out); }

CQxDataCaptureEngine::~CQxDataCaptureEngine() {
    m_mapCapture.clear();  // the captures go before the signal list
    m_vecSignal.clear();
}

bool CQxDataCaptureEngine::_QueryCapture(IQxUnknown* key, IQxDataCapture** out, bool create) {
    if (!key) return false;
    std::lock_guard<std::mutex> lk(m_mapLock);
    return _QueryCaptureLocked(key, out, create);
}

bool CQxDataCaptureEngine::_QueryCaptureLocked(IQxUnknown* key, IQxDataCapture** out, bool create) {
    auto it = m_mapCapture.find(key);
    if (it != m_mapCapture.end()) {
        *out = QxSafeAddRef(it->second.get());
        return *out != nullptr;
    }
    if (!create) return false;
    CQxRef<IQxDataCapture> cap;
    if (auto* device = dynamic_cast<IQxDevice*>(key)) {
        switch (device->GetDeviceType()) {
            case keDeviceType_Lumo:
            case keDeviceType_Lumotrix:
                CQxLumoDataCapture::CreateInstance(device, cap.put());
                break;
            // control boards and smart cameras
            case keDeviceType_Nubra:
                CQxNubraDataCapture::CreateInstance(device, cap.put());
                break;
            case keDeviceType_Tavix:
                CQxTavixDataCapture::CreateInstance(device, cap.put());
                break;
            default:
                break;
        }
    } else if (auto* source = dynamic_cast<IQxDataSource*>(key)) {
        CQxSourceDataCapture::CreateInstance(source, cap.put());
    }
    if (!cap) return false;
    *out = QxSafeAddRef(cap.get());
    m_mapCapture[key] = std::move(cap);
    return true;
}

template <class Fn>
int CQxDataCaptureEngine::_Forward(IQxUnknown* key, bool create, Fn fn) {
    CQxRef<IQxDataCapture> cap;
    // Without a capture a stop has nothing to do (0), but a start or request
    // that cannot be served is reported, not answered with success.
    if (!_QueryCapture(key, cap.put(), create)) return create ? keErrorCode_NotSupported : 0;
    return fn(cap.get());
}

// A device's start, counted while it runs: a tool going away leaves the
// capture to it. One that comes while such a tool stops and drops the capture
// waits for that (bounded; not on a library thread, whose own delivery the
// stop may wait for) and then gets a capture of its own.
template <class Fn>
int CQxDataCaptureEngine::_StartDevice(IQxDevice* device, Fn fn) {
    constexpr auto kLetGoWait = std::chrono::seconds(10);
    CQxRef<IQxDataCapture> cap;
    {
        std::unique_lock<std::mutex> lk(m_mapLock);
        if (!QxKernel::IsLibraryThread())
            m_letGoDone.wait_for(lk, kLetGoWait, [&] { return m_setLettingGo.count(device) == 0; });
        if (!_QueryCaptureLocked(device, cap.put(), true)) return keErrorCode_NotSupported;
        ++m_mapStarting[device];
    }
    const int rc = fn(cap.get());
    std::lock_guard<std::mutex> lk(m_mapLock);
    if (--m_mapStarting[device] == 0) m_mapStarting.erase(device);
    return rc;
}

int CQxDataCaptureEngine::RequestSurface(IQxDevice* device, IQxSurfaceCollection** out) {
    if (!device || !out) return keErrorCode_NullParam;
    return _Forward(device, true, [&](IQxDataCapture* c) { return c->RequestSurface(out); });
}
int CQxDataCaptureEngine::RequestSurface(IQxDataSource* source, IQxSurfaceCollection** out) {
    if (!source || !out) return keErrorCode_NullParam;
    return _Forward(source, true, [&](IQxDataCapture* c) { return c->RequestSurface(out); });
}
int CQxDataCaptureEngine::RequestData(IQxDevice* device, uint32_t type, IQxDetectResult** out) {
    if (!device || !out) return keErrorCode_NullParam;
    return _Forward(device, true, [&](IQxDataCapture* c) { return c->RequestData(type, out); });
}
int CQxDataCaptureEngine::RequestData(IQxDataSource* source, uint32_t type, IQxDetectResult** out) {
    if (!source || !out) return keErrorCode_NullParam;
    return _Forward(source, true, [&](IQxDataCapture* c) { return c->RequestData(type, out); });
}
int CQxDataCaptureEngine::StartCapture(IQxDevice* device, IQxDataCaptureCallBack* cb) {
    if (!device || !cb) return keErrorCode_NullParam;
    return _StartDevice(device, [&](IQxDataCapture* c) { return c->StartCapture(cb); });
}
int CQxDataCaptureEngine::StopCapture(IQxDevice* device) {
    if (!device) return keErrorCode_NullParam;
    return _Forward(device, false, [&](IQxDataCapture* c) { return c->StopCapture(); });
}

int CQxDataCaptureEngine::StartDetect(IQxDevice* device, uint32_t type, IQxDataCaptureCallBack* cb,
                                      IQxSignal** signal) {
    if (!device || !cb) return keErrorCode_NullParam;
    CQxRef<IQxSignal> local;
    int rc = _StartDevice(device, [&](IQxDataCapture* c) { return c->StartDetect(type, cb, local.put()); });
    if (local) {
        std::lock_guard<std::mutex> lk(m_listLock);
        m_vecSignal.push_back({QxShare(device), local});
    }
    if (signal) *signal = local.detach();
    return rc;
}
int CQxDataCaptureEngine::StartDetect(IQxDataSource* source, uint32_t type, IQxDataCaptureCallBack* cb,
                                      IQxSignal** signal) {
    if (!source || !cb) return keErrorCode_NullParam;
    return _Forward(source, true, [&](IQxDataCapture* c) { return c->StartDetect(type, cb, signal); });
}
int CQxDataCaptureEngine::StopDetect(IQxDevice* device) {
    if (!device) return keErrorCode_NullParam;
    return _Forward(device, false, [&](IQxDataCapture* c) { return c->StopDetect(); });
}
int CQxDataCaptureEngine::StopDetect(IQxDataSource* source) {
    if (!source) return keErrorCode_NullParam;
    return _Forward(source, false, [&](IQxDataCapture* c) { return c->StopDetect(); });
}

int CQxDataCaptureEngine::RemoveCacheSource(IQxUnknown* source) {
    CQxRef<IQxDataCapture> cap;  // released outside the lock: a capture's destructor may end its stream
    {
        std::lock_guard<std::mutex> lk(m_mapLock);
        auto it = m_mapCapture.find(source);
        if (it == m_mapCapture.end()) return 0;
        cap = std::move(it->second);
        m_mapCapture.erase(it);
    }
    return 0;
}

void IQxDataCaptureEngine::LetGoCapture(IQxDevice* device, IQxDataCaptureCallBack* cb, bool stop) {
    if (ServesOther(device, cb)) return;
    if (stop) StopCapture(device);
    RemoveCacheSource(device);
}

// As the default, but one check under the map lock against the starts in
// flight: a start that took the capture from the cache before the removal
// would run on a capture whose last reference (its destructor ends the
// stream) goes when that start returns, and the stop would end its stream.
void CQxDataCaptureEngine::LetGoCapture(IQxDevice* device, IQxDataCaptureCallBack* cb, bool stop) {
    CQxRef<IQxDataCapture> cap, cached;  // released outside the lock
    {
        std::lock_guard<std::mutex> lk(m_mapLock);
        auto it = m_mapCapture.find(device);
        if (it == m_mapCapture.end() || m_mapStarting.count(device) || it->second->ServesOther(cb)) return;
        cap = it->second;
        m_setLettingGo.insert(device);
    }
    if (stop) cap->StopCapture();
    {
        std::lock_guard<std::mutex> lk(m_mapLock);
        auto it = m_mapCapture.find(device);
        // A start that did not wait (from a library thread) keeps it.
        if (it != m_mapCapture.end() && it->second == cap && !m_mapStarting.count(device)) {
            cached = std::move(it->second);
            m_mapCapture.erase(it);
        }
    }
    // The capture goes (its destructor may end the device's stream) before
    // the starts that wait go on.
    cached.reset();
    cap.reset();
    {
        std::lock_guard<std::mutex> lk(m_mapLock);
        m_setLettingGo.erase(device);
    }
    m_letGoDone.notify_all();
}

bool CQxDataCaptureEngine::ServesOther(IQxUnknown* source, IQxDataCaptureCallBack* cb) {
    CQxRef<IQxDataCapture> cap;
    return _QueryCapture(source, cap.put(), false) && cap->ServesOther(cb);
}

void CQxDataCaptureEngine::QueryProcSignal(std::vector<SQxWaitSignalInfo>& out) {
    std::vector<SQxWaitSignalInfo> copy;
    {
        std::lock_guard<std::mutex> lk(m_listLock);
        copy = m_vecSignal;
    }
    std::set<IQxSignal*> marked;
    std::vector<SQxWaitSignalInfo> closed;
    for (auto& e : copy) {
        int w = e.pSignal->Wait(0);
        if (w == keSignalWait_Signaled) {
            out.push_back(e);  // references of the caller's own
            marked.insert(e.pSignal.get());
        } else if (w == keSignalWait_Closed) {
            marked.insert(e.pSignal.get());
            closed.push_back(e);
        }
    }
    if (marked.empty()) return;
    {
        std::lock_guard<std::mutex> lk(m_listLock);
        for (auto it = m_vecSignal.begin(); it != m_vecSignal.end() && !marked.empty();) {
            if (marked.erase(it->pSignal.get()))
                it = m_vecSignal.erase(it);
            else
                ++it;
        }
    }
    // Dropped only after pruning (copy and closed hold theirs until here), so
    // no freed signal's address can match a new entry.
    closed.clear();
    copy.clear();
}
