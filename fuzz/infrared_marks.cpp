// Infrared marks from arbitrary bytes: byte 0 picks a mark frame (0), a trace
// result (1) or a control board's mark block (2), the rest is the payload.
// Decoded marks must come out in mark order (traces: as sent), bounded, and
// the block or result made from them must answer what the decoder found.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "blocks/QxLumoIRMarkDataBlock.h"
#include "blocks/QxLumoIRMarkParse.h"
#include "detect/QxPubDetectInfraredMarkResult.h"
#include "kernel/QxLogUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (QxLogUtils::SetLogParam(0), true);
    (void)quiet;
    if (size < 1) return 0;
    std::vector<uint8_t> payload(data + 1, data + size);  // an allocation of its own for ASan
    std::vector<SQxCircleMarkPosInfo> marks;
    CQxRef<IQxDataBlock> block;
    int rc = -1;
    switch (data[0] % 3) {
        case 0:
            rc = QxParseInfraredMarkFrame(payload.data(), payload.size(), marks);
            if (rc == 0 && !std::is_sorted(marks.begin(), marks.end(), QxInfraredMarkLess)) std::abort();
            if ((QxCreateInfraredMarkFrameBlock(payload.data(), payload.size(), nullptr, nullptr, nullptr,
                                                block.put()) == 0) != (rc == 0))
                std::abort();
            break;
        case 1:
            rc = QxParseInfraredTrace(payload.data(), payload.size(), marks);
            QxCreateInfraredTraceBlock(payload.data(), payload.size(), block.put());
            if (rc != 0 && block) std::abort();
            break;
        default: {
            CQxRef<CQxDetectInfraredMarkResult> r(new CQxDetectInfraredMarkResult());
            r->SetResultData(payload.data(), payload.size(), nullptr, {}, {}, 1, 2);
            int n = 0;
            auto* p = static_cast<const SQxCircleMarkPosInfo*>(r->GetMarkPos(n));
            if (n < 0 || uint32_t(n) > keMaxInfraredMarks || !std::is_sorted(p, p + n, QxInfraredMarkLess))
                std::abort();
            break;
        }
    }
    if (auto* b = dynamic_cast<IQxXilinxInfraredMarkDataBlock*>(block.get())) {
        int n = -1;
        b->QueryInfraredMarkCount(n);
        if (rc == 0 && size_t(n) != marks.size()) std::abort();
    }
    if (marks.size() > keMaxInfraredMarks) std::abort();
    return 0;
}
