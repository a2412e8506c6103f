/*
 * Turns detection results into public C records and passes them to the single callback the sink
 * was built with. OutputResult picks a handler by the result's type, and a handler gives up
 * silently if its callback slot or the expected interface is missing. OutputResultEx instead
 * gathers laser lines in two point buffers, which InitLaserLineBuffer must have sized beforehand,
 * and _Flush delivers them in one call. Images pass through _PrepareImage on the way. Pointers in
 * a record lead into the result, the sink's buffers or held surfaces, so a callback can count on
 * them only until it returns.
 */
#include "core/QxLumoDetectSink.h"

#include <cmath>
#include <cstring>
#include <new>

#include "device/QxSEResultIntreface.h"
#include "core/QxImageConvertUtils.h"
#include "core/QxObject3DCopy.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxLogUtils.h"

// Each expansion fills exactly one callback slot and the others keep their null default. The
// handlers rely on this: a null slot means that this sink does not deliver that kind of result.
#define QX_SINK_CTOR(CB, slot)                                                                     \
    CQxLumoDeviceSink::CQxLumoDeviceSink(CB cb, void* user, const SQxVideoResolution& device,      \
                                         const SQxVideoResolution& native, IQxSurfacePool* pool) { \
        _Init(user, device, native, pool);                                                         \
        slot = cb;                                                                                 \
    }
QX_SINK_CTOR(QxLv_3DObjectResultCB, m_p3DObjectCB)
QX_SINK_CTOR(QxLv_LaserPointCB, m_pLaserPointCB)
QX_SINK_CTOR(QxLv_LaserLineCB, m_pLaserLineCB)
QX_SINK_CTOR(QxLv_ColorMarkResultCB, m_pColorMarkCB)
QX_SINK_CTOR(QxLv_GrainResultCB, m_pGrainCB)
QX_SINK_CTOR(QxLv_AggregateResultCB, m_pAggregateCB)
QX_SINK_CTOR(QxLv_CircleMarkResultCB, m_pCircleMarkCB)
QX_SINK_CTOR(QxLv_CircleResultCB, m_pCircleCB)
QX_SINK_CTOR(QxLv_LogisticsResultCB, m_pLogisticsCB)
QX_SINK_CTOR(QxLv_DivRebarResultCB, m_pDivRebarCB)
#undef QX_SINK_CTOR

namespace {
// Bytes of one point of each output layout; false for a type outside 0..6.
bool QxPointSizes(EQxResultDataType type, uint32_t& size3D, uint32_t& size2D) {
    // These widths set both the allocation and the copy offsets of a batch, so they must match
    // what Get3DResult and Get2DResult deliver for the same type. For Position, the point with
    // index 5 starts at byte 5 * 32 = 160 in the 3D buffer and at 5 * 20 = 100 in the 2D buffer.
    switch (type) {
        case keResultDataType_Position:
            size3D = 32, size2D = 20;
            return true;
        case keResultDataType_PointF:
            size3D = 12, size2D = 16;
            return true;
        case keResultDataType_PointXYZ:
        case keResultDataType_PointXYZRGBA:
        case keResultDataType_PointXYZGray:
            size3D = 16, size2D = 16;
            return true;
        case keResultDataType_PointXYZI:
        case keResultDataType_PointRGBA_D:
            size3D = 32, size2D = 16;
            return true;
        default:
            return false;
    }
}
}  // namespace

void CQxLumoDeviceSink::_Init(void* user, const SQxVideoResolution& device, const SQxVideoResolution& native,
                              IQxSurfacePool* pool) {
    m_pUser = user;
    m_sDeviceRes = device;
    m_sNativeRes = native;
    m_pSurfacePool = CQxRef<IQxSurfacePool>::Share(pool);
}

CQxLumoDeviceSink::~CQxLumoDeviceSink() {
    _ResetBatch();  // the images go before the pool they came from
    _FreeBuffers();
    m_pSurfacePool.reset();
}

// Clears the record together with the surface, because sData.pData points into that surface's
// memory and must not outlive it.
void CQxLumoDeviceSink::SQxImage::Reset() {
    pSurface.reset();
    sData = SQxLvImageData{};
}

// Bare surface pairs are dropped; images reach the caller only along with a result.
void CQxLumoDeviceSink::OutputSurface(IQxSurface*, IQxSurface*) {}

void CQxLumoDeviceSink::_PrepareImage(CQxRef<IQxSurface> surface, const SQxVideoResolution& target, bool ownSizeAllowed,
                                      SQxImage& img) {
    // Resetting first means a null surface leaves an empty image, for which Get() returns null and
    // the callback sees no image.
    img.Reset();
    if (!surface) return;
    SQxVideoResolution res = target;
    // With the global setting on, the target becomes the surface's own size, so only the pixel
    // type can still change. Batches pass ownSizeAllowed as false and keep the fixed target.
    if (ownSizeAllowed && QxGlobalSetting::GetSetting()->bUseSurfaceResolution) {
        SQxSurfaceDesc d;
        surface->GetDesc(d);
        res = {d.nWidth, d.nHeight};
    }
    CQxRef<IQxSurface> converted;
    // A false return covers both "nothing to change" and "cannot be converted". In either case the
    // original surface goes out as it is, so a callback has to read type and size from the record.
    if (QxImageConvertUtils::ConvertImage(QxGlobalSetting::GetSetting()->eOutputImageType, m_pSurfacePool.get(),
                                          surface.get(), res, converted.put()))
        surface = std::move(converted);
    img.pSurface = std::move(surface);
    QxImageConvertUtils::Surface2NlImage(img.pSurface.get(), img.sData);
}

void CQxLumoDeviceSink::_TakePairImages(IQxDetectResult* r, SQxImage& a, SQxImage& b) {
    CQxRef<IQxSurface> sa, sb;
    r->GetSurface(sa.put(), sb.put());
    _PrepareImage(std::move(sa), m_sDeviceRes, true, a);
    _PrepareImage(std::move(sb), m_sDeviceRes, true, b);
}

void CQxLumoDeviceSink::_TakeLineImages(IQxDetectLaserResult* r, const SQxVideoResolution& colorTarget,
                                        bool ownSizeAllowed, SQxImage images[3]) {
    {
        CQxRef<IQxSurface> left, right;
        // Without a pair, entries 0 and 1 are not touched. Callers therefore pass images that are
        // already empty: fresh locals, or the batch images after a reset.
        if (r->GetSurface(left.put(), right.put())) {
            _PrepareImage(std::move(left), m_sDeviceRes, ownSizeAllowed, images[0]);
            _PrepareImage(std::move(right), m_sDeviceRes, ownSizeAllowed, images[1]);
        }
    }
    CQxRef<IQxSurface> color;
    r->QueryColorSurface(color.put());
    _PrepareImage(std::move(color), colorTarget, ownSizeAllowed, images[2]);
}

// ---- dispatch ----

void CQxLumoDeviceSink::OutputResult(IQxDetectResult* result) {
    if (!result) return;
    switch (result->GetType()) {
        case keDetectType_Laser: {
            auto* laser = dynamic_cast<IQxDetectLaserResult*>(result);
            // This reference has to stay in scope through the handler call, since the logistics
            // pointer below is only a cast of it.
            CQxRef<IQxUnknown> add;
            result->QueryAdditionData(add.put());
            auto* logistics = dynamic_cast<IQxLogisticsAdditionData*>(add.get());
            // Logistics data takes precedence: such a result never reaches the plain laser
            // callbacks, even when no logistics callback is set.
            if (logistics)
                _OutputLogistics(laser, logistics);
            else if (laser)
                _OutputLaser(laser);
            break;
        }
        case keDetectType_DivRebar:
            _OutputDivRebar(result);
            break;
        case keDetectType_ColorMark:
            _OutputColorMark(result);
            break;
        case keDetectType_Grain:
            _OutputGrains(result);
            break;
        case keDetectType_Aggregate:
            _OutputAggregate(result);
            break;
        case keDetectType_InfraredMark1:
        case keDetectType_InfraredMark2:
            _OutputInfraredMark(result);
            break;
        case keDetectType_Circle:
            _OutputCircle(result);
            break;
        case keDetectType_3DModelObject:
            _Output3DObject(result);
            break;
        default:
            break;
    }
}

// Fills everything in the line record except the point pointers and the point count, which differ
// between a single line and a batch.
void CQxLumoDeviceSink::_FillHeader(IQxDetectLaserResult* r, SQxLaserLineData& line) {
    r->GetOffsetValue(line.dXOffset, line.dFrameOffset);
    line.nFrameIndex = r->GetFrameIndex();
    line.nTimeStamp = r->GetTimeStamp();
    line.nEncoderNo = static_cast<uint32_t>(r->GetEncodeNo());
    bool flag = false;
    line.fSwingAngle = r->GetSwingAngle(flag);
    line.bEndOnceScan = r->IsEndOnceScan() ? 1 : 0;
}

void CQxLumoDeviceSink::_OutputLaser(IQxDetectLaserResult* r) {
    if (!m_pLaserPointCB && !m_pLaserLineCB) return;
    int count = 0;
    const void* p3D = r->Get3DResult(m_eDataType, count);
    // One count serves both arrays, and the 2D call writes it last. The two arrays are taken to
    // run in parallel, entry for entry.
    const void* p2D = r->Get2DResult(m_eDataType, count);
    if (count < 0) count = 0;
    if (!m_bOutputZeroData && count == 0) return;
    SQxImage images[3];
    _TakeLineImages(r, m_sNativeRes, true, images);

    if (m_pLaserPointCB) {
        double x = 0, fx = 0;
        r->GetOffsetValue(x, fx);
        m_pLaserPointCB((SQxLv3DPosition*)p3D, (SQxLv2DPosition*)p2D, count, r->GetTimeStamp(), x, fx, images[0].Get(),
                        images[1].Get(), m_pUser);
    } else if (m_bTearData) {
        // The tear record carries single-eye data in place of images. The callback receives only
        // the address of sLine inside it, so the receiver must know from the tear setting which
        // record surrounds that line.
        SQxLaserLineTearData rec{};
        rec.sLine.p3DPoints = p3D;
        rec.sLine.p2DPoints = p2D;
        rec.sLine.nPointCount = static_cast<uint32_t>(count);
        _FillHeader(r, rec.sLine);
        if (auto* se = dynamic_cast<IQxSEResultIntreface*>(r)) {
            // Index 1 selects the left eye and 0 the right. If the result lacks this interface,
            // the zeroed record reports no tear points.
            rec.pLeftTearPoints = se->GetSingleEyeTearPoint(1, rec.nLeftTearCount);
            rec.pRightTearPoints = se->GetSingleEyeTearPoint(0, rec.nRightTearCount);
            rec.nLeftSingleEyePoints = se->GetSingleEyePoint(1);
            rec.nRightSingleEyePoints = se->GetSingleEyePoint(0);
        }
        m_pLaserLineCB(m_eDataType, &rec.sLine, m_pUser);
    } else {
        SQxLaserLineImageData rec{};
        rec.sLine.p3DPoints = p3D;
        rec.sLine.p2DPoints = p2D;
        rec.sLine.nPointCount = static_cast<uint32_t>(count);
        _FillHeader(r, rec.sLine);
        rec.pLeft = images[0].Get();
        rec.pRight = images[1].Get();
        rec.pColor = images[2].Get();
        // A borrowed pointer to the result behind this line. In the batch record of _Flush it
        // stays null, as a batch has no single result.
        rec.pResult = r;
        m_pLaserLineCB(m_eDataType, &rec.sLine, m_pUser);
    }
}

// ---- batches ----

int CQxLumoDeviceSink::InitLaserLineBuffer(uint32_t lines, uint32_t rows, EQxResultDataType type) {
    // Old buffers go first, so every early return below leaves the sink without batching. Points
    // gathered but not yet flushed are discarded, not delivered.
    _FreeBuffers();
    _ResetBatch();
    // Set even when batching is declined, because _OutputLaser asks for its points in this type
    // too.
    m_eDataType = type;
    if (lines < 2) return 0;
    uint32_t size3D = 0, size2D = 0;
    if (!QxPointSizes(type, size3D, size2D)) return 0;
    // Example: 4 lines of 1024 rows give 3072 points per line and 12288 in all, which for Position
    // takes 393216 bytes of 3D and 245760 bytes of 2D data. Zero rows give capacity 0, which
    // counts as no batching rather than an error.
    auto perLine = static_cast<uint64_t>(static_cast<float>(rows) * 3.0f + 0.5f);
    uint64_t capacity = perLine * lines;
    // Bounded: a batch buffer never exceeds 1 GiB of points.
    if (capacity == 0 || capacity * size3D > (1ull << 30)) return capacity ? keErrorCode_NoMemory : 0;
    m_p3DBuffer.reset(new (std::nothrow) uint8_t[capacity * size3D]);
    m_p2DBuffer.reset(new (std::nothrow) uint8_t[capacity * size2D]);
    // Both buffers or neither: the capacity is set only once both exist, and OutputResultEx takes
    // a non-zero capacity as proof that it may copy into them.
    if (!m_p3DBuffer || !m_p2DBuffer) {
        _FreeBuffers();
        return keErrorCode_NoMemory;
    }
    m_n3DPointSize = size3D;
    m_n2DPointSize = size2D;
    m_nCapacity = static_cast<uint32_t>(capacity);
    return 0;
}

void CQxLumoDeviceSink::_FreeBuffers() {
    m_p3DBuffer.reset();
    m_p2DBuffer.reset();
    m_nCapacity = 0;
    m_nBatchCount = 0;
}

// Starts a new batch but keeps the buffers and their capacity. Old points are simply overwritten
// from offset 0.
void CQxLumoDeviceSink::_ResetBatch() {
    m_bFirstLine = true;
    m_nBatchCount = 0;
    for (auto& i : m_sBatchImages) i.Reset();
}

void CQxLumoDeviceSink::OutputResultEx(IQxDetectResult* result, bool flush) {
    if (!m_pLaserPointCB && !m_pLaserLineCB) return;
    auto* r = dynamic_cast<IQxDetectLaserResult*>(result);
    if (r && m_nCapacity == 0) {
        // No batch buffers: every line goes out on its own.
        _OutputLaser(r);
        return;
    }
    // A null or non-laser result adds nothing but can still trigger the flush at the end, so a
    // batch can be closed without a new line.
    if (r) {
        int count = 0;
        const void* p3D = r->Get3DResult(m_eDataType, count);
        const void* p2D = r->Get2DResult(m_eDataType, count);
        if (count < 0) count = 0;
        if (!m_bOutputZeroData && count == 0) return;
        auto n = static_cast<uint32_t>(count);
        if (n > m_nCapacity) {
            // A line larger than a whole batch goes out on its own.
            if (!m_bFirstLine) _Flush();
            _OutputLaser(r);
            return;
        }
        // Example: with capacity 100 and 80 points gathered, a line of 30 first sends the 80 and
        // then starts a new batch at offset 0. The flush also sets m_bFirstLine again, so the
        // header and images below come from this line.
        if (m_nBatchCount + n > m_nCapacity) _Flush();  // early: the line would not fit
        // If either array is missing, nothing is copied and the count stays, which keeps the 3D
        // and 2D buffers in step.
        if (n > 0 && p3D && p2D) {
            memcpy(m_p3DBuffer.get() + uint64_t(m_nBatchCount) * m_n3DPointSize, p3D, uint64_t(n) * m_n3DPointSize);
            memcpy(m_p2DBuffer.get() + uint64_t(m_nBatchCount) * m_n2DPointSize, p2D, uint64_t(n) * m_n2DPointSize);
            m_nBatchCount += n;
        }
        // The first line of a batch speaks for all of it: its offsets, frame index, time stamp and
        // images go out with every point gathered later. They are stored now because the result is
        // not kept until the flush.
        if (m_bFirstLine) {
            m_bFirstLine = false;
            _TakeLineImages(r, m_sDeviceRes, false, m_sBatchImages);
            SQxLaserLineData head{};
            _FillHeader(r, head);
            m_sHeader = {head.dXOffset,   head.dFrameOffset, head.nFrameIndex, head.nTimeStamp,
                         head.nEncoderNo, head.fSwingAngle,  head.bEndOnceScan};
        }
    }
    if (flush) _Flush();
}

void CQxLumoDeviceSink::_Flush() {
    // An empty batch is still reported, with a count of 0, while zero output is enabled.
    if (m_bOutputZeroData || m_nBatchCount != 0) {
        void* p3D = m_p3DBuffer.get();
        void* p2D = m_p2DBuffer.get();
        if (m_pLaserPointCB) {
            m_pLaserPointCB((SQxLv3DPosition*)p3D, (SQxLv2DPosition*)p2D, static_cast<int>(m_nBatchCount),
                            m_sHeader.nTimeStamp, m_sHeader.dXOffset, m_sHeader.dFrameOffset, m_sBatchImages[0].Get(),
                            m_sBatchImages[1].Get(), m_pUser);
        } else if (m_pLaserLineCB) {
            SQxLaserLineImageData rec{};
            rec.sLine = {p3D,
                         p2D,
                         m_nBatchCount,
                         m_sHeader.dXOffset,
                         m_sHeader.dFrameOffset,
                         m_sHeader.nFrameIndex,
                         m_sHeader.nTimeStamp,
                         m_sHeader.nEncoderNo,
                         m_sHeader.fSwingAngle,
                         m_sHeader.bEndOnceScan};
            rec.pLeft = m_sBatchImages[0].Get();
            rec.pRight = m_sBatchImages[1].Get();
            rec.pColor = m_sBatchImages[2].Get();
            m_pLaserLineCB(m_eDataType, &rec.sLine, m_pUser);
        }
    }
    // Has to follow the callback, which reads the batch images released here.
    _ResetBatch();
}

// ---- other families ----

void CQxLumoDeviceSink::_OutputLogistics(IQxDetectLaserResult* r, IQxLogisticsAdditionData* add) {
    if (!m_pLogisticsCB || !r) return;
    uint32_t status = add->GetWorkStatus();
    SQxLogisticsResultData rec{};
    rec.bResetOffset = add->IsResetOffset() ? 1 : 0;
    // Tracks whether an object is open: -1 is closed, 1 is open. Two begins in a row set the state
    // and a count of 1, then log an error with that 1 and raise the count to 2. A result closes
    // the object.
    if (status == IQxLogisticsAdditionData::keLogisticsStatus_ObjBegin) {
        if (m_nLogisticsObjState == -1)
            m_nLogisticsObjState = 1;
        else
            QxLogUtils::PrintLog(3, "Error Logistics Obj %d", m_nLogisticsObjCount);
        ++m_nLogisticsObjCount;
    } else if (status == IQxLogisticsAdditionData::keLogisticsStatus_ObjResult) {
        m_nLogisticsObjState = -1;
    }
    SQxImage color;
    CQxRef<IQxSurface> surface;
    r->QueryColorSurface(surface.put());
    // The flags tell the receiver which parts are filled: 4 for the colour image, 1 for points and
    // 2 for objects. A result status with all three gives 7.
    if (surface) {
        _PrepareImage(std::move(surface), m_sNativeRes, true, color);
        rec.pColorImage = color.Get();
        rec.nFlags |= 4;
        rec.nColorTimeStamp = static_cast<uint32_t>(color.pSurface->GetTimeStamp());
    }
    int count = 0;
    // Always asks for Position, whatever m_eDataType says, because pPoints has that fixed point
    // type.
    const void* points = r->Get3DResult(keResultDataType_Position, count);
    rec.pPoints = (SQxLv3DPosition*)points;
    rec.nPointCount = count > 0 ? count : 0;
    if (count > 0) {
        rec.nFlags |= 1;
        rec.nTimeStamp = r->GetTimeStamp();
        rec.nEncoder = static_cast<uint32_t>(r->GetEncodeNo());
    }
    double frame = 0;
    r->GetOffsetValue(rec.dXOffset, frame);
    if (status == IQxLogisticsAdditionData::keLogisticsStatus_ObjResult) {
        rec.nFlags |= 2;
        int objs = 0;
        rec.pObjs = add->GetLogisticsResult(&objs);
        rec.nObjCount = objs > 0 ? objs : 0;
    }
    m_pLogisticsCB(static_cast<EQxLogisticsResultStatus>(status), &rec, m_pUser);
}

void CQxLumoDeviceSink::_OutputDivRebar(IQxDetectResult* r) {
    auto* d = dynamic_cast<IQxDetectDivRebarResult*>(r);
    if (!m_pDivRebarCB || !d) return;
    SQxLvDivRebarBlockData rec{};
    rec.pLines = d->QueryLaserLine(rec.nLineCount);
    // Keeps the count consistent with a null line pointer.
    if (!rec.pLines) rec.nLineCount = 0;
    m_pDivRebarCB(&rec, m_pUser);
}

void CQxLumoDeviceSink::_OutputColorMark(IQxDetectResult* r) {
    auto* c = dynamic_cast<IQxDetectColorMarkResult*>(r);
    if (!m_pColorMarkCB || !c) return;
    SQxImage a, b;
    _TakePairImages(c, a, b);
    int count = 0;
    SQxLvColorMarkResult* marks = c->GetResult(count);
    m_pColorMarkCB(marks, count > 0 ? count : 0, a.Get(), b.Get(), m_pUser);
}

void CQxLumoDeviceSink::_OutputGrains(IQxDetectResult* r) {
    auto* g = dynamic_cast<IQxDetectGrainsResult*>(r);
    if (!m_pGrainCB || !g) return;
    SQxDetectGrainsLaserResult laser{}, processed{};
    SQxDetectGrainResult grains{};
    laser.pPoints = g->GetLaser3DResult(laser.nCount);
    processed.pPoints = g->GetProcess3DResult(processed.nCount);
    grains.pGrains = g->GetGrainsResult(grains.nCount);
    m_pGrainCB(&laser, &processed, g->GetStatus(), &grains, m_pUser);
}

void CQxLumoDeviceSink::_OutputAggregate(IQxDetectResult* r) {
    auto* a = dynamic_cast<IQxDetectAggregateResult*>(r);
    if (!m_pAggregateCB || !a) return;
    int count = 0;
    SQxLv3DPosition* points = a->GetLaser3DResult(count);
    m_pAggregateCB(a->GetStatus(), points, count > 0 ? count : 0, m_pUser);
}

void CQxLumoDeviceSink::_OutputInfraredMark(IQxDetectResult* r) {
    auto* m = dynamic_cast<IQxDetectInfraredMarkResult*>(r);
    if (!m_pCircleMarkCB || !m) return;
    int count = 0;
    // The cast copies nothing, so the entries from GetMarkPos must have the layout of
    // SQxCircleMarkPosInfo.
    auto* marks = (SQxCircleMarkPosInfo*)m->GetMarkPos(count);
    m_pCircleMarkCB(marks, count > 0 ? count : 0, m_pUser);
}

void CQxLumoDeviceSink::_OutputCircle(IQxDetectResult* r) {
    auto* c = dynamic_cast<IQxDetectCircleResult*>(r);
    if (!m_pCircleCB || !c) return;
    SQxImage a, b;
    _TakePairImages(c, a, b);
    int count = 0;
    // As with laser lines, the 3D and 2D arrays share one count, the one written by the second
    // call.
    SQxLv3DCircleObjectResult* c3 = c->GetCircle3DResult(count);
    SQxLv2DCircleObjectResult* c2 = c->GetCircle2DResult(count);
    m_pCircleCB(c3, c2, count > 0 ? count : 0, a.Get(), b.Get(), m_pUser);
}

void CQxLumoDeviceSink::_Output3DObject(IQxDetectResult* r) {
    auto* o = dynamic_cast<IQxDetect3DObjectResult*>(r);
    if (!m_p3DObjectCB || !o) return;
    int n = o->Get3DObjectResultCnt();
    if (n < 0) n = 0;
    // At least one element is allocated, so the callback gets non-null arrays even for 0 objects.
    // The trailing parentheses zero the elements, so an object whose info is null goes out as an
    // empty entry at its own index.
    std::unique_ptr<SQxLv3DObjectDesc[]> descs(new SQxLv3DObjectDesc[n ? n : 1]());
    std::unique_ptr<SQxLv3DObject2DResult[]> res2D(new SQxLv3DObject2DResult[n ? n : 1]());
    for (int i = 0; i < n; ++i) {
        if (const SQx3DObjectInfo* info = o->Get3DObjectResult(i)) QxCopy3DObjectDesc(*info, descs[i]);
        if (const SQx3DObject2DInfo* info = o->Get2DObjectResult(i)) QxCopy3DObject2D(*info, res2D[i]);
    }
    m_p3DObjectCB(descs.get(), res2D.get(), n, m_pUser);
    // Runs after the callback because the records it was given are released here; a receiver that
    // keeps them needs its own copy.
    for (int i = 0; i < n; ++i) {
        QxFree3DObjectDesc(descs[i]);
        QxFree3DObject2D(res2D[i]);
    }
}
