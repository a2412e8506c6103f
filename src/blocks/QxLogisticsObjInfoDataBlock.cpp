/*
 * Validates an object-map payload and copies its entries into an array of the object, so queries
 * hand out aligned words that live as long as the object does.
 */
#include "blocks/QxLogisticsObjInfoDataBlock.h"

#include <cstring>

#include "device/QxBlockView.h"
#include "device/QxLumoBytes.h"
#include "kernel/QxLogUtils.h"

bool CQxLogisticsObjInfoDataBlock::CreateInstance(IQxMemBlock* block, IQxDataBlock** out) {
    if (!out) return false;
    *out = nullptr;
    if (!block) return false;
    CQxBlockView v(block);
    if (!v.Ok() || v.Size() < kPayloadBytes) {
        QxLogUtils::PrintLog(3, "Logistics Object Map Too Short %u", v.Size());
        return false;
    }
    auto* b = new (std::nothrow) CQxLogisticsObjInfoDataBlock();
    if (!b) return false;
    b->m_pSource = QxShare(block);
    // Bytes 4 and 5 serve twice: a first entry of 0x00030007 gives part index 7 and still stands
    // whole in the map.
    b->m_nPartIndex = QxLumoBytes::U16(v.Data() + 4);
    // A copy: the payload window need not be aligned for u32 reads.
    std::memcpy(b->m_Map.data(), v.Data() + 4, 4ull * kQxLogisticsMapEntries);
    *out = b;
    return true;
}

const uint32_t* CQxLogisticsObjInfoDataBlock::QueryObjectMap(uint32_t* count) {
    if (count) *count = m_nEntries;
    return m_Map.data();
}
