/*
 * Decodes raw byte blocks from a control board into typed results. The readers are stateless: they
 * check a count against the block length with Fits before touching the records behind it, then
 * copy fields out with Take or D. The Parse functions fill a local result and hand it to the
 * caller as their last step, so a refused block leaves the caller's output as it was. Image
 * pointers and the laser point pointer refer into the input buffer, which must outlive the result.
 * The two list readers return heap objects instead, which the caller gives back through the
 * matching Release function.
 */
#include "detect/QxBoardRecords.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "kernel/QxLogUtils.h"

namespace QxBoardRecords {
namespace {
// Copies byte by byte because values sit at unaligned offsets, such as doubles that follow a
// 4-byte count. It checks no bounds, so the caller must have proved that sizeof(T) bytes are
// present.
template <class T>
T Take(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
// The index counts doubles, not bytes: D(p, 7) reads bytes 56 to 63.
double D(const uint8_t* p, uint32_t index) { return Take<double>(p + 8 * uint64_t(index)); }

// True when [at, at + bytes) lies inside length (64-bit arithmetic).
bool Fits(uint64_t at, uint64_t bytes, uint64_t length) { return at <= length && bytes <= length - at; }

// The shape records: N point blocks, then E doubles; both results written
// from them as the board lays them out.
template <uint32_t N, uint32_t E, class R3, class R2>
int ParseShapes(const uint8_t* data, uint64_t length, SQxShapeList<R3, R2>& out, const char* what) {
    // Holds the result types to tightly packed points plus extras (a 3D rectangle is 4 x 24 + 4 x
    // 8 = 128 bytes), so a changed or padded type stops the build.
    static_assert(sizeof(R3) == N * 24 + E * 8 && sizeof(R2) == N * 16 + E * 8);
    if (!data || length == 0) return keErrorCode_InvalidParam;
    // Bytes per record: a line has (26 + 1) x 8 = 216, a triangle (39 + 3) x 8 = 336, a rectangle
    // (52 + 4) x 8 = 448.
    constexpr uint64_t kRecord = (13ull * N + E) * 8;
    // A block too short for the count reads as count 0 and so ends in ParseFailed below. The sign
    // is tested before the cast to unsigned, and a 31-bit count times the record size cannot
    // overflow 64 bits.
    const int64_t count = length >= 4 ? Take<int32_t>(data) : 0;
    if (count <= 0 || !Fits(4, uint64_t(count) * kRecord, length)) {
        QxLogUtils::PrintLog(2, "%s Result: count %lld does not fit %llu bytes", what, static_cast<long long>(count),
                             static_cast<unsigned long long>(length));
        return keErrorCode_ParseFailed;
    }
    SQxShapeList<R3, R2> list;
    list.vec3D.resize(size_t(count));
    list.vec2D.resize(size_t(count));
    for (int64_t r = 0; r < count; ++r) {
        const uint8_t* rec = data + 4 + uint64_t(r) * kRecord;
        R3& a = list.vec3D[size_t(r)];
        R2& b = list.vec2D[size_t(r)];
        for (uint32_t j = 0; j < N; ++j) {
            // Point j starts at double 13 x j, so the second point's x, y and z are doubles 20, 21
            // and 22.
            a.sPoint[j] = {D(rec, 13 * j + 7), D(rec, 13 * j + 8), D(rec, 13 * j + 9)};
            b.sLeft[j] = {Trunc32(D(rec, 13 * j + 1)), Trunc32(D(rec, 13 * j + 2))};
            b.sRight[j] = {Trunc32(D(rec, 13 * j + 4)), Trunc32(D(rec, 13 * j + 5))};
        }
        double extra[E];
        // The extra values follow the last point block: doubles 52 to 55 for a rectangle.
        for (uint32_t e = 0; e < E; ++e) extra[e] = D(rec, 13 * N + e);
        // Types with one extra name it dValue, the others hold an array dValues; if constexpr
        // keeps the branch that would not compile from being instantiated.
        if constexpr (E == 1) {
            a.dValue = b.dValue = extra[0];
        } else {
            std::memcpy(a.dValues, extra, sizeof extra);
            std::memcpy(b.dValues, extra, sizeof extra);
        }
    }
    const uint64_t used = 4 + uint64_t(count) * kRecord;
    // Whatever follows the last record is the image. It is referenced, not copied.
    if (used < length) list.pImage = data + used, list.nImage = length - used;
    out = std::move(list);
    return 0;
}

// The image after `used` bytes (null when none).
template <class T>
void Rest(const uint8_t* data, uint64_t used, uint64_t length, T& out) {
    out.pImage = used < length ? data + used : nullptr;
    out.nImage = used < length ? length - used : 0;
}
}  // namespace

// NaN has to be caught first because it fails both range comparisons, and converting NaN or an
// out-of-range double to an integer is undefined behaviour. In range, the cast drops the fraction:
// -2.9 gives -2.
int32_t Trunc32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

SQxPointBlock ReadPointBlock(const uint8_t* p) {
    SQxPointBlock b;
    std::memcpy(b.data(), p, sizeof b);
    return b;
}

// The first four bytes of double 0's slot are taken as an integer, while the coordinates come from
// their usual places in the point block.
SQxLv3DPosition Position3D(const uint8_t* record) {
    return {Take<int32_t>(record), D(record, 7), D(record, 8), D(record, 9)};
}
SQxLv2DPosition Position2D(const uint8_t* record) {
    return {Take<int32_t>(record),
            {Trunc32(D(record, 1)), Trunc32(D(record, 2))},
            {Trunc32(D(record, 4)), Trunc32(D(record, 5))}};
}

int ParseLaserBlock(const uint8_t* data, uint64_t length, SQxLaserBlockView& out) {
    if (!data || length <= 3) return keErrorCode_InvalidParam;
    const uint32_t first = Take<uint32_t>(data);
    // Tells a head from a plain count by size. 0x01000005 means skip 4 bytes, 0x02000000 means
    // skip 12, and 500 is itself the count at offset 0. A block without a head can therefore
    // announce at most 0xFFFFFF points.
    uint64_t at = first >= 0x1000000u ? ((first & 0xFFFFFFu) ? 4 : 12) : 0;
    if (!Fits(at, 4, length)) return keErrorCode_DataTooShort;
    const int64_t n = Take<int32_t>(data + at);
    at += 4;
    if (n < 0 || !Fits(at, uint64_t(n) * 32, length)) {
        QxLogUtils::PrintLog(2, "Board Laser: %lld points do not fit %llu bytes", static_cast<long long>(n),
                             static_cast<unsigned long long>(length));
        return keErrorCode_DataTooShort;
    }
    SQxLaserBlockView v;
    // The position has already moved past the count, so the head size is 4 less.
    v.nHead = at - 4;
    v.nCount = uint32_t(n);
    v.pPoints = data + at;
    at += uint64_t(n) * 32;
    // The images: each length must fit the bytes after it.
    const uint8_t** image[2] = {&v.pLeft, &v.pRight};
    uint64_t* size[2] = {&v.nLeft, &v.nRight};
    // From here on the position stays at or below length, so the subtraction cannot wrap. A left
    // length of 0 gives a null pointer but still lets the right image be read; a tail of 4 bytes
    // or less is ignored.
    for (int i = 0; i < 2 && length - at > 4; ++i) {
        const uint64_t l = Take<uint32_t>(data + at);
        at += 4;
        if (!Fits(at, l, length)) {
            QxLogUtils::PrintLog(2, "Board Laser: image of %llu bytes beyond the block",
                                 static_cast<unsigned long long>(l));
            return keErrorCode_DataTooShort;
        }
        *image[i] = l ? data + at : nullptr;
        *size[i] = l;
        at += l;
    }
    out = v;
    return 0;
}

// The index is not checked against nCount; the caller must keep i below it. Bytes 4 to 7 of the
// record are skipped.
SQxLv3DPosition LaserPoint(const SQxLaserBlockView& v, uint32_t i) {
    const uint8_t* r = v.pPoints + uint64_t(i) * 32;
    return {Take<int32_t>(r), Take<double>(r + 8), Take<double>(r + 16), Take<double>(r + 24)};
}

int ObjDetectPeakAndValley_MemBlockToObjInfoList(int length, const char* data, SQxPeakValleyList** out) {
    if (!data || !out) return -1;
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    // A negative length becomes 0 and is refused by the next test instead of turning into a huge
    // unsigned value.
    const uint64_t len = length > 0 ? uint64_t(length) : 0;
    if (len < 4) return -3;
    const uint64_t peaks = Take<uint32_t>(p);
    // The extra 4 bytes cover the valley count, which is read right after. With 2 peaks and 1
    // valley, that count is at 212, the valley at 216, and the block needs 320 bytes.
    if (!Fits(4, peaks * kPointBlockBytes + 4, len)) return -3;
    const uint64_t valleys = Take<uint32_t>(p + 4 + peaks * kPointBlockBytes);
    if (!Fits(8 + peaks * kPointBlockBytes, valleys * kPointBlockBytes, len)) {
        QxLogUtils::PrintLog(2, "Board Peaks: %llu peaks and %llu valleys do not fit %llu bytes",
                             static_cast<unsigned long long>(peaks), static_cast<unsigned long long>(valleys),
                             static_cast<unsigned long long>(len));
        return -3;
    }
    auto* list = new (std::nothrow) SQxPeakValleyList();
    if (!list) return -2;
    // The list is still owned here, so a failed resize must delete it before reporting -2.
    try {
        list->vecPeaks.resize(peaks);
        list->vecValleys.resize(valleys);
    } catch (const std::bad_alloc&) {
        delete list;
        return -2;
    }
    // Empty lists skip the copy, since data() of an empty vector may be null and memcpy must not
    // be given a null pointer.
    if (peaks) std::memcpy(list->vecPeaks.data(), p + 4, peaks * kPointBlockBytes);
    if (valleys) std::memcpy(list->vecValleys.data(), p + 8 + peaks * kPointBlockBytes, valleys * kPointBlockBytes);
    *out = list;
    return 0;
}

// Clears the caller's pointer after the delete, so a second call with it does nothing.
void ObjDetectPeakAndValley_DetectedObjInfoList_Release(SQxPeakValleyList** list) {
    if (!list) return;
    delete *list;
    *list = nullptr;
}

int ObjDetect3DPonitDataForDouble(const char* data, int length, std::vector<SQxLv3DPosition>& points, int& used) {
    if (!data || length <= 3) return keErrorCode_DataTooShort;
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    const uint64_t n = Take<uint32_t>(p);
    if (!Fits(4, n * 32, uint64_t(length))) return keErrorCode_DataTooShort;
    points.resize(n);
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* r = p + 4 + i * 32;
        points[i] = {Take<int32_t>(r), Take<double>(r + 8), Take<double>(r + 16), Take<double>(r + 24)};
    }
    // Tells the caller where the data after the points begins. It fits an int because it was just
    // checked against length.
    used = int(4 + n * 32);
    return 0;
}

int ObjDetect3DPonitData(const char* data, int length, std::vector<SQxLv3DPosition>& points) {
    if (!data || length < 4) return -1;
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    const uint64_t n = Take<uint32_t>(p);
    // Demands an exact size, unlike the double version, which accepts trailing bytes: one point
    // means 20 bytes.
    if (uint64_t(length) != 4 + n * 16) return -1;
    points.resize(n);
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t* r = p + 4 + i * 16;
        const float f[4] = {Take<float>(r), Take<float>(r + 4), Take<float>(r + 8), Take<float>(r + 12)};
        // The index arrives as a float here and is truncated to an integer, while the coordinates
        // widen to double.
        points[i] = {Trunc32(f[0]), f[1], f[2], f[3]};
    }
    return 0;
}

namespace {
// One object at `at`; false when it does not fit or its flag is wrong.
bool ReadObject(const uint8_t* p, uint64_t len, uint64_t& at, SQxObjectInfo& o) {
    // Covers the 8-byte start flag and the 600-byte record together, so the fixed reads below need
    // no further checks. On a later failure the position and the object may be half updated; the
    // caller must use neither.
    if (!Fits(at, 8 + 600, len)) return false;
    if (Take<uint32_t>(p + at) != 0x21222324u) {
        printf("ObjDetectAndMeasure_GetObjInfoFromMemBLock: ObjINfo Mem StartFlag Error!!!\n");
        return false;
    }
    const uint8_t* rec = p + at + 8;
    // Two copies leave out bytes 116 to 119 and 576 to 599, which stay zero. The feature count at
    // 584 lies in the second gap, so it is read from the block, not from the kept record.
    std::memcpy(o.record.data(), rec, 116);
    std::memcpy(o.record.data() + 120, rec + 120, 456);
    const int64_t geometric = Take<int32_t>(rec + 16), features = Take<int32_t>(rec + 584);
    at += 608;
    if (geometric < 0 || features < 0 || !Fits(at, uint64_t(features) * kPointBlockBytes, len)) return false;
    o.vecFeatures.resize(size_t(features));
    if (features) std::memcpy(o.vecFeatures.data(), p + at, uint64_t(features) * kPointBlockBytes);
    at += uint64_t(features) * kPointBlockBytes;
    // Each geometric object takes at least 16 bytes: the count is bounded by the rest.
    if (uint64_t(geometric) > (len - at) / 16) return false;
    o.vecGeometric.resize(size_t(geometric));
    for (auto& g : o.vecGeometric) {
        if (!Fits(at, 16, len)) return false;
        g.nKind = Take<uint32_t>(p + at);
        const uint64_t edges = Take<uint32_t>(p + at + 4);
        at += 16;
        if (!Fits(at, edges * 4, len)) return false;
        g.vecEdges.resize(edges);
        if (edges) std::memcpy(g.vecEdges.data(), p + at, edges * 4);
        at += edges * 4;
    }
    return true;
}
}  // namespace

int ObjDetectAndMeasure_MemBlockToObjInfoList(int length, const char* data, SQxObjectList** out) {
    if (!out) return 1;
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    const uint64_t len = length > 0 ? uint64_t(length) : 0;
    // The length test comes first so that the header reads stay inside the block. The stored
    // length must match exactly: a 1000-byte block has to say 988.
    if (!data || len < 12 || Take<uint32_t>(p) != 0x11121314u || Take<uint32_t>(p + 8) != len - 12) {
        printf("ObjDetectAndMeasure_MemBlockToObjInfoList: Check Mem Hdr Error !!!\n");
        return 1;
    }
    const int32_t count = Take<int32_t>(p + 4);
    if (count <= 0) return 0;
    auto* list = new (std::nothrow) SQxObjectList();
    if (!list) return 2;
    uint64_t at = 12;
    for (int32_t i = 0; i < count; ++i) {
        // A fresh object per pass means that one that fails halfway is dropped and does not reach
        // the list.
        SQxObjectInfo o;
        if (!ReadObject(p, len, at, o)) {
            // Without a first object there is nothing to return, so the list is freed. A later
            // failure keeps the objects read so far and still returns 0, so the caller should take
            // the number from the list.
            if (i == 0) {
                delete list;
                return 2;
            }
            printf("ObjDetectAndMeasure_MemBlockToObjInfoList: Can not get all Obj Info!!!\n");
            break;
        }
        list->vecObjects.push_back(std::move(o));
    }
    *out = list;
    return 0;
}

void ObjDetectAndMeasure_DetectedObjInfoList_Release(SQxObjectList** list) {
    if (!list) return;
    delete *list;
    *list = nullptr;
}

int ParseLineBlock(const uint8_t* data, uint64_t length, SQxShapeList<SQxLv3DLineResult, SQxLv2DLineResult>& out) {
    // The arguments are the points and the extra doubles per record; the result types follow from
    // out.
    return ParseShapes<2, 1>(data, length, out, "Line");
}
int ParseRectBlock(const uint8_t* data, uint64_t length, SQxShapeList<SQxLv3DRectResult, SQxLv2DRectResult>& out) {
    return ParseShapes<4, 4>(data, length, out, "Rect");
}
int ParseTriangleBlock(const uint8_t* data, uint64_t length,
                       SQxShapeList<SQxLv3DTriangleResult, SQxLv2DTriangleResult>& out) {
    return ParseShapes<3, 3>(data, length, out, "Triangle");
}

int ParseWorkpieceSlotBlock(const uint8_t* data, uint64_t length, SQxWorkpieceSlot& out) {
    if (!data || length == 0 || length < 8) return -1;
    const uint64_t lines = Take<uint32_t>(data + 4);
    // The added 4 bytes make sure the corner count is present as well. With 1 line and 2 corners,
    // that count is at 104, the corners start at 108 and the image at 188.
    if (!Fits(8, lines * 96 + 4, length)) return -1;
    const uint64_t cornersAt = 8 + lines * 96;
    const uint64_t corners = Take<uint32_t>(data + cornersAt);
    if (!Fits(cornersAt + 4, corners * 40, length)) return -1;
    SQxWorkpieceSlot w;
    w.vec3DLines.resize(lines);
    w.vec2DLines.resize(lines);
    for (uint64_t i = 0; i < lines; ++i) {
        const uint8_t* e = data + 8 + i * 96;
        // Each end of the line is stored as x, y, z and then one image point: doubles 2 to 6 and 7
        // to 11, with the value in double 1. There is just one image point per end, so the second
        // pair is zero.
        w.vec2DLines[i] = {
            {{Trunc32(D(e, 5)), Trunc32(D(e, 6))}, {Trunc32(D(e, 10)), Trunc32(D(e, 11))}}, {{0, 0}, {0, 0}}, D(e, 1)};
        w.vec3DLines[i] = {{{D(e, 2), D(e, 3), D(e, 4)}, {D(e, 7), D(e, 8), D(e, 9)}}, D(e, 1)};
    }
    w.vec3DCorners.resize(corners);
    w.vec2DCorners.resize(corners);
    for (uint64_t k = 0; k < corners; ++k) {
        const uint8_t* c = data + cornersAt + 4 + k * 40;
        // The index is the corner's place in the list, as none is read from the record.
        w.vec3DCorners[k] = {int32_t(k), D(c, 2), D(c, 3), D(c, 4)};
        w.vec2DCorners[k] = {int32_t(k), {Trunc32(D(c, 0)), Trunc32(D(c, 1))}, {0, 0}};
    }
    Rest(data, cornersAt + 4 + corners * 40, length, w);
    out = std::move(w);
    return 0;
}

int ParseCowNippleBlock(const uint8_t* data, uint64_t length, SQxCowNipple& out) {
    if (!data || length < 16) return -1;
    const int64_t total = Take<int32_t>(data), read = Take<int32_t>(data + 4);
    // The space check uses the total, not the number to read, because the image starts after all
    // the records. With 10 records and 3 to read, it starts at 8 + 1280 = 1288.
    if (total < 0 || read < 0 || read > total || !Fits(8, uint64_t(total) * 128, length)) return -1;
    SQxCowNipple c;
    c.vec3D.resize(size_t(read));
    c.vec2D.resize(size_t(read));
    for (int64_t i = 0; i < read; ++i) {
        const uint8_t* r = data + 8 + uint64_t(i) * 128;
        c.vec3D[size_t(i)] = Position3D(r);
        c.vec2D[size_t(i)] = Position2D(r);
    }
    Rest(data, 8 + uint64_t(total) * 128, length, c);
    out = std::move(c);
    return 0;
}

int ParseRedDatesBlock(const uint8_t* data, uint64_t length, SQxRedDates& out) {
    if (!data || length < 104) return -1;
    SQxRedDates r;
    r.dAcreage = Take<double>(data);
    r.dSize[0] = Take<double>(data + 16);
    r.dSize[1] = Take<double>(data + 24);
    r.dSize[2] = Take<double>(data + 32);
    // A raw copy, so the box type must match the board's byte layout.
    std::memcpy(&r.sBox, data + 40, sizeof r.sBox);
    // The fixed part takes 104 bytes; a block of exactly that size has a null image.
    Rest(data, 104, length, r);
    out = r;
    return 0;
}

int ParseAsparagusBlock(const uint8_t* data, uint64_t length, SQxAsparagus& out) {
    if (!data || length < 104) return -1;
    SQxAsparagus a;
    // The block stores the second position first, as a double, and the first position later, as an
    // integer at byte 16.
    a.nSecond = Trunc32(Take<double>(data));
    a.dLength = Take<double>(data + 8);
    a.nFirst = Take<int32_t>(data + 16);
    Rest(data, 104, length, a);
    out = a;
    return 0;
}

}  // namespace QxBoardRecords
