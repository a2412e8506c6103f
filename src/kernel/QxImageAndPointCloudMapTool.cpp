// The two mapping tools: one class, told apart by the projection it uses.
#include "kernel/QxImageAndPointCloudMapTool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "QxLv/QxLvErrors.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxMatrixUtils.h"
#include "kernel/QxPointCloudImage.h"

namespace {

// Byte offset of the colour (or grey) word in an element, 0 for none.
size_t ColourOffset(int type) {
    // Layouts 3, 4 and 5 share one offset, whether the word holds a colour or a grey value.
    // Because 0 stands for none, a layout whose colour word came first could not be described
    // here.
    switch (type) {
        case 3:
        case 4:
        case 5:
            return offsetof(SQxLvPointXYZRGBA, rgba);
        case 6:
            return offsetof(SQxLvPointRGBA_D, rgba);
        default:
            return 0;
    }
}

// The setters only store their input. Map does the work: it copies the points into m_vecPoints,
// projects each one, notes the hits and writes the colours. GetMappedResult then copies surfaces
// and points out of that stored state, so it can be asked for clipped and unclipped results after
// a single Map. m_bStereo is fixed at construction and decides which camera setters are accepted
// and which branch _Project takes.
class CQxImageAndPointCloudMapTool final : public IQxImageAndPointCloudMapTool {
public:
    CQxImageAndPointCloudMapTool(bool stereo, IQxRandomMemBlockPool* memPool, IQxSurfacePool* surfacePool)
        : m_bStereo(stereo),
          m_pMemPool(CQxRef<IQxRandomMemBlockPool>::Share(memPool)),
          m_pSurfacePool(CQxRef<IQxSurfacePool>::Share(surfacePool)) {}

    // Call Map again after a new image or layout: m_desc, the stored points and the hit rectangle
    // are renewed only there, while GetMappedResult reads the pixels from the image set here.
    int SetImage(IQxSurface* image, int dataType) override {
        if (!image) return keErrorCode_InvalidParam;
        if (QxPointCloudImage::ElementSize(dataType) == 0) return keErrorCode_BadDataType;
        m_pImage = CQxRef<IQxSurface>::Share(image);
        m_nType = dataType;
        return 0;
    }
    int SetSensor(uint8_t sensor) override {
        if (!m_bStereo) return keErrorCode_NotSupported;
        if (sensor > 1) return keErrorCode_InvalidParam;
        m_nSensor = sensor;
        return 0;
    }
    // Each call replaces the whole camera. A null or zero-sized map clears the earlier one, and
    // the empty m_vecMap then tells _Project to use the projected pixel directly.
    int SetCamera(const float intrinsics[4], const float rt[12], uint32_t mapWidth, uint32_t mapHeight,
                  const SQxLv2DPointShortU* map) override {
        if (m_bStereo) return keErrorCode_NotSupported;
        if (!intrinsics || !rt) return keErrorCode_NullParam;
        std::copy(intrinsics, intrinsics + 4, m_fIntrinsics);
        std::copy(rt, rt + 12, m_fRT);
        m_vecMap.clear();
        m_nMapWidth = m_nMapHeight = 0;
        if (map && mapWidth > 0 && mapHeight > 0) {
            m_vecMap.assign(map, map + size_t(mapWidth) * mapHeight);
            m_nMapWidth = mapWidth;
            m_nMapHeight = mapHeight;
        }
        return 0;
    }
    int SetStereo(const double q[16], int32_t fixedDisparity) override {
        if (!m_bStereo) return keErrorCode_NotSupported;
        if (!q) return keErrorCode_NullParam;
        std::copy(q, q + 16, m_dQ);
        m_nFixedDisparity = fixedDisparity;
        return 0;
    }
    // Only the pointer is stored. A null pointer with count 0 is accepted and makes Map succeed
    // with an empty result.
    int SetLaserLines(uint32_t count, const SQxLaserLineData* lines) override {
        if (!lines && count > 0) return keErrorCode_NullParam;
        m_nLines = count;
        m_pLines = lines;
        return 0;
    }
    int Map() override;
    int GetMappedResult(bool clip, IQxSurface** image, SQxLv2DPoint& origin, IQxMemBlock** points,
                        uint32_t& count) override;

private:
    bool _Project(const SQxLv3DPoint& p, int64_t& u, int64_t& v) const;
    void _Colour(const uint8_t* row, int64_t u, uint8_t rgb[3]) const;

    const bool m_bStereo;
    CQxRef<IQxRandomMemBlockPool> m_pMemPool;
    CQxRef<IQxSurfacePool> m_pSurfacePool;
    CQxRef<IQxSurface> m_pImage;
    int m_nType = 0;
    uint8_t m_nSensor = 0;
    float m_fIntrinsics[4] = {0, 0, 0, 0};
    float m_fRT[12] = {};
    uint32_t m_nMapWidth = 0, m_nMapHeight = 0;
    std::vector<SQxLv2DPointShortU> m_vecMap;
    double m_dQ[16] = {};
    int32_t m_nFixedDisparity = 0;
    uint32_t m_nLines = 0;
    const SQxLaserLineData* m_pLines = nullptr;
    SQxSurfaceDesc m_desc;
    // Result of the last Map: the elements, which of them hit the image, and
    // the rectangle of the pixels hit.
    std::vector<uint8_t> m_vecPoints;
    // One byte per element of m_vecPoints, in the same order: entry i belongs to the element at
    // byte i x element size. Map must append to both together, or GetMappedResult would pair
    // points with the wrong flags.
    std::vector<uint8_t> m_vecHit;
    size_t m_nHits = 0;
    // Both corners are inclusive. The starting values 0 and -1 describe an empty rectangle, since
    // right - left + 1 gives 0.
    int64_t m_nLeft = 0, m_nRight = -1, m_nTop = 0, m_nBottom = -1;
};

// Finds the pixel of a point already shifted by its line's offset. u and v mean something only
// when the result is true. m_desc must hold the current image's size, which Map sees to before the
// first call.
bool CQxImageAndPointCloudMapTool::_Project(const SQxLv3DPoint& p, int64_t& u, int64_t& v) const {
    const int64_t w = m_desc.nWidth, h = m_desc.nHeight;
    if (m_bStereo) {
        int32_t l[2], r[2];
        if (!QxMatrixUtils::Calc2DFrom3D(m_dQ, p.x, p.y, p.z, m_nFixedDisparity, l, r)) return false;
        // Calc2DFrom3D fills both sensors' pixels at once; m_nSensor only picks which pair is
        // used.
        u = m_nSensor == 0 ? l[0] : r[0];
        v = m_nSensor == 0 ? l[1] : r[1];
    } else {
        const float* e = m_fRT;
        const double X = e[0] * p.x + e[1] * p.y + e[2] * p.z + e[3];
        const double Y = e[4] * p.x + e[5] * p.y + e[6] * p.z + e[7];
        const double Z = e[8] * p.x + e[9] * p.y + e[10] * p.z + e[11];
        if (!(Z > 0)) return false;  // behind the camera, or not a number
        // The intrinsics are stored as fx, cx, fy, cy, so each axis uses two neighbouring entries.
        // With X / Z = 0.1, fx = 1000 and cx = 640, fu is 740.
        const double fu = X / Z * m_fIntrinsics[0] + m_fIntrinsics[1];
        const double fv = Y / Z * m_fIntrinsics[2] + m_fIntrinsics[3];
        // Compared before the integer conversion, so NaN and huge values stay out.
        if (!(fu > -1.0 && fu < double(QxPointCloudImage::kMaxSide) && fv > -1.0 &&
              fv < double(QxPointCloudImage::kMaxSide)))
            return false;
        // Truncation is why the test above admits values down to -1: fu = -0.4 becomes pixel 0,
        // while -1.0 itself is refused.
        u = int64_t(fu);  // toward zero
        v = int64_t(fv);
        if (!m_vecMap.empty()) {
            if (u < 0 || v < 0 || u >= m_nMapWidth || v >= m_nMapHeight) return false;
            // The map is stored by columns, so u is multiplied by the height. With a map height of
            // 1080, u = 2 and v = 5 read entry 2165. The range check before this keeps the index
            // inside m_vecMap.
            const SQxLv2DPointShortU m = m_vecMap[size_t(u) * m_nMapHeight + size_t(v)];
            if (m.x >= m_nMapWidth || m.y >= m_nMapHeight) return false;
            u = m.x;
            v = m.y;
        }
    }
    // Needed after the map lookup too, because the map's size is given by the caller and need not
    // equal the image's.
    return u >= 0 && v >= 0 && u < w && v < h;
}

// Expects u inside the row, as _Project guarantees after a hit, and always gives red, green, blue
// order whatever the order in the image.
void CQxImageAndPointCloudMapTool::_Colour(const uint8_t* row, int64_t u, uint8_t rgb[3]) const {
    const uint8_t* px = row + size_t(u) * QxImageBytesPerPixel(m_desc.eImageType);
    switch (m_desc.eImageType) {
        case keLvImageType_RGB24:
        case keLvImageType_RGBA32:
            rgb[0] = px[0], rgb[1] = px[1], rgb[2] = px[2];
            break;
        case keLvImageType_BGR24:
            rgb[0] = px[2], rgb[1] = px[1], rgb[2] = px[0];
            break;
        case keLvImageType_Mono16:
            // The second byte is the high one of a little-endian sample, so 0xAB12 gives grey
            // 0xAB.
            rgb[0] = rgb[1] = rgb[2] = px[1];
            break;
        default:
            rgb[0] = rgb[1] = rgb[2] = px[0];
            break;
    }
}

int CQxImageAndPointCloudMapTool::Map() {
    // The old result is dropped before any check, so a Map that fails early leaves no points or
    // rectangle of an earlier run behind.
    m_vecPoints.clear();
    m_vecHit.clear();
    m_nHits = 0;
    m_nLeft = m_nTop = 0;
    m_nRight = m_nBottom = -1;
    if (!m_pImage || (!m_pLines && m_nLines > 0)) return keErrorCode_NullParam;
    m_pImage->GetDesc(m_desc);
    SQxLockMemory mem;
    if (!m_pImage->LockSurface(mem)) return keErrorCode_NullParam;
    const size_t es = QxPointCloudImage::ElementSize(m_nType), at = ColourOffset(m_nType);
    int rc = 0;
    // These start values let the first hit set all four borders through min and max. They reach
    // the members only if there was a hit, so INT64_MAX never enters the rectangle arithmetic of
    // GetMappedResult.
    int64_t left = INT64_MAX, right = -1, top = INT64_MAX, bottom = -1;
    for (uint32_t i = 0; i < m_nLines && rc == 0; ++i) {
        const SQxLaserLineData& line = m_pLines[i];
        // An empty or unusable line is skipped and the others are still mapped. The upper limit
        // keeps the count valid for the int parameter of ReadCloud.
        if (!line.p3DPoints || line.nPointCount == 0 || line.nPointCount > uint32_t(INT32_MAX)) continue;
        QxPointCloudImage::SCloud cloud;
        if (QxPointCloudImage::ReadCloud(m_nType, int(line.nPointCount), line.p3DPoints, cloud) != 0) continue;
        // Checked for a whole line before any of its points is added. When it fails, the lines
        // already mapped stay in the result, and leaving by break rather than return lets the
        // surface be unlocked below.
        if ((uint64_t(m_vecPoints.size()) + uint64_t(cloud.points.size()) * es) > kQxMaxMemBlockSize) {
            QxLogUtils::PrintLog(1, "ImageAndPointCloudMap: more points than one block holds");
            rc = keErrorCode_NoMemory;
            break;
        }
        const auto* src = static_cast<const uint8_t*>(line.p3DPoints);
        for (size_t k = 0; k < cloud.points.size(); ++k) {
            const size_t first = m_vecPoints.size();
            // cloud.index[k] is the point's place in the line, which can differ from k when points
            // were left out. The original element is copied before projecting, so a point that
            // misses the image keeps all its bytes.
            m_vecPoints.insert(m_vecPoints.end(), src + size_t(cloud.index[k]) * es,
                               src + size_t(cloud.index[k] + 1) * es);
            // The offset is taken from a copy used for projecting; the stored element keeps its
            // original x.
            SQxLv3DPoint p = cloud.points[k];
            p.x -= line.dXOffset;
            int64_t u = 0, v = 0;
            // The second condition asks that the whole pixel row lies in the locked memory, so
            // _Colour reads inside it. A point on a row beyond it counts as a miss.
            const bool hit = _Project(p, u, v) && uint64_t(v + 1) * m_desc.nPitch <= mem.size;
            m_vecHit.push_back(hit ? 1 : 0);
            if (!hit) continue;
            ++m_nHits;
            left = std::min(left, u), right = std::max(right, u);
            top = std::min(top, v), bottom = std::max(bottom, v);
            // Layouts without a colour word still count as hits and widen the rectangle; only the
            // write is skipped.
            if (at == 0) continue;
            uint8_t rgb[3];
            _Colour(mem.data + size_t(v) * m_desc.nPitch, u, rgb);
            // The grey weights add up to 256, so the shift by 8 keeps white at 255. Colour (100,
            // 200, 50) gives 39150 >> 8 = 152. As a colour word, (10, 20, 30) becomes 0x1E140A
            // with a zero top byte.
            const uint32_t word = m_nType == 4
                                      ? (uint32_t(rgb[0]) * 77 + uint32_t(rgb[1]) * 150 + uint32_t(rgb[2]) * 29) >> 8
                                      : uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
            // Copied bytewise because an element in the byte vector need not be aligned for a
            // 32-bit write.
            std::memcpy(m_vecPoints.data() + first + at, &word, sizeof(word));
        }
    }
    m_pImage->UnLockSurface();
    if (m_nHits > 0) m_nLeft = left, m_nRight = right, m_nTop = top, m_nBottom = bottom;
    return rc;
}

// Both results are new objects whose references pass to the caller. On success either one may
// still be null, so the caller must test the pointers as well as the return code.
int CQxImageAndPointCloudMapTool::GetMappedResult(bool clip, IQxSurface** image, SQxLv2DPoint& origin,
                                                  IQxMemBlock** points, uint32_t& count) {
    if (!image || !points) return keErrorCode_NullParam;
    *image = nullptr;
    *points = nullptr;
    count = 0;
    origin = {0, 0};
    if (!m_pImage) return keErrorCode_NullParam;
    // The image: whole, or the rectangle of the pixels hit.
    int64_t left = 0, top = 0, w = m_desc.nWidth, h = m_desc.nHeight;
    // Adding 1 counts both borders: left 10 and right 14 give width 5. Without hits width and
    // height are 0, and no surface is made.
    if (clip) left = m_nLeft, top = m_nTop, w = m_nRight - m_nLeft + 1, h = m_nBottom - m_nTop + 1;
    if (w > 0 && h > 0) {
        CQxRef<IQxSurface> out;
        if (!m_pSurfacePool->QuerySurface(uint32_t(w), uint32_t(h), m_desc.eImageType, out.put()) || !out)
            return keErrorCode_NoMemory;
        SQxSurfaceDesc d;
        out->GetDesc(d);
        SQxLockMemory src, dst;
        if (m_pImage->LockSurface(src)) {
            if (out->LockSurface(dst)) {
                const size_t bpp = QxImageBytesPerPixel(m_desc.eImageType), rowBytes = size_t(w) * bpp;
                for (int64_t r = 0; r < h; ++r) {
                    // Rows are copied singly because the source starts at an offset and the two
                    // surfaces may have different pitches.
                    const uint64_t from = uint64_t(top + r) * m_desc.nPitch + uint64_t(left) * bpp;
                    if (from + rowBytes > src.size || uint64_t(r) * d.nPitch + rowBytes > dst.size) break;
                    std::memcpy(dst.data + size_t(r) * d.nPitch, src.data + from, rowBytes);
                }
                out->UnLockSurface();
            }
            m_pImage->UnLockSurface();
        }
        // Adding the origin to a pixel of the new surface gives its place in the input image.
        origin = {int32_t(left), int32_t(top)};
        *image = out.detach();
    }
    // The points: all, or those that hit the image.
    const size_t es = QxPointCloudImage::ElementSize(m_nType);
    // m_nHits equals the number of set flags in m_vecHit, so the copy loop below fills exactly n
    // elements.
    const size_t n = clip ? m_nHits : m_vecHit.size();
    if (n == 0 || es == 0) return 0;
    CQxRef<IQxMemBlock> block;
    SQxLockMemory mem;
    if (!m_pMemPool->QueryBlock(uint32_t(n * es), block.put()) || !block || !block->LockMemory(mem)) {
        // Gives back the surface already stored in *image, so that this failure does not leave the
        // caller with half a result.
        QxSafeRelease(image);
        return keErrorCode_NoMemory;
    }
    size_t k = 0;
    for (size_t i = 0; i < m_vecHit.size(); ++i)
        if (!clip || m_vecHit[i]) std::memcpy(mem.data + es * k++, m_vecPoints.data() + es * i, es);
    block->UnLockMemory();
    count = uint32_t(n);
    *points = block.detach();
    return 0;
}

// *out is cleared before the pools are checked, so a failed creation leaves null there. Allocation
// failure is reported by the return value, not by an exception.
bool Create(bool stereo, IQxRandomMemBlockPool* memPool, IQxSurfacePool* surfacePool,
            IQxImageAndPointCloudMapTool** out) {
    if (!out) return false;
    *out = nullptr;
    if (!memPool || !surfacePool) return false;
    *out = new (std::nothrow) CQxImageAndPointCloudMapTool(stereo, memPool, surfacePool);
    return *out != nullptr;
}
}  // namespace

bool QxCreateRGBImageAndPointCloudMapTool(IQxRandomMemBlockPool* memPool, IQxSurfacePool* surfacePool,
                                          IQxImageAndPointCloudMapTool** out) {
    return Create(false, memPool, surfacePool, out);
}
bool QxCreateLRImageAndPointCloudMapTool(IQxRandomMemBlockPool* memPool, IQxSurfacePool* surfacePool,
                                         IQxImageAndPointCloudMapTool** out) {
    return Create(true, memPool, surfacePool, out);
}
