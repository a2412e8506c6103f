// Fuzzes the algorithm data area's records: the inner-library table of block
// 0 (any bytes, any library region), and the product records of block 1023
// as the product data reader and writer take them. A decoded table must
// encode again and decode to the same entries, and its control block must
// either be built or refused.
//
// Input: bytes 0-3 the region's first block, 4-7 its end block, the rest the block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "algo/QxEyeAlgoLibUtils.h"
#include "kernel/QxLogUtils.h"
#include "multidevice/QxMulDevRecord.h"

namespace U = QxEyeAlgoLibUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (QxLogUtils::SetLogParam(0), true);
    (void)quiet;
    if (size < 8) return 0;
    uint32_t first = 0, end = 0;
    std::memcpy(&first, data, 4);
    std::memcpy(&end, data + 4, 4);
    const uint8_t* block = data + 8;
    const size_t n = size - 8;

    std::vector<SQxEyeInnerAlgoLibInfoEx> table;
    const int rc = U::ReadInnerLibrary(block, n, table, first, end);
    if (rc == 0 && !table.empty() && table.size() < 30) {
        std::vector<uint8_t> again;
        if (U::WriteInnerLibrary(table.data(), table.size(), again) == 0) {
            std::vector<SQxEyeInnerAlgoLibInfoEx> back;
            if (U::ReadInnerLibrary(again.data(), again.size(), back, first, end) != 0 || back.size() != table.size())
                __builtin_trap();
            for (size_t i = 0; i < back.size(); ++i)
                if (std::memcmp(&back[i].sInfo, &table[i].sInfo, sizeof back[i].sInfo) != 0 ||
                    back[i].vecRanges.size() != table[i].vecRanges.size())
                    __builtin_trap();
        }
    }
    uint8_t control[4096];
    U::WriteAlgoControl(table, control);

    SQxCameraCalibrationExtData rec;
    QxMulDevRecord::ReadMultiDevInfo(block, std::min<size_t>(n, QxMulDevRecord::kLabelOffset), rec);
    bool found = false;
    int32_t order = 0;
    if (n > QxMulDevRecord::kLabelOffset)
        QxMulDevRecord::ReadMultiDevOrder(block + QxMulDevRecord::kLabelOffset, n - QxMulDevRecord::kLabelOffset, found,
                                          order);
    return 0;
}
