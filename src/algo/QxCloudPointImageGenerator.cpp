// The cloud-point image generator: pushed lines become the rows of a grid of
// points (width = the sensor's image height), rendered at the end into an
// 8-bit grey image of the points' distances.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "algo/QxPointCloudToolInterfaces.h"
#include "kernel/QxImageFiles.h"
#include "kernel/QxLogUtils.h"

namespace {

// The zero triple marks a grid cell without a point, so a measured point at exactly (0, 0, 0)
// counts as missing too.
bool Empty(const SQxLv3DPointF& p) { return p.x == 0 && p.y == 0 && p.z == 0; }
bool Finite(const SQxLv3DPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// BeginPushPoint empties the grid, each accepted PushPoint appends one row, and EndPushPoint ends
// the collecting and renders. The three result methods answer only while m_image is set, which is
// after a successful render and before the next BeginPushPoint. All of them work on the shared
// state under m_lock; Render takes no lock itself and relies on EndPushPoint holding it.
class CQxCloudPointImageGenerator : public IQxCloudPointImageGenerator {
public:
    CQxCloudPointImageGenerator(IQxSurfacePool* surfaces, uint32_t width, uint32_t rows)
        : m_pSurfaces(CQxRef<IQxSurfacePool>::Share(surfaces)), m_columns(width, rows) {}

    int BeginPushPoint(uint32_t type) override {
        // An unknown point type is refused before anything is cleared, so the previous grid and
        // image stay available.
        if (QxPointLayouts::ElementBytes(int(type)) == 0) return keErrorCode_BadDataType;
        std::lock_guard<std::mutex> g(m_lock);
        m_type = type;
        m_grid.clear();
        m_lines = 0;
        m_image.reset();
        m_collecting = true;
        return 0;
    }

    int PushPoint(const void* data) override {
        std::lock_guard<std::mutex> g(m_lock);
        const uint64_t width = m_columns.Width();
        if (!m_collecting || !data) {
            QxLogUtils::PrintLog(2, "ImageGenerator: line dropped (%s)", data ? "not collecting" : "null line");
            return keErrorCode_NullParam;
        }
        // Bounds both the row count and the total cell count. The product is formed in 64 bits, so
        // it cannot wrap before it is compared.
        if (m_lines >= kQxMaxGridSide || (m_lines + 1) * width > kQxMaxGridPixels) {
            QxLogUtils::PrintLog(2, "ImageGenerator: line dropped, %u lines held", unsigned(m_lines));
            return keErrorCode_OutOfRange;
        }
        // The new row starts as all-missing cells. The row pointer is taken only after the resize,
        // which may move the grid.
        m_grid.resize(size_t((m_lines + 1) * width), SQxLv3DPointF{0, 0, 0});
        SQxLv3DPointF* row = m_grid.data() + m_lines * width;
        const bool ok = m_columns.Visit(static_cast<const SQxLaserLineData*>(data), m_type,
                                        [&](uint32_t col, const SQxLv3DPoint& p) {
                                            // Points with a NaN or infinite coordinate leave their
                                            // cell missing, which keeps them out of the distance
                                            // range in Render.
                                            if (Finite(p)) row[col] = {float(p.x), float(p.y), float(p.z)};
                                        });
        if (!ok) {
            // Takes the partly filled row back, so that the grid again holds exactly m_lines rows.
            m_grid.resize(size_t(m_lines * width));
            QxLogUtils::PrintLog(2, "ImageGenerator: line of %u points dropped",
                                 unsigned(static_cast<const SQxLaserLineData*>(data)->nPointCount));
            return keErrorCode_OutOfRange;
        }
        ++m_lines;
        return 0;
    }

    int EndPushPoint() override {
        std::lock_guard<std::mutex> g(m_lock);
        // A second call, or one without BeginPushPoint, changes nothing and reports success.
        if (!m_collecting) return 0;
        m_collecting = false;
        return Render();
    }

    bool QueryImage(IQxSurface** out) override {
        std::lock_guard<std::mutex> g(m_lock);
        if (!out || !m_image) return false;
        *out = QxSafeAddRef(m_image.get());
        return true;
    }

    int SaveDepthMap(const char* path) override {
        if (!path || !path[0]) return keErrorCode_NullParam;
        std::lock_guard<std::mutex> g(m_lock);
        // The file is written from the grid's points, not from the grey image; m_image serves here
        // only as the sign that a finished result exists.
        if (!m_image) return keErrorCode_NoResult;
        return QxImageUtils::SaveDepthMapTiffImage(path, m_columns.Width(), uint32_t(m_lines), keResultDataType_PointF,
                                                   m_grid.data());
    }

    int Find3DPointFrom2DPos(uint32_t x, uint32_t y, SQxLv3DPoint& out) override {
        std::lock_guard<std::mutex> g(m_lock);
        if (!m_image) return keErrorCode_NoResult;
        if (x >= m_columns.Width() || y >= m_lines) return keErrorCode_OutOfRange;
        const SQxLv3DPointF& p = m_grid[size_t(uint64_t(y) * m_columns.Width() + x)];
        // A cell without a point is reported as no result instead of as the origin.
        if (Empty(p)) return keErrorCode_NoResult;
        out = {p.x, p.y, p.z};
        return 0;
    }

private:
    // Grey 1..255 over the held distances; 0 where no point is.
    int Render() {
        // Dropped first, so a render that fails below leaves no image of an earlier run behind.
        m_image.reset();
        if (m_lines == 0) {
            QxLogUtils::PrintLog(2, "ImageGenerator: no line to render");
            return 0;
        }
        // The first point held seeds both limits; starting from 0 would stretch the range towards
        // 0.
        float lo = 0, hi = 0;
        bool any = false;
        for (const SQxLv3DPointF& p : m_grid) {
            if (Empty(p)) continue;
            lo = any ? std::min(lo, p.z) : p.z;
            hi = any ? std::max(hi, p.z) : p.z;
            any = true;
        }
        const uint32_t width = m_columns.Width();
        CQxRef<IQxSurface> s;
        if (!m_pSurfaces->QuerySurface(width, uint32_t(m_lines), keLvImageType_Mono8, s.put()) || !s)
            return keErrorCode_NoSurface;
        SQxSurfaceDesc d;
        s->GetDesc(d);
        SQxLockMemory mem;
        if (!s->LockSurface(mem) || !mem.data) return keErrorCode_NoSurface;
        const uint64_t pitch = d.nPitch ? d.nPitch : width;
        const double span = double(hi) - double(lo);
        // Rows are pitch bytes apart, which may exceed width. The loop ends before a row that
        // would run past the locked memory.
        for (uint64_t y = 0; y < m_lines && y * pitch + width <= mem.size; ++y) {
            uint8_t* row = mem.data + y * pitch;
            std::memset(row, 0, width);
            for (uint64_t x = 0; x < width; ++x) {
                const SQxLv3DPointF& p = m_grid[size_t(y * width + x)];
                if (Empty(p)) continue;
                // The nearest distance becomes 1 and the farthest 255, so 0 stays free for missing
                // cells. With lo = 100 and hi = 300, z = 200 gives 1 + 127 = 128. If all distances
                // are equal there is no span to divide by, and each point becomes 255.
                row[x] = span > 0 ? uint8_t(1 + std::lround(254.0 * (double(p.z) - lo) / span)) : 255;
            }
        }
        s->UnLockSurface();
        m_image = std::move(s);
        return 0;
    }

    std::mutex m_lock;
    CQxRef<IQxSurfacePool> m_pSurfaces;
    CQxLineColumns m_columns;
    uint32_t m_type = 0;
    bool m_collecting = false;
    uint64_t m_lines = 0;
    std::vector<SQxLv3DPointF> m_grid;  // m_lines x width
    CQxRef<IQxSurface> m_image;
};

}  // namespace

bool QxCreateCloudPointImageGenerator(IQxSurfacePool* surfaces, IQxDevice* device, IQxCloudPointImageGenerator** out) {
    if (!out) return false;
    *out = nullptr;
    // The sensor's image height serves as the grid width and also as the row argument of the
    // column mapper. A height of 0 or above the grid limit creates nothing and leaves *out null.
    SQxVideoResolution res{};
    if (!surfaces || !device || device->GetResolution(res) != 0 || res.nHeight == 0 || res.nHeight > kQxMaxGridSide)
        return false;
    *out = new (std::nothrow) CQxCloudPointImageGenerator(surfaces, res.nHeight, res.nHeight);
    return *out != nullptr;
}
