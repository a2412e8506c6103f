// The object map of one part of the parcel program (push kind 3): u32 kind
// word, then kQxLogisticsMapEntries u32 entries from byte 4, the low half of
// the first entry being the part index. Copied once at creation; fixed after.
#pragma once
#include <array>

#include "device/QxLogisticsDataBlocks.h"
#include "kernel/QxUnknown.h"

class CQxLogisticsObjInfoDataBlock final : public IQxLogisticsObjInfoDataBlock {
public:
    // Bytes a payload needs.
    static constexpr uint64_t kPayloadBytes = 4 + 4ull * kQxLogisticsMapEntries;
    // Keeps a reference to the block. False and a null *out for a null block
    // or a payload shorter than kPayloadBytes (logged).
    static bool CreateInstance(IQxMemBlock* block, IQxDataBlock** out);

    uint32_t GetPartIndex() override { return m_nPartIndex; }
    const uint32_t* QueryObjectMap(uint32_t* count) override;

private:
    CQxLogisticsObjInfoDataBlock() = default;
    ~CQxLogisticsObjInfoDataBlock() override = default;

    CQxRef<IQxMemBlock> m_pSource;
    uint16_t m_nPartIndex = 0;
    std::array<uint32_t, kQxLogisticsMapEntries> m_Map{};  // copied: the payload may be unaligned
    uint32_t m_nEntries = kQxLogisticsMapEntries;
};
