// Stand-in segmentation package "parcelcutlinux": cuts the raw logistics
// lines of a belt into parcels on the host.
//
// A point belongs to a parcel when it lies more than kMinHeight above the
// belt (the sensor looks down: z < belt z - kMinHeight). Along a line the
// raised points that follow each other form runs; runs of consecutive lines
// whose y ranges meet belong to one object. The first line with raised points
// after the belt begins a cut (status 1), further lines with raised points
// continue it (status 2), and the first line without any ends it (status 3):
// that line carries one object per connected set of runs, boxed by the
// extents of its points (x along the belt from the X offset the tool gave
// each line, relative to the cut's first line; y across; the top at the
// highest point, the bottom on the belt). Lines of the bare belt between cuts
// are status 2; on a belt not calibrated (z 0) nothing is raised. A cut longer than the scan maximum lines (4096 when
// 0) ends at the line that would exceed it. Object maps are taken and not used.
//
// Each line taken is answered by exactly one result, given to the receiver on
// the caller's thread after the object's lock is let go, so the receiver may
// call Stop, Start or anything else of this object.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <vector>

#include "algo/QxEyeAlgoInterfaces.h"
#include "detectors/QxLogisticsSegmenter.h"

namespace {
constexpr double kMinHeight = 2.0;           // mm above the belt
constexpr uint32_t kDefaultMaxLines = 4096;  // longest cut without a scan maximum
constexpr uint32_t kTag = 0x54554350;        // "PCUT", the fourth value of every object

// What the tool and the caller attach to a record (codes with their images,
// the clip image) goes with the record.
void ReleaseImage(void*& surface) {
    if (surface) static_cast<IQxSurface*>(surface)->Release();
    surface = nullptr;
}
void FreeRecord(SQxLogisticsObjInfo& o) {
    for (auto [list, n] : {std::pair{o.pCodeInfo1, o.nCodeCount1}, std::pair{o.pCodeInfo2, o.nCodeCount2}}) {
        for (uint32_t i = 0; list && i < n; ++i) ReleaseImage(list[i].pImageSurface);
        delete[] list;
    }
    ReleaseImage(o.pClipSurface);
    delete[] o.pPoints;
    o = SQxLogisticsObjInfo{};
}

// The logistics record of one line: its status and, on a status-3 line, the
// objects, kept relative to the cut's first line; the tool's X offset is
// added to every corner's and point's x.
class CutRecord final : public IQxLogisticsAdditionData {
public:
    struct Object {
        SQxLv3DPoint corners[8];
        std::vector<SQxLv3DPoint> points;
        uint32_t values[4];
    };
    CutRecord(EQxLogisticsStatus status, std::vector<Object> objects)
        : m_eStatus(status), m_Objects(std::move(objects)), m_Records(m_Objects.size()) {
        for (size_t i = 0; i < m_Objects.size(); ++i) {
            SQxLogisticsObjInfo& r = m_Records[i];
            const Object& o = m_Objects[i];
            r.nValue0 = o.values[0], r.nValue1 = o.values[1], r.nValue2 = o.values[2], r.nValue3 = o.values[3];
            r.nPointCount = uint32_t(o.points.size());
            r.pPoints = r.nPointCount ? new SQxLv3DPoint[r.nPointCount] : nullptr;
        }
        _Place();
    }
    EQxLogisticsStatus GetWorkStatus() override { return m_eStatus; }
    bool IsResetOffset() override { return m_bReset; }
    void ResetOffset() override { m_bReset = true; }
    void SetXOffset(double offset) override {
        m_dXOffset = offset;
        _Place();
    }
    SQxLogisticsObjInfo* GetLogisticsResult(int* count) override {
        if (count) *count = int(m_Records.size());
        return m_Records.empty() ? nullptr : m_Records.data();
    }

private:
    ~CutRecord() override {
        for (SQxLogisticsObjInfo& r : m_Records) FreeRecord(r);
    }
    void _Place() {
        for (size_t i = 0; i < m_Objects.size(); ++i) {
            SQxLogisticsObjInfo& r = m_Records[i];
            const Object& o = m_Objects[i];
            for (int k = 0; k < 8; ++k) r.sCorners[k] = {o.corners[k].x + m_dXOffset, o.corners[k].y, o.corners[k].z};
            for (uint32_t k = 0; k < r.nPointCount; ++k)
                r.pPoints[k] = {o.points[k].x + m_dXOffset, o.points[k].y, o.points[k].z};
        }
    }

    EQxLogisticsStatus m_eStatus;
    std::vector<Object> m_Objects;
    std::vector<SQxLogisticsObjInfo> m_Records;
    double m_dXOffset = 0;
    bool m_bReset = false;
};

// One line as a laser result: the raw line's points (decoded with the tool's
// after-processing parameters) and its record.
class CutLine final : public IQxDetectLaserResult {
public:
    CutLine(IQxLogisticsLaserDataBlock* block, IQxUnknown* record) : m_pBlock(QxShare(block)), m_pRecord(record) {}
    bool GetSurface(IQxSurface**, IQxSurface**) override { return false; }
    uint64_t GetTimeStamp() override { return m_pBlock->GetTimeStamp(); }
    uint64_t GetFrameIndex() override { return m_pBlock->GetFrameIndex(); }
    void GetDesc(char* desc) override {
        if (desc) std::strcpy(desc, "Laser");
    }
    bool QueryAdditionData(IQxUnknown** out) override {
        if (!out) return false;
        *out = QxSafeAddRef(m_pRecord.get());
        return *out != nullptr;
    }
    void ClearResource() override {}
    int ProcessResult(const SQxLaserResultAfterProcParam& param) override {
        *m_pXOffset = param.dXOffset;
        m_dFrameOffset = param.dFrameOffset;
        return m_pBlock->ProcessResult(param);
    }
    void QueryColorSurface(IQxSurface** color) override {
        if (color) *color = nullptr;
    }
    const void* Get3DResult(EQxResultDataType type, int& count) override {
        count = 0;
        if (type != keResultDataType_Position) return nullptr;
        const SQxLv3DPosition* p = m_pBlock->Query3DPoint(count);
        if (!p) count = 0;
        return p;
    }
    const void* Get2DResult(EQxResultDataType, int& count) override {
        count = 0;
        return nullptr;
    }
    void GetOffsetValue(double& xOffset, double& frameOffset) override {
        xOffset = *m_pXOffset;
        frameOffset = m_dFrameOffset;
    }
    uint64_t GetEncodeNo() override { return m_pBlock->GetEncodeNo(); }
    float GetSwingAngle(bool& valid) override {
        valid = false;
        return 0;
    }
    bool IsEndOnceScan() override { return false; }
    void ClearSourceData() override {}
    void Dump(const char*) override {}
    // The X offset the tool gives the line, kept apart from the line.
    std::shared_ptr<const double> XOffset() const { return m_pXOffset; }

private:
    ~CutLine() override = default;
    CQxRef<IQxLogisticsLaserDataBlock> m_pBlock;
    CQxRef<IQxUnknown> m_pRecord;
    std::shared_ptr<double> m_pXOffset = std::make_shared<double>(0.0);
    double m_dFrameOffset = 0;
};

struct Run {
    double yMin, yMax;
    std::vector<SQxLv3DPoint> points;  // as decoded before the tool's X offset
};
struct CutPart {
    std::shared_ptr<const double> xOffset;
    std::vector<Run> runs;
};

class Cutter final : public IQxLogisticsSegmenter {
public:
    void SetScanMaxLine(uint32_t lines) override {
        std::lock_guard<std::mutex> lk(m_lock);
        m_nMaxLines = lines ? lines : kDefaultMaxLines;
    }
    void SetBasePlaneHeight(double z) override {
        std::lock_guard<std::mutex> lk(m_lock);
        m_dBase = z;
    }
    void SetCaptureCallBack(IQxDataCaptureCallBack* cb) override {
        CQxRef<IQxDataCaptureCallBack> old = QxShare(cb);
        std::lock_guard<std::mutex> lk(m_lock);
        std::swap(old, m_pReceiver);
    }
    void Start() override {
        std::vector<CutPart> old;
        std::lock_guard<std::mutex> lk(m_lock);
        m_bRunning = true;
        std::swap(old, m_Cut);
    }
    void Stop() override {
        std::vector<CutPart> old;
        CQxRef<IQxDataCaptureCallBack> receiver;
        std::lock_guard<std::mutex> lk(m_lock);
        m_bRunning = false;
        std::swap(old, m_Cut);
        std::swap(receiver, m_pReceiver);
    }
    void InputLaserBlock(IQxLogisticsLaserDataBlock* block) override {
        if (!block) return;
        CQxRef<IQxDataCaptureCallBack> receiver;
        CQxRef<CutLine> line;
        {
            std::lock_guard<std::mutex> lk(m_lock);
            if (!m_bRunning || !m_pReceiver) return;
            receiver = m_pReceiver;
            std::vector<Run> runs = _Runs(block);
            IQxLogisticsAdditionData::EQxLogisticsStatus status = IQxLogisticsAdditionData::keLogisticsStatus_Working;
            std::vector<CutRecord::Object> objects;
            if (!m_Cut.empty() && (runs.empty() || m_Cut.size() >= m_nMaxLines)) {
                status = IQxLogisticsAdditionData::keLogisticsStatus_ObjResult;
                objects = _Objects();
                m_Cut.clear();
                ++m_nCuts;
                runs.clear();  // a line past the scan maximum begins nothing
            } else if (!runs.empty()) {
                if (m_Cut.empty()) status = IQxLogisticsAdditionData::keLogisticsStatus_ObjBegin;
            }
            line = CQxRef<CutLine>(new CutLine(block, new CutRecord(status, std::move(objects))));
            if (!runs.empty()) m_Cut.push_back({line->XOffset(), std::move(runs)});
        }
        receiver->OnCaptureResultData(nullptr, line.get());
    }
    void InputObjInfoBlock(IQxLogisticsObjInfoDataBlock*) override {}

private:
    ~Cutter() override = default;

    // The raised points of a line, in runs.
    std::vector<Run> _Runs(IQxLogisticsLaserDataBlock* block) {
        int n = 0;
        const SQxLv3DPosition* p = block->Query3DPoint(n);
        std::vector<Run> runs;
        bool open = false;
        for (int i = 0; p && i < n; ++i) {
            const bool raised = p[i].z < m_dBase - kMinHeight;
            if (!raised) {
                open = false;
                continue;
            }
            if (!open) runs.push_back({p[i].y, p[i].y, {}});
            open = true;
            Run& r = runs.back();
            r.yMin = std::min(r.yMin, p[i].y);
            r.yMax = std::max(r.yMax, p[i].y);
            r.points.push_back({p[i].x, p[i].y, p[i].z});
        }
        return runs;
    }

    // One object per set of runs that meet from line to line.
    std::vector<CutRecord::Object> _Objects() {
        std::vector<size_t> first;  // index of each line's first run
        size_t total = 0;
        for (const CutPart& c : m_Cut) first.push_back(total), total += c.runs.size();
        std::vector<size_t> parent(total);
        std::iota(parent.begin(), parent.end(), size_t(0));
        auto root = [&](size_t a) {
            while (parent[a] != a) a = parent[a] = parent[parent[a]];
            return a;
        };
        for (size_t l = 1; l < m_Cut.size(); ++l)
            for (size_t a = 0; a < m_Cut[l - 1].runs.size(); ++a)
                for (size_t b = 0; b < m_Cut[l].runs.size(); ++b) {
                    const Run &u = m_Cut[l - 1].runs[a], &v = m_Cut[l].runs[b];
                    if (u.yMin <= v.yMax && v.yMin <= u.yMax) parent[root(first[l - 1] + a)] = root(first[l] + b);
                }
        const double x0 = *m_Cut.front().xOffset;
        std::vector<size_t> slot(total, SIZE_MAX);
        std::vector<CutRecord::Object> out;
        std::vector<SQxLv3DPoint> lo, hi;
        for (size_t l = 0; l < m_Cut.size(); ++l) {
            const double dx = *m_Cut[l].xOffset - x0;
            for (size_t r = 0; r < m_Cut[l].runs.size(); ++r) {
                const size_t g = root(first[l] + r);
                if (slot[g] == SIZE_MAX) {
                    slot[g] = out.size();
                    out.push_back({});
                    lo.push_back({1e300, 1e300, 1e300});
                    hi.push_back({-1e300, -1e300, -1e300});
                }
                const size_t k = slot[g];
                for (const SQxLv3DPoint& q : m_Cut[l].runs[r].points) {
                    const SQxLv3DPoint s{q.x + dx, q.y, q.z};
                    out[k].points.push_back(s);
                    lo[k] = {std::min(lo[k].x, s.x), std::min(lo[k].y, s.y), std::min(lo[k].z, s.z)};
                    hi[k] = {std::max(hi[k].x, s.x), std::max(hi[k].y, s.y), std::max(hi[k].z, s.z)};
                }
            }
        }
        for (size_t k = 0; k < out.size(); ++k) {
            // Corner bits: 0 the far end along x, 1 the +y side, 2 the top face.
            for (int c = 0; c < 8; ++c)
                out[k].corners[c] = {(c & 1) ? hi[k].x : lo[k].x, (c & 2) ? hi[k].y : lo[k].y,
                                     (c & 4) ? lo[k].z : m_dBase};
            const uint32_t values[4] = {m_nCuts, uint32_t(k), uint32_t(out[k].points.size()), kTag};
            std::memcpy(out[k].values, values, sizeof values);
        }
        return out;
    }

    std::mutex m_lock;
    CQxRef<IQxDataCaptureCallBack> m_pReceiver;
    bool m_bRunning = false;
    uint32_t m_nMaxLines = kDefaultMaxLines;
    double m_dBase = 0;
    uint32_t m_nCuts = 0;  // cuts ended so far
    std::vector<CutPart> m_Cut;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) int QxCreateAIObject(SQxAICreateParam* p) {
    if (!p || p->nSize < sizeof(SQxAICreateParam)) return -1;
    p->pObject = static_cast<IQxLogisticsSegmenter*>(new Cutter());
    return 0;
}
