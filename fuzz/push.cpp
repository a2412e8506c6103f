// Fuzzes the handling of what the sensor pushes: laser frames on the ordered
// road of a swing scan (frame ids, the gap cache, resend requests), the push
// kinds (transfer chunks, swing time-out, notify and custom data, images and
// results queued for the processing thread) and responses nobody waits for.
// A real device, opened over loopback on a simulated sensor with a swing
// motor in single-scan mode, streams; the fuzzed pushes go to its receive
// entry as the channel's receive thread would hand them. The frame order unit
// is also driven on its own, with fuzzed resend replies.
//
// Input: records, each a kind byte and a 16-bit little-endian length, then
// that many bytes. Kind % 4: 0 a laser frame, 1 a data push, 2 a response
// nobody waits for, 3 a program for the order unit (see RunOrder).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzCommon.h"
#include "device/QxStreamOrder.h"
#include "kernel/QxLogUtils.h"
#include "sim/QxSimMotor.h"

namespace {

// Takes every result and image and lets it go.
class CSink : public IQxEyeDeviceDataCallBack {
public:
    void OnOutputSurface(IQxSurface*, IQxSurface*, const SQxOutputFrameProps&) override {}
    void OnOutputResultBlock(IQxDataBlock*) override {}
};

class CNotify : public IQxDeviceNotify {
public:
    void OnChangeStatus(IQxDevice*, EQxDeviceWorkStatus) override {}
    void OnNotifyData(EQxDeviceNotify, unsigned char* data, uint32_t length) override { qxfuzz::Touch(data, length); }
};

struct SWorld {
    qxfuzz::SSimDevice sensor;  // kept, so the sensor stays reachable
    CQxXilinxLumoDevice* dev = nullptr;
    CSink sink;
};

SWorld* MakeWorld() {
    QxLogUtils::SetLogParam(0);
    auto* w = new SWorld;
    qxsim::SimConfig cfg;
    cfg.rate = 0;  // the sensor sends no frames of its own
    cfg.points = 16;
    cfg.capabilityExtra = qxsim::kCapSwingMotor;  // the sensor's own motor, the simulated controller
    w->sensor = qxfuzz::OpenSimDevice(2, cfg, nullptr, [](qxsim::SimSensor& sim) {
        // switched on in single-scan mode, so frames take the ordered road
        if (!sim.SetRegisterU32(qxsim::reg::SwingEnable, 1) ||
            !sim.SetRegisterU32(qxsim::reg::SwingScanMode, keSwingMotorScanMode_Single))
            __builtin_trap();
    });
    w->dev = w->sensor.dev;
    w->dev->SetNotify(new CNotify);  // lives as long as the program
    if (w->dev->BeginGetAutoDetect(0, &w->sink, nullptr) != 0) __builtin_trap();
    return w;
}

uint32_t Word(const uint8_t* p, size_t n, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4 && at + i < n; ++i) v |= uint32_t(p[at + i]) << (8 * i);
    return v;
}

// The order unit alone: each step is an op byte and a 32-bit id (or count).
// 0 reset (id mode from the id), 1 ordered push of id, 2 hand on the cache,
// 3 count id on the unordered road, 4 ask whether id was lost, 5 a request
// tick (sends succeed when the id is even), 6 a resend reply for the range
// id .. id + 15 whose body is the rest of the program.
void RunOrder(const uint8_t* p, size_t n) {
    CQxPushQueue queue;
    SQxStreamCounters counters;
    CQxStreamOrder order(queue, counters);
    order.Reset(0);
    uint64_t now = 1000;
    for (size_t at = 0; at + 5 <= n; at += 5) {
        const uint8_t op = p[at];
        const uint32_t id = Word(p, n, at + 1);
        switch (op % 7) {
        case 0: order.Reset(id & 1, id >> 16); break;
        case 1: {
            bool kept = false;
            if (IQxMemBlock* b = qxfuzz::Block(p + at, 5)) order.PushLaserData(id, CQxRef<IQxMemBlock>(b), 5, kept);
            break;
        }
        case 2: order.PushCacheLaserData(); break;
        case 3: order.CountFrame(id); break;
        case 4: order.IsLostLaserFrameId(id); break;
        case 5:
            now += 10 + (id & 0x3FF);
            order.OnRequestTick(false, true, [&] { return now; },
                                [&](const SQxXilinxGetLaserData&) { return (id & 1) ? -1 : 0; });
            break;
        default: {
            const SQxXilinxGetLaserData range{id, id + 15};
            order.OnResendReply(range, p + at + 5, n - at - 5);
            at = n;
            break;
        }
        }
        SQxXilinxPushDataEle e;
        while (queue.GetCount() > 64 && queue.Pop(e)) e.pBlock.reset();
    }
    SQxXilinxPushDataEle e;
    while (queue.Pop(e)) e.pBlock.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SWorld* w = MakeWorld();
    qxfuzz::ForEachRecord(data, size, 64, [&](uint8_t kind, const uint8_t* body, size_t n) {
        if (kind % 4 == 3) return RunOrder(body, n);
        IQxMemBlock* b = qxfuzz::Block(body, n);
        if (!b) return;
        switch (kind % 4) {
        case 0: w->dev->OnTransData(3, keXilinxCommand_LaserData, b); break;
        case 1: w->dev->OnTransData(3, keXilinxCommand_PushData, b); break;
        default: w->dev->OnTransData(2, kind >> 2, b); break;
        }
        b->Release();
    });
    return 0;
}
