/*
 * Turns memory blocks from a board into laser points, image points and images, and gathers laser
 * lines into objects. For the two laser results SetResultData just stores its input; the getters
 * parse on demand through _Parse, which keeps its outcome until the data, the after-processing
 * parameters or the requested type change. CQxNubraDetectLaserBlock writes one of seven layouts
 * into a pooled buffer, CQxDetectLaserResult keeps layout 0 in vectors, and both share
 * QxProcessBoardLaserPoints and UnpackImages. Peak and valley lists are parsed as soon as they are
 * set. CQxDetectLaserObjectResult collects successive lines until one lies wholly at ground level.
 */
#include "detect/QxBoardLaserResults.h"

#include <cstring>
#include <new>

#include "blocks/QxLumoInnerUtils.h"
#include "kernel/QxImageCompress.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxMatrixUtils.h"

namespace {
using namespace QxBoardRecords;

// A window onto part of a shared block: it holds a reference to the block and locks the whole of
// it, but hands out just the bytes from m_nOffset on.
class CQxNubraResultDataMemBlock final : public IQxNubraResultDataMemBlock {
public:
    CQxNubraResultDataMemBlock(IQxMemBlock* block, uint32_t offset, uint32_t length)
        : m_pBlock(QxShare(block)), m_nOffset(offset), m_nLength(length) {}
    // On failure the block is left unlocked and lock is emptied, so UnLockMemory belongs to a
    // successful call alone.
    bool LockMemory(SQxLockMemory& lock) override {
        SQxLockMemory m;
        if (!m_pBlock->LockMemory(m)) {
            lock = {};
            return false;
        }
        // The window must lie inside the block (64-bit arithmetic).
        const uint64_t length = m_nLength == 0xFFFFFFFFu && m.size >= m_nOffset ? m.size - m_nOffset : m_nLength;
        // A length of 0xFFFFFFFF means the rest of the block: offset 100 in a block of 1000 bytes
        // gives 900. With an offset beyond the block the length stays 0xFFFFFFFF, and the 64-bit
        // sum then exceeds any 32-bit size and is refused here instead of wrapping round.
        if (!m.data || uint64_t(m_nOffset) + length > m.size) {
            m_pBlock->UnLockMemory();
            QxLogUtils::PrintLog(2, "Board Data: window %u+%llu beyond a block of %u bytes", m_nOffset,
                                 static_cast<unsigned long long>(length), m.size);
            lock = {};
            return false;
        }
        lock.data = m.data + m_nOffset;
        lock.size = uint32_t(length);
        return true;
    }
    void UnLockMemory() override { m_pBlock->UnLockMemory(); }

private:
    CQxRef<IQxMemBlock> m_pBlock;
    uint32_t m_nOffset;
    uint32_t m_nLength;
};

// The window locked for the scope.
class CQxWindowLock {
public:
    // m_p doubles as the success flag: it stays null for a null window or a failed lock, and then
    // data() is null, size() is 0 and the destructor unlocks nothing.
    explicit CQxWindowLock(IQxNubraResultDataMemBlock* w) : m_p(w && w->LockMemory(m_lock) ? w : nullptr) {}
    ~CQxWindowLock() {
        if (m_p) m_p->UnLockMemory();
    }
    const uint8_t* data() const { return m_p ? m_lock.data : nullptr; }
    uint64_t size() const { return m_p ? m_lock.size : 0; }

private:
    // Must stay declared before m_p, whose initialiser fills it through LockMemory.
    SQxLockMemory m_lock;
    IQxNubraResultDataMemBlock* m_p;
};

// Width from the first, height from the third value of the ROI.
SQxVideoResolution ImageSize(const SQxLvROIRect& r) {
    return {r.nLeft > 0 ? uint32_t(r.nLeft) : 0u, r.nTop > 0 ? uint32_t(r.nTop) : 0u};
}

// Both outputs are emptied first, so an image that is absent, or any image when there is no pool,
// comes out null and not as the previous one. A refused image is just logged; the points of the
// same block are still delivered.
void UnpackImages(const SQxLaserBlockView& v, IQxSurfacePool* pool, const SQxBoardLaserParam& prm,
                  CQxRef<IQxSurface>& left, CQxRef<IQxSurface>& right) {
    left.reset();
    right.reset();
    if (!pool) return;
    if (v.pLeft && !QxImageUtils::CompressData2Surface(v.pLeft, v.nLeft, ImageSize(prm.sLeftROI), pool, left.put()))
        QxLogUtils::PrintLog(2, "Board Laser: left image refused");
    if (v.pRight &&
        !QxImageUtils::CompressData2Surface(v.pRight, v.nRight, ImageSize(prm.sRightROI), pool, right.put()))
        QxLogUtils::PrintLog(2, "Board Laser: right image refused");
}

// Either output may be null when the caller wants one image. The return value depends on the left
// image alone.
bool HandOutPair(const CQxRef<IQxSurface>& l, const CQxRef<IQxSurface>& r, IQxSurface** left, IQxSurface** right) {
    if (left) l.CopyTo(left);
    if (right) r.CopyTo(right);
    return l != nullptr;
}

// Point and image-point records of the board block's layouts.
template <class P>
void WritePoint(P& out, const SQxLv3DPosition& p) {
    using V = decltype(out.x);
    // Casts to the record's own coordinate type, so one template serves records of different
    // precision. Fields other than x, y and z are not written.
    out.x = V(p.x);
    out.y = V(p.y);
    out.z = V(p.z);
}
}  // namespace

// On success the caller owns the new window through *out; on failure *out is left alone.
bool QxCreateNubraDataMemBlock(IQxMemBlock* block, uint32_t offset, uint32_t length, IQxNubraResultDataMemBlock** out) {
    if (!block || !out) return false;
    auto* w = new (std::nothrow) CQxNubraResultDataMemBlock(block, offset, length);
    if (!w) return false;
    *out = w;
    return true;
}

// Entries at the same position in out3D and out2D belong to the same laser point, as both are
// pushed or skipped together. The order of the steps matters: projection uses the raw coordinates,
// then come calibration, x offset, filter and flip.
int QxProcessBoardLaserPoints(const SQxLaserBlockView& view, const SQxBoardLaserParam& prm,
                              const SQxLaserResultAfterProcParam& after, std::vector<SQxLv3DPosition>& out3D,
                              std::vector<SQxLv2DPosition>& out2D) {
    out3D.clear();
    out2D.clear();
    out3D.reserve(view.nCount);
    out2D.reserve(view.nCount);
    for (uint32_t i = 0; i < view.nCount; ++i) {
        SQxLv3DPosition p = LaserPoint(view, i);
        SQxLv2DPosition q{};  // the projection writes {x, y} of both image points
        // A point that cannot be projected is kept, with zero image coordinates.
        if (!QxMatrixUtils::Calc2DFrom3D(prm.dQ, p.x, p.y, p.z, int32_t(prm.nProjection), &q.left.x, &q.right.x))
            q = {};
        // The index is the place in the output and not in the block: if the second of three points
        // is filtered out, the others get 0 and 1. It is set after the reset of q above, which
        // would clear it.
        p.nIndex = q.nIndex = int32_t(out3D.size());
        if (after.bIsCalibration) QxLumoInnerUtils::CalibLaser3DPoints(p, after.sRefLaserLine, 0.0);
        p.x += after.dXOffset;
        // The filter sees x with the offset applied but y before the flip, so its limits refer to
        // the unflipped side.
        if (QxLumoInnerUtils::IsFilter3DPoint(after, p)) continue;
        if (after.nFlip == 1) p.y = -p.y;
        out3D.push_back(p);
        out2D.push_back(q);
    }
    return 0;
}

// ---- CQxNubraDetectLaserBlock ----

CQxNubraDetectLaserBlock::~CQxNubraDetectLaserBlock() = default;

int CQxNubraDetectLaserBlock::SetResultData(IQxRandomMemBlockPool* memPool, IQxNubraResultDataMemBlock* data,
                                            IQxSurfacePool* surfaces, const SQxBoardLaserParam& prm) {
    m_pMemPool = QxShare(memPool);
    m_pData = QxShare(data);
    m_pSurfacePool = QxShare(surfaces);
    m_prm = prm;
    // Nothing is read from the block yet; the flag makes the next getter parse it.
    m_bReparse = true;
    return 0;
}

bool CQxNubraDetectLaserBlock::QuerySurface(IQxSurface** left, IQxSurface** right) {
    // Parses as layout 0, so points fetched earlier in another layout are overwritten in the
    // shared buffer.
    _Parse(keResultDataType_Position);
    HandOutPair(m_pLeft, m_pRight, left, right);
    return true;
}

void CQxNubraDetectLaserBlock::ProcessData(const SQxLaserResultAfterProcParam& param) {
    // Equal parameters keep the parsed points and spare a new parse.
    if (param == m_after) return;
    m_after = param;
    m_bReparse = true;
}

int32_t CQxNubraDetectLaserBlock::GetXOffset(double& xOffset, double& frameOffset) {
    xOffset = m_after.dXOffset;
    frameOffset = m_after.dFrameOffset;
    return 0;
}

// The pointer leads into m_pBuffer, which this object keeps. A later parse, also one caused by
// asking for another type, may rewrite or replace that buffer, so 3D and 2D points that belong
// together must be fetched with the same type.
const void* CQxNubraDetectLaserBlock::Get3DResult(EQxResultDataType type, int32_t& count) {
    _Parse(type);
    // The code from _Parse is not needed here: it sets the count to 0 before it tries, so a
    // failure gives count 0 and null.
    count = int32_t(m_nCount);
    return m_nCount ? m_p3D : nullptr;
}

const void* CQxNubraDetectLaserBlock::Get2DResult(EQxResultDataType type, int32_t& count) {
    _Parse(type);
    count = int32_t(m_nCount);
    return m_nCount ? m_p2D : nullptr;
}

void CQxNubraDetectLaserBlock::GetDesc(char* desc) {
    if (desc) std::strcpy(desc, "Laser");
}

// The pool and the point buffer stay for reuse with the next data. The set flag makes _Parse run
// again even for the type parsed last.
void CQxNubraDetectLaserBlock::ClearResource() {
    m_pLeft.reset();
    m_pRight.reset();
    m_pSurfacePool.reset();
    m_pData.reset();
    m_prm = SQxBoardLaserParam();
    m_nCount = 0;
    m_after.Reset();
    m_bReparse = true;
}

int CQxNubraDetectLaserBlock::_Parse(int32_t type) {
    // A failure is kept too: the same type returns the same code without another attempt until new
    // data or parameters arrive.
    if (type == m_nType && !m_bReparse) return m_nLastCode;
    m_nCount = 0;
    // The lambda lets every early return pass through the bookkeeping below, and it ends the
    // window's lock on each path.
    m_nLastCode = [&]() -> int {
        CQxWindowLock lock(m_pData.get());
        SQxLaserBlockView v;
        if (int rc = ParseLaserBlock(lock.data(), lock.size(), v)) return rc;
        if (v.nCount > kMaxPoints) {
            QxLogUtils::PrintLog(2, "Board Laser: %u points, at most %u", v.nCount, kMaxPoints);
            return keErrorCode_OutOfRange;
        }
        UnpackImages(v, m_pSurfacePool.get(), m_prm, m_pLeft, m_pRight);
        // The images are unpacked before this test, so a block without points, or a type outside 0
        // to 6, still delivers them and counts as success.
        if (v.nCount == 0 || type < 0 || type > 6) return 0;
        std::vector<SQxLv3DPosition> p3;
        std::vector<SQxLv2DPosition> p2;
        QxProcessBoardLaserPoints(v, m_prm, m_after, p3, p2);
        // Buffer sizes hold 2048 points of the layout with their image points.
        static constexpr uint32_t kSize[7] = {0x1A000, 0xE000, 0x10000, 0x10000, 0x10000, 0x18000, 0x18000};
        // Bytes of one 3D record per layout. For layout 1 the size above is 2048 * (12 + 16) =
        // 57344 = 0xE000, with 16 bytes for the left and right image point.
        static constexpr uint32_t k3D[7] = {32, 12, 16, 16, 16, 32, 32};
        SQxLockMemory m;
        bool ok = m_pBuffer && m_pBuffer->LockMemory(m);
        // The buffer of the previous parse is reused if it is large enough: one made for layout 0
        // (0x1A000) fits every other layout, while one made for layout 1 (0xE000) is replaced when
        // layout 0 is asked for.
        if (ok && (!m.data || m.size < kSize[type])) {
            m_pBuffer->UnLockMemory();
            ok = false;
        }
        if (!ok) {  // replaced by a block of the layout's size
            m_pBuffer.reset();
            if (!m_pMemPool || !m_pMemPool->QueryBlock(kSize[type], m_pBuffer.put()) || !m_pBuffer)
                return keErrorCode_NoMemory;
            if (!m_pBuffer->LockMemory(m)) return keErrorCode_NoMemory;
            if (!m.data || m.size < kSize[type]) {
                m_pBuffer->UnLockMemory();
                return keErrorCode_NoMemory;
            }
        }
        // The image points follow straight after the points that were kept, not at a fixed place:
        // three points of layout 1 put them at byte 36.
        uint8_t* at2D = m.data + uint64_t(p3.size()) * k3D[type];
        for (size_t i = 0; i < p3.size(); ++i) {
            uint8_t* d3 = m.data + i * k3D[type];
            switch (type) {
                case 0:
                    std::memcpy(d3, &p3[i], sizeof(SQxLv3DPosition));
                    std::memcpy(at2D + i * sizeof(SQxLv2DPosition), &p2[i], sizeof(SQxLv2DPosition));
                    // Layout 0 has its own image record with the index, so the plain left and
                    // right pair below is skipped.
                    continue;
                case 1:
                    WritePoint(*reinterpret_cast<SQxLv3DPointF*>(d3), p3[i]);
                    break;
                case 5:
                    WritePoint(*reinterpret_cast<SQxLvPointXYZI*>(d3), p3[i]);
                    break;
                case 6:
                    WritePoint(*reinterpret_cast<SQxLvPointRGBA_D*>(d3), p3[i]);
                    break;
                // Layouts 2, 3 and 4 share the 16-byte point.
                default:
                    WritePoint(*reinterpret_cast<SQxLvPointXYZ*>(d3), p3[i]);
                    break;
            }
            const SQxLv2DLRPoint lr{p2[i].left, p2[i].right};
            std::memcpy(at2D + i * sizeof(SQxLv2DLRPoint), &lr, sizeof lr);
        }
        m_pBuffer->UnLockMemory();
        m_p3D = m.data;
        m_p2D = at2D;
        // Set last, so the getters see a count above 0 just when both pointers are in place.
        m_nCount = uint32_t(p3.size());
        return 0;
    }();
    m_bReparse = false;
    m_nType = type;
    return m_nLastCode;
}

// ---- CQxDetectLaserResult ----

int CQxDetectLaserResult::SetResultData(IQxNubraResultDataMemBlock* data, IQxSurfacePool* surfaces,
                                        const SQxBoardLaserParam& prm) {
    m_pData = QxShare(data);
    m_pSurfacePool = QxShare(surfaces);
    m_prm = prm;
    m_bReparse = true;
    return 0;
}

bool CQxDetectLaserResult::GetSurface(IQxSurface** left, IQxSurface** right) {
    _Parse(keResultDataType_Position);
    // Unlike QuerySurface of the block class, this reports whether there is a left image.
    return HandOutPair(m_pLeft, m_pRight, left, right);
}

void CQxDetectLaserResult::GetDesc(char* desc) {
    if (desc) std::strcpy(desc, "Laser");
}

void CQxDetectLaserResult::ClearResource() {
    m_vec3D.clear();
    m_vec2D.clear();
    m_pLeft.reset();
    m_pRight.reset();
    m_pSurfacePool.reset();
    m_pData.reset();
    m_prm = SQxBoardLaserParam();
    m_after.Reset();
    m_bReparse = true;
    m_nType = -1;
    m_nLastCode = 0;
}

int CQxDetectLaserResult::ProcessResult(const SQxLaserResultAfterProcParam& param) {
    if (param != m_after) {
        m_after = param;
        m_bReparse = true;
    }
    return 0;
}

// The returned array belongs to m_vec3D and lasts until the next parse or ClearResource. Types
// other than layout 0 give null and count 0.
const void* CQxDetectLaserResult::Get3DResult(EQxResultDataType type, int& count) {
    count = 0;
    if (_Parse(type) != 0 || type != keResultDataType_Position) return nullptr;
    count = int(m_vec3D.size());
    return m_vec3D.empty() ? nullptr : m_vec3D.data();
}

const void* CQxDetectLaserResult::Get2DResult(EQxResultDataType type, int& count) {
    count = 0;
    if (_Parse(type) != 0 || type != keResultDataType_Position) return nullptr;
    count = int(m_vec2D.size());
    return m_vec2D.empty() ? nullptr : m_vec2D.data();
}

void CQxDetectLaserResult::GetOffsetValue(double& xOffset, double& frameOffset) {
    xOffset = m_after.dXOffset;
    frameOffset = m_after.dFrameOffset;
}

int CQxDetectLaserResult::_Parse(int type) {
    // Leaves before the cached state is touched, so a request for another layout does not discard
    // the parsed points.
    if (type != keResultDataType_Position) return -1;  // layout 0 only
    if (type == m_nType && !m_bReparse) return m_nLastCode;
    m_vec3D.clear();
    m_vec2D.clear();
    m_nLastCode = [&]() -> int {
        CQxWindowLock lock(m_pData.get());
        SQxLaserBlockView v;
        if (int rc = ParseLaserBlock(lock.data(), lock.size(), v)) return rc;
        QxProcessBoardLaserPoints(v, m_prm, m_after, m_vec3D, m_vec2D);
        UnpackImages(v, m_pSurfacePool.get(), m_prm, m_pLeft, m_pRight);
        return 0;
    }();
    m_bReparse = false;
    m_nType = type;
    return m_nLastCode;
}

// ---- CQxDetectLaserPeakValleyResult ----

int CQxDetectLaserPeakValleyResult::SetResultData(const uint8_t* data, uint64_t length) {
    if (!data || length == 0) return keErrorCode_InvalidParam;
    ClearResource();
    SQxPeakValleyList* list = nullptr;
    // The parser takes an int, so a longer length is cut to the largest int and does not turn
    // negative.
    const int len = length > 0x7FFFFFFFu ? 0x7FFFFFFF : int(length);
    if (ObjDetectPeakAndValley_MemBlockToObjInfoList(len, reinterpret_cast<const char*>(data), &list) != 0)
        return keErrorCode_ParseFailed;
    if (!list) return keErrorCode_EmptyData;
    for (const auto& r : list->vecPeaks) {
        // Both positions come from the same record, so equal indices in the 3D and 2D lists mean
        // the same peak; the valleys below work alike.
        m_vec3DPeaks.push_back(Position3D(r.data()));
        m_vec2DPeaks.push_back(Position2D(r.data()));
    }
    for (const auto& r : list->vecValleys) {
        m_vec3DValleys.push_back(Position3D(r.data()));
        m_vec2DValleys.push_back(Position2D(r.data()));
    }
    // The list belongs to the parser's library and is released there, after its records have been
    // copied.
    ObjDetectPeakAndValley_DetectedObjInfoList_Release(&list);
    return 0;
}

void CQxDetectLaserPeakValleyResult::GetDesc(char* desc) {
    if (desc) std::strcpy(desc, "Laser");
}

void CQxDetectLaserPeakValleyResult::ClearResource() {
    m_vec3DPeaks.clear();
    m_vec3DValleys.clear();
    m_vec2DPeaks.clear();
    m_vec2DValleys.clear();
}

// ---- CQxDetectLaserObjectResult ----

void CQxDetectLaserObjectResult::GetDesc(char* desc) {
    // The buffer is taken to hold 256 characters.
    if (desc) snprintf(desc, 256, "%s", "LaserObject");
}

// Drops the collected lines and any object in progress; the ground level m_dGround is kept.
void CQxDetectLaserObjectResult::ClearResource() {
    m_vecLines.clear();
    m_vecOut.clear();
    m_nTimeStamp = 0;
    m_bValid = 0;
    m_bInProgress = false;
}

// Feeds one line into the object. With ground 10, four lines that reach above 10 and then one
// wholly at or below it make an object of five lines, as the closing line is included. The next
// line pushed starts afresh, so the object must be fetched before that.
void CQxDetectLaserObjectResult::PushLaserResult(IQxDetectLaserResult* line) {
    int n = 0;
    const auto* p =
        line ? static_cast<const SQxLv3DPosition*>(line->Get3DResult(keResultDataType_Position, n)) : nullptr;
    // A missing or empty line discards what was collected instead of closing the object.
    if (!p || n <= 0) {
        ClearResource();
        return;
    }
    if (!m_bInProgress) m_vecLines.clear();  // a new object starts
    bool above = false;
    // One point above the ground is enough; a point exactly at ground level does not count.
    for (int i = 0; i < n && !above; ++i) above = p[i].z > m_dGround;
    m_bInProgress = above;
    // Lines beyond kMaxLines are dropped, but the state above is still updated, so the end of a
    // long object is noticed.
    if (m_vecLines.size() < kMaxLines) m_vecLines.push_back(QxShare(line));
}

// Gives null while an object is in progress or when it has fewer than five lines, which also
// covers the single ground line kept between objects.
const SQxLv3DLaserLine* CQxDetectLaserObjectResult::Get3DLaserLineResult(int& count) {
    count = 0;
    if (m_bInProgress || m_vecLines.size() <= 4) return nullptr;
    m_vecOut.clear();
    for (const auto& l : m_vecLines) {
        int n = 0;
        const auto* p = static_cast<const SQxLv3DPosition*>(l->Get3DResult(keResultDataType_Position, n));
        // Copies just the pointer to the points: they belong to the line result that m_vecLines
        // keeps referenced, so the array is of use until those lines are cleared or this method
        // rebuilds it.
        m_vecOut.push_back({p, uint32_t(n > 0 ? n : 0), l->GetTimeStamp()});
    }
    count = int(m_vecOut.size());
    return m_vecOut.data();
}
