/*
 * Decodes 16-byte mark records from raw payloads into the public mark structure. Both parsers
 * check the header length first, then the record count and position against the bytes present, and
 * fill the output only after that. Marks of a frame pass through QxDecodeInfraredMarks, which
 * sorts them; trace records are decoded in place and keep their order.
 */
#include "blocks/QxLumoIRMarkParse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "QxLv/QxLvErrors.h"
#include "kernel/QxLogUtils.h"

namespace {

constexpr uint64_t keHeaderBase = 132;      // offsets of the frame count from here
// The fixed fields read below, at 12, 136, 160 and 161, all lie under this bound, so one size
// check covers them.
constexpr uint64_t keFrameHeaderEnd = 228;  // through both image headers
constexpr uint32_t keMarkKind = 4;
constexpr uint64_t keRecordBytes = 16;

// memcpy allows any alignment of p; the bytes are taken in the host's order.
uint32_t U32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float F32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// -1 for a < b, 1 for a > b, 0 for equivalent; NaN after every number.
int Compare(double a, double b) {
    // With a plain < a NaN would be equivalent to every number, which breaks the ordering
    // std::sort relies on.
    bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Fields that a decoder does not set read as zero.
SQxCircleMarkPosInfo Blank() {
    SQxCircleMarkPosInfo m;
    std::memset(&m, 0, sizeof m);
    return m;
}

}  // namespace

// The first key that differs decides: (x 5, y 1), (x 2, y 1), (x 0, y 3) sort as (2, 1), (5, 1),
// (0, 3).
bool QxInfraredMarkLess(const SQxCircleMarkPosInfo& a, const SQxCircleMarkPosInfo& b) {
    if (int c = Compare(a.y, b.y)) return c < 0;
    if (int c = Compare(a.x, b.x)) return c < 0;
    return Compare(a.z, b.z) < 0;
}

// The caller must have checked that count * 16 bytes are readable at marks. A tag of 0x1234 is
// kept whole in nTag and gives 0x34 in nTagLow.
void QxDecodeInfraredMarks(const uint8_t* marks, uint32_t count, std::vector<SQxCircleMarkPosInfo>& out) {
    std::vector<SQxCircleMarkPosInfo> list(count, Blank());
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = marks + uint64_t(i) * keRecordBytes;
        SQxCircleMarkPosInfo& m = list[i];
        m.nSeqId = -1;
        m.x = F32(p);
        m.y = F32(p + 4);
        m.z = F32(p + 8);
        m.nTag = U32(p + 12);
        m.nTagLow = m.nTag & 0xFFu;
    }
    std::sort(list.begin(), list.end(), QxInfraredMarkLess);
    out = std::move(list);
}

int QxParseInfraredMarkFrame(const uint8_t* payload, uint64_t size, std::vector<SQxCircleMarkPosInfo>& out) {
    if (!payload || size < keFrameHeaderEnd) {
        QxLogUtils::PrintLog(1, "Infrared Mark: frame of %llu bytes is shorter than its header",
                             (unsigned long long)size);
        return keErrorCode_ParseFailed;
    }
    uint32_t kind = U32(payload + 136);
    if (kind != keMarkKind) {
        QxLogUtils::PrintLog(1, "Infrared Mark: frame kind %u is not a mark frame", kind);
        return keErrorCode_ParseFailed;
    }
    uint64_t count = uint64_t(payload[160]) | (uint64_t(payload[161]) << 8);
    // The sum is made in 64 bits and cannot wrap. An offset of 96 gives start 228, so 10 marks
    // need a frame of at least 388 bytes. Testing start > size first keeps size - start from
    // wrapping.
    uint64_t start = keHeaderBase + U32(payload + 12);
    if (count > keMaxInfraredMarks || start > size || count * keRecordBytes > size - start) {
        QxLogUtils::PrintLog(1, "Infrared Mark: %llu marks at %llu do not fit a frame of %llu bytes",
                             (unsigned long long)count, (unsigned long long)start, (unsigned long long)size);
        return keErrorCode_ParseFailed;
    }
    QxDecodeInfraredMarks(payload + start, uint32_t(count), out);
    return 0;
}

int QxParseInfraredTrace(const uint8_t* data, uint64_t size, std::vector<SQxCircleMarkPosInfo>& out) {
    constexpr uint64_t kFirst = 12;
    if (!data || size < kFirst) {
        QxLogUtils::PrintLog(1, "Infrared Mark: trace result of %llu bytes is shorter than its header",
                             (unsigned long long)size);
        return keErrorCode_ParseFailed;
    }
    uint64_t count = U32(data + 8);
    // The header check above keeps size - kFirst from wrapping. With 44 bytes there is room for
    // (44 - 12) / 16 = 2 records; bytes left over are ignored.
    if (count > keMaxInfraredMarks || count * keRecordBytes > size - kFirst) {
        QxLogUtils::PrintLog(1, "Infrared Mark: %llu trace records do not fit %llu bytes", (unsigned long long)count,
                             (unsigned long long)size);
        return keErrorCode_ParseFailed;
    }
    std::vector<SQxCircleMarkPosInfo> list(count, Blank());
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* p = data + kFirst + i * keRecordBytes;
        SQxCircleMarkPosInfo& m = list[i];
        uint32_t id = U32(p);
        // The id is stored twice, signed here and unsigned in nTagLow, so 0xFFFFFFFF reads as -1
        // in the first. nTag stays 0 for trace records.
        m.nSeqId = int32_t(id);
        m.nTagLow = id;
        m.x = F32(p + 4);
        m.y = F32(p + 8);
        m.z = F32(p + 12);
    }
    out = std::move(list);
    return 0;
}
