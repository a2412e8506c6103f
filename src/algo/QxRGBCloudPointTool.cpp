// The RGB cloud-point tool: the points of pushed lines paired with the
// colour-image pixels that show them (through the sensor's colour
// calibration), so that a colour pixel leads back to its point.
#include <cmath>
#include <mutex>
#include <new>

#include "algo/QxPointCloudToolInterfaces.h"
#include "kernel/QxLogUtils.h"

namespace {

// How far from the asked pixel (in x and in y) a collected point is looked for.
constexpr int32_t kSearchPixels = 2;

// PushPoint stores the points whose colour pixel lies inside the image, and m_pixels leads from
// that pixel back to the point. The end only stops collecting: lookups work during and after it,
// until the next begin clears both tables.
class CQxRGBCloudPointTool : public IQxRGBCloudPointTool {
public:
    CQxRGBCloudPointTool(IQxLumotrixDevice* device, const SQxVideoResolution& res)
        : m_pDevice(CQxRef<IQxLumotrixDevice>::Share(device)), m_res(res) {}

    int BeginPushPoint(uint32_t type) override {
        if (QxPointLayouts::ElementBytes(int(type)) == 0) return keErrorCode_BadDataType;
        std::lock_guard<std::mutex> g(m_lock);
        m_type = type;
        m_points.clear();
        m_pixels.assign(size_t(m_res.nWidth) * m_res.nHeight, -1);
        m_collecting = true;
        return 0;
    }

    int PushPoint(const void* data) override {
        std::lock_guard<std::mutex> g(m_lock);
        const auto* line = static_cast<const SQxLaserLineData*>(data);
        if (!m_collecting || !line) {
            QxLogUtils::PrintLog(2, "RGBCloudPointTool: line dropped (%s)", line ? "not collecting" : "null line");
            return keErrorCode_NullParam;
        }
        int code = 0;
        // Points cannot be stopped from inside, so once code is set the function skips the
        // remaining points. Points of the line stored before the failure stay.
        const bool ok = CQxLineColumns::Points(line, m_type, [&](uint64_t, const SQxLv3DPoint& p) {
            if (code != 0 || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return;
            if (m_points.size() >= kQxMaxGridPixels) {
                code = keErrorCode_OutOfRange;
                return;
            }
            SQxLv2DPoint px{-1, -1};
            // A failed projection ends the line with its code; a point that lands outside the
            // image is just left out.
            if ((code = m_pDevice->CalcColor2DFrom3D(p, px)) != 0 || !Inside(px)) return;
            // The size before push_back is the index the point is about to get. A later point on
            // the same pixel takes the entry over. The limit of 2^24 points keeps indices within
            // int32_t.
            m_pixels[Index(px)] = int32_t(m_points.size());
            m_points.push_back(p);
        });
        if (!ok || code != 0) {
            QxLogUtils::PrintLog(2, "RGBCloudPointTool: line of %u points dropped (%d)", unsigned(line->nPointCount),
                                 ok ? code : int(keErrorCode_OutOfRange));
            return ok ? code : keErrorCode_OutOfRange;
        }
        return 0;
    }

    int EndPushPoint() override {
        std::lock_guard<std::mutex> g(m_lock);
        m_collecting = false;
        return 0;
    }

    int Find3DPointFrom2DPos(const SQxLv2DPoint& pos, SQxLv3DPoint& out) override {
        std::lock_guard<std::mutex> g(m_lock);
        if (!Inside(pos)) return keErrorCode_OutOfRange;
        // The table is empty until the first begin, so this test must come before it is indexed.
        if (m_pixels.empty()) return keErrorCode_NoResult;
        int64_t best = -1, bestD = 0;
        // Searches the 5 x 5 pixels around pos and keeps the smallest squared distance: a
        // neighbour at (1, 0) with 1 beats one at (-1, -1) with 2. On a tie the first found stays,
        // which is the one with the smaller y, then the smaller x.
        for (int32_t dy = -kSearchPixels; dy <= kSearchPixels; ++dy) {
            for (int32_t dx = -kSearchPixels; dx <= kSearchPixels; ++dx) {
                const SQxLv2DPoint q{pos.x + dx, pos.y + dy};
                if (!Inside(q) || m_pixels[Index(q)] < 0) continue;
                const int64_t d = int64_t(dx) * dx + int64_t(dy) * dy;
                if (best < 0 || d < bestD) best = m_pixels[Index(q)], bestD = d;
            }
        }
        if (best < 0) return keErrorCode_NoResult;
        out = m_points[size_t(best)];
        return 0;
    }

    // Needs no collected points and takes no lock, as it reads only members set in the
    // constructor. out is written on success only.
    int Find2DPosFrom3DPoint(const SQxLv3DPoint& point, SQxLv2DPoint& out) override {
        SQxLv2DPoint px{-1, -1};
        if (int c = m_pDevice->CalcColor2DFrom3D(point, px)) return c;
        if (!Inside(px)) return keErrorCode_NoResult;
        out = px;
        return 0;
    }

private:
    bool Inside(const SQxLv2DPoint& p) const {
        // The sign tests come first, since a negative value would turn into a large unsigned one.
        return p.x >= 0 && p.y >= 0 && uint32_t(p.x) < m_res.nWidth && uint32_t(p.y) < m_res.nHeight;
    }
    // Holds only for pixels that pass Inside; at width 1920, (5, 2) gives 2 * 1920 + 5 = 3845.
    size_t Index(const SQxLv2DPoint& p) const { return size_t(p.y) * m_res.nWidth + size_t(p.x); }

    std::mutex m_lock;
    CQxRef<IQxLumotrixDevice> m_pDevice;
    SQxVideoResolution m_res;
    uint32_t m_type = 0;
    bool m_collecting = false;
    std::vector<SQxLv3DPoint> m_points;
    std::vector<int32_t> m_pixels;  // colour pixel -> index into m_points, -1 for none
};

}  // namespace

bool QxCreateRGBCloudPointTool(IQxLumotrixDevice* device, const SQxVideoResolution& res, IQxRGBCloudPointTool** out) {
    if (!out) return false;
    *out = nullptr;
    // The 64-bit product cannot wrap; it limits the pixel table to 4 * 2^24 entries.
    if (!device || res.nWidth == 0 || res.nHeight == 0 || uint64_t(res.nWidth) * res.nHeight > kQxMaxGridPixels * 4)
        return false;
    *out = new (std::nothrow) CQxRGBCloudPointTool(device, res);
    return *out != nullptr;
}
