/*
 * Checks the two calibration maps of a sensor and answers which sensor window shows a rectangle of
 * the calibration image. The store fixes the geometry once and hands a copy to each map it makes,
 * so a map does not need its store afterwards. The content of the blocks is judged when a map is
 * made; a conversion tests the size again and reads the entries straight from the locked block.
 */
#include "kernel/QxMapData.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

struct SQxMapGeometry {
    uint32_t width = 0, height = 0;  // sensor pixels
    uint32_t sx = 1, sy = 1;         // map scale
    uint32_t W = 0, H = 0;           // cells
    uint64_t Bytes() const { return uint64_t(W) * H * 8; }
};

// A map block as it may be used: the right size, not erased, with at least
// one entry inside the sensor.
bool UsableMap(const SQxMapGeometry& g, IQxMemBlock* block) {
    SQxLockMemory mem;
    if (!block || !block->LockMemory(mem)) return false;
    // The size test comes first: it also rules out an empty block, so mem.data[0] below exists.
    bool ok = mem.data && uint64_t(mem.size) == g.Bytes() && g.Bytes() > 0;
    if (ok) ok = std::any_of(mem.data, mem.data + mem.size, [&](uint8_t b) { return b != mem.data[0]; });
    if (ok) {
        ok = false;
        // One entry inside the sensor is enough, so the scan stops there; the others may lie
        // outside.
        for (uint64_t e = 0; e < g.Bytes() && !ok; e += 8) {
            int32_t x, y;
            std::memcpy(&x, mem.data + e, 4);
            std::memcpy(&y, mem.data + e + 4, 4);
            ok = x >= 0 && y >= 0 && uint32_t(x) < g.width && uint32_t(y) < g.height;
        }
    }
    block->UnLockMemory();
    return ok;
}

class CQxMapData : public IQxMapData {
public:
    CQxMapData(const SQxMapGeometry& g, IQxMemBlock* first, IQxMemBlock* second) : m_g(g) {
        m_pMap[1] = CQxRef<IQxMemBlock>::Share(first);
        m_pMap[0] = CQxRef<IQxMemBlock>::Share(second);
    }

    int ConvertROI(uint32_t eye, const SQxLvROIRect& c, SQxLvROIRect& out) override {
        const int64_t cw = int64_t(m_g.W) * m_g.sx, ch = int64_t(m_g.H) * m_g.sy;
        if (eye > 1 || c.nLeft < 0 || c.nTop < 0 || c.nLeft >= c.nRight || c.nTop >= c.nBottom || c.nRight > cw ||
            c.nBottom > ch)
            return keErrorCode_InvalidParam;
        // Right and bottom are exclusive, hence the - 1: with sx = 4, left 3 and right 9 span
        // cells 0 to 2.
        const uint32_t i0 = uint32_t(c.nLeft) / m_g.sx, i1 = uint32_t(c.nRight - 1) / m_g.sx;
        const uint32_t j0 = uint32_t(c.nTop) / m_g.sy, j1 = uint32_t(c.nBottom - 1) / m_g.sy;
        SQxLockMemory mem;
        if (!m_pMap[eye]->LockMemory(mem) || !mem.data || uint64_t(mem.size) != m_g.Bytes())
            return keErrorCode_InvalidParam;
        int64_t x0 = INT64_MAX, x1 = -1, y0 = INT64_MAX, y1 = -1;
        auto take = [&](uint32_t i, uint32_t j) {
            int32_t p[2];
            std::memcpy(p, mem.data + (uint64_t(j) * m_g.W + i) * 8, 8);
            if (p[0] < 0 || p[1] < 0 || uint32_t(p[0]) >= m_g.width || uint32_t(p[1]) >= m_g.height) return;
            x0 = std::min<int64_t>(x0, p[0]), x1 = std::max<int64_t>(x1, p[0]);
            y0 = std::min<int64_t>(y0, p[1]), y1 = std::max<int64_t>(y1, p[1]);
        };
        // Border cells are read, not the inside. The corners are taken twice, which changes no
        // minimum or maximum.
        for (uint32_t i = i0; i <= i1; ++i) take(i, j0), take(i, j1);
        for (uint32_t j = j0; j <= j1; ++j) take(i0, j), take(i1, j);
        m_pMap[eye]->UnLockMemory();
        // Still -1 when take skipped every border entry.
        if (x1 < 0 || y1 < 0) return keErrorCode_InvalidParam;
        out.nLeft = int32_t(x0);
        out.nTop = int32_t(y0);
        // An entry is a single pixel but its cell spans sx of them, so the far edge moves out by
        // one scale step, clipped to the sensor: x1 = 98 with sx = 4 and width 100 gives 100.
        out.nRight = int32_t(std::min<int64_t>(x1 + m_g.sx, m_g.width));
        out.nBottom = int32_t(std::min<int64_t>(y1 + m_g.sy, m_g.height));
        return 0;
    }

    bool GetResolution(SQxVideoResolution& res) override {
        res = {m_g.W * m_g.sx, m_g.H * m_g.sy};
        return true;
    }

private:
    SQxMapGeometry m_g;
    CQxRef<IQxMemBlock> m_pMap[2];  // [1] left (first), [0] right (second)
};

class CQxMapDataStore : public IQxMapDataStore {
public:
    explicit CQxMapDataStore(const SQxMapGeometry& g) : m_g(g) {}
    bool CreateMapData(IQxMemBlock* first, IQxMemBlock* second, uint32_t, IQxRandomMemBlockPool*,
                       IQxMapData** out) override {
        if (!out) return false;
        *out = nullptr;
        if (!UsableMap(m_g, first) || !UsableMap(m_g, second)) return false;
        return QxHandOut(new (std::nothrow) CQxMapData(m_g, first, second), out);
    }

private:
    SQxMapGeometry m_g;
};

}  // namespace

bool QxCreateMapStore(uint32_t width, uint32_t height, uint32_t scaleX, uint32_t scaleY, IQxMapDataStore** out) {
    if (out) *out = nullptr;
    SQxMapGeometry g;
    g.width = width, g.height = height;
    g.sx = scaleX ? scaleX : 1, g.sy = scaleY ? scaleY : 1;
    // The division drops a partial cell at the right and bottom: width 1923 with sx = 4 gives 480
    // cells, a calibration image 1920 wide. A scale larger than the sensor gives 0 cells and is
    // refused.
    g.W = width / g.sx, g.H = height / g.sy;
    if (g.W == 0 || g.H == 0) return false;
    return QxHandOut(new (std::nothrow) CQxMapDataStore(g), out);
}
