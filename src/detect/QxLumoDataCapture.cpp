/*
 * Passes a device's laser lines or images to one receiver, and also answers single requests for an
 * image or a result. After _StartCapture, blocks reach OnOutputResultBlock either from the device
 * or from a thread that pulls them in _OnCaptureLoop; _Deliver then converts them and calls the
 * receiver. m_deliveryLock guards the receiver, the image mode, the kept block and the statistics,
 * but is not held during calls to the receiver, so that it may stop the capture from there.
 * m_nStarts lets a stop notice that a newer start has taken over.
 */
#include "detect/QxLumoDataCapture.h"

#include <deque>

#include "detect/QxDetectLaserLineResult.h"
#include "detect/QxPubDetectInfraredMarkResult.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxStringUtils.h"
#include "kernel/QxSurfaceCollection.h"
#include "kernel/QxTestFactory.h"

namespace {
// The capture whose delivery runs on this thread (the innermost one).
thread_local const CQxLumoDataCapture* t_pDelivering = nullptr;
}  // namespace

bool CQxLumoDataCapture::CreateInstance(IQxDevice* device, IQxDataCapture** out) {
    if (!device) return false;
    return QxHandOut(new (std::nothrow) CQxLumoDataCapture(), out,
                     [&](CQxLumoDataCapture* c) { return c->_Init(device); });
}

bool CQxLumoDataCapture::_Init(IQxDevice* device) {
    m_pDevice = QxShare(dynamic_cast<IQxLumoDevice*>(device));
    if (!m_pDevice) return false;
    // Without a test factory m_pTestNotify stays empty, and _Deliver then leaves out _Statistics
    // altogether.
    if (IQxTestFactory* f = QxGlobalSetting::GetTestFactory()) {
        CQxRef<IQxTestDataNotify> n;
        if (f->QueryNofity(n.put())) m_pTestNotify = std::move(n);
    }
    return true;
}

CQxLumoDataCapture::~CQxLumoDataCapture() {
    // The device keeps this object without a reference: a stream that still
    // runs is ended first, whatever the global stop switch says.
    if (m_pDevice && (m_bStreaming || (QxGlobalSetting::GetSetting()->bStopStream != 0))) _StopCapture();
    // The thread runs _OnCaptureLoop on this object, so it has to end before the start event and
    // the device it uses are released.
    if (m_pThread) {
        m_pThread->Stop();
        m_pThread->Wait(2000);
    }
    m_pThread.reset();  // joins
    // A receiver that stopped the stream from inside its callback and let its
    // tool go there leaves this capture to be released on another thread
    // while the device's thread is still in the rest of that delivery: it
    // ends before the members go (not awaited on that very thread).
    const int own = t_pDelivering == this ? 1 : 0;
    while (m_nDeliveries.load() > own) QxSleep(1);
    m_pStartEvent.reset();
    {
        std::lock_guard<std::mutex> lk(m_deliveryLock);
        m_pCallBack.reset();
    }
    m_pDevice.reset();
    m_pTestNotify.reset();
    m_pKeptBlock.reset();
}

// *out has to be null on entry: the last line reads it to tell success from keErrorCode_NoSurface,
// and nothing here clears it first.
int CQxLumoDataCapture::RequestSurface(IQxSurfaceCollection** out) {
    if (!out || !m_pDevice) return keErrorCode_NullParam;
    CQxRef<IQxSurface> left, right;
    if (m_pDevice->GetImage(left.put(), right.put(), 5000) == 0) {
        CQxRef<IQxSurfaceCollection> col;
        if (QxCreateSurfaceCollection(col.put())) {
            IQxSurface* arr[2] = {left.get(), right.get()};
            col->SetSurfaces(arr, 2);
            *out = col.detach();
        }
    }
    return *out ? 0 : keErrorCode_NoSurface;
}

// The return value is the device's code, not the outcome of the conversion. *out is written only
// when the device gave a fitting block and a result could be made from it, so a caller has to look
// at both.
int CQxLumoDataCapture::RequestData(uint32_t type, IQxDetectResult** out) {
    if (!out || !m_pDevice) return keErrorCode_NullParam;
    auto* trix = m_pDevice->GetDeviceType() == keDeviceType_Lumotrix ? dynamic_cast<IQxLumotrixDevice*>(m_pDevice.get())
                                                                     : nullptr;
    // infrared marks: one mark frame of a built-in sensor
    if (type == keDetectType_InfraredMark1 && trix) {
        CQxRef<IQxDataBlock> raw;
        const int rc = trix->Detect(type, raw.put());
        auto* marks = dynamic_cast<IQxXilinxInfraredMarkDataBlock*>(raw.get());
        IQxDetectInfraredMarkResult* r = nullptr;
        if (rc == 0 && marks && CQxPubDetectInfraredMarkResult::CreateInstance(marks, &r)) *out = r;
        return rc;
    }
    // A request for infrared marks also ends here when the device is not a Lumotrix.
    if (type != keDetectType_Laser) return keErrorCode_NotSupported;
    CQxRef<IQxLumoResultBlock> block;
    int rc;
    // A Lumotrix hands out a general data block that must first be cast to the laser interface;
    // other devices fill a laser block directly.
    if (trix) {
        CQxRef<IQxDataBlock> raw;
        rc = trix->Detect(type, raw.put());
        if (rc == 0 && raw) block = QxShare(dynamic_cast<IQxLumoResultBlock*>(raw.get()));
    } else {
        rc = m_pDevice->Detect(block.put());
    }
    if (rc == 0 && block) {
        IQxDetectLaserResult* r = nullptr;
        if (CQxDetectLaserLineResult::CreateInstance(true, block.get(), &r)) *out = r;
    }
    return rc;
}

// Both callers hold m_deliveryLock, because a delivery on another thread may be updating the same
// counters.
void CQxLumoDataCapture::_ResetStatistics() {
    m_tStart = std::chrono::steady_clock::now();
    // -1 stands for no expectation, so the first block is not reported as a gap, whatever its
    // index.
    m_nExpectedFrameIndex = -1;
    m_nRateFrameCount = 0;
    m_nLostFrames = 0;
    m_bRateRefValid = false;  // the first block after a start sets the reference
}

// Receiver, image mode and statistics are in place before the stream opens, since a block may
// arrive before BeginGetAutoDetect returns. If the device refuses the start, the receiver is
// dropped and the picture mode put back.
int CQxLumoDataCapture::_StartCapture(uint32_t mode, bool imageMode, IQxDataCaptureCallBack* cb, IQxSignal** signal) {
    if (!m_pDevice || !cb) return keErrorCode_NullParam;
    if (m_pDevice->IsAutoDetecting()) {
        QxLogUtils::PrintLog(3, "Can Not Restart Capture");
        return keErrorCode_Busy;
    }
    {
        std::lock_guard<std::mutex> lk(m_deliveryLock);
        m_pKeptBlock.reset();
        m_bPreviousEmpty = false;
    }
    // The event and the thread are made on the first start in pull mode and reused by later ones;
    // between streams the thread just polls the event.
    const bool pull = !m_pDevice->IsCallBackMode();
    if (pull) {
        if (!m_pStartEvent) QxKernel::QxCreateEvent(m_pStartEvent.put(), true, false);
        if (!m_pThread && QxKernel::QxCreateThread(m_pThread.put())) {
            m_pThread->Bind([this](IQxEvent* stop) { _OnCaptureLoop(stop); }, "Lumo Capture Loop");
            m_pThread->Start();
        }
    }
    // Read before EnableTransPicMode changes it, so that the stop can put the device back as this
    // start found it.
    const bool saved = m_pDevice->IsEnableTransPicMode() != 0;
    {
        std::lock_guard<std::mutex> lk(m_deliveryLock);
        // Raised under the same lock that installs the receiver, so an older stop that is still
        // running sees the new number and leaves this receiver alone.
        ++m_nStarts;
        m_pCallBack = QxShare(cb);
        m_bImageMode = imageMode;
        _ResetStatistics();
        m_bSavedTransPic = saved;
        m_bRestoreTransPic = true;
    }
    if (m_pTestNotify) {
        m_pTestNotify->OnStatisticValue(_Dev(), 0.0);
        m_pTestNotify->OnStatisticPair(_Dev(), 0.0, 0.0);
        m_pTestNotify->OnFrameRate(_Dev(), 0.0);
        m_pTestNotify->OnLostFrameCount(_Dev(), 0);
    }
    m_pDevice->PreAutoDetect();
    m_pDevice->LockDevice();
    IQxDebugProfile* prof = QxQueryDebugProfile();
    // One of three is enough to turn picture transfer on: an image stream, a device that already
    // had it on, or the debug profile.
    const bool transPic = imageMode || saved || (prof && prof->IsEnableTransPic());
    m_pDevice->EnableTransPicMode(transPic ? 1 : 0);
    // Marked before the stream starts: the first line's callback may stop it
    // before BeginGetAutoDetect returns, and that stop must stay in force.
    m_bStreaming = true;
    int rc = m_pDevice->BeginGetAutoDetect(mode, static_cast<IQxEyeDeviceDataCallBack*>(this), signal);
    m_pDevice->UnLockDevice();
    if (rc == 0) {
        // Set only once the stream is open, so an idle pulling thread does not begin to fetch
        // before that.
        if (pull && m_pStartEvent) m_pStartEvent->Set();
    } else {
        m_bStreaming = false;
        m_pDevice->EnableTransPicMode(saved ? 1 : 0);
        std::lock_guard<std::mutex> lk(m_deliveryLock);
        // The mode was put back just above; with the flag left on, a later stop would set it
        // again.
        m_bRestoreTransPic = false;
        m_pCallBack.reset();
    }
    return rc;
}

int CQxLumoDataCapture::_StopCapture() {
    if (!m_pDevice) return keErrorCode_NullParam;
    // A start on another thread may come in once the device has ended the
    // stream (a stop from inside a callback goes on after that): the rest of
    // this stop leaves what that start set up alone.
    uint64_t starts = 0;
    {
        std::lock_guard<std::mutex> lk(m_deliveryLock);
        starts = m_nStarts;
    }
    auto restore = [this, starts] {
        bool saved = false;
        {
            std::lock_guard<std::mutex> lk(m_deliveryLock);
            // If this stop read 3 and a start has since made it 4, the saved mode belongs to the
            // new stream and is left for that stream's own stop. The flag limits the restore to
            // one for each start.
            if (m_nStarts != starts || !m_bRestoreTransPic) return;
            m_bRestoreTransPic = false;
            saved = m_bSavedTransPic;
        }
        m_pDevice->EnableTransPicMode(saved ? 1 : 0);
    };
    if (!m_pDevice->IsCallBackMode()) {
        if (!m_pStartEvent) {
            restore();
            return 0;
        }
        // The event is cleared before the wait below, because that is what lets the loop leave its
        // fetching and report keStatus_Idle; in the other order the wait could go on as long as
        // the stream runs.
        m_pStartEvent->Reset();
        // From a receiver on the pulling thread the stop takes effect when it returns.
        if (!QxKernel::IsCurrentThread(m_pThread.get()))
            while (m_nStatus.load() == keStatus_Fetching) QxSleep(1);
    }
    int rc = m_pDevice->EndGetAutoDetect();
    restore();
    std::lock_guard<std::mutex> lk(m_deliveryLock);
    // From here on the kept block, the streaming mark and the receiver belong to the newer start.
    if (m_nStarts != starts) return rc;
    m_pKeptBlock.reset();
    m_bPreviousEmpty = false;
    // When the device fails to end the stream, the receiver and m_bStreaming stay, so the
    // destructor tries the stop again.
    if (rc == 0) {
        m_bStreaming = false;
        m_pCallBack.reset();
    }
    return rc;
}

// Moves between idling, where it polls the stop and start events, and fetching, where it pulls
// blocks until one of those events ends it. While the thread lives on, idle is reported only from
// the outer loop, after the delivery in hand has returned; _StopCapture relies on that.
void CQxLumoDataCapture::_OnCaptureLoop(IQxEvent* stop) {
    bool running = false;
    for (;;) {
        if (stop->Wait(1)) break;
        if (!m_pStartEvent->Wait(1)) {
            if (running) {
                m_nStatus.store(keStatus_Idle);
                running = false;
            }
            continue;
        }
        if (!running) {
            m_nStatus.store(keStatus_Fetching);
            {
                std::lock_guard<std::mutex> lk(m_deliveryLock);
                _ResetStatistics();
            }
            if (m_pTestNotify) {
                m_pTestNotify->OnFrameRate(_Dev(), 0.0);
                m_pTestNotify->OnLostFrameCount(_Dev(), 0);
            }
            running = true;
        }
        // Both events are looked at again after each block, so a stop waits for no more than the
        // current GetAutoDetectBlock call and the delivery of its block.
        while (m_pStartEvent->IsSet() && !stop->IsSet()) {
            CQxRef<IQxLumoResultBlock> block;
            // Only a block actually handed out is delivered.
            if (m_pDevice->GetAutoDetectBlock(block.put(), 500) == 0 && block) OnOutputResultBlock(block.get());
        }
    }
    // A stop event can end the loop while the status is still fetching; without this line a
    // _StopCapture waiting on the status would not return.
    m_nStatus.store(keStatus_Idle);
}

void CQxLumoDataCapture::OnOutputResultBlock(IQxDataBlock* block) {
    // The receiver may stop this capture from its callback on this thread: the
    // delivery holds a reference on the receiver and calls it without the lock.
    if (!block) return;
    // Counted while it runs (the destructor waits for it); leaving it is the
    // last touch of this object.
    struct SQxDeliveryMark {
        // The outer mark is remembered because deliveries can nest: if a receiver triggers a
        // delivery of a second capture on this thread, the mark names the second one and
        // afterwards the first again.
        explicit SQxDeliveryMark(CQxLumoDataCapture* c) : capture(c), outer(t_pDelivering) {
            capture->m_nDeliveries.fetch_add(1);
            t_pDelivering = capture;
        }
        ~SQxDeliveryMark() {
            t_pDelivering = outer;
            capture->m_nDeliveries.fetch_sub(1);
        }
        CQxLumoDataCapture* capture;
        const CQxLumoDataCapture* outer;
    } mark(this);
    CQxRef<IQxDataCaptureCallBack> cb;
    bool imageMode = false;
    {
        std::lock_guard<std::mutex> lk(m_deliveryLock);
        cb = m_pCallBack;
        imageMode = m_bImageMode;
    }
    // No receiver is left after a completed stop or a refused start; a block that still arrives is
    // dropped.
    if (cb) _Deliver(cb.get(), imageMode, block);
}

// Images and unconverted blocks return early, so the empty-frame check and the statistics cover
// only laser blocks meant for conversion. Those two steps still run when no result could be made,
// which is why _Statistics tests its result.
void CQxLumoDataCapture::_Deliver(IQxDataCaptureCallBack* cb, bool imageMode, IQxDataBlock* block) {
    auto* base = dynamic_cast<IQxBaseDataBlock*>(block);
    if (imageMode && base) {
        CQxRef<IQxSurface> left, right, color;
        base->QuerySurface(left.put(), right.put());
        base->QueryColorSurface(color.put());
        CQxRef<IQxSurfaceCollection> col;
        if (QxCreateSurfaceCollection(col.put())) {
            // The places are fixed as left, right, colour; one whose query hands nothing out stays
            // null, so the receiver can rely on the position.
            IQxSurface* arr[3] = {left.get(), right.get(), color.get()};
            col->SetSurfaces(arr, 3);
            const SQxOutputFrameProps props{base->GetFrameIndex(), base->GetTimeStamp()};
            cb->OnCaptureSurface(_Dev(), col.get(), props);
        }
        col.reset();  // the collection before its images, as before
        return;
    }
    auto* laser = dynamic_cast<IQxLumoResultBlock*>(block);
    // A receiver that asks for the original block gets it in place of a converted result, as does
    // one that is sent a block of another kind.
    if (!laser || cb->NeedOriBlockInfo()) {
        cb->OnOutputUnknownData(_Dev(), block);
        return;
    }
    CQxRef<IQxDetectLaserResult> result;
    CQxDetectLaserLineResult::CreateInstance(true, laser, result.put());
    if (result) cb->OnCaptureResultData(_Dev(), result.get());
    {
        // Taken only after the receiver has returned, since a stop called from inside its callback
        // takes this same lock.
        std::lock_guard<std::mutex> lk(m_deliveryLock);
        if (IQxDebugProfile* prof = QxQueryDebugProfile(); prof && prof->IsCheckLaserDataEmpty())
            _CheckEmptyFrame(laser);
        if (m_pTestNotify) _Statistics(laser, result.get());
    }
}

// buf must hold 256 characters. With group 2 and file number 5 the name ends in
// ErrData/ErrData_Group2_5.dat; the number goes up with each name, whatever the group, so a later
// file does not replace an earlier one of this capture.
void CQxLumoDataCapture::_GetErrorFileName(char* buf, int group) {
    char dir[256];
    _qxsprintf(dir, sizeof(dir), "%s/ErrData", QxFilesUtils::GetCurrentPath().c_str());
    QxFilesUtils::CreateDir(dir);
    _qxsprintf(buf, 256, "%s/ErrData_Group%d_%d.dat", dir, group, m_nDumpFileNumber);
    ++m_nDumpFileNumber;
}

// Runs under m_deliveryLock, as a start or stop on another thread may drop the kept block.
void CQxLumoDataCapture::_CheckEmptyFrame(IQxLumoResultBlock* block) {
    const bool empty = block->GetOriPointCount() == 0;
    if (m_pKeptBlock && (empty || m_bPreviousEmpty)) {
        QxLogUtils::PrintLog(1, "Laser 3DPointCount == 0: FrameIdx %u, TimeStamp %u\r\n", block->GetOriFrameIndex(),
                             block->GetOriTimeStamp());
        char name[256];
        // The last block with points is saved ahead of the empty one, so the pair shows the
        // change. The kept block is then released, so further empty blocks directly after it write
        // no files.
        if (empty) {
            _GetErrorFileName(name, m_nDumpGroup);
            m_pKeptBlock->SaveData(name, 500.0, nullptr);
            m_pKeptBlock.reset();
        }
        _GetErrorFileName(name, m_nDumpGroup);
        block->SaveData(name, 500.0, nullptr);
        m_bPreviousEmpty = empty;
        if (!empty) ++m_nDumpGroup;
    }
    // Only blocks with points are kept, which gives the next empty one its predecessor to save.
    if (!empty) m_pKeptBlock = QxShare(block);
}

// The caller holds m_deliveryLock and has checked m_pTestNotify, which is used here without a
// test.
void CQxLumoDataCapture::_Statistics(IQxLumoResultBlock* block, IQxDetectResult* result) {
    if (result) m_pTestNotify->OnResultData(_Dev(), result);
    std::deque<IQxLumoResultBlock*> errs{block};
    if (!block->IsValidFrameIndex()) {
        QxLogUtils::PrintLog(3, "Invalid FrameIndex (Compare Left Right Error)");
        m_pTestNotify->OnErrorBlocks(_Dev(), errs);
    }
    const uint64_t idx = block->GetFrameIndex();
    if (m_nExpectedFrameIndex != -1 && uint64_t(m_nExpectedFrameIndex) != idx) {
        QxLogUtils::PrintLog(3, "Current Index %u (Ori TimeStamp %u FrameIndex %u) Need Index %u", unsigned(idx),
                             block->GetOriTimeStamp(), block->GetOriFrameIndex(), unsigned(m_nExpectedFrameIndex));
        // With 10 expected and 13 arriving, frames 10, 11 and 12 count as lost, so 3 are added. An
        // index below the expected one is reported as an error but adds nothing, as the unsigned
        // difference would wrap.
        if (idx > uint64_t(m_nExpectedFrameIndex)) m_nLostFrames += idx - uint64_t(m_nExpectedFrameIndex);
        m_pTestNotify->OnLostFrameCount(_Dev(), m_nLostFrames);
        m_pTestNotify->OnErrorBlocks(_Dev(), errs);
    }
    // The expectation follows the block that came, so one gap is reported once and not again for
    // each later block.
    m_nExpectedFrameIndex = int64_t(idx + 1);
    ++m_nRateFrameCount;
    const uint64_t now = block->GetTimeStamp();
    if (!m_bRateRefValid) {
        m_nRateRefTimeStamp = now;
        m_bRateRefValid = true;
    }
    const double elapsed = double(now - m_nRateRefTimeStamp) * 1e-6;
    // The rate goes out once more than 1,000,000 time-stamp units have passed, then a new span
    // begins: 250 frames over 1,250,000 units give 250 / 1.25 = 200.
    if (elapsed > 1.0) {
        m_pTestNotify->OnFrameRate(_Dev(), double(m_nRateFrameCount) / elapsed);
        m_nRateRefTimeStamp = now;
        m_nRateFrameCount = 0;
    }
}
