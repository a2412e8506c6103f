/*
 * Parses a board's 3D-object block into objects, line results and an optional image, then serves
 * them by index or as arrays. SetResultData walks the bytes once through CReader and fills local
 * vectors, which move into the members only after the whole block has proved to fit. The reader
 * stays bad after its first shortfall, so single reads go unchecked and Good is tested at loops
 * and before the results are kept.
 */
#include "detect/QxDetectObject3DResult.h"

#include <cstring>

#include "detect/QxBoardRecords.h"
#include "kernel/QxImageCompress.h"
#include "kernel/QxLogUtils.h"

namespace {
// Reads values after a check that enough bytes remain; a shortfall sets
// the reader bad and reads zeros from then on.
class CReader {
public:
    CReader(const uint8_t* data, uint64_t length) : m_p(data), m_n(length) {}
    // Cannot wrap: m_at advances only after Need has agreed, so it never passes m_n.
    uint64_t Left() const { return m_n - m_at; }
    bool Good() const { return m_bGood; }
    bool Need(uint64_t bytes) {
        // Compares with what is left instead of adding to m_at, so an enormous request cannot
        // overflow the sum.
        if (m_bGood && bytes <= Left()) return true;
        m_bGood = false;
        return false;
    }
    template <class T>
    T Take() {
        T v{};
        if (!Need(sizeof v)) return v;
        // Copied bytewise because a double may start at any offset in the block, where a direct
        // cast could be misaligned.
        memcpy(&v, m_p + m_at, sizeof v);
        m_at += sizeof v;
        return v;
    }
    // A count of records of `size` bytes each that must fit what remains.
    uint32_t Count(uint64_t size) {
        const uint32_t n = Take<uint32_t>();
        // The product is taken in 64 bits so it cannot wrap. Returning 0 on a shortfall keeps a
        // corrupt count from driving a huge resize: 1000 records of 24 bytes are accepted only if
        // 24000 bytes remain.
        return Need(uint64_t(n) * size) ? n : 0;
    }
    void Skip(uint64_t n) {
        if (Need(n)) m_at += n;
    }
    const uint8_t* Here() const { return m_p + m_at; }

private:
    const uint8_t* m_p;
    uint64_t m_n, m_at = 0;
    bool m_bGood = true;
};

SQxLv2DPoint Point2D(CReader& in) {
    // Declarators are evaluated in order, so x is read before y.
    const double x = in.Take<double>(), y = in.Take<double>();
    return {QxBoardRecords::Trunc32(x), QxBoardRecords::Trunc32(y)};
}

// Lines (u32 count, 8 bytes each) and faces (u32 count; u32 m and m indices each).
void LinesAndFaces(CReader& in, std::vector<SQxLv3DObjectLine>& lines, std::vector<SQx3DObjectPanelInfo>& faces) {
    lines.resize(in.Count(sizeof(SQxLv3DObjectLine)));
    // Copied as a whole struct, so its size and field order must match the block's record.
    for (SQxLv3DObjectLine& l : lines) l = in.Take<SQxLv3DObjectLine>();
    faces.resize(in.Count(4));  // every face holds at least its count
    for (SQx3DObjectPanelInfo& f : faces) {
        f.resize(in.Count(4));
        for (uint32_t& i : f) i = in.Take<uint32_t>();
    }
}
}  // namespace

int CQxDetect3DModelObjectResult::SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool) {
    if (!data || length == 0) return keErrorCode_InvalidParam;
    // Old results go before parsing starts, so a block refused further down leaves the object
    // empty, not stale.
    ClearResource();
    CReader in(data, length);
    // Passes the four u32 values ahead of the object count.
    in.Skip(16);
    std::vector<SQxObject> objects(in.Count(24));  // each record holds at least its six counts
    for (SQxObject& o : objects) {
        in.Skip(8);
        const uint32_t g = in.Count(24);
        // With g = 3 this reads 24 bytes and skips 48. The g > 0 test also keeps g - 1 from
        // wrapping.
        if (g > 0) o.s3D.sGrabPoint = in.Take<SQxLv3DPoint>(), in.Skip(uint64_t(g - 1) * 24);
        o.s3D.vecPoints.resize(in.Count(24));
        for (SQxLv3DPoint& p : o.s3D.vecPoints) p = in.Take<SQxLv3DPoint>();
        LinesAndFaces(in, o.s3D.vecLines, o.s3D.vecPanels);
    }
    const uint32_t images = in.Count(20);  // each holds at least its five counts
    // Image record k writes into objects[k], so more images than objects would run past the
    // vector. A reader already bad is left to the check at the end.
    if (in.Good() && images > objects.size()) {
        QxLogUtils::PrintLog(2, "Board 3D Object: %u image records for %u objects", images, unsigned(objects.size()));
        return keErrorCode_InvalidParam;
    }
    // Objects beyond the last image record keep type 0 and empty 2D data.
    for (uint32_t k = 0; k < images && in.Good(); ++k) {
        SQxObject& o = objects[k];
        in.Skip(4);
        o.nType = int32_t(in.Take<uint32_t>());
        if (in.Take<uint32_t>() != 0) {
            o.s2D.sLeftGrabPoint = Point2D(in);
            o.s2D.sRightGrabPoint = Point2D(in);
        }
        const uint32_t p = in.Count(32);
        o.s2D.vecLeftPoints.resize(p);
        o.s2D.vecRightPoints.resize(p);
        for (uint32_t i = 0; i < p; ++i) {
            o.s2D.vecLeftPoints[i] = Point2D(in);
            o.s2D.vecRightPoints[i] = Point2D(in);
        }
        LinesAndFaces(in, o.s2D.vecLines, o.s2D.vecPanels);
    }
    std::vector<SQxLv2DLineResult> lines2D;
    std::vector<SQxLv3DLineResult> lines3D;
    // The line section is optional, but an image without lines still needs a count of 0 before it,
    // since the next four bytes are always taken as that count.
    if (in.Good() && in.Left() > 0) {
        const int32_t n = in.Take<int32_t>();
        // A record is 27 doubles, 216 bytes. Asking for the largest 64-bit number is a way to turn
        // the reader bad when n is negative.
        if (n < 0 || !in.Need(uint64_t(n) * 216)) in.Need(~uint64_t(0));  // refused below
        for (int32_t i = 0; i < n && in.Good(); ++i) {
            double d[27];
            for (double& v : d) v = in.Take<double>();
            using QxBoardRecords::Trunc32;
            // The two points of a line lie 13 values apart in the record: d[1] pairs with d[14],
            // d[4] with d[17], d[7] with d[20]. d[26] goes into both the 2D and the 3D result,
            // which share an index.
            lines2D.push_back({{{Trunc32(d[1]), Trunc32(d[2])}, {Trunc32(d[14]), Trunc32(d[15])}},
                               {{Trunc32(d[4]), Trunc32(d[5])}, {Trunc32(d[17]), Trunc32(d[18])}},
                               d[26]});
            lines3D.push_back({{{d[7], d[8], d[9]}, {d[20], d[21], d[22]}}, d[26]});
        }
    }
    if (!in.Good()) {
        QxLogUtils::PrintLog(2, "Board 3D Object: block of %llu bytes does not fit its counts",
                             static_cast<unsigned long long>(length));
        return keErrorCode_InvalidParam;
    }
    // Comes after the fit check, so a bad image costs only the image. Without a pool its bytes are
    // ignored.
    if (in.Left() > 0 && pool &&
        !QxImageUtils::CompressData2Surface(in.Here(), in.Left(), SQxVideoResolution{0, 0}, pool, m_pImage.put()))
        QxLogUtils::PrintLog(2, "Board 3D Object: image of %llu bytes refused",
                             static_cast<unsigned long long>(in.Left()));
    m_vecObjects = std::move(objects);
    m_vec2DLines = std::move(lines2D);
    m_vec3DLines = std::move(lines3D);
    return 0;
}

bool CQxDetect3DModelObjectResult::GetSurface(IQxSurface** left, IQxSurface** right) {
    // There is a single image and it is given out as the left one.
    if (right) *right = nullptr;
    if (left) m_pImage.CopyTo(left);
    return bool(m_pImage);
}

void CQxDetect3DModelObjectResult::GetDesc(char* desc) {
    // The buffer must hold at least 9 bytes, 8 characters and the NUL.
    if (desc) strcpy(desc, "3DObject");
}

void CQxDetect3DModelObjectResult::ClearResource() {
    // The time stamp is not reset, so it may be set before or after SetResultData.
    m_pImage.reset();
    m_vecObjects.clear();
    m_vec2DLines.clear();
    m_vec3DLines.clear();
}

int CQxDetect3DModelObjectResult::Get3DObjectType(int index) {
    return _Inside(index) ? m_vecObjects[size_t(index)].nType : -1;
}

const SQx3DObjectInfo* CQxDetect3DModelObjectResult::Get3DObjectResult(int index) {
    // Points into m_vecObjects, so it is valid only until the next SetResultData or ClearResource.
    return _Inside(index) ? &m_vecObjects[size_t(index)].s3D : nullptr;
}

const SQx3DObject2DInfo* CQxDetect3DModelObjectResult::Get2DObjectResult(int index) {
    return _Inside(index) ? &m_vecObjects[size_t(index)].s2D : nullptr;
}

const SQxLv3DLineResult* CQxDetect3DModelObjectResult::Get3DLineResult(int& count) {
    count = int(m_vec3DLines.size());
    return m_vec3DLines.empty() ? nullptr : m_vec3DLines.data();
}

const SQxLv2DLineResult* CQxDetect3DModelObjectResult::Get2DLineResult(int& count) {
    count = int(m_vec2DLines.size());
    return m_vec2DLines.empty() ? nullptr : m_vec2DLines.data();
}
