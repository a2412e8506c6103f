// Test doubles for the device layer: a scripted command channel with a
// command log, a laser block maker that makes plain test blocks, a recording
// data callback and notifier. None stands for the sensor or its hardware: the
// device under test is the sensor's own class, its hardware objects the real
// ones (the tests over the simulator run them against tools/sim).
#pragma once
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "device/QxDeviceServices.h"
#include "device/QxXilinxLumoDevice.h"
#include "kernel/QxClock.h"
#include "kernel/QxThread.h"

namespace qxtest {

using Bytes = std::vector<uint8_t>;

// Lets tests script what a device sees and inspect what it did. A fake channel, handed over
// through a factory hook, answers commands from maps and logs them in call order. A second hook
// turns laser frames into small countable blocks, and a recording callback and notifier collect
// what the device sends out. Since these calls may come from device threads, the records are
// guarded by a mutex in their object and read through copying or counting helpers. Both hooks are
// process-wide pointers, so a test has to set them before the device needs them.
struct SCmd {
    // Storage calls are logged as 14 for a read and 13 for a write, and their data holds the
    // 4-byte size rather than the bytes moved.
    uint32_t kind;  // 1 read register, 2 write register, else the custom command
    uint32_t address;
    Bytes data;
};

// Encodes low byte first: 0x0102 becomes 02 01 00 00.
inline Bytes U32(uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// Registers by address (the read must ask exactly the stored length),
// storage as a byte map, custom messages answered by handlers.
class CFakeChannel : public IQxDeviceCmdChannel {
public:
    // Guards the maps, the log and the pending signals during channel calls. SetU32 and SetBytes
    // do not take it, so registers are filled in before another thread uses the channel.
    std::mutex lock;
    std::map<uint32_t, Bytes> regs;
    // An entry ends the call at once with its code. Even a code of 0 does so, reporting success
    // without storing or reading anything.
    std::map<uint32_t, int> regFail;  // address -> code for reads and writes
    std::map<uint64_t, uint8_t> storage;
    // Compared with the start address of a call only; an address inside the transferred range has
    // no effect.
    std::map<uint32_t, int> storageFail;                                    // area address -> code
    // The second argument receives the reply and is null when the command came through
    // SetCustomMsg, so a handler used there must check it.
    std::map<uint32_t, std::function<int(const Bytes&, Bytes*)>> handlers;  // custom command
    std::vector<SCmd> log;
    std::atomic<int> heartbeatMode{0};  // 0 answer, 1 silent, 2 offline
    // Signals left unfired in silent mode. The list owns one reference to each, which the
    // destructor releases.
    std::vector<IQxSignal*> pendingAcks;
    std::atomic<int> reconnects{0};

    ~CFakeChannel() override {
        for (IQxSignal* s : pendingAcks) s->Release();
    }
    void SetU32(uint32_t a, uint32_t v) { regs[a] = U32(v); }
    void SetBytes(uint32_t a, const Bytes& b) { regs[a] = b; }
    // The default address matches any entry. Custom commands are logged with address 0, so they
    // are counted by kind alone.
    size_t Count(uint32_t kind, uint32_t address = 0xFFFFFFFF) {
        std::lock_guard<std::mutex> g(lock);
        size_t n = 0;
        for (auto& c : log)
            if (c.kind == kind && (address == 0xFFFFFFFF || c.address == address)) ++n;
        return n;
    }
    std::vector<SCmd> Log() {
        std::lock_guard<std::mutex> g(lock);
        return log;
    }

    int SetRegister(uint32_t address, const void* data, uint32_t length) override {
        std::lock_guard<std::mutex> g(lock);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // Logged before the failure check, so refused writes are counted too.
        log.push_back({2, address, Bytes(p, p + length)});
        if (regFail.count(address)) return regFail[address];
        // Replaces the old bytes and their length. After a 4-byte write, a 2-byte read of the same
        // address returns the length mismatch code.
        regs[address] = Bytes(p, p + length);
        return 0;
    }
    int GetRegister(uint32_t address, void* data, uint32_t length) override {
        std::lock_guard<std::mutex> g(lock);
        log.push_back({1, address, {}});
        if (regFail.count(address)) return regFail[address];
        auto it = regs.find(address);
        if (it == regs.end()) return -1;
        if (it->second.size() != length) return keErrorCode_ResponseLengthMismatch;
        std::memcpy(data, it->second.data(), length);
        return 0;
    }
    int SetCustomMsg(uint32_t command, const void* data, uint32_t length, IQxSignal** outSignal) override {
        Bytes payload(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        std::function<int(const Bytes&, Bytes*)> h;
        {
            std::lock_guard<std::mutex> g(lock);
            log.push_back({command, 0, payload});
            // The handler is copied under the lock but called after it is released, so it may use
            // the channel itself without a deadlock.
            if (handlers.count(command)) h = handlers[command];
        }
        // Heartbeats are answered by heartbeatMode alone; a handler registered for this command is
        // not run here.
        if (command == keXilinxCommand_CheckOnline) {
            // Offline returns before any signal is created, so the caller's pointer is left as it
            // was.
            if (heartbeatMode == 2) return keErrorCode_DeviceOffline;
            if (outSignal) {
                QxKernel::QxCreateSignal(outSignal);
                if (heartbeatMode == 0)
                    (*outSignal)->Fire();
                else {
                    std::lock_guard<std::mutex> g(lock);
                    // The extra reference keeps the signal alive for the list even after the
                    // caller has released its own.
                    pendingAcks.push_back(QxSafeAddRef(*outSignal));
                }
            }
            return 0;
        }
        return h ? h(payload, nullptr) : 0;
    }
    int GetCustomMsg(uint32_t command, const void* data, uint32_t length, IQxMemBlock** outReply) override {
        Bytes payload(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        std::function<int(const Bytes&, Bytes*)> h;
        {
            std::lock_guard<std::mutex> g(lock);
            log.push_back({command, 0, payload});
            if (handlers.count(command)) h = handlers[command];
        }
        Bytes reply;
        int rc = h ? h(payload, &reply) : 0;
        // A reply block is made only on success with a non-empty reply. Otherwise the caller's
        // pointer is not written, even when the result is 0.
        if (rc == 0 && outReply && !reply.empty()) {
            QxCreateCustomMemBlock(uint32_t(reply.size()), outReply);
            SQxLockMemory m;
            (*outReply)->LockMemory(m);
            std::memcpy(m.data, reply.data(), reply.size());
            (*outReply)->UnLockMemory();
        }
        return rc;
    }
    int ReConnect(const uint8_t*) override {
        reconnects++;
        return 0;
    }
    int ReadCustomData(uint32_t address, void* dst, uint32_t size, const void*, uint32_t, uint32_t) override {
        std::lock_guard<std::mutex> g(lock);
        log.push_back({14, address, U32(size)});
        if (storageFail.count(address)) return storageFail[address];
        uint8_t* d = static_cast<uint8_t*>(dst);
        for (uint32_t i = 0; i < size; ++i) {
            // Bytes that were never written read as 0xFF. The sum is 64-bit, so a range near the
            // top of the 32-bit addresses does not wrap to 0.
            auto it = storage.find(uint64_t(address) + i);
            d[i] = it == storage.end() ? 0xFF : it->second;
        }
        return 0;
    }
    int WriteCustomData(uint32_t address, const void* src, uint32_t size, const void*, uint32_t, uint32_t,
                        uint64_t) override {
        std::lock_guard<std::mutex> g(lock);
        log.push_back({13, address, U32(size)});
        if (storageFail.count(address)) return storageFail[address];
        const uint8_t* s = static_cast<const uint8_t*>(src);
        for (uint32_t i = 0; i < size; ++i) storage[uint64_t(address) + i] = s[i];
        return 0;
    }
};

// Installs one fake channel for the next Open.
inline CFakeChannel*& NextChannel() {
    static CFakeChannel* s = nullptr;
    return s;
}
// Fails when no channel is installed. Otherwise the caller gets a reference of its own and the
// pointer stays set, so opening again yields the same channel with its log intact.
inline bool FakeChannelFactory(IQxSurfacePool*, IQxRandomMemBlockPool*, const char*, IQxDeviceReceiver*,
                               IQxDeviceCmdChannel** out) {
    CFakeChannel* ch = NextChannel();
    if (!ch) return false;
    *out = QxSafeAddRef(ch);
    return true;
}

// A laser result block with nothing in it: no images, no points, values 0.
// The test blocks derive from it and answer what they carry.
class CInertBlock : public IQxLumoResultBlock {
public:
    bool QuerySurface(IQxSurface**, IQxSurface**) override { return false; }
    void QueryColorSurface(IQxSurface** c) override { *c = nullptr; }
    uint64_t GetFrameIndex() override { return 0; }
    uint64_t GetTimeStamp() override { return 0; }
    void ProcessData(const SQxLaserResultAfterProcParam&) override {}
    uint32_t GetOriTimeStamp() override { return 0; }
    uint32_t GetOriFrameIndex() override { return 0; }
    uint64_t GetEncodeNo() override { return 0; }
    // The comma expression sets the flag first and then yields the angle; the result getters below
    // use the same form.
    float GetSwingAngle(bool& valid) override { return valid = false, 0.0f; }
    void SetEndOnceScan(uint8_t) override {}
    uint8_t IsEndOnceScan() override { return 0; }
    uint8_t IsEndAngle() override { return 0; }
    int32_t GetXOffset(double& x, double& f) override { return x = f = 0, 0; }
    const void* Get3DResult(EQxResultDataType, int32_t& n) override { return n = 0, nullptr; }
    const void* Get2DResult(EQxResultDataType, int32_t& n) override { return n = 0, nullptr; }
    int32_t GetResult(EQxResultDataType, void*, void*, int32_t& n) override { return n = 0, 0; }
    // The one flag here that answers yes, so a test block counts as having a valid frame index
    // unless a subclass says otherwise.
    uint8_t IsValidFrameIndex() override { return 1; }
    uint32_t QuerySaveDataTotleSize() override { return 0; }
    int SaveData(const char*, double, IQxDebugSaveProgress*) override { return 0; }
    uint32_t GetOriPointCount() override { return 0; }
    void GetVolume(SQxCoalBlockData*, float*) override {}
    uint16_t GetBlockID() override { return 0; }
    uint8_t IsLastLine() override { return 0; }
};

// A laser result block that only carries the values the device gives it.
class CTestBlock : public CInertBlock {
public:
    // Keeps a reference to the caller's counter, which therefore has to outlive the block.
    explicit CTestBlock(std::atomic<int>& live) : m_live(live) { ++m_live; }
    uint32_t nRawFrameIndex = 0;
    uint64_t nFrameIndex = 0;
    uint32_t nPointCount = 0;
    uint8_t bEndOnceScan = 0, bEndAngle = 0;
    bool bAngleValid = false;
    float fAngle = 0;

    uint64_t GetFrameIndex() override { return nFrameIndex; }
    uint32_t GetOriFrameIndex() override { return nRawFrameIndex; }
    float GetSwingAngle(bool& valid) override {
        valid = bAngleValid;
        return fAngle;
    }
    void SetEndOnceScan(uint8_t end) override { bEndOnceScan = end; }
    uint8_t IsEndOnceScan() override { return bEndOnceScan; }
    uint8_t IsEndAngle() override { return bEndAngle; }
    uint32_t GetOriPointCount() override { return nPointCount; }

private:
    // Private, so a block cannot be put on the stack or deleted directly from outside; it ends
    // through its reference count, which keeps the live count true.
    ~CTestBlock() override { --m_live; }
    std::atomic<int>& m_live;
};

// The laser block maker of the device services, making test blocks and
// counting the ones alive.
class CTestBlockFactory {
public:
    std::atomic<int> live{0};
    void Install() {
        // The installed maker is a static function without an object, so it finds the counter
        // through this pointer.
        Current() = this;
        QxDeviceServices::SetLaserBlockFactory(&Create);
    }
    static void Uninstall() {
        // The hook is cleared before the pointer, so a call to Create through it does not find a
        // null instance.
        QxDeviceServices::SetLaserBlockFactory(nullptr);
        Current() = nullptr;
    }

private:
    static CTestBlockFactory*& Current() {
        static CTestBlockFactory* s = nullptr;
        return s;
    }
    static int32_t Create(IQxMemBlock*, const SQxLumoLaserFrameInfo& info, const SQxLumoBlockSource& src,
                          IQxDataBlock** out) {
        auto* b = new CTestBlock(Current()->live);
        b->nRawFrameIndex = info.nRawFrameIndex;
        b->nFrameIndex = src.nFrameIndex;
        b->nPointCount = info.nPointCount;
        // The frame's last-line flag comes out through IsEndAngle; IsLastLine keeps the inert
        // answer 0.
        b->bEndAngle = info.bLastLine;
        b->bAngleValid = info.bAnglePresent;
        // The raw encoder count times the resolution: 100 counts at 0.5 give 50. It is computed
        // even when the frame carries no angle, so readers must look at the valid flag.
        b->fAngle = float(info.nRawEncoder) * src.fAngleResolution;
        *out = b;
        return 0;
    }
};

class CRecordingCallback : public IQxEyeDeviceDataCallBack {
public:
    std::mutex lock;
    std::vector<uint32_t> frames;
    void OnOutputSurface(IQxSurface*, IQxSurface*, const SQxOutputFrameProps&) override {}
    void OnOutputResultBlock(IQxDataBlock* block) override {
        auto* lumo = dynamic_cast<IQxLumoResultBlock*>(block);
        std::lock_guard<std::mutex> g(lock);
        // A block of another type is still recorded, under a marker value, so it counts in
        // WaitFor. Only the index is kept, not the block.
        frames.push_back(lumo ? lumo->GetOriFrameIndex() : 0xFFFFFFFFu);
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return frames.size();
    }
    std::vector<uint32_t> Frames() {
        std::lock_guard<std::mutex> g(lock);
        return frames;
    }
    // Polls about once a millisecond and looks a last time after the final sleep. More than n
    // frames also count as success, and the real wait can exceed ms because sleeps may run long.
    bool WaitFor(size_t n, uint32_t ms = 5000) {
        for (uint32_t i = 0; i < ms; ++i) {
            if (Count() >= n) return true;
            QxClock::SleepMs(1);
        }
        return Count() >= n;
    }
};

class CRecordingNotify : public IQxDeviceNotify {
public:
    std::mutex lock;
    std::vector<uint32_t> statuses;
    std::vector<std::pair<uint32_t, Bytes>> data;
    void OnChangeStatus(IQxDevice*, EQxDeviceWorkStatus s) override {
        std::lock_guard<std::mutex> g(lock);
        statuses.push_back(uint32_t(s));
    }
    void OnNotifyData(EQxDeviceNotify kind, unsigned char* d, uint32_t n) override {
        std::lock_guard<std::mutex> g(lock);
        // Copies the bytes, so the record does not depend on the sender's buffer after the call.
        data.push_back({uint32_t(kind), Bytes(d, d + n)});
    }
};

// A minimal laser frame as the sensor sends it (head 256, 3D header at 140).
inline Bytes MakeLaserFrame(uint32_t frameId, uint16_t points = 4, uint32_t kind = 4) {
    const uint32_t g = 140;
    Bytes f(256 + points * 16u, 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    // The offset is relative to the 3D header: 256 - 140 = 116.
    put32(8, 256 - g);  // point data right behind the head
    put32(g, frameId);
    put32(g + 4, kind);
    // Keeps only the low 16 bits: frame 70000 gives 4464 here, while the field at the header start
    // holds the full number.
    put32(g + 8, frameId & 0xFFFF);
    put32(g + 12, frameId * 10);
    uint16_t n = points;
    std::memcpy(&f[g + 28], &n, 2);
    return f;
}

inline IQxMemBlock* MakeBlock(const Bytes& b) {
    IQxMemBlock* blk = nullptr;
    // Empty input still gets a block of one byte, whose content is not set here. The caller owns
    // the returned reference.
    QxCreateCustomMemBlock(uint32_t(b.size() ? b.size() : 1), &blk);
    SQxLockMemory m;
    blk->LockMemory(m);
    if (!b.empty()) std::memcpy(m.data, b.data(), b.size());
    blk->UnLockMemory();
    return blk;
}

}  // namespace qxtest
