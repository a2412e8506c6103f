// Sensor-to-master transforms of whole point arrays for the fusion, four
// points a step with AVX2 where the processor has it. Each point goes
// through the same operations in the same order as the one-point form of
// the fusion pipeline (x' = ((m0 x + m1 y) + m2 z) + m3 in double, no fused
// multiply-add, rounded to the record's precision), so the results are the
// same bit for bit; every other byte of a record is copied as it is.
#pragma once
#include <cstdint>

#include "QxLv/QxLvPoints.h"

// Transforms the first records of in[0, n) into out (m: 3 x 4, row major)
// and returns how many: a multiple of four, 0 without AVX2. The caller
// transforms the rest.
uint32_t QxMulDevTransformBlock(const double* m, const SQxLv3DPosition* in, SQxLv3DPosition* out, uint32_t n);
// Records of four 32-bit words with float x, y, z first (layouts 2 to 4).
uint32_t QxMulDevTransformBlock(const double* m, const SQxLvPointXYZ* in, SQxLvPointXYZ* out, uint32_t n);

// Where the first transformed point above a bound may lie: nFirst is set to
// the first point of the first group of four holding a y (in the record's
// precision, widened to double, before any flip) strictly above dBound, or
// to the count transformed when there is none; no point before it is above.
//
// With pRest set (records of the same layout, indexed as the input), the
// records from nFirst on go there as well, transformed but not shifted, and
// the output gets only those before nFirst + kQxMulDevOutPast; nOut tells how
// many records the output got (the count transformed without pRest).
struct SQxMulDevFirstAbove {
    double dBound = 0.0;
    uint32_t nFirst = 0;
    void* pRest = nullptr;
    uint32_t nOut = 0;
};
constexpr uint32_t kQxMulDevOutPast = 12;

// The same with the fused line's X offset and Y flip applied to each result
// as the shift below applies them (x + dx in the record's precision from the
// rounded x, then the sign of y): transform and shift in one pass, looking
// out for the first point above find->dBound on the way (find may be null).
uint32_t QxMulDevTransformShiftBlock(const double* m, const SQxLv3DPosition* in, SQxLv3DPosition* out, uint32_t n,
                                     double dx, bool flip, SQxMulDevFirstAbove* find = nullptr);
uint32_t QxMulDevTransformShiftBlock(const double* m, const SQxLvPointXYZ* in, SQxLvPointXYZ* out, uint32_t n,
                                     double dx, bool flip, SQxMulDevFirstAbove* find = nullptr);

// out[k] = in[k] with dx added to x (and y negated when flip), k < n: the
// fused line's X offset and flip as its records are written; returns how
// many (n, or 0 without AVX2).
uint32_t QxMulDevShiftBlock(const SQxLv3DPosition* in, SQxLv3DPosition* out, uint32_t n, double dx, bool flip);
// The same for records of four 32-bit words with float x, y, z first, four
// at a time: returns a multiple of four (0 without AVX2); the caller shifts
// the rest.
uint32_t QxMulDevShiftBlock(const SQxLvPointXYZ* in, SQxLvPointXYZ* out, uint32_t n, double dx, bool flip);

// Whether the fusion puts the transforms of segments it copies whole or in
// long runs off until it writes them (on by default); tests switch it off
// to compare with the form that transforms every segment first. Use returns
// the previous setting.
bool QxMulDevDeferredTransformOn();
bool QxMulDevUseDeferredTransform(bool on);
