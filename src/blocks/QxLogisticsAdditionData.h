// The logistics addition data of one laser line: its work status and, on the
// line that ends an object, the object results the sensor pushed (kind 2),
// parsed on the first query into SQxLogisticsObjInfo records.
//
// Kind-2 payload (little-endian): u32 kind word, u32 result index (paired with
// the part index of a laser line), u32 object count N, then N records of
// 212 + 16 M bytes: 4 x u32 w0..w3, 8 corner points of 3 doubles, u32 point
// count M, M points of 16 bytes (x, y, z as float or as i32 without scaling,
// 4 bytes not read). N and every M are walked against the bytes present.
//
// Ownership of a record's parts: the point array (new[]), the two code lists
// (QxNewLogisticsCodes) with their surfaces, and the clip surface belong to
// this object and are freed with it; the logistics detector attaches codes
// and clips to the records and leaves them here. No lock: one thread at a
// time.
#pragma once
#include <vector>

#include "device/QxLogisticsDataBlocks.h"
#include "kernel/QxUnknown.h"

class CQxLogisticsAdditionData final : public IQxLogisticsAdditionData {
public:
    // Object results over a kind-2 payload (a null block yields no objects),
    // status 3; keeps a reference to the block.
    static bool CreateInstance(unsigned char floatFormat, IQxMemBlock* block, IQxUnknown** out);
    // A bare status without objects.
    static bool CreateInstance(EQxLogisticsStatus status, IQxUnknown** out);
    // 0 when every record of the payload (size bytes from the kind word)
    // lies inside it; else keErrorCode_DataTooShort, logged with the record.
    static int32_t CheckPayload(const uint8_t* data, uint64_t size);

    EQxLogisticsStatus GetWorkStatus() override { return m_eStatus; }
    bool IsResetOffset() override { return m_bResetOffset; }
    void ResetOffset() override { m_bResetOffset = true; }
    void SetXOffset(double offset) override;
    SQxLogisticsObjInfo* GetLogisticsResult(int* count) override;

private:
    CQxLogisticsAdditionData() = default;
    ~CQxLogisticsAdditionData() override;
    void _Parse();

    EQxLogisticsStatus m_eStatus = keLogisticsStatus_ObjectEnd;
    std::vector<SQxLogisticsObjInfo> m_Objects;
    CQxRef<IQxMemBlock> m_pSource;
    bool m_bParsed = false;
    bool m_bResetOffset = false;
    double m_dXOffset = 0.0;
    bool m_bFloat = false;
};

// A zeroed list of n codes for a record (null for 0), freed by the record.
SQxLogisticsCodeInfo* QxNewLogisticsCodes(uint32_t n);
// Frees what a record owns (points, codes and their surfaces, clip surface)
// and zeroes it.
void QxFreeLogisticsObject(SQxLogisticsObjInfo& obj);

// The makers the device reaches through its services.
const SQxLogisticsBlockFactories& QxLogisticsBlockFactories();
