// Helpers of the fusion tests: point lines with tags, a plain post-process
// policy, a pipeline runner and a log capture.
#pragma once
#include "common/QxTestLog.h"
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/QxLogUtils.h"
#include "multidevice/QxMulDevPointTraits.h"

// Every input point carries a tag in its non-coordinate fields (where the
// layout has any) and the same tag in the left column of its image record.
inline void SetTag(SQxLv3DPosition& p, uint32_t t) { p.nIndex = int32_t(t); }
// This layout has no spare field for a tag, but the overload must exist because Line::Add calls
// SetTag for whatever layout it is given.
inline void SetTag(SQxLv3DPointF&, uint32_t) {}
inline void SetTag(SQxLvPointXYZ& p, uint32_t t) { p.nReserved = t; }
inline void SetTag(SQxLvPointXYZRGBA& p, uint32_t t) { p.rgba = t; }
inline void SetTag(SQxLvPointXYZGray& p, uint32_t t) { p.gray = t; }
// The tag goes into three fields so that GetTag can tell a whole record from one with fields of
// two points. Tag 7 gives rgba 7, intensity 7.5 and fReserved[0] 7.0.
inline void SetTag(SQxLvPointXYZI& p, uint32_t t) {
    p.rgba = t;
    p.intensity = float(t) + 0.5f;
    p.fReserved[0] = float(t);
}
inline void SetTag(SQxLvPointRGBA_D& p, uint32_t t) {
    p.rgba = t;
    p.nReserved = t;
}
// The tag a point carries, or -1 when the layout carries none.
inline int64_t GetTag(const SQxLv3DPosition& p) { return p.nIndex; }
inline int64_t GetTag(const SQxLv3DPointF&) { return -1; }
inline int64_t GetTag(const SQxLvPointXYZ& p) { return p.nReserved; }
inline int64_t GetTag(const SQxLvPointXYZRGBA& p) { return p.rgba; }
inline int64_t GetTag(const SQxLvPointXYZGray& p) { return p.gray; }
// Returns -2 when the copies written by SetTag disagree, which keeps a torn record apart from a
// layout without tags (-1).
inline int64_t GetTag(const SQxLvPointXYZI& p) {
    return p.intensity == float(p.rgba) + 0.5f && p.fReserved[0] == float(p.rgba) ? int64_t(p.rgba) : -2;
}
inline int64_t GetTag(const SQxLvPointRGBA_D& p) { return p.rgba == p.nReserved ? int64_t(p.rgba) : -2; }

// The right column is the tag plus one, so swapped columns show up. Tag 100 in row 2 gives left
// {100, 2} and right {101, 2}.
inline void Set2D(SQxLv2DPosition& p, int32_t tag, int32_t row) {
    p.nIndex = tag;
    p.left = {tag, row};
    p.right = {tag + 1, row};
}
inline void Set2D(SQxLv2DLRPoint& p, int32_t tag, int32_t row) {
    p.left = {tag, row};
    p.right = {tag + 1, row};
}
inline int32_t Tag2D(const SQxLv2DPosition& p) { return p.left.x; }
inline int32_t Tag2D(const SQxLv2DLRPoint& p) { return p.left.x; }
// Compares raw bytes, so padding counts too: a record passes only if it was cleared as a whole,
// not field by field.
template <class T2>
inline bool IsZero2D(const T2& p) {
    T2 z;
    std::memset(&z, 0, sizeof z);
    return std::memcmp(&z, &p, sizeof p) == 0;
}

// Picks the image record that goes with a point layout. The specialization below gives
// SQxLv3DPosition the record that also has nIndex.
template <class T>
struct Layout2D {
    using type = SQxLv2DLRPoint;
};
template <>
struct Layout2D<SQxLv3DPosition> {
    using type = SQxLv2DPosition;
};

// One point for Line::Spec. The row is given explicitly, so that points can share a row or leave
// rows out, which Line::Ys cannot do.
struct PtSpec {
    double y;
    double z;
    int32_t row;
};

// Input points of one sensor as two parallel arrays: p3[i] and p2[i] describe the same point. Add
// keeps them equal in length, and RunFusion relies on that, since it takes the count from p3
// alone.
template <class T>
struct Line {
    using T2 = typename Layout2D<T>::type;
    std::vector<T> p3;
    std::vector<T2> p2;
    void Add(double x, double y, double z, uint32_t tag, int32_t row) {
        T p;
        // Clears the fields that neither the coordinates nor the tag fill, so that the records
        // have known content.
        std::memset(&p, 0, sizeof p);
        using F = decltype(p.x);
        // F is the layout's own coordinate type, so the doubles of the tests are converted here,
        // with rounding where that type is narrower.
        p.x = F(x);
        p.y = F(y);
        p.z = F(z);
        SetTag(p, tag);
        p3.push_back(p);
        T2 q;
        Set2D(q, int32_t(tag), row);
        p2.push_back(q);
    }
    // Points at ys with z 0, rows counting up from 0, tags base + i.
    static Line Ys(std::initializer_list<double> ys, uint32_t base, double z = 0.0) {
        Line l;
        int32_t row = 0;
        // row serves as tag offset and as row before it is incremented. Ys({5, 6}, 100) gives tag
        // 100 in row 0 and tag 101 in row 1.
        for (double y : ys) l.Add(1.0, y, z, base + uint32_t(row), row), ++row;
        return l;
    }
    // Tags follow the position in the list while rows come from the entries. With base 50, {1, 0,
    // 4} and {2, 0, 4} get tags 50 and 51, both in row 4.
    static Line Spec(std::initializer_list<PtSpec> s, uint32_t base) {
        Line l;
        uint32_t i = 0;
        for (auto& p : s) l.Add(1.0, p.y, p.z, base + i++, p.row);
        return l;
    }
};

// Post-process with no reference line; a Y window as the only filter.
struct TestPost {
    uint8_t bCalibration = 0;
    uint32_t nFilterFlags = 0;
    double dXOffset = 0.0;
    uint32_t nFlip = 0;
    double dYLow = 0.0, dYHigh = 0.0;
    template <class T>
    void Calib(T&) const {}
    template <class T>
    bool IsFiltered(const T& p) const {
        // The window is open: a point exactly on dYLow or dYHigh is filtered out. With flags 0 the
        // bounds are ignored; with flags set and both bounds left at 0, any ordinary y is
        // filtered.
        return nFilterFlags != 0 && (double(p.y) <= dYLow || double(p.y) >= dYHigh);
    }
};

template <class T>
struct SensorIn {
    Line<T> line;
    bool bHasMatrix = false;
    // Identity transform as three rows of four values, the fourth in each row being the shift.
    double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    double yMin = -kQxMulDevYRangeOpen, yMax = kQxMulDevYRangeOpen;
};

template <class T>
struct FusionOut {
    std::vector<T> p3;
    std::vector<typename Layout2D<T>::type> p2;
    // The number of input points of all sensors, not of the points that came out.
    uint32_t sum = 0;
};

// Feeds the sensors through the pipeline and returns the records it reports as written. The inputs
// are borrowed pointers into sensors, so those must stay unchanged during the call.
template <class T, class P = TestPost>
FusionOut<T> RunFusion(const std::vector<SensorIn<T>>& sensors, const SQxMulDevFusionOptions& opt, const P& post = P(),
                       int32_t capacityOverride = -1) {
    using T2 = typename Layout2D<T>::type;
    using F = decltype(T{}.x);
    using Pipe = CQxMulDevFusionPipeline<T, T2, F>;
    std::vector<typename Pipe::Input> in(sensors.size());
    uint32_t sum = 0;
    for (size_t i = 0; i < sensors.size(); ++i) {
        in[i].p3D = sensors[i].line.p3.data();
        in[i].p2D = sensors[i].line.p2.data();
        in[i].nCount = int32_t(sensors[i].line.p3.size());
        in[i].bHasMatrix = sensors[i].bHasMatrix;
        std::memcpy(in[i].dMatrix, sensors[i].m, sizeof in[i].dMatrix);
        in[i].dYRangeMin = sensors[i].yMin;
        in[i].dYRangeMax = sensors[i].yMax;
        sum += uint32_t(in[i].nCount);
    }
    // Only a negative override selects the default, so a test can pass 0 to ask for no room at
    // all.
    const uint32_t cap = capacityOverride >= 0 ? uint32_t(capacityOverride) : sum;
    // One spare record each side to catch an overrun.
    std::vector<T> o3(cap + 2), t3(cap + 2);
    std::vector<T2> o2(cap + 2), t2(cap + 2);
    std::memset(static_cast<void*>(o3.data()), 0xAB, sizeof(T) * o3.size());
    std::memset(static_cast<void*>(o2.data()), 0xAB, sizeof(T2) * o2.size());
    std::vector<typename Pipe::Seg> segs;
    const char* name = std::is_same_v<T, SQxLv3DPosition> ? kQxMulDevNamePosition : kQxMulDevNamePoint;
    // The buffers are handed over from their second record. With cap 3 the pipeline owns slots 1
    // to 3, while slots 0 and 4 must keep the 0xAB pattern.
    uint32_t n = Pipe::Run(name, in.data(), uint32_t(in.size()), cap, opt, post, o3.data() + 1, o2.data() + 1,
                           t3.data() + 1, t2.data() + 1, segs);
    T guard3;
    std::memset(static_cast<void*>(&guard3), 0xAB, sizeof guard3);
    EXPECT_EQ(0, std::memcmp(&o3[0], &guard3, sizeof(T))) << "write before the output";
    EXPECT_EQ(0, std::memcmp(&o3[cap + 1], &guard3, sizeof(T))) << "write past the output";
    EXPECT_LE(n, cap);
    FusionOut<T> r;
    r.p3.assign(o3.begin() + 1, o3.begin() + 1 + n);
    r.p2.assign(o2.begin() + 1, o2.begin() + 1 + n);
    r.sum = sum;
    return r;
}

template <class T>
std::vector<double> Ys(const FusionOut<T>& o) {
    std::vector<double> v;
    for (auto& p : o.p3) v.push_back(double(p.y));
    return v;
}
template <class T>
std::vector<int32_t> Tags2D(const FusionOut<T>& o) {
    std::vector<int32_t> v;
    for (auto& p : o.p2) v.push_back(Tag2D(p));
    return v;
}

using CLogLines = qxtest::CQxLogCapture;

// Fusion options: overlay type, transforms on, all points kept.
inline SQxMulDevFusionOptions Opt(int type, uint8_t calc = 1, uint8_t all = 0) {
    SQxMulDevFusionOptions o;
    o.eOverlayProcessType = type;
    o.bEnableCalcMatrix = calc;
    o.bUseAllPointData = all;
    return o;
}

// Every point layout the fusion serves.
using FusionLayouts = ::testing::Types<SQxLv3DPosition, SQxLv3DPointF, SQxLvPointXYZ, SQxLvPointXYZRGBA,
                                       SQxLvPointXYZGray, SQxLvPointXYZI, SQxLvPointRGBA_D>;
