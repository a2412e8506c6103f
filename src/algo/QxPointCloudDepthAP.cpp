// The depth after-process tool: every pushed line becomes the next row of a
// depth image; a full image (or, when asked, the last partly filled one at
// the end) is handed to the installed callback together with the point of
// every pixel. Images live in blocks of the memory pool: pixels first (1 or
// 2 bytes each), then, from the next multiple of 16 bytes, the map (one
// SQxLv3DPointF each).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "algo/QxPointCloudToolInterfaces.h"
#include "kernel/QxLogUtils.h"

namespace {

constexpr double kMinLineStep = 0.001;
constexpr uint32_t kDefaultImageHeight = 512;

bool Finite(const SQxLv3DPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// One image being filled, and what the callback gets of it.
struct SQxDepthImage {
    CQxRef<IQxMemBlock> block;
    SQxLockMemory mem;
    SQxLvImageData image{};
    SQx3DPointMapTable map{};
    uint32_t rows = 0;  // filled so far
    // A set mem.data means the lock on the block is held. The body runs before the members are
    // destroyed, so the block is unlocked while its reference still exists.
    ~SQxDepthImage() {
        if (mem.data) block->UnLockMemory();
    }
};

// The setters store settings under m_lock and Begin turns them into a run: columns, base line per
// column and a copy of the parameters. Process makes an image at the first line, fills one row per
// line and moves a full image out; End stops the run and deals with the rest. Without a successful
// Begin, Process refuses lines.
class CQxPointCloudDepthAP : public IQxPointCloudDepthAftertProcess {
public:
    explicit CQxPointCloudDepthAP(IQxRandomMemBlockPool* pool) : m_pPool(CQxRef<IQxRandomMemBlockPool>::Share(pool)) {
        m_param = {0, kDefaultImageHeight, 0, 1.0f, 1.0f, 0.0f, 255.0f};
    }

    int AttachDevice(IQxDevice* device) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_pDevice = CQxRef<IQxDevice>::Share(device);
        return device ? 0 : keErrorCode_NullHandle;
    }
    int AttachDetectTool(IQxDetect* tool) override {
        std::lock_guard<std::mutex> g(m_lock);
        m_pDetect = CQxRef<IQxDetect>::Share(tool);
        return tool ? 0 : keErrorCode_InvalidMulDevHandle;
    }
    void Detach() override {
        // Both are declared before the guard and so destroyed after it; declared below it, they
        // would release the device and the tool with the lock still held.
        CQxRef<IQxDevice> d;
        CQxRef<IQxDetect> t;
        std::lock_guard<std::mutex> g(m_lock);
        std::swap(d, m_pDevice);  // released after the lock
        std::swap(t, m_pDetect);
    }
    bool QueryAttachedDevice(IQxDevice** out) override {
        std::lock_guard<std::mutex> g(m_lock);
        return m_pDevice.CopyTo(out);
    }
    bool QueryAttachedDetect(IQxDetect** out) override {
        std::lock_guard<std::mutex> g(m_lock);
        return m_pDetect.CopyTo(out);
    }

    int SetBaseLine(const void* data, uint32_t type) override {
        if (!data) return keErrorCode_NullParam;
        std::vector<std::pair<int64_t, double>> base;
        // Equal width and row count make the column the position itself: 700 * 65536 / 65536 =
        // 700. The raw positions are kept because the grid's width and the sensor's rows are
        // settled in Begin, which scales them; a new base line therefore counts from the next
        // Begin.
        const CQxLineColumns identity{uint32_t(kQxMaxLinePoints), uint32_t(kQxMaxLinePoints)};
        if (!identity.Visit(static_cast<const SQxLaserLineData*>(data), type, [&](uint32_t pos, const SQxLv3DPoint& p) {
                if (Finite(p)) base.emplace_back(int64_t(pos), p.z);
            }))
            return keErrorCode_BadDataType;
        std::lock_guard<std::mutex> g(m_lock);
        m_baseLine.swap(base);
        return 0;
    }

    int SetParam(const SQxPointCloudDepthAPParam& p) override {
        const bool finite = std::isfinite(p.fDepthScale) && std::isfinite(p.fLineStep) &&
                            std::isfinite(p.fNearDistance) && std::isfinite(p.fFarDistance);
        const bool range = p.nMode == 2 || (p.fDepthScale > 0 && p.fFarDistance > p.fNearDistance);
        if (p.nMode > 2 || p.nImageHeight == 0 || p.nImageHeight > kQxMaxGridSide || !finite || !range) {
            QxLogUtils::PrintLog(1, "PointCloudDepthAP: parameters refused (mode %u, height %u)", p.nMode,
                                 p.nImageHeight);
            return keErrorCode_InvalidParam;
        }
        std::lock_guard<std::mutex> g(m_lock);
        m_param = p;
        // A step that is too small is raised instead of refused: 0 is stored as 0.001, and
        // GetParam then returns that value.
        if (!(double(m_param.fLineStep) >= kMinLineStep)) m_param.fLineStep = float(kMinLineStep);
        return 0;
    }
    void GetParam(SQxPointCloudDepthAPParam& p) override {
        std::lock_guard<std::mutex> g(m_lock);
        p = m_param;
    }
    uint32_t GetImageHeight() override {
        std::lock_guard<std::mutex> g(m_lock);
        return m_param.nImageHeight;
    }
    void EnableBaseLineMode(bool on) override {
        std::lock_guard<std::mutex> g(m_lock);
        // FillRow reads this flag directly, not a copy made at the begin, so a change works from
        // the next line on, even in the middle of an image.
        m_bBaseLineMode = on;
    }
    bool IsEnableBaseLineMode() override {
        std::lock_guard<std::mutex> g(m_lock);
        return m_bBaseLineMode;
    }
    int SetImageWidth(uint32_t width) override {
        if (width > kQxMaxGridSide) {
            QxLogUtils::PrintLog(1, "PointCloudDepthAP: image width %u refused", width);
            return keErrorCode_InvalidParam;
        }
        std::lock_guard<std::mutex> g(m_lock);
        // Read at the next Begin; a running image keeps its width. 0 goes back to the sensor's
        // image height.
        m_nWidth = width;
        return 0;
    }
    double GetMinLineStep() override { return kMinLineStep; }
    void SetCallBack(IQxPointCloudDepthAPCallBack* callback) override {
        CQxRef<IQxPointCloudDepthAPCallBack> old = CQxRef<IQxPointCloudDepthAPCallBack>::Share(callback);
        std::lock_guard<std::mutex> g(m_lock);
        std::swap(old, m_pCallBack);  // the old one is released after the lock
    }
    bool QueryCallBack(IQxPointCloudDepthAPCallBack** out) override {
        std::lock_guard<std::mutex> g(m_lock);
        return m_pCallBack.CopyTo(out);
    }

    int Begin(uint32_t type, uint32_t bits, uint32_t flags) override {
        if (QxPointLayouts::ElementBytes(int(type)) == 0) return keErrorCode_BadDataType;
        if (bits == 0) bits = 8;
        // Takes the unfinished image of an earlier run, which is discarded without a callback.
        // Being declared before the guard, it is freed after the lock is given up.
        std::unique_ptr<SQxDepthImage> dropped;
        std::lock_guard<std::mutex> g(m_lock);
        uint32_t rows = 0;
        // Without a device, or when it reports no resolution, rows stays 0. Then a width must have
        // been set, and the columns take that width as row count, so positions map one to one.
        if (m_pDevice) {
            SQxVideoResolution res{};
            if (m_pDevice->GetResolution(res) == 0) rows = res.nHeight;
        }
        const uint32_t width = m_nWidth ? m_nWidth : rows;
        // The first test that fails names the reason in the log. A width of 16384 with 1024 rows
        // is exactly the limit of 2^24 pixels and passes; 1025 rows do not. Up to here only locals
        // were written, so a refused Begin leaves a running one as it was.
        const char* bad = bits != 8 && bits != 16                                     ? "bit depth"
                          : width == 0 || width > kQxMaxGridSide                      ? "image width"
                          : uint64_t(width) * m_param.nImageHeight > kQxMaxGridPixels ? "image size"
                          : !(m_param.fDepthScale > 0) || !(m_param.fFarDistance > m_param.fNearDistance)
                              ? "depth range"
                              : nullptr;
        if (bad) {
            QxLogUtils::PrintLog(1, "PointCloudDepthAP: begin refused: %s", bad);
            return keErrorCode_InvalidParam;
        }
        dropped = std::move(m_pImage);
        m_columns = CQxLineColumns(width, rows);
        m_type = type;
        m_bits = bits;
        m_flags = flags;
        m_base.assign(width, NAN);
        // With width 512 and 1024 sensor rows, position 700 goes to column 700 * 512 / 1024 = 350,
        // and so does 701; the later entry wins. Columns without an entry stay NaN, and FillRow
        // skips them in base-line mode.
        for (const auto& [pos, z] : m_baseLine) {
            const int64_t col = m_columns.Column(pos);
            if (col >= 0) m_base[size_t(col)] = z;
        }
        m_run = m_param;  // a later SetParam does not change the run
        m_bRunning = true;
        return 0;
    }

    int Process(const void* data) override {
        const auto* line = static_cast<const SQxLaserLineData*>(data);
        // Both live outside the locked block, so the image and the callback reference outlast the
        // lock. The image is destroyed on return, which is why its pointers hold during the
        // callback only.
        std::unique_ptr<SQxDepthImage> full;
        CQxRef<IQxPointCloudDepthAPCallBack> cb;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (!m_bRunning || !line) {
                QxLogUtils::PrintLog(2, "PointCloudDepthAP: line dropped (%s)", line ? "not begun" : "null line");
                return keErrorCode_NullParam;
            }
            // Images are made on demand: after Begin and after each full image m_pImage is empty
            // until the next line arrives.
            if (!m_pImage && !NewImage()) return keErrorCode_NoMemory;
            // A refused line does not advance the row count, so the next good line takes the same
            // row.
            if (!FillRow(line)) {
                QxLogUtils::PrintLog(2, "PointCloudDepthAP: line of %u points dropped", unsigned(line->nPointCount));
                return keErrorCode_OutOfRange;
            }
            if (m_pImage->rows == m_run.nImageHeight) {
                full = std::move(m_pImage);
                cb = m_pCallBack;
            }
        }
        Deliver(full.get(), cb.get());
        return 0;
    }

    int End() override {
        std::unique_ptr<SQxDepthImage> last;
        CQxRef<IQxPointCloudDepthAPCallBack> cb;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (!m_bRunning) return 0;
            m_bRunning = false;
            // Taken out even when it will not be delivered, so that no rows are carried into the
            // next run. A full image has already left in Process, so this one is partly filled or
            // has no rows.
            last = std::move(m_pImage);
            if (!last || last->rows == 0) return 0;
            // Bit 0 of the flags asks for the partial image; without it cb stays empty and Deliver
            // does nothing.
            if (m_flags & 1) cb = m_pCallBack;
            // The sizes shrink to the filled rows: 640 columns, 10 rows and 16 bits give 12800
            // bytes. The map pointer stays, because its place was worked out from the full height.
            last->image.nHeight = last->map.nHeight = last->rows;
            last->image.nSize = uint32_t(uint64_t(last->image.nWidth) * last->rows * (m_bits / 8));
        }
        Deliver(last.get(), cb.get());
        return 0;
    }

private:
    // A zeroed image of width x image height from the pool; false (logged)
    // when none can be had.
    bool NewImage() {
        auto img = std::make_unique<SQxDepthImage>();
        const uint64_t w = m_columns.Width(), h = m_run.nImageHeight, bytes = m_bits / 8;
        const uint64_t pixels = w * h * bytes;
        // For example 300 bytes of pixels put the map at (300 + 15) / 16 * 16 = 304.
        const uint64_t mapAt = (pixels + 15) / 16 * 16;  // the map's floats stay aligned
        const uint64_t total = mapAt + w * h * sizeof(SQxLv3DPointF);
        // The order matters: the size is tested before it is narrowed to 32 bits, and the block
        // must exist before it is locked.
        const bool got = total <= kQxMaxMemBlockSize &&
                         (m_pPool ? m_pPool->QueryBlock(uint32_t(total), img->block.put())
                                  : QxCreateCustomMemBlock(uint32_t(total), img->block.put())) &&
                         img->block && img->block->LockMemory(img->mem) && img->mem.data && img->mem.size >= total;
        if (!got) {
            // A lock already taken is given back here and mem is cleared, or the destructor of img
            // would unlock the block a second time.
            if (img->block && img->mem.data) img->block->UnLockMemory();
            img->mem = {};
            QxLogUtils::PrintLog(1, "PointCloudDepthAP: no memory for a %ux%u image", unsigned(w), unsigned(h));
            return false;
        }
        // FillRow writes grey values from 1 upwards, so a pixel left at 0 means that no point was
        // stored there; its map entry is then all zero too.
        std::memset(img->mem.data, 0, size_t(total));
        img->image = {img->mem.data,
                      uint32_t(pixels),
                      0,
                      0,
                      uint32_t(w),
                      uint32_t(h),
                      m_bits == 16 ? uint32_t(keLvImageType_Mono16) : uint32_t(keLvImageType_Mono8),
                      uint8_t(m_bits),
                      1};
        img->map = {uint32_t(w), uint32_t(h), reinterpret_cast<SQxLv3DPointF*>(img->mem.data + mapAt)};
        // Installed only when complete; after a failure m_pImage stays empty and the next line
        // tries again.
        m_pImage = std::move(img);
        return true;
    }

    // The line as the next row; false when it cannot be read.
    bool FillRow(const SQxLaserLineData* line) {
        SQxDepthImage& img = *m_pImage;
        const uint64_t w = img.image.nWidth, row = img.rows;
        const double maxValue = m_bits == 16 ? 65535.0 : 255.0;
        const double scale = m_run.fDepthScale, nearZ = m_run.fNearDistance, farZ = m_run.fFarDistance;
        const bool ok = m_columns.Visit(line, m_type, [&](uint32_t col, const SQxLv3DPoint& p) {
            // A point at exactly the origin counts as no measurement, like one that is not finite.
            if (!Finite(p) || (p.x == 0 && p.y == 0 && p.z == 0)) return;
            double v = 0;
            if (m_bBaseLineMode) {
                const double base = m_base[col];
                if (std::isnan(base)) return;
                // With base 100, scale 0.5 and z 97.5 the value is 1 + floor(5) = 6. Points at or
                // beyond the base distance, such as z 101, are raised to 1 so that they differ
                // from empty pixels.
                v = std::clamp(1 + std::floor((base - p.z) / scale), 1.0, maxValue);
            } else {
                if (p.z < nearZ || p.z > farZ) return;
                // With near 10, scale 0.5 and z 20 the value is 1 + floor(20) = 21. The range test
                // above keeps it at 1 or more, so only the upper end needs a limit: far points all
                // become 255 or 65535.
                v = std::min(1 + std::floor((p.z - nearZ) / scale), maxValue);
            }
            // When several points of a line share a column, the last one replaces both the pixel
            // and the map entry, which keeps the two in step.
            const uint64_t at = row * w + col;
            if (m_bits == 16) {
                const uint16_t u = uint16_t(v);
                std::memcpy(img.image.pData + at * 2, &u, 2);
            } else {
                img.image.pData[at] = uint8_t(v);
            }
            img.map.pPoints[at] = {float(p.x), float(p.y), float(p.z)};
        });
        // Visit refuses a line before its first call of the function, so a refused line leaves no
        // pixels behind. A readable line without usable points still counts as an empty row.
        if (ok) ++img.rows;
        return ok;
    }

    // Called without the lock: the callback may call the tool.
    static void Deliver(SQxDepthImage* img, IQxPointCloudDepthAPCallBack* cb) {
        // img is null when the line did not complete an image, and cb when none is installed or
        // none is wanted.
        if (img && cb) cb->OnOutputDepthImage(&img->image, &img->map);
    }

    std::mutex m_lock;
    CQxRef<IQxRandomMemBlockPool> m_pPool;
    CQxRef<IQxDevice> m_pDevice;
    CQxRef<IQxDetect> m_pDetect;
    CQxRef<IQxPointCloudDepthAPCallBack> m_pCallBack;
    // What SetParam stores; Begin copies it to m_run.
    SQxPointCloudDepthAPParam m_param{};
    uint32_t m_nWidth = 0;  // 0: the attached sensor's image height
    bool m_bBaseLineMode = false;
    std::vector<std::pair<int64_t, double>> m_baseLine;  // position along the line, distance
    // the run
    bool m_bRunning = false;
    uint32_t m_type = 0, m_bits = 8, m_flags = 0;
    SQxPointCloudDepthAPParam m_run{};  // the parameters at the begin
    CQxLineColumns m_columns{0, 0};
    std::vector<double> m_base;  // base-line distance per column, NaN for none
    std::unique_ptr<SQxDepthImage> m_pImage;
};

}  // namespace

bool QxCreatePointCloudDepthAP(IQxRandomMemBlockPool* pool, IQxPointCloudDepthAftertProcess** out) {
    if (!out) return false;
    *out = new (std::nothrow) CQxPointCloudDepthAP(pool);
    return *out != nullptr;
}
