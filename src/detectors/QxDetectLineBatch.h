// What the detectors that frame laser lines into batches share: the queue
// between the capture engine's thread and the tool's own thread (at most 500
// lines), the processing loop with its X offset from the belt speed, the
// framing of runs of lines with material (Unknown, Begin Work, Work, End
// Work), the switch of automatic detection and the single-shot line.
//
// A tool derives from CQxDetectLineBatch<its interface, its algorithm> and
// supplies _OnLine (one line, after the X offset and the flip were applied)
// and, where it needs them, _OnStarted and _OnStopped.
//
// Threads: lines arrive on the capture engine's thread; _OnLine runs on the
// tool's thread. A sink callback may stop or release the tool: the tool
// never waits for its own thread, and a last release there defers the
// deletion until the callback has returned.
#pragma once
#include <atomic>
#include <cmath>
#include <initializer_list>
#include <list>
#include <mutex>
#include <vector>

#include "algo/QxEyeAlgoInterfaces.h"
#include "detect/QxDetectInterfaces.h"
#include "detect/QxDetectSuites.h"
#include "device/QxLaserResultAfterProcParam.h"
#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxThread.h"

namespace QxLineBatch {
constexpr size_t kMaxQueued = 500;
constexpr uint32_t kFramingLines = 10;    // more than this many lines change the state
constexpr uint32_t kSwitchWaitMs = 5000;  // how long a start or stop waits for the loop

// The batch states; the values of the aggregate and grain statuses.
enum EStatus : uint32_t { Unknown = 0, BeginWork = 1, Work = 2, EndWork = 3 };

// The points of a line with z below threshold, renumbered from 0, into kept;
// true when the mean z of all points lies below threshold (a line without
// points shows no material).
bool FilterLine(IQxDetectLaserResult* line, double threshold, std::vector<SQxLv3DPosition>& kept);

// Reads the text profile "<name>.ini" of the current directory (nothing
// when it is missing): a line (up to 255 characters) holding a key is
// scanned as "<key>:%d" into its value; a key that does not scan keeps its
// value, a later line wins.
struct SProfileKey {
    const char* key;
    uint32_t* value;
};
void ReadProfile(const char* name, std::initializer_list<SProfileKey> keys);

// The creation and deletion entries of an algorithm library's object, looked
// up once per process and kept for every object.
struct SCoreEntries {
    using FnCreate = void* (*)();
    using FnDelete = void (*)(void*);
    int row;
    const char* createName;
    const char* deleteName;
    std::atomic<FnCreate> create{nullptr};
    std::atomic<FnDelete> del{nullptr};
};
// A new library object of the loaded row; null when an entry is missing or
// the creation entry answers null.
void* CreateCore(SCoreEntries& entries);
void DeleteCore(SCoreEntries& entries, void* core);

// Waits in 1 ms steps while pred holds, at most ms; false on time-out.
template <class Pred>
bool WaitWhile(Pred pred, uint32_t ms) {
    for (uint32_t i = 0; pred(); ++i) {
        if (i >= ms) return false;
        QxClock::SleepMs(1);
    }
    return true;
}

// Forwards the capture engine's lines to a tool until the tool detaches.
class CQxCaptureForward final : public IQxDataCaptureCallBack {
public:
    using Fn = void (*)(void* tool, IQxDetectResult* result);
    CQxCaptureForward(void* tool, Fn fn) : m_pTool(tool), m_fn(fn) {}
    void Detach() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pTool = nullptr;
    }
    void OnCaptureSurface(IQxUnknown*, IQxSurfaceCollection*, const SQxOutputFrameProps&) override {}
    void OnCaptureResultData(IQxUnknown*, IQxDetectResult* result) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pTool) m_fn(m_pTool, result);
    }
    void OnOutputUnknownData(IQxUnknown*, IQxDataBlock*) override {}

private:
    std::mutex m_mutex;
    void* m_pTool;  // no reference
    Fn m_fn;
};
}  // namespace QxLineBatch

template <class I, class A>
class CQxDetectLineBatch : public I {
public:
    using EStatus = QxLineBatch::EStatus;

    // The last release on the tool's own thread leaves the deletion to the
    // loop, which hands it to another thread once the callback has returned.
    uint32_t Release() override {
        const uint32_t n = this->m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) {
            if (QxKernel::IsCurrentThread(m_pProcessThread.get())) {
                m_bOrphaned = true;
            } else {
                _Shutdown();
                delete this;
            }
        }
        return n;
    }

    void GetResolution(SQxVideoResolution& res) override {
        if (dynamic_cast<IQxEyeDevice*>(m_pDevice.get())) m_pDevice->GetResolution(res);
    }

    int Detect() override {
        m_pDetectResult.reset();
        if (!m_pCaptureEngine || !m_pDevice) return keErrorCode_NullParam;
        CQxRef<IQxDetectResult> r;
        const int rc = m_pCaptureEngine->RequestData(m_pDevice.get(), keDetectType_Laser, r.put());
        if (rc == 0)
            if (auto* line = dynamic_cast<IQxDetectLaserResult*>(r.get()))
                m_pDetectResult = CQxRef<IQxDetectLaserResult>::Share(line);
        return rc;
    }

    // 1 with the single-shot line, else 0 (keErrorCode_NullParam without out).
    int GetDetectResult(IQxDetectResult** out) override {
        if (!out) return keErrorCode_NullParam;
        *out = QxSafeAddRef(static_cast<IQxDetectResult*>(m_pDetectResult.get()));
        return *out ? 1 : 0;
    }

    void RegisterResultSink(IQxEyeDeviceSink* sink) override {
        std::lock_guard<std::mutex> lock(m_mutexSink);
        m_pResultSink = CQxRef<IQxEyeDeviceSink>::Share(sink);
    }

    void UnRegisterResultSink() override {
        CQxRef<IQxEyeDeviceSink> old;
        std::lock_guard<std::mutex> lock(m_mutexSink);
        old = std::move(m_pResultSink);
    }

    int QueryAlgo(IQxEyeAlgo** out) override {
        if (!out) return keErrorCode_InvalidParam;
        *out = QxSafeAddRef(static_cast<IQxEyeAlgo*>(m_pAlgo.get()));
        return *out ? 0 : keErrorCode_NoAlgo;
    }

    bool IsAutoDetecting() override { return m_bRunning; }
    void SetFlip(uint32_t flip) override { m_nFlip = flip; }

    // Every start frames from a clean state; a stop waits (bounded) until
    // the loop has left its working state and empties the queue.
    int EnableAutoDetect(bool on) override {
        if (!m_pCaptureEngine || !m_pDevice) return keErrorCode_NullParam;
        std::unique_lock<std::mutex> lock(m_mutexSwitch, std::defer_lock);
        const bool self = QxKernel::IsCurrentThread(m_pProcessThread.get());
        if (!self) lock.lock();
        if (m_bRunning == on) return 0;
        if (on) {
            m_nDataFrames = m_nEmptyFrames = 0;
            m_eStatus = QxLineBatch::Unknown;
            m_bResetOffset = true;
            m_bAcceptFrames = true;
            const int rc =
                m_pCaptureEngine->StartDetect(m_pDevice.get(), keDetectType_Laser, m_pCaptureCB.get(), nullptr);
            if (rc != 0) return rc;
            m_bRunning = true;
            _OnStarted();
            m_pWorkEvent->Set();
            if (!self && !QxLineBatch::WaitWhile([&] { return m_eThreadStatus != 2 && m_eThreadStatus != 4; },
                                                 QxLineBatch::kSwitchWaitMs))
                QxLogUtils::PrintLog(1, "%s: Start Not Seen By The Loop In %u ms", m_szName,
                                     QxLineBatch::kSwitchWaitMs);
            return 0;
        }
        const int rc = m_pCaptureEngine->StopDetect(m_pDevice.get());
        m_pWorkEvent->Reset();
        if (!self && !QxLineBatch::WaitWhile([&] { return m_eThreadStatus == 2; }, QxLineBatch::kSwitchWaitMs))
            QxLogUtils::PrintLog(1, "%s: Stop Not Seen By The Loop In %u ms", m_szName, QxLineBatch::kSwitchWaitMs);
        m_bRunning = false;
        _ClearCaptureCache();
        _OnStopped();
        return rc;
    }

    // The capture engine's line: queued while a sink is registered and no
    // batch is computed (a full queue drops it).
    void OnCaptureResultData(IQxDetectResult* result) {
        {
            std::lock_guard<std::mutex> lock(m_mutexSink);
            if (!m_pResultSink) return;
        }
        auto* line = dynamic_cast<IQxDetectLaserResult*>(result);
        if (!line) return;
        if (!m_bAcceptFrames) {
            _ClearCaptureCache();
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutexFrames);
        if (m_FrameList.size() >= QxLineBatch::kMaxQueued) return;
        m_FrameList.push_back(CQxRef<IQxDetectLaserResult>::Share(line));
        m_bHasNewData = true;
    }

    EStatus GetFramingStatus() const { return m_eStatus; }

protected:
    explicit CQxDetectLineBatch(const char* name) : m_szName(name) {}
    ~CQxDetectLineBatch() override = default;

    // One line of a pass, after its X offset and flip; false ends the pass.
    virtual bool _OnLine(IQxDetectLaserResult* line, uint64_t timeStamp) = 0;
    virtual void _OnStarted() {}
    virtual void _OnStopped() {}

    // Keeps device and engine, loads the algorithm library of algoType,
    // makes the algorithm object with create(IQxEyeAlgo**), the capture
    // callback, the work event and the thread. False on any failure.
    template <class Create>
    bool _InitBase(IQxEyeAlgoFactory* factory, IQxDataCaptureEngine* engine, IQxDevice* device, int algoType,
                   Create&& create) {
        if (!device ||
            (device->GetDeviceType() != keDeviceType_Lumo && device->GetDeviceType() != keDeviceType_Lumotrix))
            return false;
        m_pDevice = CQxRef<IQxDevice>::Share(device);
        if (auto* lumo = dynamic_cast<IQxLumoDevice*>(device)) lumo->EnableCallBackMode(0);
        m_pCaptureEngine = CQxRef<IQxDataCaptureEngine>::Share(engine);
        if (!factory || factory->LoadAlgo(algoType, device) != 0) return false;
        CQxRef<IQxEyeAlgo> algo;
        if (!create(algo.put())) return false;
        m_pAlgo = CQxRef<A>::Share(dynamic_cast<A*>(algo.get()));
        if (!m_pAlgo) return false;
        m_pCaptureCB = CQxRef<IQxDataCaptureCallBack>(new (std::nothrow) QxLineBatch::CQxCaptureForward(
            this,
            [](void* tool, IQxDetectResult* r) { static_cast<CQxDetectLineBatch*>(tool)->OnCaptureResultData(r); }));
        if (!m_pCaptureCB) return false;
        if (!QxKernel::QxCreateEvent(m_pWorkEvent.put(), true, false) || !m_pWorkEvent) return false;
        if (!QxKernel::QxCreateThread(m_pProcessThread.put()) || !m_pProcessThread) return false;
        m_pProcessThread->Bind([this](IQxEvent* stop) { _OnProcessLoop(stop); }, m_szName);
        m_pProcessThread->SetLevel(4);
        return m_pProcessThread->Start();
    }

    // The next state for a line with or without material, stored; changed
    // tells whether it differs from the state before. The counters start
    // afresh at Begin Work and End Work; Unknown and End Work restart the X
    // offset before the next line.
    EStatus _Frame(bool material, bool& changed) {
        EStatus s = m_eStatus;
        switch (m_eStatus) {
            case QxLineBatch::Unknown:
                m_nDataFrames = material ? m_nDataFrames + 1 : 0;
                if (m_nDataFrames > QxLineBatch::kFramingLines) {
                    s = QxLineBatch::BeginWork;
                    QxLogUtils::PrintLog(3, "Begin Work");
                }
                break;
            case QxLineBatch::BeginWork:
            case QxLineBatch::Work:
                s = QxLineBatch::Work;
                m_nEmptyFrames = material ? 0 : m_nEmptyFrames + 1;
                if (m_nEmptyFrames > QxLineBatch::kFramingLines) s = QxLineBatch::EndWork;
                break;
            default:
                s = QxLineBatch::Unknown;
                break;
        }
        changed = s != m_eStatus;
        if (changed) {
            static const char* const texts[] = {"Unknown", "Begin Work", "Work", "End Work"};
            QxLogUtils::PrintLog(3, "%s", texts[s]);
            m_eStatus = s;
            if (s == QxLineBatch::BeginWork || s == QxLineBatch::EndWork) m_nDataFrames = m_nEmptyFrames = 0;
        }
        if (s == QxLineBatch::Unknown || s == QxLineBatch::EndWork) m_bResetOffset = true;
        return s;
    }

    // Runs fn (the algorithm's count of a batch) while arriving lines are
    // dropped.
    template <class Fn>
    void _Computing(Fn&& fn) {
        m_bAcceptFrames = false;
        fn();
        m_bAcceptFrames = true;
    }

    void _Output(IQxDetectResult* r) {
        CQxRef<IQxEyeDeviceSink> sink;
        {
            std::lock_guard<std::mutex> lock(m_mutexSink);
            sink = m_pResultSink;
        }
        if (sink) sink->OutputResult(r);
    }

    // Stores the belt speed (mm/s; negative runs reverse). Codes:
    // keErrorCode_Busy while detecting.
    int _SetRunSpeed(double speed) {
        if (m_bRunning) return keErrorCode_Busy;
        m_dRunSpeed = speed;
        return 0;
    }

    const SQxLaserResultAfterProcParam& _AfterProc() const { return m_sAfterProcParam; }

    CQxRef<A> m_pAlgo;
    std::atomic<double> m_dFilterHeight{0.0};

private:
    // Before the deletion: the stream stops feeding, the thread ends.
    void _Shutdown() {
        // A start-up that failed early has no capture callback yet.
        if (auto* cb = static_cast<QxLineBatch::CQxCaptureForward*>(m_pCaptureCB.get())) cb->Detach();
        if (m_pCaptureEngine && m_pDevice && m_bRunning) m_pCaptureEngine->StopDetect(m_pDevice.get());
        if (m_pProcessThread) {
            m_pProcessThread->Stop();
            m_pProcessThread->Wait(2000);
            m_pProcessThread.reset();
        }
        if (m_pCaptureEngine && m_pDevice) m_pCaptureEngine->LetGoCapture(m_pDevice.get(), m_pCaptureCB.get(), true);
        UnRegisterResultSink();
        _ClearCaptureCache();
    }

    void _ClearCaptureCache() {
        std::list<CQxRef<IQxDetectLaserResult>> gone;
        std::lock_guard<std::mutex> lock(m_mutexFrames);
        gone.swap(m_FrameList);
    }

    // X offset from the time since the previous line; a time stamp that runs
    // backwards (no wrap is known) gives a frame offset of 0 and a log line.
    bool _Line(IQxDetectLaserResult* line, uint64_t& last, bool& known) {
        if (m_bResetOffset.exchange(false)) {
            m_sAfterProcParam.dXOffset = m_sAfterProcParam.dFrameOffset = 0.0;
            known = false;
        }
        const uint64_t t = line->GetTimeStamp();
        if (known) {
            if (t >= last) {
                m_sAfterProcParam.dFrameOffset = double(t - last) * m_dRunSpeed * 1e-6;
            } else {
                QxLogUtils::PrintLog(2, "%s: Time Stamp Runs Back %llu -> %llu", m_szName, (unsigned long long)last,
                                     (unsigned long long)t);
                m_sAfterProcParam.dFrameOffset = 0.0;
            }
            m_sAfterProcParam.dXOffset += m_sAfterProcParam.dFrameOffset;
        }
        last = t;
        known = true;
        m_sAfterProcParam.nFlip = m_nFlip;
        line->ProcessResult(m_sAfterProcParam);
        return _OnLine(line, t);
    }

    void _OnProcessLoop(IQxEvent* stop) {
        std::list<CQxRef<IQxDetectLaserResult>> local;
        bool idle = true, known = false;
        uint64_t last = 0;
        while (!stop->Wait(1)) {
            if (!m_pWorkEvent->Wait(1)) {
                if (!idle) {
                    local.clear();
                    m_eThreadStatus = 3;
                    idle = true;
                }
                continue;
            }
            if (idle) {
                m_sAfterProcParam.dXOffset = m_sAfterProcParam.dFrameOffset = 0.0;
                known = false;
                m_eThreadStatus = 2;
                idle = false;
            }
            if (!m_bHasNewData) QxClock::SleepMs(1);
            {
                std::lock_guard<std::mutex> lock(m_mutexFrames);
                local.swap(m_FrameList);
                m_bHasNewData = false;
            }
            for (auto& line : local) {
                if (stop->Wait(0) || m_bOrphaned || !_Line(line.get(), last, known)) break;
            }
            local.clear();
            if (m_bOrphaned) {
                // Released by a callback: the last reference is dropped on
                // another thread, whose deletion waits for this loop to return.
                m_eThreadStatus = 4;
                this->m_nRef.store(1, std::memory_order_release);
                QxKernel::ReleaseOffLibraryThread(this);
                return;
            }
        }
        m_eThreadStatus = 4;
    }

    const char* m_szName;
    CQxRef<IQxDevice> m_pDevice;
    CQxRef<IQxDataCaptureEngine> m_pCaptureEngine;
    std::mutex m_mutexSink;  // guards m_pResultSink
    CQxRef<IQxEyeDeviceSink> m_pResultSink;
    CQxRef<IQxDetectLaserResult> m_pDetectResult;
    CQxRef<IQxThread> m_pProcessThread;
    CQxRef<IQxEvent> m_pWorkEvent;
    std::atomic<bool> m_bHasNewData{false};
    std::atomic<int> m_eThreadStatus{1};  // 2 working, 3 idle, 4 ended
    std::mutex m_mutexFrames;
    std::list<CQxRef<IQxDetectLaserResult>> m_FrameList;
    EStatus m_eStatus = QxLineBatch::Unknown;
    uint32_t m_nDataFrames = 0;
    uint32_t m_nEmptyFrames = 0;
    std::atomic<bool> m_bAcceptFrames{true};
    SQxLaserResultAfterProcParam m_sAfterProcParam;  // the loop's own
    std::atomic<uint32_t> m_nFlip{0};                // copied into it per line
    std::atomic<double> m_dRunSpeed{0.0};
    std::atomic<bool> m_bResetOffset{true};
    std::atomic<bool> m_bRunning{false};   // this tool's own detection runs
    std::atomic<bool> m_bOrphaned{false};  // released inside a callback of the loop
    std::mutex m_mutexSwitch;              // one EnableAutoDetect at a time
    CQxRef<IQxDataCaptureCallBack> m_pCaptureCB;
};
