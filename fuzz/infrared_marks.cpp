// Infrared marks from arbitrary bytes: byte 0 picks a mark frame (even) or a
// trace result (odd), the rest is the payload. Decoded marks must come out
// in mark order, however odd their values.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "blocks/QxLumoIRMarkParse.h"
#include "kernel/QxLogUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (QxLogUtils::SetLogParam(0), true);
    (void)quiet;
    if (size < 1) return 0;
    std::vector<uint8_t> payload(data + 1, data + size);  // an allocation of its own for ASan
    std::vector<SQxCircleMarkPosInfo> marks;
    if (data[0] & 1) {
        QxParseInfraredTrace(payload.data(), payload.size(), marks);
    } else if (QxParseInfraredMarkFrame(payload.data(), payload.size(), marks) == 0) {
        if (!std::is_sorted(marks.begin(), marks.end(), QxInfraredMarkLess)) std::abort();
    }
    if (marks.size() > keMaxInfraredMarks) std::abort();
    return 0;
}
