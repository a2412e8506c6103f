// The walk of a segment up to its overlap with the next one, four points a
// step with AVX2 where the processor has it, over the quiet stretches only:
// points at or below the overlap's start whose step to the next point either
// does not count (the next point is not a row neighbour) or truncates to a
// distance of 0 (which only halves the step estimate). Everything else is
// left to the caller's one-point walk, so the estimate comes out the same
// bit for bit.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

// Point and image record layouts the vector walk knows: Y as a double or a
// float at any offset of a 16- or 32-byte 3D record, the left-image row as a
// 32-bit integer at any offset of a 16- or 20-byte image record.
struct SQxMulDevScanLayout {
    const uint8_t* pY = nullptr;    // Y of point 0
    uint32_t nYStride = 0;          // bytes from one point's Y to the next
    bool bDoubleY = false;          // Y is a double (else a float)
    const uint8_t* pRow = nullptr;  // left-image row of point 0
    uint32_t nRowStride = 0;        // bytes from one row to the next
};

// From point j on, skips the points k (k + 1 < n) whose Y, widened to double,
// is not above `bound` and whose step to point k + 1 is quiet (see above),
// four at a time; adds one to `halvings` for every such step between row
// neighbours. Returns the first point it did not skip (j when it cannot
// help: no AVX2, an unknown layout, fewer than five points left).
uint32_t QxMulDevSkipQuietSteps(const SQxMulDevScanLayout& l, uint32_t j, uint32_t n, double bound, uint64_t& halvings);

// From point j on, skips the points whose Y, widened to double, is not
// above `bound`, four at a time; returns the first point it did not skip
// (at most four before the first point above, or before n).
uint32_t QxMulDevSkipBelow(const SQxMulDevScanLayout& l, uint32_t j, uint32_t n, double bound);

// Allows (on, the default where the processor has AVX2) or forbids the
// vector walk, for tests that compare both; returns the previous setting.
bool QxMulDevUseVectorScan(bool on);
bool QxMulDevVectorScanOn();

// The layout of arrays of T (members y) and T2 whose point 0 has its
// left-image row at row0; nYStride 0 when they are not ones the walk knows.
template <class T, class T2>
SQxMulDevScanLayout QxMulDevScanLayoutOf(const T* p3, const int32_t* row0) {
    SQxMulDevScanLayout l;
    using Y = std::remove_cv_t<decltype(T{}.y)>;
    constexpr bool kKnownY = std::is_same_v<Y, double> || std::is_same_v<Y, float>;
    if constexpr (kKnownY && (sizeof(T) == 16 || sizeof(T) == 32) && (sizeof(T2) == 16 || sizeof(T2) == 20)) {
        if (!p3 || !row0) return l;
        l.pY = reinterpret_cast<const uint8_t*>(&p3->y);
        l.nYStride = sizeof(T);
        l.bDoubleY = std::is_same_v<Y, double>;
        l.pRow = reinterpret_cast<const uint8_t*>(row0);
        l.nRowStride = sizeof(T2);
    }
    return l;
}
