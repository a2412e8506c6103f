/*
 * Decodes logistics result payloads into an array of objects and supplies the factories that make
 * the logistics blocks, results and status items. The result factory checks the payload's
 * structure first; the created item then keeps the block and decodes it when GetLogisticsResult
 * asks. A new x offset only marks the objects as stale, and the next request decodes them again
 * from the block. A status item has no block and reports no objects.
 */
#include "blocks/QxLogisticsAdditionData.h"

#include <cstring>

#include "QxLv/QxLvErrors.h"
#include "blocks/QxLogisticsLaserDataBlock.h"
#include "blocks/QxLogisticsObjInfoDataBlock.h"
#include "device/QxBlockView.h"
#include "device/QxLumoBytes.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxSurface.h"

using QxLumoBytes::U32;

namespace {
constexpr uint64_t kFirstRecord = 12;
constexpr uint64_t kRecordHead = 212;  // values, corners, point count
constexpr uint64_t kPointBytes = 16;

// Offset and point count of each record; 0, or the code of the first record
// that does not fit.
int32_t Walk(const uint8_t* d, uint64_t size, std::vector<std::pair<uint64_t, uint32_t>>* out) {
    if (!d || size < kFirstRecord) {
        QxLogUtils::PrintLog(3, "Logistics Result Too Short %llu", (unsigned long long)size);
        return keErrorCode_DataTooShort;
    }
    const uint32_t n = U32(d + 8);
    uint64_t pos = kFirstRecord;
    for (uint32_t i = 0; i < n; ++i) {
        // pos never exceeds size, because each record was checked before pos moved past it; the
        // subtraction therefore cannot wrap.
        if (size - pos < kRecordHead) {
            QxLogUtils::PrintLog(3, "Logistics Result Object %u Of %u Truncated", i, n);
            return keErrorCode_DataTooShort;
        }
        const uint32_t m = U32(d + pos + 208);
        // Worked out in 64 bits, so a large m cannot wrap; 3 points give 212 + 16 * 3 = 260 bytes.
        const uint64_t bytes = kRecordHead + kPointBytes * m;
        if (size - pos < bytes) {
            QxLogUtils::PrintLog(3, "Logistics Result Object %u Of %u Points %u Truncated", i, n, m);
            return keErrorCode_DataTooShort;
        }
        if (out) out->push_back({pos, m});
        pos += bytes;
    }
    return 0;
}

void ReleaseSurface(void*& s) {
    if (s) static_cast<IQxSurface*>(s)->Release();
    s = nullptr;
}

// The surfaces are released before the array that holds their pointers goes. Pointer and count are
// reset, so a second call does nothing.
void FreeCodes(SQxLogisticsCodeInfo*& codes, uint32_t& count) {
    if (codes)
        for (uint32_t i = 0; i < count; ++i) ReleaseSurface(codes[i].pImageSurface);
    delete[] codes;
    codes = nullptr;
    count = 0;
}

bool MakeLaser(IQxRandomMemBlockPool* pool, IQxMemBlock* block, uint64_t ts, uint64_t frame, uint32_t encoder,
               uint32_t part, unsigned char last, unsigned char object, uint32_t headLength, uint32_t headTail,
               IQxDataBlock** out) {
    return CQxLogisticsLaserDataBlock::CreateInstance(pool, block, ts, frame, encoder, part, last, object, headLength,
                                                      headTail, out);
}

int32_t MakeResult(unsigned char floatFormat, IQxMemBlock* block, IQxUnknown** out) {
    *out = nullptr;
    CQxBlockView v(block);
    if (!v.Ok()) return keErrorCode_NoData;
    // Checked before creation, so that the caller gets the code of a bad payload; CreateInstance
    // itself does not look at the data.
    if (int32_t rc = CQxLogisticsAdditionData::CheckPayload(v.Data(), v.Size())) return rc;
    return CQxLogisticsAdditionData::CreateInstance(floatFormat, block, out) ? 0 : keErrorCode_AllocFailed;
}

bool MakeStatus(uint32_t status, IQxUnknown** out) {
    // The range is tested before the number is cast to the enumeration.
    if (status < 1 || status > 3) return false;
    return CQxLogisticsAdditionData::CreateInstance(IQxLogisticsAdditionData::EQxLogisticsStatus(status), out);
}

const SQxLogisticsBlockFactories kFactories{&MakeLaser, &CQxLogisticsObjInfoDataBlock::CreateInstance, &MakeResult,
                                            &MakeStatus};
}  // namespace

const SQxLogisticsBlockFactories& QxLogisticsBlockFactories() { return kFactories; }

SQxLogisticsCodeInfo* QxNewLogisticsCodes(uint32_t n) {
    // The parentheses zero the entries, so surfaces that were never set are null when FreeCodes
    // runs. Null comes back both for n = 0 and for a failed allocation.
    return n ? new (std::nothrow) SQxLogisticsCodeInfo[n]() : nullptr;
}

void QxFreeLogisticsObject(SQxLogisticsObjInfo& obj) {
    delete[] obj.pPoints;
    FreeCodes(obj.pCodeInfo1, obj.nCodeCount1);
    FreeCodes(obj.pCodeInfo2, obj.nCodeCount2);
    ReleaseSurface(obj.pClipSurface);
    // Clears the freed pointers too, so the object can be filled or freed again.
    obj = SQxLogisticsObjInfo{};
}

bool CQxLogisticsAdditionData::CreateInstance(unsigned char floatFormat, IQxMemBlock* block, IQxUnknown** out) {
    if (!out) return false;
    *out = nullptr;
    auto* a = new (std::nothrow) CQxLogisticsAdditionData();
    if (!a) return false;
    a->m_bFloat = floatFormat != 0;
    a->m_pSource = QxShare(block);
    *out = a;
    return true;
}

bool CQxLogisticsAdditionData::CreateInstance(EQxLogisticsStatus status, IQxUnknown** out) {
    if (!out) return false;
    *out = nullptr;
    auto* a = new (std::nothrow) CQxLogisticsAdditionData();
    if (!a) return false;
    a->m_eStatus = status;
    *out = a;
    return true;
}

int32_t CQxLogisticsAdditionData::CheckPayload(const uint8_t* data, uint64_t size) { return Walk(data, size, nullptr); }

CQxLogisticsAdditionData::~CQxLogisticsAdditionData() {
    for (SQxLogisticsObjInfo& o : m_Objects) QxFreeLogisticsObject(o);
}

void CQxLogisticsAdditionData::SetXOffset(double offset) {
    m_dXOffset = offset;
    m_bParsed = false;
}

SQxLogisticsObjInfo* CQxLogisticsAdditionData::GetLogisticsResult(int* count) {
    if (m_pSource && !m_bParsed) _Parse();
    const int n = m_pSource ? int(m_Objects.size()) : 0;
    if (count) *count = n;
    return n ? m_Objects.data() : nullptr;
}

void CQxLogisticsAdditionData::_Parse() {
    // Set before decoding, so a payload that cannot be read is not tried again until the offset
    // changes.
    m_bParsed = true;
    CQxBlockView v(m_pSource.get());
    std::vector<std::pair<uint64_t, uint32_t>> recs;
    if (!v.Ok() || Walk(v.Data(), v.Size(), &recs) != 0) recs.clear();
    // With an unchanged count the objects stay in place and keep their code lists and clip
    // surface, which are not filled here. Another count frees them all, and pointers returned
    // earlier become invalid.
    if (m_Objects.size() != recs.size()) {
        for (SQxLogisticsObjInfo& o : m_Objects) QxFreeLogisticsObject(o);
        m_Objects.assign(recs.size(), SQxLogisticsObjInfo{});
    }
    const uint8_t* d = v.Data();
    for (size_t i = 0; i < recs.size(); ++i) {
        SQxLogisticsObjInfo& o = m_Objects[i];
        const uint8_t* r = d + recs[i].first;
        o.nValue3 = U32(r + 12);
        o.nValue0 = U32(r);
        o.nValue1 = U32(r + 4);
        o.nValue2 = U32(r + 8);
        std::memcpy(o.sCorners, r + 16, sizeof(o.sCorners));
        // The corners were just copied afresh from the payload, so offsets do not add up over
        // repeated decoding.
        for (SQxLv3DPoint& c : o.sCorners) c.x += m_dXOffset;
        const uint32_t m = recs[i].second;
        // The point array is reused while its length fits. If the allocation fails, the count
        // becomes 0 and the object simply has no points.
        if (m != o.nPointCount || (m && !o.pPoints)) {
            delete[] o.pPoints;
            o.pPoints = m ? new (std::nothrow) SQxLv3DPoint[m] : nullptr;
            o.nPointCount = o.pPoints ? m : 0;
        }
        const uint8_t* p = r + kRecordHead;
        // Each point takes 16 bytes, of which the first 12 are read.
        for (uint32_t j = 0; j < o.nPointCount; ++j, p += kPointBytes) {
            SQxLv3DPoint& q = o.pPoints[j];
            if (m_bFloat) {
                q = {QxLumoBytes::F32(p), QxLumoBytes::F32(p + 4), QxLumoBytes::F32(p + 8)};
            } else {
                // The cast through int32_t keeps the sign: 0xFFFFFFFF becomes -1.0, not
                // 4294967295.0.
                q = {double(int32_t(U32(p))), double(int32_t(U32(p + 4))), double(int32_t(U32(p + 8)))};
            }
            q.x += m_dXOffset;
        }
    }
}
