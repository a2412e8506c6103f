// Logistics payloads from arbitrary bytes: byte 0 picks a raw logistics line
// (0; bytes 1-2 the head length minus 128, 3 the head tail), an object map
// (1) or object results (2, 3: integer or float points); the rest is the
// payload. A line keeps at most 3072 points and only whole records inside
// the payload; object results are made exactly when every record fits, and
// their points are all readable.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzCommon.h"
#include "blocks/QxLogisticsAdditionData.h"
#include "blocks/QxLogisticsLaserDataBlock.h"
#include "blocks/QxLogisticsObjInfoDataBlock.h"
#include "kernel/QxLogUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (QxLogUtils::SetLogParam(0), true);
    (void)quiet;
    if (size < 4) return 0;
    const uint8_t kind = data[0] % 4;
    const uint32_t headLength = 128 + uint32_t(data[1] | (data[2] << 8)), headTail = data[3];
    const uint8_t* body = data + 4;
    const size_t n = size - 4;
    CQxRef<IQxMemBlock> block(qxfuzz::Block(body, n));
    if (!block) return 0;
    static qxfuzz::CHeapPool* pool = new qxfuzz::CHeapPool();
    const SQxLogisticsBlockFactories& make = QxLogisticsBlockFactories();
    if (kind == 0) {
        CQxRef<IQxDataBlock> b;
        if (!make.pLaser(pool, block.get(), 1, 2, 3, 4, 0, 0, headLength, headTail, b.put())) std::abort();
        auto* line = dynamic_cast<IQxLogisticsLaserDataBlock*>(b.get());
        int count = -1, flags = -1;
        const SQxLv3DPosition* p = line->Query3DPoint(count);
        const uint16_t* f = line->QueryPointFlag(flags);
        if (count < 0 || count > int(kQxLogisticsMaxPoints) || flags != count || uint64_t(count) * 16 > n) std::abort();
        volatile double sum = 0;
        for (int i = 0; i < count; ++i) sum = sum + p[i].x + p[i].z + f[i];
        if (count && p[count - 1].z <= 0) std::abort();
    } else if (kind == 1) {
        CQxRef<IQxDataBlock> b;
        const bool made = make.pObjInfo(block.get(), b.put());
        if (made != (n >= CQxLogisticsObjInfoDataBlock::kPayloadBytes)) std::abort();
        if (made) {
            uint32_t entries = 0;
            qxfuzz::Touch(reinterpret_cast<const uint8_t*>(
                              dynamic_cast<IQxLogisticsObjInfoDataBlock*>(b.get())->QueryObjectMap(&entries)),
                          4ull * entries);
        }
    } else {
        CQxRef<IQxUnknown> a;
        const int32_t check = CQxLogisticsAdditionData::CheckPayload(body, n);
        const int32_t rc = make.pResult(kind == 3, block.get(), a.put());
        if (rc != check || bool(a) != (rc == 0)) std::abort();
        if (auto* add = dynamic_cast<IQxLogisticsAdditionData*>(a.get())) {
            for (double offset : {0.0, 5.0}) {
                add->SetXOffset(offset);
                int objects = -1;
                SQxLogisticsObjInfo* o = add->GetLogisticsResult(&objects);
                if (objects < 0 || uint64_t(objects) * 212 > n) std::abort();
                for (int i = 0; i < objects; ++i)
                    qxfuzz::Touch(reinterpret_cast<const uint8_t*>(o[i].pPoints),
                                  sizeof(SQxLv3DPoint) * o[i].nPointCount);
            }
        }
    }
    return 0;
}
