// Fuzzes the parse of the swing-panel table a sensor's record register
// answers: any bytes are refused or parse into finite records that pack back
// into the very same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/QxSwingPanelPacker.h"
#include "kernel/QxLogUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        QxLogUtils::SetLogParam(0);
        return true;
    }();
    (void)quiet;
    float value = 0;
    std::vector<SQxPanelCalibData> records;
    if (QxSwingPanelPacker::Parse(data, size, value, records) != 0) return 0;
    uint32_t packed = 0;
    if (QxSwingPanelPacker::Package(records.data(), uint32_t(records.size()), value, nullptr, packed) != 0) std::abort();
    std::vector<uint8_t> again(packed);
    if (QxSwingPanelPacker::Package(records.data(), uint32_t(records.size()), value, again.data(), packed) != 0 ||
        packed != size || std::memcmp(again.data(), data, size) != 0)
        std::abort();
    return 0;
}
