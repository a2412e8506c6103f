// Fuzzes what the library makes of the sensor's replies: register reads with
// names and texts (algorithm-register names and types, versions, the swing
// log), debug-data replies, stored records (application parameters with their
// backup, the laser standard and calibration areas, the ROI block, the status
// information, the records the laser tool restores when it is made) and the
// colour image fetched by register. One simulated sensor on loopback serves
// a real opened device; once it is open, its read commands answer with the
// fuzzed replies, in order, and with an error after the last.
//
// Input: byte 0 picks the operation, byte 1 its argument; then the replies,
// each a 16-bit little-endian length (bit 15: the reply's result is an error)
// and that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>

#include "FuzzCommon.h"
#include "detect/QxDetectInterfaces.h"
#include "kernel/QxLogUtils.h"

namespace {

struct SScript {
    std::mutex mu;
    std::deque<qxsim::Reply> replies;
    qxsim::Reply Next() {
        std::lock_guard<std::mutex> lk(mu);
        if (replies.empty()) return qxsim::Reply{-7, {}};
        qxsim::Reply r = std::move(replies.front());
        replies.pop_front();
        return r;
    }
};

struct SWorld {
    qxfuzz::SSimDevice sensor;  // kept, so the sensor stays reachable
    qxsim::SimSensor* sim = nullptr;
    CQxXilinxLumoDevice* dev = nullptr;
    IQxHardwareLaserAlgo* algo = nullptr;
    IQxDeviceDebugInterface* debug = nullptr;
    IQxHardwareStatusInfo* status = nullptr;
    IQxDeviceCalibDataOpera* calib = nullptr;
    IQxDeviceAppDataStore* store = nullptr;
    SScript script;
};

SWorld* MakeWorld() {
    QxLogUtils::SetLogParam(0);
    auto* w = new SWorld;
    w->sensor = qxfuzz::OpenSimDevice(1, qxsim::SimConfig{}, nullptr);
    w->sim = w->sensor.sim;
    w->dev = w->sensor.dev;
    w->dev->QueryHardwareLaserAlgo(&w->algo);
    w->dev->QueryDebugInterface(&w->debug);
    w->dev->QueryHardwareStatusInfo(&w->status);
    w->dev->QueryCalibDataOpera(&w->calib);
    w->dev->QueryAppDataStore(&w->store);
    // From here on the read commands answer from the script.
    for (uint32_t c : {qxsim::cmd::ReadRegister, qxsim::cmd::ReadData, qxsim::cmd::DataStorage, qxsim::cmd::Debug,
                       qxsim::cmd::GetOutputData, qxsim::cmd::PSChannel})
        w->sim->SetCommandHandler(c, [w](const qxsim::TcpFrame&) { return w->script.Next(); });
    return w;
}

void Run(SWorld& w, uint8_t op, uint8_t arg) {
    CQxXilinxLumoDevice& d = *w.dev;
    char text[300] = {};
    unsigned char buf[4096] = {};
    uint32_t u = 0;
    int err = 0;
    switch (op % 17) {
    case 0:
        if (w.algo) w.algo->GetAutoRegName(38 + arg, text);
        break;
    case 1:
        if (w.algo) w.algo->GetAutoRegType(38 + arg, &err), w.algo->GetAutoRegCount(&err);
        break;
    case 2:
        if (w.debug) w.debug->GetSwingLog(arg, text);
        break;
    case 3:
        if (w.debug) {
            uint32_t length = sizeof(buf);
            w.debug->GetLogFromEMMC(arg, buf, &length);
        }
        break;
    case 4:
        if (w.debug) {
            int32_t x, y, z;
            double times[16];
            w.debug->GetRefXYZ(&x, &y, &z);
            w.debug->GetTestSwingTime(times);
            w.debug->GetDebugAddr(arg, &u);
        }
        break;
    case 5:
        if (w.debug) w.debug->ReadDebugData(arg, buf, 16, buf + 16, arg * 8u);
        break;
    case 6:
        if (w.debug) {
            SQxLvROIRect a{}, b{};
            IQxMemBlock* block = nullptr;
            w.debug->GetSwingCalibROI(&a, &b);
            w.debug->ReadSwingRegVal(0x500000, arg, &block);
            QxSafeRelease(&block);
        }
        break;
    case 7:
        if (w.status) {
            float a, b, c;
            w.status->QueryChipInfo(EQxDevChipInfo(1 + arg % 4), a, b, c);
        }
        d.GetPLVersion(text);
        d.QueryPetaLinuxVer(text);
        break;
    case 8:
        if (w.store) w.store->ReadAppParam(IQxDeviceAppDataStore::EQxDeviceAppDataParam(arg % 40), buf, 8);
        break;
    case 9:
        if (w.store) w.store->ReadAppParam(IQxDeviceAppDataStore::EQxDeviceAppDataParam(arg % 40), buf, 64);
        break;
    case 10: {
        uint32_t length = 0;
        d.ReadData(EQxOpDataType(1 + arg % 4), buf, sizeof(buf), &length);
        break;
    }
    case 11:
        if (w.calib) {
            SQxLv3DPoint p{};
            w.calib->ReadRef3D(p);
            w.calib->ReadCalibData(buf, 1 + arg * 16u);
        }
        break;
    case 12: {
        SQxLvROIRect l{}, r{};
        d.GetDetectROI(l, r);
        d.GetCalibROI(l, r);
        break;
    }
    case 13: {
        IQxSurface* image = nullptr;
        d.GetRGBImage(&image);
        QxSafeRelease(&image);
        break;
    }
    case 14: {
        SQxLvVersionInfo v{};
        SQxDateTime t{};
        d.GetVersion(v);
        d.GetDateTime(t);
        d.QueryParamRange(EQxDeviceParamType(arg % 8), u, u);
        break;
    }
    case 15: {
        // The laser tool reads the laser-standard record and its stored
        // parameters when it is made.
        SQxCreateDetectParam param;
        param.pMemPool = w.sensor.pool;
        IQxDetect* tool = nullptr;
        QxCreateLumoDetectLaser(param, &d, &tool);
        QxSafeRelease(&tool);
        break;
    }
    default:
        d.ReadUserData(arg * 64u, buf, 1 + arg * 8u);
        d.ReadCustomData(arg * 64u, buf, 1 + arg * 8u);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SWorld* world = MakeWorld();
    if (size < 2 || size > 70000) return 0;
    {
        std::lock_guard<std::mutex> lk(world->script.mu);
        world->script.replies.clear();
        size_t pos = 2;
        while (pos + 2 <= size && world->script.replies.size() < 64) {
            uint16_t word = uint16_t(data[pos] | (data[pos + 1] << 8));
            pos += 2;
            size_t n = word & 0x7FFF;
            if (n > size - pos) n = size - pos;
            qxsim::Reply r;
            r.result = (word & 0x8000) ? -5 : 0;
            r.data.assign(data + pos, data + pos + n);
            pos += n;
            world->script.replies.push_back(std::move(r));
        }
    }
    Run(*world, data[0], data[1]);
    return 0;
}
