// Data fusion of overlapping sensor lines: the segments are walked in list
// order, runs outside the overlaps are copied as they are, and inside each
// overlap the two point sequences are merged by Y, two points close enough in
// Y and Z becoming their average. Runs are appended at offsets the data
// decide, so they go through QxCopyBytes (memcpy's slow 4 KiB case).
//
// Point records need members x, y, z of the coordinate type F; image records
// need an overload QxMulDevRow(const T2&) giving the left-image row.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kernel/QxCopyBytes.h"
#include "QxLv/QxLvPoints.h"
#include "kernel/QxLogUtils.h"
#include "multidevice/QxMulDevFusionTypes.h"
#include "multidevice/QxMulDevOverlapScan.h"
#include "multidevice/QxMulDevTransform.h"

template <class T, class T2, class F>
class CQxMulDevOverlayFusion {
public:
    using Seg = SQxBlockResultPairEx<T, T2>;
    // Points walked one by one after a stretch that is not quiet, before
    // the four-point walk is tried again.
    static constexpr uint32_t kScalarRun = 8;
    // Points of a segment that puts its transform off made ready at least
    // at a time while its overlap with the one before is looked for.
    static constexpr uint32_t kReadyRun = 64;
    // Halvings that bring any step estimate to 0 (from 2^31: 1,106), and
    // how far before an overlap's start the walk looks for them.
    static constexpr uint64_t kZeroHalvings = 1152;
    static constexpr uint32_t kQuietReach = 1216;

    // The line's X offset and Y flip, applied to every 3D record as it is
    // written (on), exactly as the post-process step would apply them
    // afterwards: x = F(double(x) + dx), then y = -y.
    struct SShift {
        bool on = false;
        double dx = 0.0;
        bool flip = false;
        void ApplyTo(T& p) const {
            p.x = static_cast<F>(static_cast<double>(p.x) + dx);
            if (flip) p.y = -p.y;
        }
        T Apply(T p) const {
            ApplyTo(p);
            return p;
        }
    };

    // Output cursors, advanced together by every write. The one-record
    // writes of the merge take the shift's switches as constants (kOn, kFlip
    // as in `shift`), which keeps them out of its loop.
    struct SCursor {
        T* p3D;
        T2* p2D;
        uint32_t n;  // records written through this cursor
        SShift shift{};
        // Every byte of a record written comes from a source record (none
        // is left as the output block held it).
        template <bool kOn, bool kFlip>
        void ShiftInPlace(T& p) const {
            if constexpr (kOn) {
                p.x = static_cast<F>(static_cast<double>(p.x) + shift.dx);
                if constexpr (kFlip) p.y = -p.y;
            }
        }
        template <bool kOn, bool kFlip>
        void Write(const T& p, const T2& p2) {
            std::memcpy(static_cast<void*>(p3D), &p, sizeof(T));
            ShiftInPlace<kOn, kFlip>(*p3D++);
            *p2D++ = p2;
            ++n;
        }
        // A fused point: the fields of `lead`, the coordinates of f.
        template <bool kOn, bool kFlip>
        void WriteFused(const T& lead, const T& f) {
            std::memcpy(static_cast<void*>(p3D), &lead, sizeof(T));
            p3D->x = f.x;
            p3D->y = f.y;
            p3D->z = f.z;
            ShiftInPlace<kOn, kFlip>(*p3D++);
            std::memset(static_cast<void*>(p2D), 0, sizeof(T2));
            ++p2D;
            ++n;
        }
        void Copy(const T* p, const T2* p2, uint32_t cnt) {
            if (cnt == 0) return;
            CopyRecords(shift, p3D, p, cnt);
            QxCopyBytes(p2D, p2, uint64_t(sizeof(T2)) * cnt);
            Advance(cnt);
        }
        // Points [from, from + cnt) of s, transformed on the way where s
        // puts its transform off; Place leaves the cursors where they are.
        // With find->pRest set, only the first find->nOut are placed.
        void Place(const Seg& s, uint32_t from, uint32_t cnt, SQxMulDevFirstAbove* find = nullptr) const {
            if (find) {
                find->nFirst = 0;
                find->nOut = 0;
            }
            if (cnt == 0) return;
            CopySegRecords(shift, p3D, s, from, cnt, find);
            QxCopyBytes(p2D, s.p2DPoint + from, uint64_t(sizeof(T2)) * (find ? find->nOut : cnt));
        }
        void Copy(const Seg& s, uint32_t from, uint32_t cnt) {
            Place(s, from, cnt);
            Advance(cnt);
        }
        void Advance(uint32_t cnt) {
            p3D += cnt;
            p2D += cnt;
            n += cnt;
        }
    };

    // x' = ((m0·x + m1·y) + m2·z) + m3 and likewise for y', z', in double.
    // Every other byte of the record is copied as it is.
    static void Transform(const double* m, const T& in, T& out) {
        const double x = static_cast<double>(in.x), y = static_cast<double>(in.y), z = static_cast<double>(in.z);
        std::memcpy(static_cast<void*>(&out), &in, sizeof(T));
        out.x = static_cast<F>(((m[0] * x + m[1] * y) + m[2] * z) + m[3]);
        out.y = static_cast<F>(((m[4] * x + m[5] * y) + m[6] * z) + m[7]);
        out.z = static_cast<F>(((m[8] * x + m[9] * y) + m[10] * z) + m[11]);
    }

    // Records of 16 bytes with float x, y, z first: the four-point path.
    static constexpr bool kFloatXYZ = std::is_same_v<F, float> && sizeof(T) == sizeof(SQxLvPointXYZ) &&
                                      std::is_standard_layout_v<T> && offsetof(T, x) == 0 && offsetof(T, y) == 4 &&
                                      offsetof(T, z) == 8;

    // The first records of in[0, n) transformed four at a time where the
    // layout allows it (QxMulDevTransform.h), shifted too when the shift is
    // on; returns how many.
    static uint32_t TransformBlock(const double* m, const T* in, T* out, uint32_t n, const SShift& shift = {},
                                   SQxMulDevFirstAbove* find = nullptr) {
        if constexpr (std::is_same_v<T, SQxLv3DPosition>) {
            return shift.on ? QxMulDevTransformShiftBlock(m, in, out, n, shift.dx, shift.flip, find)
                            : QxMulDevTransformBlock(m, in, out, n);
        } else if constexpr (kFloatXYZ) {
            auto* i = reinterpret_cast<const SQxLvPointXYZ*>(in);
            auto* o = reinterpret_cast<SQxLvPointXYZ*>(out);
            return shift.on ? QxMulDevTransformShiftBlock(m, i, o, n, shift.dx, shift.flip, find)
                            : QxMulDevTransformBlock(m, i, o, n);
        } else {
            return 0;
        }
    }

    // in[0, n) transformed into out, then shifted when the shift is on: one
    // pass, the bytes of Transform followed by SShift::Apply. With find, no
    // point before find->nFirst is above find->dBound on return.
    // With find->pRest set, the records from the first above on go there
    // unshifted too, and out gets those before find->nOut only.
    static void TransformRecords(const SShift& shift, const double* m, const T* in, T* out, uint32_t n,
                                 SQxMulDevFirstAbove* find = nullptr) {
        if (find) find->nFirst = 0;
        uint32_t k = TransformBlock(m, in, out, n, shift, find);
        bool open = find && find->nFirst == k;  // none above so far
        T* rest = find ? static_cast<T*>(find->pRest) : nullptr;
        uint32_t outEnd = rest && !open ? OutEnd(find->nFirst, n) : n;
        for (; k < n; ++k) {
            T t;
            Transform(m, in[k], t);
            if (open && static_cast<double>(t.y) > find->dBound) {
                find->nFirst = k;
                open = false;
                if (rest) outEnd = OutEnd(k, n);
            }
            if (rest && !open) std::memcpy(static_cast<void*>(rest + k), &t, sizeof(T));
            if (k >= outEnd) continue;
            if (shift.on) shift.ApplyTo(t);
            std::memcpy(static_cast<void*>(out + k), &t, sizeof(T));
        }
        if (open) find->nFirst = n;
        if (find) find->nOut = std::min(outEnd, n);
    }
    static uint32_t OutEnd(uint32_t first, uint32_t n) {
        return static_cast<uint32_t>(std::min<uint64_t>(n, uint64_t(first) + kQxMulDevOutPast));
    }

    // Point k of s in the master's frame.
    static T PointAt(const Seg& s, uint32_t k) {
        if (!s.pRaw3D || k < s.nReady) return s.p3DPoint[k];
        T t;
        Transform(s.pMatrix, s.pRaw3D[k], t);
        return t;
    }

    // Makes the first n points of s (at most all) ready in its scratch
    // place; a segment made ready whole is a plain one from then on.
    static void Ready(Seg& s, uint32_t n) {
        if (!s.pRaw3D) return;
        n = std::min(n, s.nPointCnt);
        if (n > s.nReady) {
            TransformRecords({}, s.pMatrix, s.pRaw3D + s.nReady, const_cast<T*>(s.p3DPoint) + s.nReady, n - s.nReady);
            s.nReady = n;
        }
        if (s.nReady >= s.nPointCnt) s.pRaw3D = nullptr;
    }

    // Makes points of s ready, in growing runs, until one with y above
    // bound is ready or all are. The first run reaches a little past where
    // the bound lies if y grows evenly from the first point to the last.
    static void ReadyPast(Seg& s, double bound) {
        uint32_t k = 0;
        const double span = s.dMaxY - s.dMinY, part = (bound - s.dMinY) / span;
        uint32_t run = kReadyRun;
        if (span > 0.0 && part > 0.0 && part < 1.0) run += static_cast<uint32_t>(part * s.nPointCnt);
        while (s.pRaw3D) {
            for (k = QxMulDevSkipBelow(ScanLayout(s), k, s.nReady, bound); k < s.nReady; ++k)
                if (static_cast<double>(s.p3DPoint[k].y) > bound) return;
            Ready(s, s.nReady + run);
            run = std::max<uint32_t>(kReadyRun, s.nReady);
        }
    }

    // Makes the points of nx ready that _LocateOverlapEnd reads (and the
    // merge after it): up to the first one above c's maximum.
    static void ReadyOverlap(const Seg& c, Seg& nx) {
        if (nx.dMaxY > c.dMaxY)
            ReadyPast(nx, c.dMaxY);
        else
            Ready(nx, nx.nPointCnt);
    }

    // Drops the first cnt points of s (cnt at most its count).
    static void TrimHead(Seg& s, uint32_t cnt) {
        s.nPointCnt -= cnt;
        if (s.nPointCnt == 0) {
            s.p3DPoint = nullptr;
            s.p2DPoint = nullptr;
            s.pRaw3D = nullptr;
            s.nReady = 0;
            return;
        }
        s.p3DPoint += cnt;
        s.p2DPoint += cnt;
        if (s.pRaw3D) {
            s.pRaw3D += cnt;
            s.nReady = s.nReady > cnt ? s.nReady - cnt : 0;
        }
    }

    // Where the walk looks for a cut or an overlap in segment s, whose
    // points are all written at the cursor next unless the walk cuts them:
    // a segment that puts its transform off is written there whole at once
    // (transformed and shifted in one pass; placed true), and its points are
    // read back from the output, where the shift leaves y as it was without
    // the flip; any other segment is made ready and read where it is. No
    // point before `below` is above `bound`. With `rest`, a segment placed
    // gets its points from `below` on ready in its scratch place in the same
    // pass, and the output only the few of them a search reads past it.
    static Seg PlaceForScan(Seg& s, const SCursor& cur, bool& placed, double bound, uint32_t& below,
                            bool rest = false) {
        placed = s.pRaw3D != nullptr && !cur.shift.flip;
        below = 0;
        if (!placed) {
            Ready(s, s.nPointCnt);
            return s;
        }
        // (The unshifted four-point transform looks for no bound: no rest.)
        SQxMulDevFirstAbove find{bound, 0, rest && cur.shift.on ? const_cast<T*>(s.p3DPoint) : nullptr, 0};
        cur.Place(s, 0, s.nPointCnt, &find);
        below = find.nFirst;
        Seg w = s;
        w.p3DPoint = cur.p3D;
        w.p2DPoint = cur.p2D;
        w.pRaw3D = nullptr;
        return w;
    }

    // 3D records [from, from + cnt) of s to dst, shifted when the shift is
    // on; those of a segment that puts its transform off are transformed
    // from the sensor's records in the same pass.
    static void CopySegRecords(const SShift& shift, T* dst, const Seg& s, uint32_t from, uint32_t cnt,
                               SQxMulDevFirstAbove* find = nullptr) {
        if (s.pRaw3D) {
            TransformRecords(shift, s.pMatrix, s.pRaw3D + from, dst, cnt, find);
        } else {
            CopyRecords(shift, dst, s.p3DPoint + from, cnt);
            if (find) {
                find->nFirst = 0;
                find->nOut = cnt;
            }
        }
    }

    // cnt 3D records from src to dst, shifted when the shift is on.
    static void CopyRecords(const SShift& shift, T* dst, const T* src, uint32_t cnt) {
        uint32_t k = 0;
        if constexpr (std::is_same_v<T, SQxLv3DPosition>) {
            if (shift.on) k = QxMulDevShiftBlock(src, dst, cnt, shift.dx, shift.flip);
        } else if constexpr (kFloatXYZ) {
            if (shift.on)
                k = QxMulDevShiftBlock(reinterpret_cast<const SQxLvPointXYZ*>(src),
                                       reinterpret_cast<SQxLvPointXYZ*>(dst), cnt, shift.dx, shift.flip);
        }
        if (!shift.on) {
            QxCopyBytes(dst, src, uint64_t(sizeof(T)) * cnt);
        } else if (shift.flip) {
            // Whole records as the plain copy moves them, then x and y.
            for (; k < cnt; ++k) {
                std::memcpy(static_cast<void*>(dst + k), src + k, sizeof(T));
                dst[k].x = static_cast<F>(static_cast<double>(src[k].x) + shift.dx);
                dst[k].y = -src[k].y;
            }
        } else {
            for (; k < cnt; ++k) {
                std::memcpy(static_cast<void*>(dst + k), src + k, sizeof(T));
                dst[k].x = static_cast<F>(static_cast<double>(src[k].x) + shift.dx);
            }
        }
    }

    // The overlap of segment i (from its point j on) with the next segment:
    // the points of each that take part. When the next segment ends higher,
    // its points up to the current maximum (inclusive); otherwise all of it,
    // and the current points up to the next maximum.
    static void _LocateOverlapEnd(uint32_t i, const Seg& c, const Seg& nx, uint32_t j, uint32_t& nCurOv,
                                  uint32_t& nNextOv) {
        const bool bNextHigher = nx.dMaxY > c.dMaxY;
        const uint32_t k = bNextHigher ? FirstAbove(nx, c.dMaxY, 0) : FirstAbove(c, nx.dMaxY, j);
        if (k < (bNextHigher ? nx.nPointCnt : c.nPointCnt))
            QxLogUtils::PrintLog(4, "    ResultPair-%d: Found OverLayEnd: k: %d", static_cast<int>(i),
                                 static_cast<int>(k));
        nCurOv = bNextHigher ? c.nPointCnt - j : k - j;
        nNextOv = bNextHigher ? k : nx.nPointCnt;
        QxLogUtils::PrintLog(4,
                             "    %s: ResultPair-%d: FoundOverLayEnd: nCurResOverLayPointCnt: %d, "
                             "nNextResOverLayPointCnt: %d",
                             bNextHigher ? "dCurResYMax < dNextResYMax" : "dCurResYMax > dNextResYMax",
                             static_cast<int>(i), static_cast<int>(nCurOv), static_cast<int>(nNextOv));
    }

    // The first point of c strictly above dStartY (c.nPointCnt when there
    // is none), with the step estimate run over the points before it as a
    // walk one by one would update it: over the pairs (m, m + 1) from the
    // first point up to the start, or up to the last point when there is
    // none.
    //
    // A distance of 0 only halves the estimate (0.0 + s is s): such runs are
    // counted and halved in one go, which keeps the long walk off the latency
    // of one division per point. The quiet stretches (steps that do not count
    // or only halve) go four points a step where the layout allows it; after
    // a stretch that is not quiet the walk goes on one by one for a few
    // points.
    //
    // Where the last kZeroHalvings or more counted steps before the start
    // only halve, the estimate comes out 0 whatever it was before them (it
    // never exceeds 2^31): then only those steps are looked at, from
    // kQuietReach points before the start on.
    // No point before `below` is above dStartY.
    static uint32_t _ScanToOverlapStart(const Seg& c, double dStartY, double& dPointYStep, uint32_t below = 0) {
        uint64_t nHalvings = 0;
        uint32_t j = 0;
        const SQxMulDevScanLayout lay = ScanLayout(c);
        if (lay.nYStride != 0 && QxMulDevVectorScanOn()) {
            j = FirstAbove(c, dStartY, below);
            if (j > kQuietReach && _OnlyHalvings(c, lay, j - kQuietReach, j, dStartY, nHalvings) &&
                nHalvings >= kZeroHalvings) {
                dPointYStep = 0.0;
                return j;
            }
            nHalvings = 0;
            j = 0;
        }
        uint32_t nNextSkip = lay.nYStride != 0 ? 0 : c.nPointCnt;
        for (; j < c.nPointCnt; ++j) {
            if (j == nNextSkip) {
                j = QxMulDevSkipQuietSteps(lay, j, c.nPointCnt, dStartY, nHalvings);
                nNextSkip = j + kScalarRun;
            }
            if (static_cast<double>(c.p3DPoint[j].y) > dStartY) break;
            if (j + 1 == c.nPointCnt ||
                !QxMulDevFusion::IsRowNeighbour(QxMulDevRow(c.p2DPoint[j]), QxMulDevRow(c.p2DPoint[j + 1])))
                continue;
            const double dd = static_cast<double>(QxMulDevFusion::DiffF<F>(c.p3DPoint[j + 1].y, c.p3DPoint[j].y));
            if (dd > -1.0 && dd < 1.0) {  // truncates to a distance of 0
                ++nHalvings;
                continue;
            }
            const double d = QxMulDevFusion::TruncDist(dd);
            dPointYStep = (d + QxMulDevFusion::HalveTimes(dPointYStep, nHalvings)) / 2.0;
            nHalvings = 0;
        }
        dPointYStep = QxMulDevFusion::HalveTimes(dPointYStep, nHalvings);
        return j;
    }

    // Whether every counted step (m, m + 1) of c for m in [from, to) only
    // halves the step estimate (to is c's first point above bound, or its
    // count); adds one to `halvings` for each.
    static bool _OnlyHalvings(const Seg& c, const SQxMulDevScanLayout& lay, uint32_t from, uint32_t to, double bound,
                              uint64_t& halvings) {
        uint32_t m = QxMulDevSkipQuietSteps(lay, from, std::min(to + 1, c.nPointCnt), bound, halvings);
        for (; m < to; ++m) {
            if (m + 1 == c.nPointCnt ||
                !QxMulDevFusion::IsRowNeighbour(QxMulDevRow(c.p2DPoint[m]), QxMulDevRow(c.p2DPoint[m + 1])))
                continue;
            const double dd = static_cast<double>(QxMulDevFusion::DiffF<F>(c.p3DPoint[m + 1].y, c.p3DPoint[m].y));
            if (!(dd > -1.0 && dd < 1.0)) return false;
            ++halvings;
        }
        return true;
    }

    // The layout of c's records for the vector walks.
    static SQxMulDevScanLayout ScanLayout(const Seg& c) {
        return QxMulDevScanLayoutOf<T, T2>(c.p3DPoint, c.nPointCnt > 0 ? &QxMulDevRow(c.p2DPoint[0]) : nullptr);
    }

    // Index of the first point of s with y strictly above bound, from
    // `from` on; s.nPointCnt when there is none.
    static uint32_t FirstAbove(const Seg& s, double bound, uint32_t from = 0) {
        uint32_t k = QxMulDevSkipBelow(ScanLayout(s), from, s.nPointCnt, bound);
        while (k < s.nPointCnt && !(static_cast<double>(s.p3DPoint[k].y) > bound)) ++k;
        return k;
    }

    // The segment walk. `name` is the driver's name used in the log texts.
    // Records after the first may be trimmed. On return `total` holds the
    // number of records written from the start of both output arrays.
    static void _OverlayProcess_DataFusion(const char* name, std::vector<Seg>& segs, uint32_t& total, T* out3D,
                                           T2* out2D, const SShift& shift = {}) {
        const uint32_t nResultCnt = static_cast<uint32_t>(segs.size());
        QxLogUtils::PrintLog(4, "CQxLumoDetectMulDevLaserResult::%s_OverlayProcess_DataFusion: Enter nResultCnt: %d",
                             name, static_cast<int>(nResultCnt));
        SCursor cur{out3D, out2D, 0, shift};
        uint32_t& nTotalPointCnt = cur.n;
        double dPointYStep = 0.0;
        T sLastOut3DPoint;
        std::memset(static_cast<void*>(&sLastOut3DPoint), 0, sizeof(T));

        for (uint32_t i = 0; i + 1 < nResultCnt; ++i) {
            Seg& c = segs[i];
            Seg& nx = segs[i + 1];
            if (c.nPointCnt >= 2) {
                sLastOut3DPoint = PointAt(c, 0);
                dPointYStep = QxMulDevFusion::TruncDist(QxMulDevFusion::DiffF<F>(PointAt(c, 1).y, sLastOut3DPoint.y));
            }
            const double dCurResYMax = c.dMaxY;
            if (!(dCurResYMax > nx.dMinY)) {
                cur.Copy(c, 0, c.nPointCnt);
                continue;
            }
            // Overlap start: the first point strictly above the next minimum.
            // The points before it are written as they are (a segment placed
            // whole: the merge writes over the points from the start on).
            bool placed = false;
            uint32_t below = 0;
            const Seg cs = PlaceForScan(c, cur, placed, nx.dMinY, below, true);
            const uint32_t j = _ScanToOverlapStart(cs, nx.dMinY, dPointYStep, below);
            if (placed)
                cur.Advance(j);
            else
                cur.Copy(c, 0, j);
            const bool bFound = j < c.nPointCnt;
            if (bFound)
                QxLogUtils::PrintLog(4, "    ResultPair-%d: Found OverLayStart: j: %d", static_cast<int>(i),
                                     static_cast<int>(j));
            if (j > 0) sLastOut3DPoint = PointAt(c, j - 1);
            if (!bFound) {
                QxLogUtils::PrintLog(1, "  %s_OverlayProcess_DataFusion: ResultPair-%d: not found OverLayStart!", name,
                                     static_cast<int>(i));
                continue;
            }
            // The merge reads the current points from the start on and the
            // next segment's up to the overlap's end from the scratch (a
            // segment placed with the shift on has them there from `below`
            // <= j on).
            if (c.pRaw3D && !shift.on)
                TransformRecords({}, c.pMatrix, c.pRaw3D + j, const_cast<T*>(c.p3DPoint) + j, c.nPointCnt - j);
            c.pRaw3D = nullptr;
            ReadyOverlap(c, nx);
            uint32_t nCurOv = 0, nNextOv = 0;
            _LocateOverlapEnd(i, c, nx, j, nCurOv, nNextOv);
            const uint32_t nCurRest = c.nPointCnt - j - nCurOv;
            _OverlayDataFusionProcess(name, nCurOv, c.p3DPoint + j, c.p2DPoint + j, nNextOv, nx.p3DPoint, nx.p2DPoint,
                                      dPointYStep, sLastOut3DPoint, &cur.p3D, &cur.p2D, nTotalPointCnt, shift);
            // The current segment may reach beyond the whole next one: its points
            // above the next segment's end follow the merge, so none is lost.
            cur.Copy(c.p3DPoint + j + nCurOv, c.p2DPoint + j + nCurOv, nCurRest);
            TrimHead(nx, nNextOv);
        }
        if (nResultCnt > 0) {
            const Seg& last = segs[nResultCnt - 1];
            cur.Copy(last, 0, last.nPointCnt);
        }
        total = nTotalPointCnt;
        QxLogUtils::PrintLog(4,
                             "CQxLumoDetectMulDevLaserResult::%s_OverlayProcess_DataFusion: Leave nTotalPointCnt: %d",
                             name, static_cast<int>(nTotalPointCnt));
    }

    // The merge of one overlap: source 1 is the current segment's part,
    // source 2 the next segment's part. Appends at the cursors and adds one to
    // nTotalPointCnt per record written.
    static void _OverlayDataFusionProcess(const char* name, uint32_t nSrc1PointCnt, const T* pSrc1, const T2* pSrc1_2D,
                                          uint32_t nSrc2PointCnt, const T* pSrc2, const T2* pSrc2_2D,
                                          double dPointYStep, T sLastOut3DPoint, T** ppOut3D, T2** ppOut2D,
                                          uint32_t& nTotalPointCnt, const SShift& shift = {}) {
        // The shift's switches as constants of the merge loop.
        if (!shift.on)
            _Merge<false, false>(name, nSrc1PointCnt, pSrc1, pSrc1_2D, nSrc2PointCnt, pSrc2, pSrc2_2D, dPointYStep,
                                 sLastOut3DPoint, ppOut3D, ppOut2D, nTotalPointCnt, shift);
        else if (shift.flip)
            _Merge<true, true>(name, nSrc1PointCnt, pSrc1, pSrc1_2D, nSrc2PointCnt, pSrc2, pSrc2_2D, dPointYStep,
                               sLastOut3DPoint, ppOut3D, ppOut2D, nTotalPointCnt, shift);
        else
            _Merge<true, false>(name, nSrc1PointCnt, pSrc1, pSrc1_2D, nSrc2PointCnt, pSrc2, pSrc2_2D, dPointYStep,
                                sLastOut3DPoint, ppOut3D, ppOut2D, nTotalPointCnt, shift);
    }

    // Where a merge stands: the next point of each source, their step
    // estimates, the Y of the last point written and the output cursors.
    struct SMergeAt {
        uint32_t i, j;
        double dStep1, dStep2;
        F dLastY;
        T* p3D;
        T2* p2D;
    };

    // The merge while both sources have a point after the current one. Its
    // state lives in locals that nothing else can reach, so the records it
    // writes never make it reload them.
    template <bool kOn, bool kFlip>
    static void _MergeBoth(const T* pSrc1, const T2* pSrc1_2D, uint32_t n1, const T* pSrc2, const T2* pSrc2_2D,
                           uint32_t n2, double dx, SMergeAt& at) {
        using namespace QxMulDevFusion;
        uint32_t i = at.i, j = at.j;
        double st1 = at.dStep1, st2 = at.dStep2;
        F last = at.dLastY;
        T* o3 = at.p3D;
        T2* o2 = at.p2D;
        // Each record goes straight to the output: the fields of the source,
        // then the coordinates that differ, shifted where the shift is on.
        auto xOut = [dx](F x) {
            if constexpr (kOn) return static_cast<F>(static_cast<double>(x) + dx);
            return x;
        };
        auto yOut = [](F y) {
            if constexpr (kFlip) return static_cast<F>(-y);
            return y;
        };
        auto fuse = [&](const T& lead, const T& a, const T& b) {
            const F x = static_cast<F>((a.x + b.x) / static_cast<F>(2.0));
            const F y = static_cast<F>((a.y + b.y) / static_cast<F>(2.0));
            const F z = static_cast<F>((a.z + b.z) / static_cast<F>(2.0));
            std::memcpy(static_cast<void*>(o3), &lead, sizeof(T));
            o3->x = xOut(x);
            o3->y = yOut(y);
            o3->z = z;
            ++o3;
            std::memset(static_cast<void*>(o2++), 0, sizeof(T2));
            last = y;
        };
        auto put = [&](const T& p, const T2& p2) {
            std::memcpy(static_cast<void*>(o3), &p, sizeof(T));
            if constexpr (kOn) o3->x = xOut(p.x);
            if constexpr (kFlip) o3->y = yOut(p.y);
            ++o3;
            std::memcpy(static_cast<void*>(o2++), &p2, sizeof(T2));
            last = p.y;
        };
        while (i + 1 < n1 && j + 1 < n2) {
            if (IsRowNeighbour(QxMulDevRow(pSrc1_2D[i]), QxMulDevRow(pSrc1_2D[i + 1])))
                st1 = (static_cast<double>(DiffF<F>(pSrc1[i + 1].y, pSrc1[i].y)) + st1) / 2.0;
            if (IsRowNeighbour(QxMulDevRow(pSrc2_2D[j]), QxMulDevRow(pSrc2_2D[j + 1])))
                st2 = (static_cast<double>(DiffF<F>(pSrc2[j + 1].y, pSrc2[j].y)) + st2) / 2.0;
            const T& p1 = pSrc1[i];
            const T& p2 = pSrc2[j];
            const double dY = TruncDist(DiffD<F>(p2.y, p1.y));
            const bool same = IsTruncDistBelow(DiffF<F>(p1.z, p2.z), kQxMulDevFusionZTolerance);
            // The two leads are written out: each keeps its own branches (one
            // helper for both measured half as fast).
            if (DiffD<F>(p2.y, last) > DiffD<F>(p1.y, last)) {
                if (st1 > dY && same) {
                    fuse(p1, p1, p2);
                    ++i;
                    if (TruncDist(DiffD<F>(p2.y, pSrc1[i].y)) > dY) ++j;
                } else {
                    put(p1, pSrc1_2D[i]);
                    ++i;
                }
            } else {
                if (st2 > dY && same) {
                    fuse(p2, p1, p2);
                    ++j;
                    if (TruncDist(DiffD<F>(p1.y, pSrc2[j].y)) > dY) ++i;
                } else {
                    put(p2, pSrc2_2D[j]);
                    ++j;
                }
            }
        }
        at = {i, j, st1, st2, last, o3, o2};
    }

    template <bool kOn, bool kFlip>
    static void _Merge(const char* name, uint32_t nSrc1PointCnt, const T* pSrc1, const T2* pSrc1_2D,
                       uint32_t nSrc2PointCnt, const T* pSrc2, const T2* pSrc2_2D, double dPointYStep,
                       T sLastOut3DPoint, T** ppOut3D, T2** ppOut2D, uint32_t& nTotalPointCnt, const SShift& shift) {
        using namespace QxMulDevFusion;
        QxLogUtils::PrintLog(4,
                             "CQxLumoDetectMulDevLaserResult::%s_OverlayDataFusionProcess: Enter nSrc1PointCnt: %d "
                             "nSrc2PointCnt: %d dPointYStep: %f nTotalPointCnt: %d",
                             name, static_cast<int>(nSrc1PointCnt), static_cast<int>(nSrc2PointCnt), dPointYStep,
                             static_cast<int>(nTotalPointCnt));
        QxLogUtils::PrintLog(4, "  sLastOut3DPoint: {%f, %f, %f}", static_cast<double>(sLastOut3DPoint.x),
                             static_cast<double>(sLastOut3DPoint.y), static_cast<double>(sLastOut3DPoint.z));
        SCursor out{*ppOut3D, *ppOut2D, 0, shift};
        const uint32_t nBase = nTotalPointCnt;
        uint32_t i = 0, j = 0;
        double dStep1 = dPointYStep, dStep2 = dPointYStep;
        F dLastY = sLastOut3DPoint.y;

        auto stepUpdate = [](const T* p, const T2* p2, uint32_t m, double& step) {
            if (IsRowNeighbour(QxMulDevRow(p2[m]), QxMulDevRow(p2[m + 1])))
                step = (static_cast<double>(DiffF<F>(p[m + 1].y, p[m].y)) + step) / 2.0;
        };
        // P1 leads when it lies further from the last written point than P2 does
        // not; equal differences make P2 the leading point.
        auto p1Leads = [&](const T& a, const T& b) { return DiffD<F>(b.y, dLastY) > DiffD<F>(a.y, dLastY); };
        auto isSame = [](double step, double dY, const T& a, const T& b) {
            return step > dY && IsTruncDistBelow(DiffF<F>(a.z, b.z), kQxMulDevFusionZTolerance);
        };
        // The average of a and b, written with the fields of lead.
        auto fused = [](const T& a, const T& b) {
            T f;
            f.x = static_cast<F>((a.x + b.x) / static_cast<F>(2.0));
            f.y = static_cast<F>((a.y + b.y) / static_cast<F>(2.0));
            f.z = static_cast<F>((a.z + b.z) / static_cast<F>(2.0));
            return f;
        };
        auto emit = [&](const T& p, const T2& p2) {
            out.template Write<kOn, kFlip>(p, p2);
            dLastY = p.y;
        };
        auto emitFused = [&](const T& lead, const T& a, const T& b) {
            const T f = fused(a, b);
            out.template WriteFused<kOn, kFlip>(lead, f);
            dLastY = f.y;
        };

        // Stage 1: both sources have a point after the current one.
        {
            SMergeAt at{i, j, dStep1, dStep2, dLastY, out.p3D, out.p2D};
            _MergeBoth<kOn, kFlip>(pSrc1, pSrc1_2D, nSrc1PointCnt, pSrc2, pSrc2_2D, nSrc2PointCnt, shift.dx, at);
            out.n += static_cast<uint32_t>(at.p3D - out.p3D);
            out.p3D = at.p3D;
            out.p2D = at.p2D;
            i = at.i;
            j = at.j;
            dStep1 = at.dStep1;
            dStep2 = at.dStep2;
            dLastY = at.dLastY;
        }
        QxLogUtils::PrintLog(4,
                             "  %s_OverlayDataFusionProcess: Aftr Step1: nSrc1Idx: %d, nSrc2Idx: %d, nTotalPointCnt: "
                             "%d, dSrc1PointYStep: %f, dSrc2PointYStep: %f",
                             name, static_cast<int>(i), static_cast<int>(j), static_cast<int>(nBase + out.n), dStep1,
                             dStep2);

        // Stage 2: one source is down to its last point (L), which stays while
        // the other (R) runs on; both directions follow the same rules.
        auto stage2 = [&](const T* pL, const T2* pL2, uint32_t& iL, double& stL, const T* pR, const T2* pR2,
                          uint32_t& iR, uint32_t nR, double& stR, bool bLIsSrc1) {
            while (iR + 1 < nR) {
                stepUpdate(pR, pR2, iR, stR);
                const T& l = pL[iL];
                const T& r = pR[iR];
                const double dY = TruncDist(DiffD<F>(r.y, l.y));
                const bool bLLeads = bLIsSrc1 ? p1Leads(l, r) : !p1Leads(r, l);
                if (bLLeads) {
                    if (isSame(stL, dY, l, r)) {
                        emitFused(l, l, r);
                        ++iL;
                        ++iR;
                    } else {
                        emit(l, pL2[iL]);
                        ++iL;
                    }
                    return;
                }
                if (isSame(stR, dY, l, r)) {
                    emitFused(r, l, r);
                    ++iR;
                    if (TruncDist(DiffD<F>(l.y, pR[iR].y)) > dY) {
                        ++iL;
                        return;
                    }
                } else {
                    emit(r, pR2[iR]);
                    ++iR;
                }
            }
        };
        if (i + 1 == nSrc1PointCnt && j + 1 < nSrc2PointCnt)
            stage2(pSrc1, pSrc1_2D, i, dStep1, pSrc2, pSrc2_2D, j, nSrc2PointCnt, dStep2, true);
        else if (j + 1 == nSrc2PointCnt && i + 1 < nSrc1PointCnt)
            stage2(pSrc2, pSrc2_2D, j, dStep2, pSrc1, pSrc1_2D, i, nSrc1PointCnt, dStep1, false);
        QxLogUtils::PrintLog(4,
                             "  %s_OverlayDataFusionProcess: Aftr Step2: nSrc1Idx: %d, nSrc2Idx: %d, nTotalPointCnt: "
                             "%d, dPointYStep: %f",
                             name, static_cast<int>(i), static_cast<int>(j), static_cast<int>(nBase + out.n),
                             dPointYStep);

        // Stage 3: both sources at their last point.
        if (i + 1 == nSrc1PointCnt && j + 1 == nSrc2PointCnt) {
            const T& p1 = pSrc1[i];
            const T& p2 = pSrc2[j];
            const double dY = TruncDist(DiffD<F>(p2.y, p1.y));
            const bool b1 = p1Leads(p1, p2);
            if (isSame(b1 ? dStep1 : dStep2, dY, p1, p2)) {
                out.template WriteFused<kOn, kFlip>(p1, fused(p1, p2));
            } else if (b1) {
                out.template Write<kOn, kFlip>(p1, pSrc1_2D[i]);
                out.template Write<kOn, kFlip>(p2, pSrc2_2D[j]);
            } else {
                out.template Write<kOn, kFlip>(p2, pSrc2_2D[j]);
                out.template Write<kOn, kFlip>(p1, pSrc1_2D[i]);
            }
            ++i;
            ++j;
        }
        QxLogUtils::PrintLog(4,
                             "  %s_OverlayDataFusionProcess: Aftr Step3: nSrc1Idx: %d, nSrc2Idx: %d, nTotalPointCnt: "
                             "%d, dSrc1PointYStep: %f, dSrc2PointYStep: %f",
                             name, static_cast<int>(i), static_cast<int>(j), static_cast<int>(nBase + out.n), dStep1,
                             dStep2);

        if (i < nSrc1PointCnt) out.Copy(pSrc1 + i, pSrc1_2D + i, nSrc1PointCnt - i);
        if (j < nSrc2PointCnt) out.Copy(pSrc2 + j, pSrc2_2D + j, nSrc2PointCnt - j);
        QxLogUtils::PrintLog(4,
                             "CQxLumoDetectMulDevLaserResult::%s_OverlayDataFusionProcess: Leave nSrc1Idx: %d "
                             "nSrc2Idx: %d nTotalPointCnt: %d",
                             name, static_cast<int>(i), static_cast<int>(j), static_cast<int>(nBase + out.n));
        *ppOut3D = out.p3D;
        *ppOut2D = out.p2D;
        nTotalPointCnt = nBase + out.n;
    }
};
