/*
 * Decodes a board block of circle objects into parallel 3D and 2D results. Reading goes through
 * CReader into local lists, and a count or length that does not fit ends in Refuse, so the members
 * are filled only once the whole block is accepted. Image points are then projected from the 3D
 * points, the public records are linked by raw pointers to vectors the object owns, and the images
 * are unpacked last.
 */
#include "detect/QxDetectCircleResult.h"

#include <algorithm>
#include <cstring>

#include "kernel/QxImageCompress.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxMatrixUtils.h"

namespace {
// Bytes of the fixed parts: an object without its circles, a circle without
// its points, one pair of points.
constexpr uint64_t kObjectBytes = 4 + 32 + 4;
constexpr uint64_t kCircleBytes = 4 + 36 + 4;
constexpr uint64_t kPairBytes = 24;

// A forward cursor without bounds checks of its own. Callers compare with Left() before each Take
// or Skip, because moving past the end would make the unsigned difference in Left() wrap to a huge
// value.
class CReader {
public:
    CReader(const uint8_t* data, uint64_t length) : m_p(data), m_n(length) {}
    uint64_t Left() const { return m_n - m_at; }
    template <class T>
    T Take() {  // only after a check that the bytes are there
        T v;
        // Copied rather than cast, since m_at may stand at an offset that is not aligned for T.
        // The size of T is also its size in the block, so a changed record type must still agree
        // with the byte constants above.
        memcpy(&v, m_p + m_at, sizeof v);
        m_at += sizeof v;
        return v;
    }
    const uint8_t* Here() const { return m_p + m_at; }
    void Skip(uint64_t n) { m_at += n; }

private:
    const uint8_t* m_p;
    uint64_t m_n, m_at = 0;
};

// Calc2DFrom3D fills both image sides in one call; the flag picks which one is returned.
SQxLv2DPoint Project(const double* q, uint32_t disparity, const SQxLv3DPointF& p, bool right) {
    int32_t l[2] = {0, 0}, r[2] = {0, 0};
    QxMatrixUtils::Calc2DFrom3D(q, p.x, p.y, p.z, int32_t(disparity), l, r);
    return right ? SQxLv2DPoint{r[0], r[1]} : SQxLv2DPoint{l[0], l[1]};
}

// Logs the refusal and supplies the return code, so callers can leave in one statement. After a
// bad count the logged offset lies just behind that count.
int Refuse(const char* what, uint64_t at, uint64_t length) {
    QxLogUtils::PrintLog(2, "Board Circle: %s does not fit (offset %llu of %llu bytes)", what,
                         static_cast<unsigned long long>(at), static_cast<unsigned long long>(length));
    return keErrorCode_DataTooShort;
}
}  // namespace

int CQxDetectCircleResult::SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool,
                                         const SQxBoardLaserParam& prm) {
    if (!data || length == 0) return keErrorCode_InvalidParam;
    ClearResource();
    // Must follow ClearResource, which zeroes m_dQ.
    std::copy(prm.dQ, prm.dQ + 16, m_dQ);
    CReader in(data, length);
    if (in.Left() < 4) return Refuse("head", 0, length);
    uint32_t first = 0;
    memcpy(&first, data, 4);
    // The head size is read from the first word: a zero top byte means no head, and the word
    // itself is the object count. 0x00000003 gives head 0 and three objects, 0x01000002 gives head
    // 4, and 0x01000000 gives head 12, so that block needs at least 16 bytes.
    const uint64_t head = first > 0xFFFFFFu ? ((first & 0xFFFFFFu) ? 4 : 12) : 0;
    if (length < head + 4) return Refuse("object count", head, length);
    in.Skip(head);
    const int64_t objects = in.Take<int32_t>();
    // Bounds the count before anything is allocated. With 85 bytes left at 40 per object, 2 passes
    // and 3 is refused. This is only a lower bound, as circles take bytes too, hence the new check
    // inside the loop.
    if (objects < 0 || uint64_t(objects) > in.Left() / kObjectBytes)
        return Refuse("object list", length - in.Left(), length);
    std::vector<SQxLv3DCircleObjectResult> o3(size_t(objects), SQxLv3DCircleObjectResult{});
    std::vector<std::vector<SQxLv3DCircleResult>> c3(static_cast<size_t>(objects));
    std::vector<std::vector<SQxCircleLists>> lists(static_cast<size_t>(objects));
    for (int64_t i = 0; i < objects; ++i) {
        if (in.Left() < kObjectBytes) return Refuse("object", length - in.Left(), length);
        SQxLv3DCircleObjectResult& o = o3[size_t(i)];
        o.eType = in.Take<int32_t>();
        o.sRect1 = in.Take<SQxLvROIRect>();
        o.sRect2 = in.Take<SQxLvROIRect>();
        const int64_t circles = in.Take<int32_t>();
        if (circles < 0 || uint64_t(circles) > in.Left() / kCircleBytes)
            return Refuse("circle list", length - in.Left(), length);
        c3[size_t(i)].assign(size_t(circles), SQxLv3DCircleResult{});
        lists[size_t(i)].resize(size_t(circles));
        for (int64_t k = 0; k < circles; ++k) {
            if (in.Left() < kCircleBytes) return Refuse("circle", length - in.Left(), length);
            SQxLv3DCircleResult& c = c3[size_t(i)][size_t(k)];
            c.fValue = in.Take<float>();
            c.sCenter = in.Take<SQxLv3DPointF>();
            c.sPoint2 = in.Take<SQxLv3DPointF>();
            c.sPoint3 = in.Take<SQxLv3DPointF>();
            const int64_t m = in.Take<int32_t>();
            // Pairs have a fixed size, so this one check covers the whole loop below: m = 2 needs
            // 48 bytes.
            if (m < 0 || uint64_t(m) > in.Left() / kPairBytes) return Refuse("point list", length - in.Left(), length);
            SQxCircleLists& l = lists[size_t(i)][size_t(k)];
            l.first.resize(size_t(m));
            l.second.resize(size_t(m));
            for (int64_t j = 0; j < m; ++j) {
                // The two lists are interleaved in the block, one point of each in turn, so these
                // reads must keep their order.
                l.first[size_t(j)] = in.Take<SQxLv3DPointF>();
                l.second[size_t(j)] = in.Take<SQxLv3DPointF>();
            }
            c.nPointCount = int32_t(m);
        }
        o.nCircleCount = int32_t(circles);
    }
    // The images after the objects, each length within the bytes after it.
    const uint8_t* image[2] = {nullptr, nullptr};
    uint64_t imageBytes[2] = {0, 0};
    // Images are optional: four or fewer trailing bytes end the loop without an error. A left
    // length of 0 still uses up its slot, which lets a right image follow alone.
    for (int e = 0; e < 2 && in.Left() > 4; ++e) {
        imageBytes[e] = in.Take<uint32_t>();
        if (imageBytes[e] > in.Left()) return Refuse("image", length - in.Left(), length);
        image[e] = in.Here();
        in.Skip(imageBytes[e]);
    }

    // The block fits: keep it, with the image points of the centres and of
    // the first point lists.
    m_vec3D = std::move(o3);
    m_vecCircles3D = std::move(c3);
    m_vecLists = std::move(lists);
    m_vec2D.assign(m_vec3D.size(), SQxLv2DCircleObjectResult{});
    // The outer vectors get their final size before any address is taken; growing them later would
    // leave the pCircles and point pointers dangling.
    m_vecCircles2D.resize(m_vec3D.size());
    for (size_t i = 0; i < m_vec3D.size(); ++i) {
        SQxLv3DCircleObjectResult& o = m_vec3D[i];
        SQxLv2DCircleObjectResult& o2 = m_vec2D[i];
        o2.eType = o.eType;
        o2.sRect1 = o.sRect1;
        o2.sRect2 = o.sRect2;
        o2.nCircleCount = o.nCircleCount;
        m_vecCircles2D[i].assign(m_vecCircles3D[i].size(), SQxLv2DCircleResult{});
        for (size_t k = 0; k < m_vecCircles3D[i].size(); ++k) {
            SQxLv3DCircleResult& c = m_vecCircles3D[i][k];
            SQxLv2DCircleResult& c2 = m_vecCircles2D[i][k];
            SQxCircleLists& l = m_vecLists[i][k];
            c2.dValue = c.fValue;
            c2.sLeftCenter = Project(m_dQ, prm.nProjection, c.sCenter, false);
            c2.sRightCenter = Project(m_dQ, prm.nProjection, c.sCenter, true);
            for (const SQxLv3DPointF& p : l.first) {
                l.left.push_back(Project(m_dQ, prm.nProjection, p, false));
                l.right.push_back(Project(m_dQ, prm.nProjection, p, true));
            }
            c2.nPointCount = c.nPointCount;
            // Taken only after the projection loop, because push_back may move the left and right
            // lists. Empty lists give null, matching a count of 0.
            c.pPoints1 = l.first.empty() ? nullptr : l.first.data();
            c.pPoints2 = l.second.empty() ? nullptr : l.second.data();
            c2.pLeftPoints = l.left.empty() ? nullptr : l.left.data();
            c2.pRightPoints = l.right.empty() ? nullptr : l.right.data();
        }
        o.pCircles = m_vecCircles3D[i].empty() ? nullptr : m_vecCircles3D[i].data();
        o2.pCircles = m_vecCircles2D[i].empty() ? nullptr : m_vecCircles2D[i].data();
    }
    const SQxLvROIRect* roi[2] = {&prm.sLeftROI, &prm.sRightROI};
    CQxRef<IQxSurface>* out[2] = {&m_pLeft, &m_pRight};
    for (int e = 0; e < 2; ++e) {
        // Without a pool the images are skipped and the call still succeeds, as it does when
        // unpacking fails.
        if (!image[e] || imageBytes[e] == 0 || !pool) continue;
        const SQxVideoResolution size{uint32_t(std::max(roi[e]->nLeft, 0)), uint32_t(std::max(roi[e]->nTop, 0))};
        if (!QxImageUtils::CompressData2Surface(image[e], imageBytes[e], size, pool, out[e]->put()))
            QxLogUtils::PrintLog(2, "Board Circle: image of %llu bytes refused",
                                 static_cast<unsigned long long>(imageBytes[e]));
    }
    // Set only on success; after a refused block both values stay at the 0 from ClearResource.
    m_nTimeStamp = prm.nTimeStamp;
    m_nFrameIndex = prm.nFrameIndex;
    return 0;
}

// Either argument may be null. The return value reports the left image alone.
bool CQxDetectCircleResult::GetSurface(IQxSurface** left, IQxSurface** right) {
    if (left) m_pLeft.CopyTo(left);
    if (right) m_pRight.CopyTo(right);
    return bool(m_pLeft);
}

// Records and the lists they point into go together, so pointers handed out earlier are invalid
// afterwards.
void CQxDetectCircleResult::ClearResource() {
    m_vec3D.clear();
    m_vec2D.clear();
    m_vecCircles3D.clear();
    m_vecCircles2D.clear();
    m_vecLists.clear();
    m_pLeft.reset();
    m_pRight.reset();
    m_nTimeStamp = 0;
    m_nFrameIndex = 0;
    std::fill(m_dQ, m_dQ + 16, 0.0);
    m_bValid = 1;
}

// The array stays owned by this object and holds until the next ClearResource or accepted
// SetResultData call; with no objects the result is null and count 0.
SQxLv3DCircleObjectResult* CQxDetectCircleResult::GetCircle3DResult(int& count) {
    count = int(m_vec3D.size());
    return m_vec3D.empty() ? nullptr : m_vec3D.data();
}

// Entry i describes the same object as entry i of the 3D array, with the same circle order.
SQxLv2DCircleObjectResult* CQxDetectCircleResult::GetCircle2DResult(int& count) {
    count = int(m_vec2D.size());
    return m_vec2D.empty() ? nullptr : m_vec2D.data();
}
