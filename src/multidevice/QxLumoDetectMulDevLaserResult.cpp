/*
 * Fuses the blocks that several sensors took of one frame into a single laser line, and does so
 * when points are first asked for. Get3DResult and Get2DResult go through _ParseData, which sizes
 * two pool blocks for the sum of the source points and passes them to the fusion pipeline in the
 * requested layout. The fused line is reused while layout and parameters stay the same;
 * ProcessResult marks the parameters as changed. The pointers handed out lead into m_pResultBlock,
 * so they hold until the next fusion or ClearResource. The class takes no lock of its own, so
 * callers must serialise access.
 */
#include "multidevice/QxLumoDetectMulDevLaserResult.h"

#include <algorithm>
#include <cstring>

#include "blocks/QxLumoInnerUtils.h"
#include "kernel/QxLogUtils.h"
#include "multidevice/QxMulDevPointTraits.h"

namespace {

// The fused line's after-processing for the pipeline: reference-line mapping
// and the range and fake-point filters of the block decoders.
template <class T, class V>
struct SQxMulDevPostParam {
    // Held by reference, so this object must not outlive the result's m_sAfterProcParam; it lives
    // on the stack for the length of one pipeline run.
    const SQxLaserResultAfterProcParam& p;
    uint8_t bCalibration;
    uint32_t nFilterFlags;
    double dXOffset;
    uint32_t nFlip;
    explicit SQxMulDevPostParam(const SQxLaserResultAfterProcParam& prm)
        : p(prm),
          bCalibration(prm.bIsCalibration),
          nFilterFlags(prm.nFilterFlags),
          dXOffset(prm.dXOffset),
          nFlip(prm.nFlip) {}
    void Calib(T& pt) const { QxLumoInnerUtils::CalibLaser3DPoints<T, V>(pt, p.sRefLaserLine, V(0)); }
    bool IsFiltered(const T& pt) const { return QxLumoInnerUtils::IsFilter3DPoint(p, pt) != 0; }
};

}  // namespace

CQxLumoDetectMulDevLaserResult::CQxLumoDetectMulDevLaserResult() { m_sAfterProcParam.Reset(); }

// ClearResource gives the blocks back first, while this object still holds its reference to the
// pool.
CQxLumoDetectMulDevLaserResult::~CQxLumoDetectMulDevLaserResult() {
    ClearResource();
    m_pMemPool.reset();
    m_pResultBlock.reset();
    m_pTempBlock.reset();
}

bool CQxLumoDetectMulDevLaserResult::CreateInstance(IQxRandomMemBlockPool* pool,
                                                    const std::vector<SQxBlockResultPair>& pairs,
                                                    uint8_t enableCalcMatrix, uint8_t useAllPointData,
                                                    EQxMulDevOverlayProcessType overlayType, IQxDetectResult** out) {
    return QxHandOut(new (std::nothrow) CQxLumoDetectMulDevLaserResult(), out, [&](CQxLumoDetectMulDevLaserResult* t) {
        return t->_Init(pool, pairs, enableCalcMatrix, useAllPointData, overlayType);
    });
}

// Stores the inputs without fusing anything and accepts any list of pairs, an empty one included.
bool CQxLumoDetectMulDevLaserResult::_Init(IQxRandomMemBlockPool* pool, const std::vector<SQxBlockResultPair>& pairs,
                                           uint8_t enableCalcMatrix, uint8_t useAllPointData,
                                           EQxMulDevOverlayProcessType overlayType) {
    m_pMemPool = CQxRef<IQxRandomMemBlockPool>::Share(pool);
    m_vecResultPair = pairs;  // the result's own references
    m_bEnableCalcMatrix = enableCalcMatrix;
    m_bUseAllPointData = useAllPointData;
    m_eOverlayProcessType = overlayType;
    // The last pair that has a block sets the frame index and time stamp; with no block at all
    // both stay 0.
    for (SQxBlockResultPair& p : m_vecResultPair) {
        if (p.pResultBlock) {
            m_nFrameIdx = p.pResultBlock->GetFrameIndex();
            m_nTimeStamp = p.pResultBlock->GetTimeStamp();
        }
    }
    return true;
}

// Drops the sources as well as the fused line, so a later request finds no points to fuse. Point
// pointers handed out earlier must no longer be used.
void CQxLumoDetectMulDevLaserResult::ClearResource() {
    m_p2DResult = nullptr;
    m_p3DResult = nullptr;
    m_pResultBlock.reset();
    m_pTempBlock.reset();
    m_nRealResultCount = 0;
    m_nTimeStamp = 0;
    m_nFrameIdx = 0;
    m_pFirstSurface.reset();
    m_pSecondSurface.reset();
    m_nDValue = 0;
    for (SQxBlockResultPair& p : m_vecResultPair) {
        p.pResultBlock.reset();
        p.pDevice.reset();
    }
    m_vecResultPair.clear();
    m_sAfterProcParam.Reset();
    m_bParamChanged = 1;
}

// The first surface alone decides the return value; a missing second one is no failure.
bool CQxLumoDetectMulDevLaserResult::GetSurface(IQxSurface** first, IQxSurface** second) {
    if (!first) return false;
    m_pFirstSurface.CopyTo(first);
    m_pSecondSurface.CopyTo(second);
    return *first != nullptr;
}

// Keeps the parameters and leaves the work to the next request for points, so setting them several
// times in a row costs no fusion.
int CQxLumoDetectMulDevLaserResult::ProcessResult(const SQxLaserResultAfterProcParam& param) {
    m_sAfterProcParam = param;
    m_bParamChanged = 1;
    return 0;
}

// The parse must come first, since it sets both the count and the pointers. A following
// Get2DResult of the same type reuses this fusion, so its records match these in number and order
// of the run.
const void* CQxLumoDetectMulDevLaserResult::Get3DResult(EQxResultDataType type, int& count) {
    _ParseData(type);
    count = static_cast<int>(m_nRealResultCount);
    return m_nRealResultCount ? m_p3DResult : nullptr;
}

const void* CQxLumoDetectMulDevLaserResult::Get2DResult(EQxResultDataType type, int& count) {
    _ParseData(type);
    count = static_cast<int>(m_nRealResultCount);
    return m_nRealResultCount ? m_p2DResult : nullptr;
}

void CQxLumoDetectMulDevLaserResult::GetOffsetValue(double& xOffset, double& frameOffset) {
    xOffset = m_sAfterProcParam.dXOffset;
    frameOffset = m_sAfterProcParam.dFrameOffset;
}

uint64_t CQxLumoDetectMulDevLaserResult::GetEncodeNo() {
    // A sensor without a matrix is preferred for the encoder number; failing that, the first pair
    // answers, or 0 if that pair has no block.
    for (const SQxBlockResultPair& p : m_vecResultPair)
        if (p.bHasMatrix == 0 && p.pResultBlock) return p.pResultBlock->GetEncodeNo();
    if (!m_vecResultPair.empty() && m_vecResultPair.front().pResultBlock)
        return m_vecResultPair.front().pResultBlock->GetEncodeNo();
    return 0;
}

// Devices are matched by pointer, and a device listed twice ends with its later entry. The cached
// line is not marked stale here: a caller that wants the new matrices applied must also call
// ResetResultDataType.
int32_t CQxLumoDetectMulDevLaserResult::SetDeviceFusionData(uint32_t count, IQxDevice* const* devices,
                                                            const SQxLvDeviceFusionData* data) {
    if (count == 0 || !devices || !data) return 0;
    for (SQxBlockResultPair& p : m_vecResultPair)
        for (uint32_t i = 0; i < count; ++i)
            if (p.pDevice == devices[i]) {
                std::memcpy(p.dMatrix, data[i].dMatrix, sizeof p.dMatrix);
                p.dYRangeMin = data[i].dYRangeMin;
                p.dYRangeMax = data[i].dYRangeMax;
            }
    return 0;
}

// Counts points before fusion. The sum serves as the capacity of the output, while the pipeline's
// return value gives the number of points really produced.
int32_t CQxLumoDetectMulDevLaserResult::_GetTotlePoint(const std::vector<SQxBlockResultPair>& pairs) {
    // Summed in 64 bits: a sum beyond the largest block counts as nothing.
    uint64_t total = 0;
    for (const SQxBlockResultPair& p : pairs)
        if (p.pResultBlock) total += p.pResultBlock->GetOriPointCount();
    return total > 0x7FFFFFFFull ? 0 : static_cast<int32_t>(total);
}

// Applies a 3 x 4 row-major transform. With an identity rotation and m[3] = 5, x = 2 becomes 7.
// The input is read into locals first, so in and out may be the same object.
void CQxLumoDetectMulDevLaserResult::_ConvertToMasterPos(const SQxLv3DPosition& in, const double* m,
                                                         SQxLv3DPosition& out) {
    const double x = in.x, y = in.y, z = in.z;
    out.x = ((m[0] * x + m[1] * y) + m[2] * z) + m[3];
    out.y = ((m[4] * x + m[5] * y) + m[6] * z) + m[7];
    out.z = ((m[8] * x + m[9] * y) + m[10] * z) + m[11];
}

// Looks at the two end points alone, which gives the true range just for points ordered by y. For
// y values 3, 1, 9, 5 it reports 3 and 5. On false the outputs are left untouched.
bool CQxLumoDetectMulDevLaserResult::_GetMinMaxValue(const SQxLv3DPosition* points, int n, double& minY, double& maxY) {
    if (n < 1 || !points) return false;
    minY = points[0].y;
    maxY = points[n - 1].y;
    if (maxY < minY) std::swap(minY, maxY);
    return true;
}

// Keeps a block of at least `need` bytes, replacing a smaller one by one of
// exactly `need`. False (no points for this request) when the pool has none.
bool CQxLumoDetectMulDevLaserResult::_EnsureBlock(CQxRef<IQxMemBlock>& block, uint32_t need, uint8_t*& data) {
    SQxLockMemory mem;
    if (block) {
        // The lock serves to read size and address. The address is used after the unlock, so it
        // relies on the block reference being kept.
        if (block->LockMemory(mem) && mem.size >= need && mem.data) {
            data = mem.data;
            block->UnLockMemory();
            return true;
        }
        block->UnLockMemory();
        block.reset();
    }
    if (!m_pMemPool || !m_pMemPool->QueryBlock(need, block.put()) || !block) {
        QxLogUtils::PrintLog(1, "CQxLumoDetectMulDevLaserResult: no block of %u bytes", need);
        block.reset();
        return false;
    }
    // Cleared so that the size and address of the block just dropped cannot pass the test below.
    mem = SQxLockMemory{};
    if (!block->LockMemory(mem) || mem.size < need || !mem.data) {
        block->UnLockMemory();
        block.reset();
        return false;
    }
    data = mem.data;
    block->UnLockMemory();
    return true;
}

void CQxLumoDetectMulDevLaserResult::_ParseData(EQxResultDataType type) {
    // A finished fusion is reused when the layout is the same and no new parameters have come in.
    if (static_cast<int32_t>(type) == m_eResultDataType && m_bParamChanged != 1) return;
    const int32_t total = _GetTotlePoint(m_vecResultPair);
    QxLogUtils::PrintLog(3, "_ParseData nTotleCount=%d", total);
    if (total < 1) return;
    // Bytes for one point in both blocks: its 3D record plus its 2D record.
    const uint32_t per = QxMulDev3DRecordSize(type) + QxMulDev2DRecordSize(type);
    if (per == 0) {
        // A layout this result does not serve hands out no points.
        m_nRealResultCount = 0;
        return;
    }
    // Multiplied in 64 bits because 32 would wrap: 300 million points of 20 bytes need 6000000000
    // bytes, which would shrink to 1705032704.
    const uint64_t need64 = static_cast<uint64_t>(total) * per;
    uint8_t* out = nullptr;
    uint8_t* tmp = nullptr;
    if (need64 > kQxMaxMemBlockSize || !_EnsureBlock(m_pResultBlock, uint32_t(need64), out) ||
        !_EnsureBlock(m_pTempBlock, uint32_t(need64), tmp)) {
        m_nRealResultCount = 0;
        m_p3DResult = m_p2DResult = nullptr;
        // With -1 stored no layout matches, so the next request tries the pool again.
        m_eResultDataType = -1;
        return;
    }
    m_p3DResult = out;
    // The 2D records start behind room for all 3D ones, not behind the points actually produced.
    // With 1000 source points and 12-byte 3D records they begin at byte 12000. _ParseDataTo3DPoint
    // computes the same split from sizeof(T), so both sizes must agree.
    m_p2DResult = out + static_cast<size_t>(total) * QxMulDev3DRecordSize(type);
    // The literal passed to the template selects the layout requested from the sensors' blocks and
    // must belong to the type beside it, as the records are cast without a check.
    switch (type) {
        case 0:
            _ParseDataTo3DPoint<SQxLv3DPosition, double>(0, uint32_t(total), out, tmp);
            break;
        case 1:
            _ParseDataTo3DPoint<SQxLv3DPointF, float>(1, uint32_t(total), out, tmp);
            break;
        case 2:
            _ParseDataTo3DPoint<SQxLvPointXYZ, float>(2, uint32_t(total), out, tmp);
            break;
        case 3:
            _ParseDataTo3DPoint<SQxLvPointXYZRGBA, float>(3, uint32_t(total), out, tmp);
            break;
        case 4:
            _ParseDataTo3DPoint<SQxLvPointXYZGray, float>(4, uint32_t(total), out, tmp);
            break;
        case 5:
            _ParseDataTo3DPoint<SQxLvPointXYZI, float>(5, uint32_t(total), out, tmp);
            break;
        default:
            _ParseDataTo3DPoint<SQxLvPointRGBA_D, double>(6, uint32_t(total), out, tmp);
            break;
    }
    // Marked as current only after the run; an empty fused line is kept like any other.
    m_bParamChanged = 0;
    m_eResultDataType = type;
}

// F is the pipeline's number type and V that of the post-processing. They differ for
// SQxLvPointRGBA_D, where F is double and V is float.
template <class T, class F>
void CQxLumoDetectMulDevLaserResult::_ParseDataTo3DPoint(int32_t type, uint32_t total, uint8_t* out, uint8_t* tmp) {
    using T2 = std::conditional_t<std::is_same_v<T, SQxLv3DPosition>, SQxLv2DPosition, SQxLv2DLRPoint>;
    using Pipe = CQxMulDevFusionPipeline<T, T2, F>;
    using V = std::conditional_t<std::is_same_v<T, SQxLv3DPosition>, double, float>;
    // A fused line of up to kInline sensors allocates nothing: the inputs
    // live on the stack, the segment list is the thread's (Run calls nothing
    // that could fuse another line on this thread meanwhile).
    constexpr size_t kInline = 8;
    const size_t nIn = m_vecResultPair.size();
    typename Pipe::Input inline_[kInline];
    // Stays empty for up to 8 sensors; a ninth moves all inputs to the heap.
    std::vector<typename Pipe::Input> heap(nIn > kInline ? nIn : 0);
    typename Pipe::Input* in = nIn > kInline ? heap.data() : inline_;
    static thread_local std::vector<typename Pipe::Seg> segs;
    for (size_t i = 0; i < nIn; ++i) {
        const SQxBlockResultPair& p = m_vecResultPair[i];
        typename Pipe::Input& d = in[i];
        d.bHasMatrix = p.bHasMatrix;
        std::memcpy(d.dMatrix, p.dMatrix, sizeof d.dMatrix);
        d.dYRangeMin = p.dYRangeMin;
        d.dYRangeMax = p.dYRangeMax;
        // A sensor without a block keeps its slot, so inputs and pairs share the same index.
        if (!p.pResultBlock) continue;
        int32_t n3 = 0, n2 = 0;
        d.p3D = static_cast<const T*>(p.pResultBlock->Get3DResult(EQxResultDataType(type), n3));
        d.p2D = static_cast<const T2*>(p.pResultBlock->Get2DResult(EQxResultDataType(type), n2));
        // A point needs both records, so the shorter list limits it: 1280 and 1279 give 1279.
        d.nCount = std::min(n3, n2);
    }
    T* o3 = reinterpret_cast<T*>(out);
    T2* o2 = reinterpret_cast<T2*>(out + static_cast<size_t>(total) * sizeof(T));
    T* t3 = reinterpret_cast<T*>(tmp);
    T2* t2 = reinterpret_cast<T2*>(tmp + static_cast<size_t>(total) * sizeof(T));
    SQxMulDevFusionOptions opt;
    opt.bEnableCalcMatrix = m_bEnableCalcMatrix;
    opt.bUseAllPointData = m_bUseAllPointData;
    opt.eOverlayProcessType = m_eOverlayProcessType;
    SQxMulDevPostParam<T, V> post(m_sAfterProcParam);
    // The list keeps its capacity between calls on this thread, so it stops allocating once it has
    // seen the largest group.
    segs.reserve(nIn);
    const char* name = std::is_same_v<T, SQxLv3DPosition> ? kQxMulDevNamePosition : kQxMulDevNamePoint;
    m_nRealResultCount = Pipe::Run(name, in, uint32_t(nIn), total, opt, post, o3, o2, t3, t2, segs);
}
