// The fusion pipeline: the sensors' lines are gathered as one segment per
// sensor (in the master's frame when a transform applies; only transformed
// points and segments with a Y range are copied into the scratch arrays),
// ordered along Y, trimmed to each sensor's Y range, their overlaps resolved
// into the output arrays, and the line's after-processing applied there.
//
// One instance per point layout: T is the 3D record, T2 the image record, F
// the coordinate type. `name` is the driver name used in the log texts.
//
// The post-process policy P provides: bCalibration, nFilterFlags, dXOffset,
// nFlip, Calib(T&) (map through the reference line) and IsFiltered(const T&).
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kernel/QxCopyBytes.h"
#include "kernel/QxLogUtils.h"
#include "multidevice/QxMulDevFusionTypes.h"
#include "multidevice/QxMulDevOverlayFusion.h"
#include "multidevice/QxMulDevTransform.h"

template <class T, class T2, class F>
class CQxMulDevFusionPipeline {
public:
    using Seg = SQxBlockResultPairEx<T, T2>;
    using Input = SQxMulDevFusionInput<T, T2>;
    using Overlay = CQxMulDevOverlayFusion<T, T2, F>;
    using Shift = typename Overlay::SShift;
    using Cursor = typename Overlay::SCursor;

    // Runs the whole pipeline. The four arrays each hold `capacity` records;
    // the inputs never write more than that in total (an input reporting
    // more points than the room left is cut to it). Returns the point count
    // of the fused line in out3D/out2D.
    template <class P>
    static uint32_t Run(const char* name, const Input* inputs, uint32_t nInputs, uint32_t capacity,
                        const SQxMulDevFusionOptions& opt, const P& post, T* out3D, T2* out2D, T* tmp3D, T2* tmp2D,
                        std::vector<Seg>& segs) {
        QxLogUtils::PrintLog(4, "CQxLumoDetectMulDevLaserResult::%s: Enter: nResultCnt: %d, m_bEnableCalcMatrix: %d",
                             name, static_cast<int>(nInputs), static_cast<int>(opt.bEnableCalcMatrix));
        uint32_t total = 0;
        segs.clear();
        // Segments with a transform and no Y range of their own are
        // transformed as the treatments write them (or read them).
        _GetResultPairEx(name, inputs, nInputs, capacity, opt, tmp3D, tmp2D, segs, total,
                         QxMulDevDeferredTransformOn());
        if (total == 0) {
            QxLogUtils::PrintLog(4, "  %s: nTotalPointCnt == 0", name);
            segs.clear();
            return 0;
        }
        _SortResultPairEx(segs, opt.bEnableCalcMatrix);
        _YRangeFilter(name, segs);
        total = 0;
        // Without a reference-line mapping or range filter the post-process
        // step only shifts and flips: the writes to the output do that on
        // the way, which saves a pass over the line.
        Shift shift;
        if (post.bCalibration == 0 && post.nFilterFlags == 0) shift = {true, post.dXOffset, post.nFlip == 1};
        if (opt.bUseAllPointData != 0)
            _Concat(segs, total, out3D, out2D, shift);
        else if (opt.eOverlayProcessType == keMulDevOverlayProcessType_SeqFilter)
            _OverlayProcess_SeqFilter(name, segs, total, out3D, out2D, shift);
        else if (opt.eOverlayProcessType == keMulDevOverlayProcessType_PointsFilter)
            _OverlayProcess_PointsFilter(name, segs, total, out3D, out2D, shift);
        else
            Overlay::_OverlayProcess_DataFusion(name, segs, total, out3D, out2D, shift);
        _PostProcess(name, post, total, out3D, out2D, shift.on);
        segs.clear();
        QxLogUtils::PrintLog(4, "  CQxLumoDetectMulDevLaserResult::%s: Leave: m_nRealResultCount: %d", name,
                             static_cast<int>(total));
        return total;
    }

    // x' = ((m0·x + m1·y) + m2·z) + m3 and likewise for y', z', in double.
    static void Transform(const double* m, const T& in, T& out) { Overlay::Transform(m, in, out); }

    // The first records of in[0, n) transformed four at a time where the
    // layout allows it (QxMulDevTransform.h); returns how many.
    static uint32_t TransformBlock(const double* m, const T* in, T* out, uint32_t n) {
        return Overlay::TransformBlock(m, in, out, n);
    }

    // Segments step: one segment per input that delivers points.
    static void _GetResultPairEx(const char* name, const Input* inputs, uint32_t nInputs, uint32_t capacity,
                                 const SQxMulDevFusionOptions& opt, T* tmp3D, T2* tmp2D, std::vector<Seg>& segs,
                                 uint32_t& total, bool defer = false) {
        QxLogUtils::PrintLog(4,
                             "CQxLumoDetectMulDevLaserResult::%s_GetResultPairEx: Enter: nResultCnt: %d, "
                             "m_bEnableCalcMatrix: %d",
                             name, static_cast<int>(nInputs), static_cast<int>(opt.bEnableCalcMatrix));
        total = 0;
        T* w3 = tmp3D;
        T2* w2 = tmp2D;
        for (uint32_t r = 0; r < nInputs; ++r) {
            const Input& in = inputs[r];
            uint32_t n = in.nCount > 0 ? static_cast<uint32_t>(in.nCount) : 0;
            if (!in.p3D || !in.p2D) n = 0;
            QxLogUtils::PrintLog(4, "  %s_GetResultPairEx: Result-%d: nPointCount: %d", name, static_cast<int>(r),
                                 static_cast<int>(n));
            const uint32_t room = capacity - total;
            if (n > room) {
                QxLogUtils::PrintLog(2, "  %s_GetResultPairEx: Result-%d: %u points exceed the room of %u, cut", name,
                                     static_cast<int>(r), n, room);
                n = room;
            }
            if (n == 0) continue;
            Seg s;
            s.nPointCnt = n;
            s.dYRangeMin = in.dYRangeMin;
            s.dYRangeMax = in.dYRangeMax;
            // Only the Y range step writes into a segment's arrays, so a
            // segment without one reads the sensor's arrays where they are.
            const bool own = IsYRangeOn(s);
            if (in.bHasMatrix == 1 && opt.bEnableCalcMatrix != 0) {
                s.p3DPoint = w3;
                if (defer && !own) {
                    s.pRaw3D = in.p3D;
                    s.pMatrix = in.dMatrix;
                } else {
                    Overlay::TransformRecords({}, in.dMatrix, in.p3D, w3, n);
                }
            } else if (own) {
                QxCopyBytes(w3, in.p3D, uint64_t(sizeof(T)) * n);
                s.p3DPoint = w3;
            } else {
                s.p3DPoint = in.p3D;
            }
            if (own) {
                QxCopyBytes(w2, in.p2D, uint64_t(sizeof(T2)) * n);
                s.p2DPoint = w2;
            } else {
                s.p2DPoint = in.p2D;
            }
            s.dMatrixOffsetY = in.bHasMatrix == 1 ? in.dMatrix[7] : 0.0;
            s.dMinY = static_cast<double>(Overlay::PointAt(s, 0).y);
            s.dMaxY = static_cast<double>(Overlay::PointAt(s, n - 1).y);
            if (s.dMinY > s.dMaxY) std::swap(s.dMinY, s.dMaxY);
            segs.push_back(s);
            w3 += n;
            w2 += n;
            total += n;
        }
        QxLogUtils::PrintLog(4,
                             "CQxLumoDetectMulDevLaserResult::%s_GetResultPairEx: Leave: nNewResultCnt: %d "
                             "nTotalPointCnt: %d",
                             name, static_cast<int>(segs.size()), static_cast<int>(total));
    }

    // Ordering step: stable ascending bubble sort by the matrices' Y
    // translation (calc matrix on) or by dMinY; a NaN key never swaps.
    static void _SortResultPairEx(std::vector<Seg>& segs, uint8_t bEnableCalcMatrix) {
        const size_t n = segs.size();
        QxLogUtils::PrintLog(4,
                             "CQxLumoDetectMulDevLaserResult::_ParseDataTo3DPosition_SortResultPairEx: Enter "
                             "nResultCnt: %d",
                             static_cast<int>(n));
        auto key = [&](const Seg& s) { return bEnableCalcMatrix == 1 ? s.dMatrixOffsetY : s.dMinY; };
        for (size_t i = 0; i + 1 < n; ++i)
            for (size_t j = 0; j + 1 < n - i; ++j)
                if (key(segs[j]) > key(segs[j + 1])) std::swap(segs[j], segs[j + 1]);
        if (QxLogUtils::IsLevelOn(4)) {
            QxLogUtils::PrintLog(4, "  _ParseDataTo3DPosition_SortResultPairEx: Leave pResultPairExList: Info: ");
            for (size_t i = 0; i < n; ++i)
                QxLogUtils::PrintLog(4, "    ResultPair-%d: dMatrixOffsetY: %f dMinY: %f dMaxY: %f nPointCnt: %d",
                                     static_cast<int>(i), segs[i].dMatrixOffsetY, segs[i].dMinY, segs[i].dMaxY,
                                     static_cast<int>(segs[i].nPointCnt));
        }
    }

    static bool IsYRangeOn(const Seg& s) {
        return !(s.dYRangeMin <= -kQxMulDevYRangeOpen && s.dYRangeMax >= kQxMulDevYRangeOpen);
    }

    // Y range step: keeps the points strictly inside each sensor's range.
    static void _YRangeFilter(const char* name, std::vector<Seg>& segs) {
        QxLogUtils::PrintLog(4, "CQxLumoDetectMulDevLaserResult::%s_YRangeFilter: Enter nResultCnt: %d", name,
                             static_cast<int>(segs.size()));
        for (size_t r = 0; r < segs.size(); ++r) {
            Seg& s = segs[r];
            if (!IsYRangeOn(s)) continue;
            QxLogUtils::PrintLog(4, "  %s_YRangeFilter: Res-%d: PointCnt: %d", name, static_cast<int>(r),
                                 static_cast<int>(s.nPointCnt));
            // A segment with a Y range holds its own copy in the scratch
            // arrays (_GetResultPairEx), which is compacted in place.
            T* p3 = const_cast<T*>(s.p3DPoint);
            T2* p2 = const_cast<T2*>(s.p2DPoint);
            uint32_t kept = 0;
            for (uint32_t k = 0; k < s.nPointCnt; ++k) {
                const double y = static_cast<double>(p3[k].y);
                if (s.dYRangeMin < y && y < s.dYRangeMax) {
                    if (kept != k) {
                        p3[kept] = p3[k];
                        p2[kept] = p2[k];
                    }
                    ++kept;
                }
            }
            s.nPointCnt = kept;
            QxLogUtils::PrintLog(4, "  %s_YRangeFilter: Res-%d: NewPointCnt: %d", name, static_cast<int>(r),
                                 static_cast<int>(kept));
        }
        QxLogUtils::PrintLog(4, "CQxLumoDetectMulDevLaserResult::%s_YRangeFilter: Leave", name);
    }

    // Copies every non-empty segment in order to the output.
    static void _Concat(const std::vector<Seg>& segs, uint32_t& total, T* out3D, T2* out2D, const Shift& shift) {
        total = 0;
        for (const Seg& s : segs) {
            if (s.nPointCnt == 0) continue;
            Overlay::CopySegRecords(shift, out3D + total, s, 0, s.nPointCnt);
            QxCopyBytes(out2D + total, s.p2DPoint, uint64_t(sizeof(T2)) * s.nPointCnt);
            total += s.nPointCnt;
        }
    }

    // The points c keeps after a cut, at the cursor: written there already
    // when it was placed whole for the search.
    static void _Keep(Cursor& cur, const Seg& c, bool placed) {
        if (placed)
            cur.Advance(c.nPointCnt);
        else
            cur.Copy(c, 0, c.nPointCnt);
    }

    // The walk of overlay types 0 and 1: pair(i, c, next, cur) treats
    // segment i and the next one and writes what c keeps at the cursor; the
    // last segment is written whole. Returns the records written.
    template <class Pair>
    static uint32_t _WalkPairs(std::vector<Seg>& segs, T* out3D, T2* out2D, const Shift& shift, Pair pair) {
        Cursor cur{out3D, out2D, 0, shift};
        for (size_t i = 0; i + 1 < segs.size(); ++i) pair(i, segs[i], segs[i + 1], cur);
        if (!segs.empty()) cur.Copy(segs.back(), 0, segs.back().nPointCnt);
        return cur.n;
    }

    // Where segment c's points first rise above the next segment's minimum
    // (c.nPointCnt when they never do), with c placed for that scan
    // (Overlay::PlaceForScan: `scan` is where its points are read); logged
    // when found.
    struct SOverlapStart {
        Seg scan;
        uint32_t j;
        bool placed;
    };
    static SOverlapStart _OverlapStart(size_t i, Seg& c, const Cursor& cur, double nextMinY) {
        bool placed = false;
        uint32_t below = 0;
        const Seg scan = Overlay::PlaceForScan(c, cur, placed, nextMinY, below);
        const uint32_t j = Overlay::FirstAbove(scan, nextMinY, below);
        if (j < c.nPointCnt)
            QxLogUtils::PrintLog(4, "    ResultPair-%d: Found OverLayStart: j: %d", static_cast<int>(i),
                                 static_cast<int>(j));
        return {scan, j, placed};
    }

    // Overlay type 0: each segment ends where the next one begins.
    static void _OverlayProcess_SeqFilter(const char* name, std::vector<Seg>& segs, uint32_t& total, T* out3D,
                                          T2* out2D, const Shift& shift) {
        QxLogUtils::PrintLog(4, "CQxLumoDetectMulDevLaserResult::%s_OverlayProcess_SeqFilter: Enter nResultCnt: %d",
                             name, static_cast<int>(segs.size()));
        total = _WalkPairs(segs, out3D, out2D, shift, [](size_t i, Seg& c, const Seg& nx, Cursor& cur) {
            const SOverlapStart o = _OverlapStart(i, c, cur, nx.dMinY);
            if (o.j < c.nPointCnt) c.nPointCnt = o.j;
            _Keep(cur, c, o.placed);
        });
        QxLogUtils::PrintLog(4, "CQxLumoDetectMulDevLaserResult::%s_OverlayProcess_SeqFilter: Leave nTotalPointCnt: %d",
                             name, static_cast<int>(total));
    }

    // Overlay type 1: of two overlapping neighbours, the one with more points
    // in the overlap keeps them (a tie keeps the lower one's).
    static void _OverlayProcess_PointsFilter(const char* name, std::vector<Seg>& segs, uint32_t& total, T* out3D,
                                             T2* out2D, const Shift& shift) {
        QxLogUtils::PrintLog(4, "CQxLumoDetectMulDevLaserResult::%s_OverlayProcess_PointsFilter: Enter nResultCnt: %d",
                             name, static_cast<int>(segs.size()));
        total = _WalkPairs(segs, out3D, out2D, shift, [](size_t i, Seg& c, Seg& nx, Cursor& cur) {
            if (!(c.dMaxY > nx.dMinY)) {
                cur.Copy(c, 0, c.nPointCnt);
                return;
            }
            const SOverlapStart o = _OverlapStart(i, c, cur, nx.dMinY);
            if (o.j < c.nPointCnt) {
                Overlay::ReadyOverlap(c, nx);
                uint32_t nCurOv = 0, nNextOv = 0;
                Overlay::_LocateOverlapEnd(uint32_t(i), o.scan, nx, o.j, nCurOv, nNextOv);
                if (nCurOv < nNextOv)
                    c.nPointCnt = o.j;
                else
                    Overlay::TrimHead(nx, nNextOv);
            }
            _Keep(cur, c, o.placed);
        });
        QxLogUtils::PrintLog(4,
                             "CQxLumoDetectMulDevLaserResult::%s_OverlayProcess_PointsFilter: Leave nTotalPointCnt: %d",
                             name, static_cast<int>(total));
    }

    // Post-process: reference-line mapping, X offset, range filters on the
    // shifted X and unflipped Y, then the Y flip (`shifted`: offset and flip
    // were applied as the output was written, and there is nothing else).
    template <class P>
    static void _PostProcess(const char* name, const P& post, uint32_t& total, T* out3D, T2* out2D, bool shifted) {
        QxLogUtils::PrintLog(4, "CQxLumoDetectMulDevLaserResult::%s_PostProcess: Enter nPointCnt: %d", name,
                             static_cast<int>(total));
        const double dx = post.dXOffset;
        if (shifted) {
            QxLogUtils::PrintLog(4, "CQxLumoDetectMulDevLaserResult::%s_PostProcess: Leave nPointCnt: %d", name,
                                 static_cast<int>(total));
            return;
        }
        if (post.bCalibration != 0)
            for (uint32_t k = 0; k < total; ++k) post.Calib(out3D[k]);
        if (post.bCalibration != 0 || post.nFilterFlags != 0) {
            uint32_t kept = 0;
            for (uint32_t k = 0; k < total; ++k) {
                out3D[k].x = static_cast<F>(static_cast<double>(out3D[k].x) + dx);
                if (post.IsFiltered(out3D[k])) continue;
                if (kept != k) {
                    out3D[kept] = out3D[k];
                    out2D[kept] = out2D[k];
                }
                ++kept;
            }
            total = kept;
        } else {
            for (uint32_t k = 0; k < total; ++k) out3D[k].x = static_cast<F>(static_cast<double>(out3D[k].x) + dx);
        }
        if (post.nFlip == 1)
            for (uint32_t k = 0; k < total; ++k) out3D[k].y = -out3D[k].y;
        QxLogUtils::PrintLog(4, "CQxLumoDetectMulDevLaserResult::%s_PostProcess: Leave nPointCnt: %d", name,
                             static_cast<int>(total));
    }
};
