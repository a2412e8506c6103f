/*
 * Runs a group of laser sensors as one source of line results. The group is read once for the
 * transform, Y range and order of its sensors and for its single master, the sensor with index 0.
 * On a start each sensor gets a queue of its own, which its callbacks fill and the result calls
 * drain, either pairing frames of equal index across the queues or handing out one queue's frame
 * alone. In one-by-one mode a task thread waits for the running sensor's signal and starts the
 * next. m_mutexCallBack is held wherever the queue list changes, m_mutexScan covers the scan state
 * and the listener, and every queue locks its own frames. Sensors have to be stopped before their
 * queues are freed, because they deliver into them by plain pointer.
 */
#include "multidevice/QxMultiEyeSourceData.h"

#include <cstring>

#include "detect/QxDetectLaserLineResult.h"
#include "detect/QxLumoLaserGeometry.h"
#include "kernel/QxClock.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxStringUtils.h"
#include "kernel/QxSurfaceCollection.h"
#include "kernel/QxTestFactory.h"
#include "kernel/QxVerifyUtils.h"
#include "multidevice/QxMulDevDataReader.h"

namespace {
// Stands in for both ends of the Y range when a sensor's range cannot be read, so that no real
// coordinate is cut off.
constexpr double kNoYRange = 9999999999999.0;
constexpr uint32_t kLaserStandardSize = kQxLaserStandardSize;
constexpr uint32_t kLaserStandardCheck = kQxLaserStandardCheck;  // XOR of bytes 0-103
constexpr uint32_t kDropLogEvery = 256;

// The laser-device role of a sensor.
IQxLumoDevice* Laser(IQxDevice* d) {
    if (!d) return nullptr;
    // The type is tested before the cast, so a device of another type is no laser device here even
    // if it has the interface; the cast can still give null for a listed type.
    const uint32_t t = d->GetDeviceType();
    return t == keDeviceType_Lumo || t == keDeviceType_Lumotrix ? dynamic_cast<IQxLumoDevice*>(d) : nullptr;
}

// A sensor of the group in the roles the source uses: a laser device through
// its own operations, a control board through the board operations of the
// same role. Neither (a smart camera, an unknown kind) is false.
class CQxGroupMember {
public:
    // At most one of the two pointers gets set, as the board cast is tried only when the laser
    // cast gave null. The member takes no reference, so the device has to outlive it; it is meant
    // as a short-lived local.
    explicit CQxGroupMember(IQxDevice* d)
        : m_pLaser(Laser(d)), m_pBoard(!m_pLaser && QxIsBoardDevice(d) ? dynamic_cast<IQxNubraDevice*>(d) : nullptr) {}
    explicit operator bool() const { return m_pLaser || m_pBoard; }
    bool IsBoard() const { return m_pBoard != nullptr; }
    bool Busy() { return m_pLaser ? m_pLaser->IsAutoDetecting() : m_pBoard && m_pBoard->IsCapturing(); }
    bool PicMode() {
        return (m_pLaser ? m_pLaser->IsEnableTransPicMode() : m_pBoard ? m_pBoard->IsEnableTransPicMode() : 0) != 0;
    }
    int SetPicMode(bool on) {
        return Call(&IQxLumoDevice::EnableTransPicMode, &IQxNubraDevice::EnableTransPicMode, uint8_t(on));
    }
    int Prepare() { return Call(&IQxLumoDevice::PreAutoDetect, &IQxNubraDevice::PreAutoDetect); }
    int Trigger(uint32_t mode) { return Call(&IQxLumoDevice::SetTriggerMode, &IQxNubraDevice::SetTriggerMode, mode); }
    int Begin(IQxEyeDeviceDataCallBack* queue, IQxSignal** signal) {
        if (m_pLaser) return m_pLaser->BeginGetAutoDetect(0, queue, signal);
        return m_pBoard ? m_pBoard->BeginGetAutoDetect(queue, signal) : int(keErrorCode_NotSupported);
    }
    int End() { return Call(&IQxLumoDevice::EndGetAutoDetect, &IQxNubraDevice::EndGetAutoDetect); }
    int Frame(IQxLumoResultBlock** out) { return Call(&IQxLumoDevice::Detect, &IQxNubraDevice::DetectLaser, out); }
    int SetThres(uint32_t t) {
        if (m_pLaser) return m_pLaser->SetLaserParam(t);
        return m_pBoard ? m_pBoard->SendCommand(keNubraDeviceCmd_SetLaserThres, &t, 4, 1, -1)
                        : int(keErrorCode_NotSupported);
    }
    // The threshold, 0 when it cannot be read.
    uint32_t Thres() {
        uint32_t v = 0;
        if (m_pLaser) return m_pLaser->GetLaserParam(v) == 0 ? v : 0;
        if (m_pBoard && m_pBoard->QueryCommand(keNubraDeviceCmd_GetLaserThres, nullptr, 0, &v, 4) == 0) return v;
        return 0;
    }
    // One laser frame of the sensor as a laser result (the master's laser standard).
    int FrameResult(CQxRef<IQxDetectLaserResult>& out) {
        // A return of 0 does not promise a result: a board's answer may be of another kind, and a
        // laser device may hand back no block. The caller has to test out as well.
        CQxRef<IQxDetectResult> r;
        if (m_pBoard) {
            const int32_t param[2] = {10, 1};
            const int rc = m_pBoard->RequestDetectData(param, sizeof param, r.put());
            if (rc != 0) return rc;
            out = QxShare(dynamic_cast<IQxDetectLaserResult*>(r.get()));
            return 0;
        }
        CQxRef<IQxLumoResultBlock> block;
        const int rc = Frame(block.put());
        if (rc != 0) return rc;
        if (block) CQxDetectLaserLineResult::CreateInstance(true, block.get(), out.put());
        return 0;
    }

private:
    // Forwards to the operation that fits the sensor's role. Both operations are given the same
    // arguments, so only calls with matching parameters in both interfaces can go through here;
    // the others branch by hand.
    template <class L, class B, class... A>
    int Call(L laserOp, B boardOp, A... args) {
        if (m_pLaser) return (m_pLaser->*laserOp)(args...);
        return m_pBoard ? (m_pBoard->*boardOp)(args...) : int(keErrorCode_NotSupported);
    }
    // Has to stay declared before m_pBoard: members are initialised in declaration order, and the
    // initialiser of m_pBoard reads m_pLaser.
    IQxLumoDevice* m_pLaser;
    IQxNubraDevice* m_pBoard;
};

bool DebugTransPic() {
    IQxDebugProfile* p = QxQueryDebugProfile();
    return p && p->IsEnableTransPic();
}

// The pairs of one frame (their references go with the list).
struct SQxPairList {
    std::vector<SQxBlockResultPair> v;
};

// Inserts before the first pair of a greater order; equal orders keep their
// insertion order.
void _InsertResultPair(std::vector<SQxBlockResultPair>& pairs, const SQxBlockResultPair& pair) {
    // Inserting order 1 into 1, 3 walks past the first 1 and stops at 3, giving 1, 1, 3. A sensor
    // whose order could not be read has -1 and so lands ahead of those numbered from 0 up.
    auto it = pairs.begin();
    while (it != pairs.end() && it->nOrder <= pair.nOrder) ++it;
    pairs.insert(it, pair);
}

SQxBlockResultPair MakePair(CQxMultiEyeDeviceDataCallBack* q, _SQxRecvFrameInfo& frame) {
    SQxBlockResultPair pair;
    pair.pResultBlock = frame.pResultBlock;
    double yr[2] = {0, 0};
    // The flag is the one the queue was made with: 0 for the master when all sensors run at once,
    // 1 for the other sensors, and 1 for every sensor, master included, when they run one by one.
    pair.bHasMatrix = q->QueryConvertMatrix(pair.dMatrix, yr) ? 1 : 0;
    pair.dYRangeMin = yr[0];
    pair.dYRangeMax = yr[1];
    pair.nOrder = q->QueryOrder();
    pair.pDevice = QxShare(q->QueryDevice());
    return pair;
}
}  // namespace

// The sensor's index, transform and Y range (open when unreadable); -1, with
// the reader detached, for a sensor without multi-device data.
static int ReadPlace(CQxMulDevDataReader& reader, CQxMultiEyeSourceData::_SQxDeviceSourceInfo& info) {
    const int idx = reader.GetMultiDeviceIdx(info.dMatrix);
    if (idx == -1) {
        QxLogUtils::PrintLog(1, "This Device is not multidevMode");
        reader.DetachDevice();
        return -1;
    }
    double yr[2] = {0, 0};
    // An unreadable range is no error: the sensor stays in the group with its whole line in use.
    // Only a missing index makes the read fail.
    if (reader.ReadMultiDeviceYRange(yr) != 0) {
        yr[0] = -kNoYRange;
        yr[1] = kNoYRange;
    }
    info.dYRangeMin = yr[0];
    info.dYRangeMax = yr[1];
    return idx;
}

// ---- the queue of one sensor ----

CQxMultiEyeDeviceDataCallBack::CQxMultiEyeDeviceDataCallBack(uint8_t hasMatrix, const double* matrix, double yMin,
                                                             double yMax, int32_t order, IQxDevice* device,
                                                             const SQxMulDevQueueLimits& limits)
    : m_dYRangeMin(yMin),
      m_dYRangeMax(yMax),
      m_bHasMatrix(hasMatrix),
      m_nOrder(order),
      m_pDevice(QxShare(device)),
      m_sLimits(limits) {
    std::memcpy(m_dMatrix, matrix, sizeof m_dMatrix);
    // A depth limit of 0 counts as 1, as the frame just appended is kept in any case.
    if (m_sLimits.nMaxDepth == 0) m_sLimits.nMaxDepth = 1;
}

CQxMultiEyeDeviceDataCallBack::~CQxMultiEyeDeviceDataCallBack() {
    for (auto& f : m_listFrame) ReleaseFrame(f);
    m_listFrame.clear();
    m_pDevice.reset();
}

// Drops the references only; the index and time stamps stay, which lets the pairing code read the
// frame index after the release.
void CQxMultiEyeDeviceDataCallBack::ReleaseFrame(_SQxRecvFrameInfo& f) {
    f.pLeftSurface.reset();
    f.pRightSurface.reset();
    f.pResultBlock.reset();
}

// Makes room first and appends afterwards, so the newest frame is the one that survives. With a
// limit of 3 and three frames waiting, the oldest goes and the depth is 3 again. Frames older than
// the age limit go too, even when the queue is not full; an age limit of 0 turns that test off.
void CQxMultiEyeDeviceDataCallBack::_Append(_SQxRecvFrameInfo&& frame) {
    // The age is measured with the local clock on arrival, not with the sensor's time stamp, so
    // both sides of the comparison below come from the same clock.
    frame.nArrivalMs = QxClock::NowMs();
    std::list<_SQxRecvFrameInfo> dropped;
    uint64_t droppedIndex = 0;
    {
        std::lock_guard<std::mutex> lk(m_mutexFrame);
        while (!m_listFrame.empty() &&
               (m_nDepth >= m_sLimits.nMaxDepth ||
                (m_sLimits.nMaxAgeMs && frame.nArrivalMs - m_listFrame.front().nArrivalMs > m_sLimits.nMaxAgeMs))) {
            droppedIndex = m_listFrame.front().nFrameIndex;
            // Splicing moves the list node without destroying the frame, so no reference is given
            // up while the lock is held.
            dropped.splice(dropped.end(), m_listFrame, m_listFrame.begin());
            --m_nDepth;
        }
        m_listFrame.push_back(std::move(frame));
        ++m_nDepth;
    }
    // Released and logged outside the lock; one line per run of drops.
    for (auto& f : dropped) {
        const uint64_t n = m_nDropped.fetch_add(1) + 1;
        // Logs drops 1, 256, 512 and so on, which keeps a reader that has fallen behind from
        // flooding the log. The index printed is that of the last frame dropped by this append.
        if (n == 1 || n % kDropLogEvery == 0)
            QxLogUtils::PrintLog(2, "Multi-device queue of device %p full: dropped frame %llu (%llu dropped)",
                                 static_cast<void*>(m_pDevice.get()), static_cast<unsigned long long>(droppedIndex),
                                 static_cast<unsigned long long>(n));
        ReleaseFrame(f);
    }
}

// Blocks that are not laser results are ignored. The frame gets no surfaces, just as a frame from
// OnOutputSurface gets no result block.
void CQxMultiEyeDeviceDataCallBack::OnOutputResultBlock(IQxDataBlock* block) {
    auto* b = dynamic_cast<IQxLumoResultBlock*>(block);
    if (!b) return;
    _SQxRecvFrameInfo f;
    f.nFrameIndex = b->GetFrameIndex();
    f.nTimeStamp = b->GetTimeStamp();
    f.pResultBlock = QxShare(b);
    _Append(std::move(f));
}

void CQxMultiEyeDeviceDataCallBack::OnOutputSurface(IQxSurface* left, IQxSurface* right,
                                                    const SQxOutputFrameProps& props) {
    _SQxRecvFrameInfo f;
    f.nFrameIndex = props.nFrameIndex;
    f.nTimeStamp = props.nTimeStamp;
    f.pLeftSurface = QxShare(left);
    f.pRightSurface = QxShare(right);
    _Append(std::move(f));
}

// Looks at the oldest frame without removing it, so that the caller can leave a frame queued after
// seeing its index. Pop takes it off.
bool CQxMultiEyeDeviceDataCallBack::Next(_SQxRecvFrameInfo& frame) {
    std::lock_guard<std::mutex> lk(m_mutexFrame);
    if (m_listFrame.empty()) return false;
    frame = m_listFrame.front();  // a reference of its own on each object
    return true;
}

bool CQxMultiEyeDeviceDataCallBack::Pop() {
    // The frame is moved out under the lock and released after it, so that objects destroyed here
    // do not hold up the sensor's callback.
    _SQxRecvFrameInfo f;
    {
        std::lock_guard<std::mutex> lk(m_mutexFrame);
        if (m_listFrame.empty()) return false;
        f = std::move(m_listFrame.front());
        m_listFrame.pop_front();
        --m_nDepth;
    }
    ReleaseFrame(f);
    return true;
}

// Either pointer may be null to skip that part. The matrix is filled in even when the return value
// says it is not to be applied.
bool CQxMultiEyeDeviceDataCallBack::QueryConvertMatrix(double* matrix, double* yRange) {
    if (matrix) std::memcpy(matrix, m_dMatrix, sizeof m_dMatrix);
    if (yRange) {
        yRange[0] = m_dYRangeMin;
        yRange[1] = m_dYRangeMax;
    }
    return m_bHasMatrix != 0;
}

size_t CQxMultiEyeDeviceDataCallBack::GetDepth() {
    // m_nDepth changes in the same locked sections as the list, so under the lock it equals the
    // number of queued frames.
    std::lock_guard<std::mutex> lk(m_mutexFrame);
    return m_nDepth;
}

// ---- the source ----

bool QxCreateMultiDetectLumoDataSource(IQxRandomMemBlockPool* memPool, IQxEyeAlgoFactory* algoFactory,
                                       IQxSurfacePool* surfacePool, const std::vector<IQxDevice*>& devices,
                                       IQxMultiDataSource** out) {
    return CQxMultiEyeSourceData::CreateInstance(memPool, algoFactory, surfacePool, devices, out);
}

bool CQxMultiEyeSourceData::CreateInstance(IQxRandomMemBlockPool* memPool, IQxEyeAlgoFactory* algoFactory,
                                           IQxSurfacePool* surfacePool, const std::vector<IQxDevice*>& devices,
                                           IQxMultiDataSource** out) {
    return QxHandOut(new (std::nothrow) CQxMultiEyeSourceData(), out,
                     [&](CQxMultiEyeSourceData* t) { return t->_Init(memPool, algoFactory, surfacePool, devices); });
}

CQxMultiEyeSourceData::~CQxMultiEyeSourceData() {
    // The thread goes first: it calls OnWorkEnd, which uses the device list, the queues and the
    // listener released below.
    if (m_pTaskThread) {
        m_pTaskThread->Stop();
        m_pTaskThread->Wait(2000);
    }
    m_pTaskThread.reset();
    m_pSurfacePool.reset();
    for (auto& d : m_vecDeviceInfo) d.pDevice.reset();
    m_pMasterDevice.reset();
    m_sMasterInfo.pDevice.reset();
    QxSafeDeleteObject(&m_pCaptureCallBack);
    _FreeQueues();
    m_pMemPool.reset();
    m_pNotify.reset();
    m_pScanSignal.reset();
}

// Collects the sensors in the order given and succeeds only with exactly one master among those
// read. A null device or one the reader cannot attach to is skipped, while a device of the
// excluded type or one without multi-device data ends the reading; the sensors collected up to
// there stay in the group.
bool CQxMultiEyeSourceData::_ReadGroup(const std::vector<IQxDevice*>& devices) {
    CQxMulDevDataReader reader;
    for (IQxDevice* d : devices) {
        if (!d) continue;
        if (d->GetDeviceType() == keDeviceType_Tavix) {
            QxLogUtils::PrintLog(1, "This Device is not laserDevice");
            break;
        }
        if (reader.AttachDevice(d) != 0) {
            reader.DetachDevice();
            continue;
        }
        _SQxDeviceSourceInfo info;
        const int idx = ReadPlace(reader, info);
        if (idx == -1) break;
        int order = -1;
        if (reader.ReadMultiDeviceOrder(order) != 0) order = -1;
        info.nOrder = order;
        if (idx == 0) {
            // A second sensor with index 0 makes the group ambiguous. Clearing the master makes
            // the method return false.
            if (m_pMasterDevice) {
                m_pMasterDevice.reset();
                reader.DetachDevice();
                break;
            }
            m_pMasterDevice = QxShare(d);
            m_sMasterInfo = info;
        }
        reader.DetachDevice();
        // The master is listed here too, so loops over m_vecDeviceInfo that mean the other sensors
        // have to compare with m_pMasterDevice.
        info.pDevice = QxShare(d);
        m_vecDeviceInfo.push_back(info);
    }
    return m_pMasterDevice != nullptr;
}

bool CQxMultiEyeSourceData::_Init(IQxRandomMemBlockPool* memPool, IQxEyeAlgoFactory* algoFactory,
                                  IQxSurfacePool* surfacePool, const std::vector<IQxDevice*>& devices) {
    if (devices.size() < 2) return false;
    (void)algoFactory;  // the group's data is read by our own reader
    m_pSurfacePool = QxShare(surfacePool);
    m_pMemPool = QxShare(memPool);
    // The group is complete before the thread is created, so the thread never sees the device list
    // while it is being filled.
    if (!_ReadGroup(devices)) return false;
    if (!QxKernel::QxCreateThread(m_pTaskThread.put()) || !m_pTaskThread) return false;
    m_pTaskThread->Bind([this](IQxEvent* stop) { _OnTaskThread(stop); }, "MultiEye Source Task");
    m_pTaskThread->SetLevel(2);
    return m_pTaskThread->Start();
}

void CQxMultiEyeSourceData::_OnTaskThread(IQxEvent* stop) {
    while (!stop->Wait(1)) {
        CQxRef<IQxSignal> sig;
        {
            std::lock_guard<std::mutex> lk(m_mutexScan);
            // Waits on a reference of its own, so that EndDetect can take the lock and drop the
            // signal during the wait.
            sig = m_pScanSignal;
        }
        if (sig && sig->Wait(1) == keSignalWait_Signaled) {
            bool current = false;
            {
                std::lock_guard<std::mutex> lk(m_mutexScan);
                // The scan may have been stopped or restarted since the copy was taken. Only a
                // signal that is still the current one may move the scan on; a stale one is
                // ignored.
                if (m_pScanSignal == sig) {
                    m_pScanSignal.reset();
                    current = true;
                }
            }
            // Called with the lock released, because OnWorkEnd takes m_mutexScan itself and
            // std::mutex cannot be locked twice by one thread.
            if (current) OnWorkEnd();
        }
        sig.reset();
        QxClock::SleepMs(10);
    }
}

// Moves a one-by-one scan to the next sensor. With three sensors the index goes 0, 1, 2, and the
// step to 3 ends the scan. A next sensor that fails to start ends it as well, and the listener is
// told the same in both cases.
void CQxMultiEyeSourceData::OnWorkEnd() {
    bool ended = false;
    {
        std::lock_guard<std::mutex> lk(m_mutexScan);
        if (!m_bScanning) return;
        ++m_nScanIndex;
        if (m_nScanIndex >= int32_t(m_vecDeviceInfo.size()) || _BeginDetectNext() != 0) {
            m_bScanning = false;
            ended = true;
        }
    }
    if (ended) {
        // The listener is copied under the lock and called outside it, so that it may call
        // SetNotify or EndDetect, which lock m_mutexScan, from within its handler.
        CQxRef<IQxMulDevNotify> n;
        {
            std::lock_guard<std::mutex> lk(m_mutexScan);
            n = m_pNotify;
        }
        if (n) n->OnChangeStatus(keMulDevWorkStatus_ScanEnded);
        n.reset();
    }
}

void CQxMultiEyeSourceData::SetNotify(IQxMulDevNotify* notify) {
    std::lock_guard<std::mutex> lk(m_mutexScan);
    m_pNotify = QxShare(notify);
}

bool CQxMultiEyeSourceData::QueryMasterDevice(IQxDevice** out) {
    if (!out) return false;
    return m_pMasterDevice.CopyTo(out);
}

bool CQxMultiEyeSourceData::QueryDevice(int index, IQxDevice** out) {
    if (!out || index < 0 || index >= int(m_vecDeviceInfo.size())) return false;
    return m_vecDeviceInfo[size_t(index)].pDevice.CopyTo(out);
}

bool CQxMultiEyeSourceData::IsSupportHighFrequenceFallingEdge() {
    // One sensor of another kind, or one without the support, is enough to turn the answer to
    // false for the whole group.
    for (auto& d : m_vecDeviceInfo) {
        auto* l = dynamic_cast<IQxLumotrixDevice*>(d.pDevice.get());
        if (!l || !l->IsSupportHighFrequenceFallingEdge()) return false;
    }
    return true;
}

std::vector<size_t> CQxMultiEyeSourceData::GetQueueDepths() {
    std::lock_guard<std::mutex> lk(m_mutexCallBack);
    std::vector<size_t> v;
    // The depths come in the order the queues were started: with all sensors running at once, the
    // master's is the last.
    for (auto* q : m_vecCallBack) v.push_back(q->GetDepth());
    return v;
}

// Sums the queues that exist now. The counts live in the queues, so the sum starts again from 0
// once EndDetect has freed them.
uint64_t CQxMultiEyeSourceData::GetDroppedFrames() {
    std::lock_guard<std::mutex> lk(m_mutexCallBack);
    uint64_t n = 0;
    for (auto* q : m_vecCallBack) n += q->GetDropCount();
    return n;
}

// ---- starting and stopping ----

CQxMultiEyeDeviceDataCallBack* CQxMultiEyeSourceData::_NewQueue(const _SQxDeviceSourceInfo& info, uint8_t hasMatrix) {
    // The caller owns the new queue: it goes either into m_vecCallBack, freed by _FreeQueues, or
    // into m_pCaptureCallBack. The transform and range are copied into it here.
    return new CQxMultiEyeDeviceDataCallBack(hasMatrix, info.dMatrix, info.dYRangeMin, info.dYRangeMax, info.nOrder,
                                             info.pDevice.get(), m_sQueueLimits);
}

int CQxMultiEyeSourceData::_StartQueue(const _SQxDeviceSourceInfo& info, uint8_t hasMatrix, IQxSignal** signal) {
    CQxGroupMember member(info.pDevice.get());
    if (!member) return keErrorCode_NotSupported;
    CQxMultiEyeDeviceDataCallBack* q = _NewQueue(info, hasMatrix);
    // Appended before the sensor starts, so no frame can outrun the reader's view.
    {
        std::lock_guard<std::mutex> lk(m_mutexCallBack);
        m_vecCallBack.push_back(q);
    }
    const int rc = member.Begin(q, signal);
    // A sensor that did not start leaves no queue behind, or the pairing would wait for frames
    // that never come. The queue is taken off the end, where it was appended above.
    if (rc != 0) {
        std::lock_guard<std::mutex> lk(m_mutexCallBack);
        m_vecCallBack.pop_back();
        delete q;
    }
    return rc;
}

void CQxMultiEyeSourceData::_FreeQueues() {
    // The list is emptied under the lock and the queues are deleted after it, so the depth and
    // drop counters find either the whole list or an empty one.
    std::vector<CQxMultiEyeDeviceDataCallBack*> v;
    {
        std::lock_guard<std::mutex> lk(m_mutexCallBack);
        v.swap(m_vecCallBack);
    }
    for (auto* q : v) delete q;
}

// Has to run before _PreDetect, which hands the saved mode to the sensors. Setting m_bStarted lets
// _StopSensors restore that mode, and the expected frame index goes back to 0 for the new run.
void CQxMultiEyeSourceData::_SaveMasterPicMode() {
    m_bSavedTransPicMode = CQxGroupMember(m_pMasterDevice.get()).PicMode();
    m_bStarted = true;
    m_nNextFrameIndex = 0;
}

int CQxMultiEyeSourceData::_PreDetect(IQxDevice* device, uint32_t triggerMode) {
    CQxGroupMember m(device);
    if (!m) return keErrorCode_NotSupported;
    if (m.Busy()) return keErrorCode_Busy;
    // Every sensor gets the master's image transfer mode, switched on in any case when the debug
    // profile asks for it.
    m.SetPicMode(m_bSavedTransPicMode || DebugTransPic());
    if (int rc = m.Prepare()) return rc;
    return m.Trigger(triggerMode);
}

int CQxMultiEyeSourceData::_PrePairDetect() {
    if (!m_pMasterDevice) return keErrorCode_NullParam;
    if (int rc = _PreDetect(m_pMasterDevice.get(), m_nExternTriggerMode)) return rc;
    // The other sensors follow the master's trigger mode: 10 for the master gives 10, and 1 or 2
    // gives 2. For the single type they get 1 whatever the master has.
    const uint32_t slave = m_eMulDevType == keMultiDevType_Single ? 1u : (m_nExternTriggerMode == 10 ? 10u : 2u);
    for (auto& d : m_vecDeviceInfo) {
        if (d.pDevice == m_pMasterDevice) continue;
        if (int rc = _PreDetect(d.pDevice.get(), slave)) return rc;
    }
    return 0;
}

// Goes on to the remaining sensors when one fails to stop, and returns the last error met. The
// image mode is put back only after a start has saved it, so a second call does not write it
// again.
int CQxMultiEyeSourceData::_StopSensors() {
    int result = 0;
    auto stop = [&](IQxDevice* d) {
        CQxGroupMember m(d);
        if (!m) return;
        const int rc = m.End();
        if (m_bStarted) m.SetPicMode(m_bSavedTransPicMode);
        if (rc != 0) result = rc;
    };
    stop(m_pMasterDevice.get());
    for (auto& d : m_vecDeviceInfo)
        if (d.pDevice != m_pMasterDevice) stop(d.pDevice.get());
    m_bStarted = false;
    return result;
}

int CQxMultiEyeSourceData::_BeginSameTimeDetect() {
    _SaveMasterPicMode();
    int rc = _PrePairDetect();
    for (size_t i = 0; rc == 0 && i < m_vecDeviceInfo.size(); ++i) {
        const auto& d = m_vecDeviceInfo[i];
        if (d.pDevice == m_pMasterDevice || !CQxGroupMember(d.pDevice.get())) continue;
        rc = _StartQueue(d, 1, nullptr);
    }
    if (rc == 0) {
        // The master's record may carry no device, since _ReadGroup copies it before the device is
        // filled in, so the local copy gets it here. The master starts last, when the other
        // sensors are already running with their queues in place.
        _SQxDeviceSourceInfo master = m_sMasterInfo;
        master.pDevice = m_pMasterDevice;
        rc = _StartQueue(master, 0, nullptr);
    }
    if (rc != 0) {
        // The sensors are stopped before their queues are deleted, as those started so far may
        // still be delivering.
        _StopSensors();
        _FreeQueues();
    }
    return rc;
}

int CQxMultiEyeSourceData::_BeginDetectNext() {
    // Under m_mutexScan.
    const auto& d = m_vecDeviceInfo[size_t(m_nScanIndex)];
    if (!CQxGroupMember(d.pDevice.get())) return 0;
    m_pScanSignal.reset();
    // The signal of the sensor started here becomes the current one, which the task thread waits
    // on to move the scan forward.
    const int rc = _StartQueue(d, 1, m_pScanSignal.put());
    // A failed step stops the sensors only: the queues may still be read and
    // go with the caller's EndDetect.
    if (rc != 0) _StopSensors();
    return rc;
}

int CQxMultiEyeSourceData::_BeginOneByOneDetect() {
    _SaveMasterPicMode();
    if (int rc = _PrePairDetect()) return rc;
    // Held until the first sensor has started and its signal is stored, so the task thread cannot
    // advance a half-prepared scan.
    std::lock_guard<std::mutex> lk(m_mutexScan);
    m_nScanIndex = 0;
    m_bScanning = true;
    const int rc = _BeginDetectNext();
    if (rc != 0) m_bScanning = false;
    return rc;
}

// The argument is ignored; _IsOneByOne alone decides how the group is run.
int CQxMultiEyeSourceData::BeginDetect(uint32_t) {
    return _IsOneByOne() ? _BeginOneByOneDetect() : _BeginSameTimeDetect();
}

int CQxMultiEyeSourceData::EndDetect() {
    int rc;
    {
        // Clearing the scan state and stopping the sensors under one lock keeps the task thread
        // from starting the next sensor in between.
        std::lock_guard<std::mutex> lk(m_mutexScan);
        m_bScanning = false;
        m_pScanSignal.reset();
        rc = m_pMasterDevice ? _StopSensors() : keErrorCode_NullParam;
    }
    // After a failed stop a sensor may still deliver into its queue, so the queues are kept and a
    // later EndDetect can try again.
    if (rc == 0) _FreeQueues();
    return rc;
}

// ---- results ----

int CQxMultiEyeSourceData::GetDetectResult(IQxDetectResult** out, IQxEvent* event) {
    if (!out) return keErrorCode_NullParam;
    *out = nullptr;
    return _IsHffeMode() ? _GetDetectResultForHffeMode(out, event) : _GetDetectResult(out, event);
}

// Takes the frame with the expected index from each queue in turn, waiting where it has not
// arrived, and builds one result from all of them. Older frames are discarded on the way; a newer
// one means that the expected frame is gone from that queue, and this line is given up.
int CQxMultiEyeSourceData::_GetDetectResult(IQxDetectResult** out, IQxEvent* event) {
    // With no sensor started there is nothing to pair: no empty lines.
    if (m_vecCallBack.empty()) return -1;
    const uint64_t expected = m_nNextFrameIndex;
    uint64_t last = 0;
    int code = 0;
    SQxPairList pairs;
    pairs.v.reserve(m_vecCallBack.size());
    const uint64_t startMs = QxClock::NowMs();
    for (CQxMultiEyeDeviceDataCallBack* q : m_vecCallBack) {
        if (event && event->Wait(0)) return -1;
        for (;;) {
            _SQxRecvFrameInfo frame;
            while (!q->Next(frame)) {
                if (event && event->Wait(0)) return -1;
                // Without a stop event the wait is bounded by the queues' age bound.
                if (!event && QxClock::NowMs() - startMs > std::max<uint32_t>(m_sQueueLimits.nMaxAgeMs, 1)) return -1;
                QxClock::SleepMs(1);
            }
            // Say 5 is expected, the first queue delivers 5 and the second starts at 7. The call
            // returns -1 and the next one expects 8, so the frames up to 7 still waiting in either
            // queue are discarded there as older and the queues are in step again.
            if (frame.nFrameIndex > expected) {
                last = frame.nFrameIndex;
                CQxMultiEyeDeviceDataCallBack::ReleaseFrame(frame);
                code = -1;
                break;
            }
            if (frame.nFrameIndex < expected) {
                CQxMultiEyeDeviceDataCallBack::ReleaseFrame(frame);
                q->Pop();
                continue;
            }
            q->Pop();
            // The queues are visited in start order, but the result needs the sensors in their
            // configured order, hence the sorted insertion.
            _InsertResultPair(pairs.v, MakePair(q, frame));
            CQxMultiEyeDeviceDataCallBack::ReleaseFrame(frame);
            last = frame.nFrameIndex;
            break;
        }
        if (code != 0) break;
    }
    m_nNextFrameIndex = last + 1;
    if (code == 0 && (!CQxLumoDetectMulDevLaserResult::CreateInstance(m_pMemPool.get(), pairs.v, m_bEnableCalcMatrix,
                                                                      m_bUseAllPointData, m_eOverlayProcessType, out) ||
                      !*out))
        code = -1;
    return code;
}

int CQxMultiEyeSourceData::_GetDetectResultForHffeMode(IQxDetectResult** out, IQxEvent* event) {
    // Held until the result is built, so _FreeQueues cannot delete the queue in use. The call does
    // not wait for frames: with all queues empty it returns -1 at once.
    std::lock_guard<std::mutex> lk(m_mutexCallBack);
    // The oldest queue with a frame first: in one-by-one mode the frames of
    // the previous sensor are delivered before the next sensor's.
    for (CQxMultiEyeDeviceDataCallBack* q : m_vecCallBack) {
        if (event && event->Wait(0)) return -1;
        _SQxRecvFrameInfo frame;
        if (!q->Next(frame)) continue;
        q->Pop();
        SQxPairList pairs;
        pairs.v.push_back(MakePair(q, frame));
        CQxMultiEyeDeviceDataCallBack::ReleaseFrame(frame);
        return CQxLumoDetectMulDevLaserResult::CreateInstance(m_pMemPool.get(), pairs.v, m_bEnableCalcMatrix, 1,
                                                              m_eOverlayProcessType, out) &&
                       *out
                   ? 0
                   : -1;
    }
    return -1;
}

// Asks each sensor directly for one frame, without the queues and without a running detection.
// Only detect type 0 is served.
int CQxMultiEyeSourceData::QueryDetectData(uint32_t detectType, IQxDetectResult** out, IQxEvent*) {
    if (!out) return keErrorCode_NullParam;
    if (detectType != 0) return keErrorCode_NotSupported;
    *out = nullptr;
    int code = 0;
    SQxPairList pairs;
    for (auto& d : m_vecDeviceInfo) {
        CQxRef<IQxLumoResultBlock> block;
        int rc = 0;
        if (CQxGroupMember m{d.pDevice.get()}) rc = m.Frame(block.put());
        // The first error is the one returned, but the remaining sensors are still asked for their
        // frame.
        if (rc != 0 && code == 0) code = rc;
        SQxBlockResultPair pair;
        pair.pResultBlock = std::move(block);
        pair.bHasMatrix = d.pDevice != m_pMasterDevice ? 1 : 0;
        std::memcpy(pair.dMatrix, d.dMatrix, sizeof pair.dMatrix);
        pair.dYRangeMin = d.dYRangeMin;
        pair.dYRangeMax = d.dYRangeMax;
        pair.nOrder = d.nOrder;
        pair.pDevice = d.pDevice;
        _InsertResultPair(pairs.v, pair);
    }
    if (code != 0) {
        // After an error the frames gathered are released and the result is built from an empty
        // list, so the caller gets the error code together with a result that has no sensor data.
        SQxPairList drop;
        drop.v.swap(pairs.v);
    }
    if (!CQxLumoDetectMulDevLaserResult::CreateInstance(m_pMemPool.get(), pairs.v, m_bEnableCalcMatrix,
                                                        m_bUseAllPointData, m_eOverlayProcessType, out) ||
        !*out)
        return -1;
    return code;
}

// ---- the master's images ----

int CQxMultiEyeSourceData::QuerySurface(IQxSurfaceCollection** out, IQxEvent*) {
    auto* eye = dynamic_cast<IQxEyeDevice*>(m_pMasterDevice.get());
    if (!out || !m_pMasterDevice) return keErrorCode_NullParam;
    if (!eye) return keErrorCode_NotSupported;
    CQxRef<IQxSurface> l, r;
    if (eye->GetImage(l.put(), r.put(), 5000) == 0 && QxCreateSurfaceCollection(out) && *out) {
        IQxSurface* s[2] = {l.get(), r.get()};
        (*out)->SetSurfaces(s, 2);
    }
    return out && *out ? 0 : keErrorCode_NoSurface;
}

// Streams the master's images through a queue kept apart from m_vecCallBack, so it does not show
// in the queue depths or drop counts. The image mode is saved first and then forced on, and
// EndCapture puts it back.
int CQxMultiEyeSourceData::BeginCapture() {
    CQxGroupMember m(m_pMasterDevice.get());
    if (!m_pMasterDevice) return keErrorCode_NullParam;
    if (!m) return keErrorCode_NotSupported;
    if (m.Busy()) return keErrorCode_Busy;
    m_bSavedTransPicMode = m.PicMode();
    m_bStarted = true;
    m_pMasterDevice->LockDevice();
    m.SetPicMode(true);
    // A queue can be left over when an earlier EndCapture failed. It is deleted only now that the
    // busy test has shown the sensor to be idle.
    QxSafeDeleteObject(&m_pCaptureCallBack);
    m_pCaptureCallBack = _NewQueue(m_sMasterInfo, 0);
    const int rc = m.Begin(m_pCaptureCallBack, nullptr);
    m_pMasterDevice->UnLockDevice();
    if (rc != 0) QxSafeDeleteObject(&m_pCaptureCallBack);
    return rc;
}

int CQxMultiEyeSourceData::GetCaptureSurface(IQxSurfaceCollection** out, IQxEvent*) {
    if (!out) return keErrorCode_NullParam;
    _SQxRecvFrameInfo f;
    if (!m_pCaptureCallBack || !m_pCaptureCallBack->Next(f)) return keErrorCode_NoSurface;
    // The frame holds references of its own from Next, so the surfaces stay valid after it leaves
    // the queue.
    m_pCaptureCallBack->Pop();
    if (QxCreateSurfaceCollection(out) && *out) {
        IQxSurface* s[2] = {f.pLeftSurface.get(), f.pRightSurface.get()};
        (*out)->SetSurfaces(s, 2);
    }
    CQxMultiEyeDeviceDataCallBack::ReleaseFrame(f);
    return *out ? 0 : keErrorCode_NoSurface;
}

int CQxMultiEyeSourceData::EndCapture() {
    CQxGroupMember m(m_pMasterDevice.get());
    if (!m_pMasterDevice) return keErrorCode_NullParam;
    if (!m) return keErrorCode_NotSupported;
    const int rc = m.End();
    // The image mode is restored even when the stop failed, but the queue is kept then, as the
    // sensor may still write to it.
    if (m_bStarted) {
        m.SetPicMode(m_bSavedTransPicMode);
        m_bStarted = false;
    }
    if (rc == 0) QxSafeDeleteObject(&m_pCaptureCallBack);
    return rc;
}

// ---- settings of the master ----

int CQxMultiEyeSourceData::SetLaserThres(uint32_t thres) {
    // Accepts 0 to 255. GetLaserThres also returns 0 for a threshold it could not read, so a 0
    // read back is ambiguous.
    if (thres > 255) return keErrorCode_ThresholdOutOfRange;
    CQxGroupMember m(m_pMasterDevice.get());
    return m ? m.SetThres(thres) : int(keErrorCode_NullParam);
}

int CQxMultiEyeSourceData::GetLaserThres() { return int(CQxGroupMember(m_pMasterDevice.get()).Thres()); }

int CQxMultiEyeSourceData::GetResolution(SQxVideoResolution& res) {
    if (m_pMasterDevice) m_pMasterDevice->GetResolution(res);
    return 0;
}

bool CQxMultiEyeSourceData::IsAutoDetecting() { return CQxGroupMember(m_pMasterDevice.get()).Busy(); }

int CQxMultiEyeSourceData::GetRefrenceLine(SQxReferenceLaserLine& line) {
    if (!m_pMasterDevice) return -1;
    // Read as exactly the record's 108 bytes, whatever length the sensor reports.
    uint8_t buf[kLaserStandardSize] = {};
    uint32_t len = 0;
    if (m_pMasterDevice->ReadData(keOpDataType_LaserStandard, buf, kLaserStandardSize, &len) != 0) return -1;
    const int rc = QxReadLaserStandard(buf, sizeof buf, line);
    if (rc == keLaserStandard_Valid) return 0;
    // A failed check is passed over without a log line, since a record wiped by ClearLaserStandard
    // does not match its check byte either.
    if (rc != keLaserStandard_BadCheck)
        QxLogUtils::PrintLog(2, "Laser standard record is not usable (%d); ignored", rc);
    return -1;
}

int CQxMultiEyeSourceData::SetLaserStandard(int value, const std::vector<SQxLvROIRect>& left,
                                            const std::vector<SQxLvROIRect>& right) {
    CQxGroupMember m(m_pMasterDevice.get());
    if (!m) return keErrorCode_NullParam;
    uint8_t buf[kLaserStandardSize];
    // The fill shows only in the bytes after the check byte, 105 to 107; the line and its check
    // overwrite the rest.
    std::memset(buf, 0x01, sizeof buf);
    CQxRef<IQxDetectLaserResult> result;
    if (int rc = m.FrameResult(result)) return rc;
    SQxReferenceLaserLine line;
    const bool ok = result && !left.empty() && !right.empty() &&
                    QxLumoInnerUtils::GetRefenceLaserLine3DPoints(result.get(), left.data(), int(left.size()),
                                                                  right.data(), int(right.size()), double(value), line);
    result.reset();
    if (!ok) return keErrorCode_RefLineFailed;
    std::memcpy(buf, &line, kLaserStandardCheck);
    // Computed after the copy, as it covers the 104 bytes just written, and stored right behind
    // them.
    buf[kLaserStandardCheck] = QxVerifyUtils::XORDataCheck(buf, kLaserStandardCheck);
    return m_pMasterDevice->WriteData(keOpDataType_LaserStandard, buf, kLaserStandardSize);
}

int CQxMultiEyeSourceData::ClearLaserStandard() {
    if (!m_pMasterDevice) return keErrorCode_NullParam;
    uint8_t buf[kLaserStandardSize];
    // The fill itself makes the record invalid: the XOR of 104 bytes of 0x01 is 0, while the check
    // byte holds 0x01.
    std::memset(buf, 0x01, sizeof buf);
    return m_pMasterDevice->WriteData(keOpDataType_LaserStandard, buf, kLaserStandardSize);
}

void CQxMultiEyeSourceData::SwitchExternTrigger(EQxMultiDevWorkMode mode) {
    uint32_t slave = 2;
    if (m_eMulDevType != keMultiDevType_Pair) {
        m_nExternTriggerMode = 1;
        slave = 1;
    } else if (mode == keMultiDevWorkMode_Trigger1) {
        m_nExternTriggerMode = 1;
    } else if (mode == keMultiDevWorkMode_Trigger2) {
        m_nExternTriggerMode = 2;
    } else if (mode == keMultiDevWorkMode_FallingEdge) {
        m_nExternTriggerMode = 10;
        slave = 10;
    }
    // The mode is sent to the sensors at once and also kept in m_nExternTriggerMode, from which
    // the next start sets it again.
    CQxGroupMember(m_pMasterDevice.get()).Trigger(m_nExternTriggerMode);
    for (auto& d : m_vecDeviceInfo)
        if (d.pDevice != m_pMasterDevice) CQxGroupMember(d.pDevice.get()).Trigger(slave);
}

// Reads the transforms and ranges again for the sensors already in the group and finds the master
// anew; the orders stay as first read. Queues that exist keep the values copied when they were
// made, so a running detection sees the new ones only after a restart. If no single master is
// found, none is set and the calls that need one fail.
void CQxMultiEyeSourceData::UpdateCalibration() {
    m_pMasterDevice.reset();
    CQxMulDevDataReader reader;
    for (auto& d : m_vecDeviceInfo) {
        if (reader.AttachDevice(d.pDevice.get()) != 0) {
            reader.DetachDevice();
            continue;
        }
        const int idx = ReadPlace(reader, d);
        if (idx == -1) break;
        if (idx == 0) {
            if (m_pMasterDevice) {
                m_pMasterDevice.reset();
                reader.DetachDevice();
                break;
            }
            m_pMasterDevice = d.pDevice;
            m_sMasterInfo = d;
        }
        reader.DetachDevice();
    }
}
