// Fuzzes the rebar result block decoder: any bytes, both block versions. A
// decoded block has as many items as its count word says, an unpacked image
// has a size within the format's bounds, and the decoder never reads past
// the bytes given (the sanitizers watch).
//
// Input: byte 0 selects the version (even: 3, odd: 4), the rest is the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "blocks/QxRebarResultDecoder.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxSurface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (QxLogUtils::SetLogParam(0), true);
    (void)quiet;
    if (size < 1 || size > (1u << 20)) return 0;
    const int version = (data[0] & 1) ? 4 : 3;
    // Exactly the block's bytes, in words (the decoder takes 32-bit words).
    const size_t n = size - 1;
    std::vector<uint32_t> words((n + 3) / 4);
    if (n) memcpy(words.data(), data + 1, n);
    SQxRebarResult r;
    const int rc = QxParseRebarResult(version, n ? words.data() : nullptr, int(n), 0, &r);
    if (rc == 1) {
        uint32_t count = 0;
        memcpy(&count, data + 1 + (version > 3 ? 4 : 0), 4);
        if (r.vecItems.size() != count || r.vecPositions.size() != 1) __builtin_trap();
        if (r.pImage) {
            SQxSurfaceDesc d;
            r.pImage->GetDesc(d);
            if (d.nWidth == 0 || d.nHeight == 0 || d.nWidth > 16384 || d.nHeight > 16384) __builtin_trap();
            QxSafeRelease(&r.pImage);
        }
    }
    return 0;
}
