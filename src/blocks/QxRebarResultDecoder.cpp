#include "blocks/QxRebarResultDecoder.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kernel/QxImageCompress.h"
#include "kernel/QxLogUtils.h"

using namespace QxRebarResult;

namespace {
// A board's double as a 32-bit image position: non-finite values give 0,
// values beyond the range its nearest end.
int32_t Truncate(double v) {
    if (!std::isfinite(v)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// A 48-byte item as a 56-byte record.
SQxLvCounterItem Widen(const uint8_t* in) {
    uint8_t out[kItemSize] = {};
    memcpy(out, in, 8);
    const float minusOne = -1.0f;
    memcpy(out + 8, &minusOne, 4);
    memcpy(out + 12, in + 8, 8);
    memcpy(out + 20, in + 16, 8);
    memcpy(out + 32, in + 24, 24);
    SQxLvCounterItem item;
    memcpy(&item, out, sizeof item);
    return item;
}

// The decoder's own surfaces (no pool is handed in); made once, kept for the
// process.
IQxSurfacePool* ImagePool() {
    static IQxSurfacePool* const pool = [] {
        IQxRandomMemBlockPool* mem = nullptr;
        IQxSurfacePool* surfaces = nullptr;
        if (QxCreateRandomMemPool(5.0, &mem) && mem) QxCreateSurfacePool(mem, &surfaces);
        QxSafeRelease(&mem);  // the surface pool holds its own reference
        return surfaces;
    }();
    return pool;
}

// The compressed image after the mark block into the record (the old image,
// if any, released); a malformed or truncated image leaves the record as it
// is and is logged.
void UnpackImage(const uint8_t* data, uint64_t length, SQxRebarResult* out) {
    IQxSurface* image = nullptr;
    IQxSurfacePool* pool = ImagePool();
    if (!pool || !QxImageUtils::CompressData2Surface(data, length, SQxVideoResolution{0, 0}, pool, &image) || !image) {
        QxLogUtils::PrintLog(1, "Parse Rebar Result: the image of %llu bytes is not usable; the count is kept",
                             (unsigned long long)length);
        return;
    }
    QxSafeRelease(&out->pImage);
    out->pImage = image;
}

int Refuse(const char* what, uint64_t need, uint64_t have) {
    QxLogUtils::PrintLog(1, "Parse Rebar Result Failed: %s needs %llu bytes, %llu present", what,
                         (unsigned long long)need, (unsigned long long)have);
    return keErrorCode_InsufficientData;
}
}  // namespace

int QxParseRebarResult(int version, const uint32_t* data, int length, int, SQxRebarResult* out) {
    if (length == 0 || !data || !out) return keErrorCode_NullParam;
    if (length < 0) return Refuse("a block", 0, 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    const uint64_t size = uint64_t(length);
    uint64_t at = 0;
    auto word = [&](uint32_t& v) {
        if (size - at < 4) return false;
        memcpy(&v, bytes + at, 4);
        at += 4;
        return true;
    };
    uint32_t flag = 0, count = 0, stamp = 0;
    const uint64_t head = version > 3 ? 12 : 8;
    if (size < head) return Refuse("the head", head, size);
    if (version > 3) word(flag);
    word(count);
    word(stamp);
    const uint64_t itemSize = flag ? kItemSize : kShortItemSize;
    const uint64_t need = uint64_t(count) * itemSize + kPointBlockSize + kMarkSize;  // at most 2^38: no overflow
    if (size - at < need) return Refuse("the items, point and mark blocks", need, size - at);
    std::vector<SQxLvCounterItem> items(count);
    for (uint32_t i = 0; i < count; ++i, at += itemSize) {
        if (flag)
            memcpy(&items[i], bytes + at, kItemSize);
        else
            items[i] = Widen(bytes + at);
    }
    double point[13];
    memcpy(point, bytes + at, sizeof point);
    SQxLvPosition pos{};
    memcpy(&pos.nId, bytes + at, 4);
    pos.nLeftX = Truncate(point[1]);
    pos.nLeftY = Truncate(point[2]);
    pos.nRightX = Truncate(point[4]);
    pos.nRightY = Truncate(point[5]);
    pos.dX = point[7];
    pos.dY = point[8];
    pos.dZ = point[9];
    at += kPointBlockSize;
    out->nTimeStamp = stamp;
    out->vecItems = std::move(items);
    out->vecPositions.assign(1, pos);
    memcpy(out->nMarkBlock, bytes + at, kMarkSize);
    at += kMarkSize;
    if (at < size) UnpackImage(bytes + at, size - at, out);
    return 1;
}
