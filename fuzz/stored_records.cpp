// Fuzzes the readers of records that come from files and from a sensor's
// storage: the device list file (DeviceList.ini), the algorithm parameter
// file (LoadAlgoParam), the camera feature record, the multi-device records
// of the last custom-data block, the framed calibration record and the
// dynamic ROI and time stamp read from a frame head.
//
// Input: byte 0 picks the reader, the rest is the file or record.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "detect/QxLumoLaserGeometry.h"
#include "device/QxFeatureRecord.h"
#include "hardware/QxXilinxCalibDataOpera.h"
#include "hardware/QxXilinxHardwareLaserAlgo.h"
#include "kernel/QxLogUtils.h"
#include "link/QxXilinxDeviceEnumrator.h"
#include "multidevice/QxMulDevRecord.h"

namespace {

// Takes every write and answers every read with zeros: the parameter file
// reader only writes what it parsed.
class CSinkChannel : public IQxDeviceCmdChannel {
public:
    int SetRegister(uint32_t, const void*, uint32_t) override { return 0; }
    int GetRegister(uint32_t, void* data, uint32_t length) override {
        if (data && length) std::memset(data, 0, length);
        return 0;
    }
    int SetCustomMsg(uint32_t, const void*, uint32_t, IQxSignal** s) override {
        if (s) *s = nullptr;
        return 0;
    }
    int GetCustomMsg(uint32_t, const void*, uint32_t, IQxMemBlock** r) override {
        if (r) *r = nullptr;
        return 0;
    }
    int ReConnect(const uint8_t*) override { return 0; }
    int ReadCustomData(uint32_t, void*, uint32_t, const void*, uint32_t, uint32_t) override { return -1; }
    int WriteCustomData(uint32_t, const void*, uint32_t, const void*, uint32_t, uint32_t, uint64_t) override {
        return 0;
    }
};

const std::string& FilePath() {
    static const std::string path =
        std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/qx_fuzz_stored_records." +
        std::to_string(::getpid());
    return path;
}

bool WriteFile(const uint8_t* data, size_t n) {
    FILE* f = std::fopen(FilePath().c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, n, f) == n;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static IQxHardwareLaserAlgo* algo = [] {
        QxLogUtils::SetLogParam(0);
        static CSinkChannel sink;
        IQxHardwareLaserAlgo* a = nullptr;
        CQxXilinxHardwareLaserAlgo::CreateInstance(&sink, nullptr, 0, &a);
        std::atexit([] { std::remove(FilePath().c_str()); });
        return a;
    }();
    if (size < 1 || size > 65536) return 0;
    const uint8_t* p = data + 1;
    const size_t n = size - 1;
    switch (data[0] % 7) {
    case 0:
        if (WriteFile(p, n)) CQxXilinxEyeDeviceEnumrator::ReadDeviceList(FilePath().c_str());
        break;
    case 1:
        if (algo && WriteFile(p, n)) algo->LoadAlgoParam(FilePath().c_str());
        break;
    case 2: {
        FeatureData f{};
        QxFeatureRecord::DeserializeFeature(p, int32_t(n), f);
        break;
    }
    case 3: {
        SQxCameraCalibrationExtData rec;
        QxMulDevRecord::ReadMultiDevInfo(p, n, rec);
        bool found = false;
        int32_t order = 0;
        QxMulDevRecord::ReadMultiDevOrder(p, n, found, order);
        break;
    }
    case 4: {
        const uint8_t* body = nullptr;
        uint32_t length = 0;
        if (CQxXilinxCalibDataOpera::UnpackRecord(p, uint32_t(n), &body, &length) == 0 && body && length) {
            volatile uint8_t sum = 0;
            for (uint32_t i = 0; i < length; ++i) sum = sum + body[i];
        }
        break;
    }
    default: {
        // The frame head readers, with the detect window in the first bytes.
        if (n < 18) break;
        SQxLvROIRect roi{};
        std::memcpy(&roi, p, sizeof(roi));
        const bool skipImage = p[16] & 1;
        const int version = p[17] % 8;
        SQxLvROIRect left{}, right{};
        QxLumoInnerUtils::GetTimeStamp(p + 18, uint32_t(n - 18), skipImage, roi, roi, version);
        QxLumoInnerUtils::GetDynamicROI(p + 18, uint32_t(n - 18), skipImage, version, left, right);
        break;
    }
    }
    return 0;
}
