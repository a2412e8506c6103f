/*
 * Keeps one laser frame's raw points and header values and turns the points into 3D and 2D records
 * when a consumer asks. ProcessData stores the after-processing record and marks the points stale;
 * the result getters then run _Decode, which caches one layout in a buffer taken from the pool. A
 * producer can read the consumer's last request with QueryDecodeRequest and pass it to DecodeAhead
 * on a block, so that the consumer's own call finds the points ready. Tear points and volume
 * values are refreshed with each completed decode, and the debug save works on the raw frame
 * instead.
 */
#include "blocks/QxXilinxLumoResultBlock.h"

#include <cstring>
#include <new>

#include "blocks/QxLumoFrameDump.h"
#include "device/QxLumoBytes.h"
#include "device/QxLumoLaserFrame.h"
#include "device/QxXilinxDeviceFrameParamData.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxLogUtils.h"

namespace {
using QxLumoBytes::F32;
using QxLumoBytes::U16;
using QxLumoBytes::U32;
// The sensor's on-board application algorithm: block id and volume values
// come from the frame head while it is on.
bool IsAppAlgoEnabled() { return QxGlobalSetting::GetSetting()->bAppAlgorithm != 0; }
// One eye's part of the frame's tear area has room for 32 y/z pairs of 8 bytes, (264 - 8) / 8, as
// _FillTear reads it.
constexpr uint32_t kTearArrayBytes = kQxLumoMaxTearPoints * sizeof(SQxLumoTearPoint);  // 512
}  // namespace

CQxXilinxLumoResultBlock::CQxXilinxLumoResultBlock() = default;

// The explicit order gives the output buffer back while the block still holds its pool. Head, tear
// area, convertor, Z table and frame parameters are borrowed and not released here.
CQxXilinxLumoResultBlock::~CQxXilinxLumoResultBlock() {
    m_pPoints.reset();
    m_pLeft.reset();
    m_pRight.reset();
    m_pColor.reset();
    m_pAddition.reset();
    m_pOutput.reset();
    m_pPool.reset();
    m_pColorLookup.reset();
    m_pFrame.reset();
}

// Nothing is decoded here. A failed allocation also returns false, with *out set to null.
bool CQxXilinxLumoResultBlock::CreateInstance(
    IQxSurface* left, IQxSurface* right, IQxSurface* color, IQxMemBlock* points, uint8_t binMode, uint8_t cMode,
    uint8_t grayAttr, uint32_t oriTimeStamp, uint32_t oriFrameIndex, uint32_t oriEncoder, uint64_t timeStamp,
    uint64_t frameIndex, uint64_t encoder, bool angleValid, float angle, uint8_t lastLine, uint8_t singleEye,
    uint32_t pointCount, const uint8_t* frameHead, const uint8_t* tear, IQxUnknown* additionData,
    IQxRandomMemBlockPool* pool, uint32_t capacity, EQxXilinxEyeDataCompressType compress, uint8_t color2D,
    CQxXilinxPointConvertor* convertor, IQxSurface* colorLookup, SQxLumoZCompensateData* zComp, uint32_t zCompCount,
    CQxXilinxDeviceFrameParamData* frameParam, IQxDataBlock** out) {
    if (!out) return false;
    auto* b = new (std::nothrow) CQxXilinxLumoResultBlock();
    if (!b) {
        *out = nullptr;
        return false;
    }
    b->m_pLeft = QxShare(left);
    b->m_pRight = QxShare(right);
    b->m_pColor = QxShare(color);
    b->m_pColorLookup = QxShare(colorLookup);
    b->m_pPoints = QxShare(points);
    b->m_pAddition = QxShare(additionData);
    b->m_pPool = QxShare(pool);
    b->m_nOriTimeStamp = oriTimeStamp;
    b->m_nOriFrameIndex = oriFrameIndex;
    b->m_nOriEncoder = oriEncoder;
    b->m_nOriPointCount = pointCount;
    b->m_nTimeStamp = timeStamp;
    b->m_nFrameIndex = frameIndex;
    b->m_nEncoder = encoder;
    b->m_bAngleValid = angleValid;
    b->m_fAngle = angle;
    b->m_bBinMode = binMode;
    b->m_bCMode = cMode;
    b->m_bGrayAttr = grayAttr;
    b->m_bLastLine = lastLine;
    b->m_bSingleEye = singleEye;
    b->m_bColor2D = color2D;
    b->m_nCapacity = capacity;
    b->m_eCompress = compress;
    b->m_pHead = frameHead;
    b->m_pTear = tear;
    b->m_pConvertor = convertor;
    b->m_pFrameParam = frameParam;
    b->m_pZComp = zComp;
    // A null table forces the count to 0, so the pair handed to the decoder agrees.
    b->m_nZComp = zComp ? zCompCount : 0;
    std::memset(&b->m_sVolume, 0, sizeof(b->m_sVolume));
    if (frameHead) {
        // The block id is the upper half of the first word: 0x00120034 gives 0x0012, or 18. With
        // the algorithm off it stays 0. The setting is read here once for the id and again at each
        // decode for the volume.
        if (IsAppAlgoEnabled()) b->m_nBlockId = uint16_t(U32(frameHead) >> 16);
        b->m_bEndAngle = uint8_t((U32(frameHead + 8) >> 16) & 1);
        if (singleEye && points) b->m_nFirstEyeRaw = U16(frameHead + 28);
    }
    *out = b;
    return true;
}

// Hands out both images or neither; a missing image leaves both outputs untouched.
bool CQxXilinxLumoResultBlock::QuerySurface(IQxSurface** left, IQxSurface** right) {
    if (!m_pLeft || !m_pRight || !left || !right) return false;
    m_pLeft.CopyTo(left);
    m_pRight.CopyTo(right);
    return true;
}

void CQxXilinxLumoResultBlock::QueryColorSurface(IQxSurface** color) { m_pColor.CopyTo(color); }

void CQxXilinxLumoResultBlock::ProcessData(const SQxLaserResultAfterProcParam& param) {
    // An equal record keeps the cached points. After DecodeAhead this includes a zero offset:
    // m_bAhead stays set, and a later offset can still be added to the unshifted points.
    if (m_sParam == param) return;
    if (m_bAhead && !m_bNeedDecode && m_nCachedType >= 0 && QxLumoIsOffsetLast(param)) {
        // Copying the two offsets into the old record and comparing shows whether anything else
        // differs. If only dXOffset went from 0 to 12.5, the cached points are shifted by 12.5 and
        // no decode is needed.
        SQxLaserResultAfterProcParam same = m_sParam;
        same.dXOffset = param.dXOffset;
        same.dFrameOffset = param.dFrameOffset;
        if (same == param) {
            // Decoded ahead with offset 0: only the offset is missing.
            QxLumoAddXOffset(m_nCachedType, m_p3D, uint32_t(m_nCount), param.dXOffset);
            m_sParam = param;
            // The points now carry an offset, so the shortcut must close: a further offset of 5
            // would otherwise be added on top of 12.5. The tear points take their x from the
            // record and are rewritten for the same reason.
            m_bAhead = false;
            _FillTear();
            return;
        }
    }
    m_bAhead = false;
    m_sParam = param;
    m_bNeedDecode = true;
}

bool CQxXilinxLumoResultBlock::QueryDecodeRequest(int32_t& type, SQxLaserResultAfterProcParam& param) {
    std::lock_guard<std::mutex> g(m_RequestLock);
    if (!m_bRequested || m_nRequestType < 0) return false;
    type = m_nRequestType;
    param = m_sRequestParam;
    return true;
}

// Runs after _Decode and records the cached layout, not the requested one, so a block that has
// decoded nothing stores -1 and QueryDecodeRequest answers false. Decodes into caller arrays do
// not come here.
void CQxXilinxLumoResultBlock::_NoteRequest() {
    std::lock_guard<std::mutex> g(m_RequestLock);
    m_bRequested = true;
    m_nRequestType = m_nCachedType;
    m_sRequestParam = m_sParam;
}

// Goes through ProcessData and _Decode like a consumer call but skips _NoteRequest, so work done
// ahead is not mistaken for a consumer's request.
void CQxXilinxLumoResultBlock::DecodeAhead(int32_t type, const SQxLaserResultAfterProcParam& param) {
    if (!_IsLayout(EQxResultDataType(type))) return;
    SQxLaserResultAfterProcParam p = param;
    const bool offsetLast = QxLumoIsOffsetLast(p);
    if (offsetLast) p.dXOffset = p.dFrameOffset = 0.0;
    ProcessData(p);
    _Decode(type, nullptr, nullptr);
    // Must follow _Decode, which clears the flag. It is set only when this layout really is in the
    // buffer; otherwise ProcessData would shift points that do not belong to the record.
    m_bAhead = offsetLast && !m_bNeedDecode && m_nCachedType == type;
}

// After an offset-last DecodeAhead both values are 0 until ProcessData brings the consumer's
// record.
int32_t CQxXilinxLumoResultBlock::GetXOffset(double& xOffset, double& frameOffset) {
    xOffset = m_sParam.dXOffset;
    frameOffset = m_sParam.dFrameOffset;
    return 0;
}

// The pointer leads into the block's own buffer, so a later decode for another layout or record
// overwrites or replaces what it shows.
const void* CQxXilinxLumoResultBlock::Get3DResult(EQxResultDataType type, int32_t& count) {
    count = 0;
    if (!_IsLayout(type)) return nullptr;
    _Decode(int32_t(type), nullptr, nullptr);
    _NoteRequest();
    count = m_p3D ? m_nCount : 0;
    return count ? m_p3D : nullptr;
}

// One decode fills both arrays, so asking for 2D after 3D in the same layout costs no second
// decode.
const void* CQxXilinxLumoResultBlock::Get2DResult(EQxResultDataType type, int32_t& count) {
    count = 0;
    if (!_IsLayout(type)) return nullptr;
    _Decode(int32_t(type), nullptr, nullptr);
    _NoteRequest();
    count = m_p2D ? m_nCount : 0;
    return count ? m_p2D : nullptr;
}

// The return value is 0 on each path; count carries the outcome. With both arrays null the points
// are decoded into the block's buffer and counted, which lets a caller learn the number first.
int32_t CQxXilinxLumoResultBlock::GetResult(EQxResultDataType type, void* points3D, void* points2D, int32_t& count) {
    count = 0;
    if (!_IsLayout(type)) return 0;
    if (!points3D && !points2D) {
        _Decode(int32_t(type), nullptr, nullptr);
        _NoteRequest();
        count = m_p3D ? m_nCount : 0;
        return 0;
    }
    count = 0;
    if (!points3D || !points2D) {
        QxLogUtils::PrintLog(2, "Result Block: GetResult needs both arrays");
        return 0;
    }
    // Decodes afresh and leaves the cache alone. The decoder's slot limit is m_nCapacity here too,
    // so the arrays need room for GetCapacity() records.
    _Decode(int32_t(type), points3D, points2D);
    count = m_nCallerCount;
    return 0;
}

// Does not decode: the values stay zero until a decode has run with the on-board algorithm
// enabled.
void CQxXilinxLumoResultBlock::GetVolume(SQxCoalBlockData* out, float*) {
    if (out) std::memcpy(out, &m_sVolume, sizeof(m_sVolume));
}

void CQxXilinxLumoResultBlock::SetAdditionData(IQxUnknown* data) { m_pAddition = QxShare(data); }

bool CQxXilinxLumoResultBlock::QueryAdditionData(IQxUnknown** out) {
    if (!out) return false;
    return m_pAddition.CopyTo(out);
}

// A nonzero firstEye selects index 0. The arrays live in the output buffer, so the result is null
// before that buffer exists.
const void* CQxXilinxLumoResultBlock::GetSingleEyeTearPoint(uint8_t firstEye, uint32_t& count) {
    const int e = firstEye ? 0 : 1;
    count = m_pTearPoints[e] ? m_nTearCount[e] : 0;
    return m_pTearPoints[e];
}

// Saturates instead of wrapping: 70000 kept points give 65535, where a plain cast would give 4464.
// The counts come from the last decode, whichever arrays it filled.
uint16_t CQxXilinxLumoResultBlock::GetSingleEyePoint(uint8_t firstEye) {
    const uint32_t n = firstEye ? m_nKeptFirstEye : m_nKeptSecondEye;
    return uint16_t(n > 0xFFFF ? 0xFFFF : n);
}

// Takes (or grows) the block's own output buffer for layout t: capacity 3D
// records, capacity 2D records, then the two 512-byte tear arrays.
bool CQxXilinxLumoResultBlock::_PrepareOutput(int32_t t) {
    // Computed in 64 bits so the limit check below sees the true size. With 1000 slots and records
    // of 12 and 8 bytes it would be 20000 + 1024 = 21024.
    const uint64_t need =
        uint64_t(m_nCapacity) * (QxLumo3DRecordSize(t) + QxLumo2DRecordSize(t)) + 2ull * kTearArrayBytes;
    // A large enough buffer is kept and only divided anew for the layout. Otherwise pointers and
    // cached layout are cleared before the pool is asked, so a failure leaves nothing pointing
    // into the released buffer.
    if (!m_pOutput || m_nOutputSize < need) {
        m_pOutput.reset();
        m_nOutputSize = 0;
        m_p3D = m_p2D = nullptr;
        m_pTearPoints[0] = m_pTearPoints[1] = nullptr;
        m_nCachedType = -1;
        if (need > kQxMaxMemBlockSize || !m_pPool || !m_pPool->QueryBlock(uint32_t(need), m_pOutput.put()) ||
            !m_pOutput) {
            m_pOutput.reset();
            QxLogUtils::PrintLog(1, "Result Block: no output memory for %u points", m_nCapacity);
            return false;
        }
        m_nOutputSize = uint32_t(need);
    }
    SQxLockMemory mem;
    // The lock serves to learn address and size. The pointers are used after the unlock, which
    // relies on the memory staying in place while m_pOutput holds it.
    if (!m_pOutput->LockMemory(mem)) return false;
    m_pOutput->UnLockMemory();
    if (mem.size < need || !mem.data) {
        m_p3D = m_p2D = nullptr;
        return false;
    }
    uint8_t* p = mem.data;
    m_p3D = p;
    m_p2D = p + uint64_t(m_nCapacity) * QxLumo3DRecordSize(t);
    uint8_t* tear = p + uint64_t(m_nCapacity) * (QxLumo3DRecordSize(t) + QxLumo2DRecordSize(t));
    m_pTearPoints[0] = reinterpret_cast<SQxLumoTearPoint*>(tear);
    m_pTearPoints[1] = reinterpret_cast<SQxLumoTearPoint*>(tear + kTearArrayBytes);
    return true;
}

void CQxXilinxLumoResultBlock::_SetupContext(SQxLumoDecodeContext& ctx, int32_t t, SQxLumoColorImage& color,
                                             bool& colorLocked) {
    ctx.pParam = &m_sParam;
    // Matrices that the frame parameters switch off go to the decoder as null. Without frame
    // parameters these context fields keep their initial values.
    if (CQxXilinxDeviceFrameParamData* f = m_pFrameParam) {
        ctx.pQ = f->QueryQMatrix();
        ctx.nFixedDisparity = f->GetFixedDisparity();
        ctx.pInverseRT = f->IsPositiveMatrix() ? nullptr : f->GetInverseRT();
        ctx.pResultRT = f->NeedResultMatrix() ? f->GetResultRT() : nullptr;
        ctx.pStereo2Left = f->IsEnableStereo2LeftConvert() ? f->GetStereo2LeftMatrix() : nullptr;
    }
    ctx.bBinMode = m_bBinMode;
    ctx.bCMode = m_bCMode;
    ctx.bColor2D = m_bColor2D;
    ctx.bGrayAttr = m_bGrayAttr;
    ctx.bSingleEye = m_bSingleEye;
    ctx.nFirstEyeRaw = m_nFirstEyeRaw;
    ctx.pZComp = m_pZComp;
    ctx.nZComp = m_nZComp;
    ctx.pConvertor = m_pConvertor;
    ctx.nMaxSlots = m_nCapacity;
    // The colour image is locked once for the whole decode, and only when a
    // colour word can come from it.
    colorLocked = false;
    if (m_bColor2D && m_pColorLookup && t >= 3 && t <= 6) {
        SQxSurfaceDesc desc;
        m_pColorLookup->GetDesc(desc);
        SQxLockMemory mem;
        if (desc.eImageType == keLvImageType_BGR24 && m_pColorLookup->LockSurface(mem)) {
            // Set as soon as the lock succeeds, before the size checks, so _Decode also unlocks an
            // image whose data is then not used.
            colorLocked = true;
            // A pitch of 0 means packed rows: 640 pixels give 1920 bytes, and 480 such rows need
            // 921600. An image with less memory leaves the colour description empty.
            const uint64_t pitch = desc.nPitch ? desc.nPitch : uint64_t(desc.nWidth) * 3;
            if (mem.data && pitch >= uint64_t(desc.nWidth) * 3 && pitch * desc.nHeight <= mem.size) {
                color.pData = mem.data;
                color.nPitch = uint32_t(pitch);
                color.nWidth = desc.nWidth;
                color.nHeight = desc.nHeight;
            }
        }
    }
    ctx.sColor = color;
}

void CQxXilinxLumoResultBlock::_Decode(int32_t t, void* out3D, void* out2D) {
    const bool own = out3D == nullptr;
    // Only the block's own buffer is cached; a decode into caller arrays always runs.
    if (own && t == m_nCachedType && !m_bNeedDecode) return;
    if (own) m_bAhead = false;
    // A frame without raw points is still decoded when filling is on or a tear area exists, since
    // both can give output without them.
    if (!m_pPoints || (m_nOriPointCount == 0 && !m_sParam.bFillPoint && !m_pTear) || m_nCapacity < m_nOriPointCount) {
        if (own) m_bNeedDecode = false;
        if (!own) m_nCallerCount = 0;
        return;
    }
    // Cleared before anything can fail, so a failed lock or missing memory reports 0 records and
    // not the previous number.
    if (own)
        m_nCount = 0;
    else
        m_nCallerCount = 0;

    SQxLockMemory raw;
    if (!m_pPoints->LockMemory(raw)) return;
    if (own && !_PrepareOutput(t)) {
        m_pPoints->UnLockMemory();
        return;
    }
    SQxLumoDecodeContext ctx;
    SQxLumoColorImage color;
    bool colorLocked = false;
    _SetupContext(ctx, t, color, colorLocked);
    const int32_t n = QxLumoDecodePoints(ctx, t, m_eCompress == keXilinxEyeDataCompressType_Delta, raw.data, raw.size,
                                         m_nOriPointCount, own ? m_p3D : out3D, own ? m_p2D : out2D);
    if (colorLocked) m_pColorLookup->UnLockSurface();
    m_pPoints->UnLockMemory();
    m_nKeptFirstEye = ctx.nKeptFirstEye;
    m_nKeptSecondEye = ctx.nKeptSecondEye;
    if (own)
        m_nCount = n > 0 ? n : 0;
    else
        m_nCallerCount = n > 0 ? n : 0;

    // Tear points go into the block's own buffer even when the caller supplied arrays; if no such
    // buffer exists yet, _FillTear returns at once.
    _ReadVolume();
    _FillTear();
    if (own) {
        m_nCachedType = t;
        m_bNeedDecode = false;
    }
}

// Volume values of the on-board application algorithm (40-byte header).
void CQxXilinxLumoResultBlock::_ReadVolume() {
    if (!m_pHead || !IsAppAlgoEnabled()) return;
    const uint32_t count = U32(m_pHead + 24);
    const float sum = F32(m_pHead + 32);
    const uint32_t divisor = U32(m_pHead + 36);
    if (count == 0) return;
    // A sum of 150 with divisor 4 gives 37.5, and a divisor of 0 gives 0. A count of 0 returned
    // earlier and kept the former values.
    m_sVolume.fValue = divisor ? sum / float(divisor) : 0.0f;
    m_sVolume.nCount = count;
}

void CQxXilinxLumoResultBlock::_FillTear() {
    if (!m_pTear || !m_pTearPoints[0]) return;
    const float x = float(m_sParam.dXOffset);
    for (int e = 0; e < 2; ++e) {
        uint32_t n = U32(m_pTear + 4 * e);
        // The count comes from the frame, so it is capped before it bounds reads from the tear
        // area and writes to the array.
        if (n > kQxLumoMaxTearPoints) n = kQxLumoMaxTearPoints;
        m_nTearCount[e] = n;
        // Two 4-byte counts come first, then the pairs of each eye. For the second eye and k = 2,
        // y is at 264 + 16 = 280 and z at 284.
        const uint8_t* src = m_pTear + (e == 0 ? 8 : 264);
        for (uint32_t k = 0; k < n; ++k) {
            SQxLumoTearPoint& p = m_pTearPoints[e][k];
            p.x = x;
            p.y = F32(src + 8 * k);
            p.z = F32(src + 8 * k + 4);
        }
    }
}

// ---------------------------------------------------------------- debug save

void CQxXilinxLumoResultBlock::SetFrameData(IQxMemBlock* frame, uint64_t tableOffset, uint64_t headerOffset,
                                            uint64_t leftAreaBytes, uint64_t rightAreaBytes) {
    m_pFrame = QxShare(frame);
    m_nTableOffset = tableOffset;
    m_nHeaderOffset = headerOffset;
    m_nLeftAreaBytes = leftAreaBytes;
    m_nRightAreaBytes = rightAreaBytes;
}

// Calls f while the frame is locked, so the frame pointer in the source must not be kept after f
// returns. Without a usable frame f still runs, with the frame fields at their initial values.
template <class F>
void CQxXilinxLumoResultBlock::_WithDumpSource(F&& f) {
    SQxLumoFrameDumpSource src;
    SQxLockMemory mem;
    const bool locked = m_pFrame && m_pFrame->LockMemory(mem);
    if (locked && mem.data) {
        src.pFrame = mem.data;
        src.nFrameLength = mem.size;
        src.nTableOffset = m_nTableOffset;
        src.nHeaderOffset = m_nHeaderOffset;
        src.nLeftAreaBytes = m_nLeftAreaBytes;
        src.nRightAreaBytes = m_nRightAreaBytes;
    }
    src.pPoints = m_pPoints.get();
    src.pLeft = m_pLeft.get();
    src.pRight = m_pRight.get();
    src.pColor = m_pColor.get();
    src.nOriTimeStamp = m_nOriTimeStamp;
    src.nOriFrameIndex = m_nOriFrameIndex;
    src.nOriEncoder = m_nOriEncoder;
    src.pFrameParam = m_pFrameParam;
    f(src);
    if (locked) m_pFrame->UnLockMemory();
}

uint32_t CQxXilinxLumoResultBlock::QuerySaveDataTotleSize() {
    uint32_t total = 0;
    _WithDumpSource([&](const SQxLumoFrameDumpSource& src) { total = QxLumoFrameDumpSize(src); });
    return total;
}

// The frame stays locked for the whole save, progress reports included.
int CQxXilinxLumoResultBlock::SaveData(const char* path, double reportMs, IQxDebugSaveProgress* progress) {
    int code = 0;
    _WithDumpSource(
        [&](const SQxLumoFrameDumpSource& src) { code = QxLumoSaveFrameDump(src, path, reportMs, progress); });
    return code;
}
