/*
 * Changes the algorithm data of an attached sensor, working from a copy of the library table in
 * memory. The copy is loaded once per device; a library change edits it and then encodes it whole
 * into block 0. Kernel data, images and control blocks pass through one block writer that checks
 * the ranges, pads with zeros and reports progress. Free space is worked out from the ranges in
 * the table, so blocks of a dropped entry become reusable without being erased. Multi-device
 * updates read their block, change it and write it back, with separate helpers for board devices.
 */
#include "algo/QxEyeProductDataWriter.h"

#include <algorithm>
#include <cstring>

#include "algo/QxEyeAlgoLibUtils.h"
#include "algo/QxEyeProductDataReader.h"
#include "detect/QxDetectInterfaces.h"
#include "kernel/QxLogUtils.h"
#include "multidevice/QxMulDevDataReader.h"
#include "multidevice/QxMulDevFusionTypes.h"
#include "multidevice/QxMulDevRecord.h"

namespace U = QxEyeAlgoLibUtils;

namespace {
// Handed to OnWriteProgress, so a listener can tell kernel data from other writes.
constexpr int kKindKernel = 2, kKindOther = 4;

bool IsSensorType(uint32_t t) { return t >= keDeviceType_Lumo && t <= keDeviceType_LumotrixVariant; }
}  // namespace

bool CQxEyeProductDataWriter::CreateInstance(IQxEyeProductDataWriter** out) {
    if (!out) {
        QxLogUtils::PrintLog(1, "Invalid Param");
        return false;
    }
    return QxHandOut(new (std::nothrow) CQxEyeProductDataWriter(), out);
}

CQxEyeProductDataWriter::~CQxEyeProductDataWriter() { DetachDevice(); }

// Attaching the same device again keeps the loaded table and saves a read of block 0.
int CQxEyeProductDataWriter::AttachDevice(IQxDevice* device) {
    if (device != m_pDevice.get()) {
        m_bLoaded = false;  // a table belongs to the device it was read from
        m_vecTable.clear();
    }
    m_pDevice = QxShare(device);
    if (!device) {
        QxLogUtils::PrintLog(3, "Device Is Null");
        return -1;
    }
    // These bounds limit where QueryFreeRanges looks for space.
    device->QueryAlgoDataRange(m_nFirstBlock, m_nEndBlock);
    return 0;
}

// The table and m_bLoaded stay as they are. With no device held, the next one attached differs
// from the null pointer, and AttachDevice drops them then.
void CQxEyeProductDataWriter::DetachDevice() { m_pDevice.reset(); }

int CQxEyeProductDataWriter::WriteProductID(const unsigned char* id) {
    if (!m_pDevice || !IsSensorType(m_pDevice->GetDeviceType())) return keErrorCode_NotSupported;
    auto* eye = dynamic_cast<IQxEyeDevice*>(m_pDevice.get());
    if (!eye) return keErrorCode_NullParam;
    if (!id) return keErrorCode_NullParam;
    char text[17] = {};
    // Exactly 16 bytes are taken from id, which needs no terminator; the 17th byte of text
    // supplies it.
    std::memcpy(text, id, 16);
    return eye->WriteDeviceID(text);
}

int CQxEyeProductDataWriter::WriteKernelData(const unsigned char* data, uint32_t length,
                                             IQxEyeProductDataWriteProgressNotify* notify) {
    if (length != U::kKernelDataSize) return keErrorCode_KernelDataLength;
    if (!data) return keErrorCode_NullParam;
    // Range ends are exclusive: blocks 1 to 64 hold 64 x 4096 = 0x40000 bytes, just the length
    // demanded above, so nothing is padded.
    return _WriteBlockData(kKindKernel, data, length, {SQxBlockRange{1, 65}}, notify);
}

// Every method that edits the table or derives blocks from it must have it loaded first, or the
// next _WriteLibHead would replace the stored entries with an incomplete list. ClearInnerLib is
// the exception, as it wants an empty table.
int CQxEyeProductDataWriter::_ReadLibHead() {
    if (!QxIsEyeDevice(m_pDevice.get())) return keErrorCode_NotSupported;
    if (m_bLoaded) return 0;
    // Decoded into a local table, so a failed read leaves the member as it was.
    std::vector<SQxEyeInnerAlgoLibInfoEx> table;
    const int rc = QxReadInnerLibTable(m_pDevice.get(), table, true);
    // A block that does not decode (blank flash) starts an empty table; a
    // failed read leaves the table not loaded.
    if (rc != 0 && rc != keErrorCode_DataVersionError) {
        QxLogUtils::PrintLog(1, "Create Inner Lib Head Failed");
        return rc;
    }
    m_vecTable = std::move(table);
    m_bLoaded = true;
    return 0;
}

int CQxEyeProductDataWriter::_WriteLibHead() {
    if (!QxIsEyeDevice(m_pDevice.get())) return keErrorCode_NotSupported;
    std::vector<uint8_t> block;
    // Any version other than 3 is encoded as version 4. If the table does not fit, the error comes
    // before the device write and block 0 keeps its content.
    int rc = m_nVersion == 3 ? U::WriteInnerLibrary_v3(m_vecTable.data(), m_vecTable.size(), block)
                             : U::WriteInnerLibrary(m_vecTable.data(), m_vecTable.size(), block);
    if (rc == 0) rc = m_pDevice->WriteCustomData(0, block.data(), U::kBlockSize);
    if (rc != 0) QxLogUtils::PrintLog(1, "Create Inner Lib Head Failed");
    return rc;
}

// Sorts the used ranges and sweeps pos over the region, collecting the gaps. With region 65 to
// 1024 and used ranges {70, 80} and {75, 90}, the result is {65, 70} and {90, 1021}, a count of 5
// + 931 = 936.
int CQxEyeProductDataWriter::QueryFreeRanges(std::vector<SQxBlockRange>& free, uint32_t& count) {
    free.clear();
    count = 0;
    if (int rc = _ReadLibHead()) return rc;
    std::vector<SQxBlockRange> used;
    for (const auto& e : m_vecTable) used.insert(used.end(), e.vecRanges.begin(), e.vecRanges.end());
    // The two control blocks and the multi-device block appear in no table entry, so they are
    // marked used here; otherwise an image could be placed over them.
    used.push_back({U::kFunctionCtrlBlock, U::kMultiDevBlock + 1});
    std::sort(used.begin(), used.end(),
              [](const SQxBlockRange& a, const SQxBlockRange& b) { return a.nFirst < b.nFirst; });
    uint32_t pos = m_nFirstBlock;
    for (const SQxBlockRange& r : used) {
        if (r.nFirst > pos) free.push_back({pos, std::min(r.nFirst, m_nEndBlock)});
        // The maximum keeps pos from moving back when a range lies inside an earlier, longer one.
        pos = std::max(pos, r.nEnd);
        if (pos >= m_nEndBlock) break;
    }
    if (pos < m_nEndBlock) free.push_back({pos, m_nEndBlock});
    // An empty or inverted region yields a range whose first block is not below its end. It must
    // go before the sum, where the unsigned subtraction would wrap to a huge count.
    free.erase(std::remove_if(free.begin(), free.end(), [](const SQxBlockRange& r) { return r.nFirst >= r.nEnd; }),
               free.end());
    uint64_t n = 0;
    for (const SQxBlockRange& r : free) n += uint64_t(r.nEnd) - r.nFirst;
    count = uint32_t(std::min<uint64_t>(n, UINT32_MAX));
    return 0;
}

// endBlock is set even on failure, while freeBlocks is then 0.
int CQxEyeProductDataWriter::QueryFreeSpaceBlockCount(uint32_t& freeBlocks, uint32_t& endBlock) {
    std::vector<SQxBlockRange> free;
    const int rc = QueryFreeRanges(free, freeBlocks);
    endBlock = m_nEndBlock;
    return rc;
}

int CQxEyeProductDataWriter::QueryInnerLibInfo(SQxEyeInnerAlgoLibInfo* infos, uint32_t& count) {
    // The result is dropped: when loading fails, the table in memory is reported and the call
    // still returns 0.
    _ReadLibHead();
    if (infos)
        for (size_t i = 0; i < std::min<size_t>(count, m_vecTable.size()); ++i) infos[i] = m_vecTable[i].sInfo;
    count = uint32_t(m_vecTable.size());
    return 0;
}

// Places the image in free blocks, lowest first, and then enters it in the table. A stored library
// of the same name still counts as used during the search, so its replacement goes to other blocks
// and needs free space beside the old image. info.szMD5 must be the digest of exactly these size
// bytes: it is stored as given, and the reader refuses an image that does not match it.
int CQxEyeProductDataWriter::WriteInnerLib(const SQxEyeInnerAlgoLibInfo& info, const unsigned char* data, uint32_t size,
                                           uint32_t tableIndex, uint32_t controlWord,
                                           IQxEyeProductDataWriteProgressNotify* notify) {
    if (!data && size) return keErrorCode_NullParam;
    std::vector<SQxBlockRange> free;
    uint32_t freeBlocks = 0;
    // A table that cannot be loaded counts as no free space, so the call ends with
    // keErrorCode_InsufficientData.
    if (QueryFreeRanges(free, freeBlocks) != 0) freeBlocks = 0, free.clear();
    if (uint64_t(freeBlocks) * U::kBlockSize < size) {
        QxLogUtils::PrintLog(1, "Space Not Enough %d",
                             int(std::min<uint64_t>(uint64_t(freeBlocks) * U::kBlockSize, INT32_MAX)));
        return keErrorCode_InsufficientData;
    }
    // Rounds up to whole blocks: 10000 bytes need 3. With {65, 67} and {90, 1021} free, the loop
    // takes {65, 67} and {90, 91}. A size of 0 takes no range and is refused later by
    // _WriteBlockData.
    uint64_t need = (uint64_t(size) + U::kBlockSize - 1) / U::kBlockSize;
    std::vector<SQxBlockRange> ranges;
    for (const SQxBlockRange& r : free) {
        if (!need) break;
        const uint64_t len = uint64_t(r.nEnd) - r.nFirst;
        const uint64_t take = std::min(len, need);
        ranges.push_back({r.nFirst, uint32_t(r.nFirst + take)});
        need -= take;
    }
    // The table decoder refuses an entry with more ranges than this, so heavily scattered free
    // space can fail even when enough blocks are free.
    if (ranges.size() > U::kMaxRanges) return keErrorCode_InsufficientData;
    if (!ranges.empty() && ranges[0].nFirst > U::kMaxFirstBlock) {
        QxLogUtils::PrintLog(1, "First Block %u Above 0xFFFF", ranges[0].nFirst);
        return keErrorCode_InsufficientData;
    }
    SQxEyeInnerAlgoLibInfoEx entry;
    entry.sInfo = info;
    // A name that fills the field loses its last character. The search below uses the shortened
    // name, so writing it again finds the same entry.
    entry.sInfo.szName[sizeof entry.sInfo.szName - 1] = 0;
    entry.sInfo.szMD5[sizeof entry.sInfo.szMD5 - 1] = 0;
    entry.sInfo.nSize = size;
    entry.vecRanges = ranges;
    entry.nTableIndex = tableIndex;
    entry.nControlWord = controlWord;
    // The image goes out before the table that names it. If a block write fails, block 0 still
    // describes the old library, whose blocks were not touched.
    if (int rc = _WriteBlockData(kKindOther, data, size, ranges, notify)) return rc;
    auto it = std::find_if(m_vecTable.begin(), m_vecTable.end(), [&](const SQxEyeInnerAlgoLibInfoEx& e) {
        return strncmp(e.sInfo.szName, entry.sInfo.szName, sizeof e.sInfo.szName) == 0;
    });
    if (it != m_vecTable.end()) {
        // Replaced in place, the entry keeps its position in the table; its old blocks are free
        // from the next QueryFreeRanges on.
        it->sInfo = entry.sInfo;
        it->vecRanges = ranges;
        it->nTableIndex = tableIndex;
        it->nControlWord = controlWord;
    } else {
        m_vecTable.push_back(entry);
    }
    return _WriteLibHead();
}

int CQxEyeProductDataWriter::ClearInnerLib() {
    if (!QxIsEyeDevice(m_pDevice.get())) return keErrorCode_NotSupported;
    m_vecTable.clear();
    // Marks the empty table as loaded, so that a later call does not read the old one back. No
    // read is needed here, which lets this work on a table that cannot be read.
    m_bLoaded = true;
    return _WriteLibHead();
}

int CQxEyeProductDataWriter::RemoveInnerLib(const char* name) {
    if (!name) return keErrorCode_NullParam;
    if (int rc = _ReadLibHead()) return rc;
    auto it = std::find_if(m_vecTable.begin(), m_vecTable.end(), [&](const SQxEyeInnerAlgoLibInfoEx& e) {
        return strncmp(e.sInfo.szName, name, sizeof e.sInfo.szName) == 0;
    });
    if (it == m_vecTable.end()) return keErrorCode_ZeroDataLength;
    // Only the entry goes. The image's bytes stay on the sensor until another write takes their
    // blocks.
    m_vecTable.erase(it);
    return _WriteLibHead();
}

// Library changes write images and block 0 only, so this call must follow them for the
// algorithm-control block to match the table.
int CQxEyeProductDataWriter::WriteFunctionControlData(const uint32_t* idsA, uint16_t countA, const uint32_t* idsB,
                                                      uint16_t countB) {
    // The algorithm-control block comes from the stored table: load it first.
    if (int rc = _ReadLibHead()) return rc;
    std::vector<uint8_t> blocks(2 * U::kBlockSize);
    // Both blocks are encoded before either is written, so content that does not fit leaves the
    // stored pair alone. The range ends at kMultiDevBlock, exclusive, and so spares the
    // multi-device record.
    if (int rc = U::WriteFunctionControl(idsA, countA, idsB, countB, blocks.data())) return rc;
    if (int rc = U::WriteAlgoControl(m_vecTable, blocks.data() + U::kBlockSize)) return rc;
    return _WriteBlockData(kKindOther, blocks.data(), blocks.size(),
                           {SQxBlockRange{U::kFunctionCtrlBlock, U::kMultiDevBlock}}, nullptr);
}

// Spreads data over the ranges in order, one block per device write. All ranges and the total
// capacity are checked before the first write, but a device error midway leaves the earlier blocks
// written.
int CQxEyeProductDataWriter::_WriteBlockData(int kind, const unsigned char* data, uint64_t length,
                                             const std::vector<SQxBlockRange>& ranges,
                                             IQxEyeProductDataWriteProgressNotify* notify) {
    if (ranges.empty()) return keErrorCode_InsufficientData;
    uint64_t blocks = 0;
    for (const SQxBlockRange& r : ranges) {
        QxLogUtils::PrintLog(3, "%d~%d", int(r.nEnd), int(r.nFirst));
        if (r.nEnd < r.nFirst) return keErrorCode_InsufficientData;
        blocks += uint64_t(r.nEnd) - r.nFirst;
    }
    if (blocks * U::kBlockSize < length) return keErrorCode_InsufficientData;
    if (!QxIsEyeDevice(m_pDevice.get())) return keErrorCode_NotSupported;
    // The zero fill pads the last block: 5000 bytes in two blocks are followed by 3192 zeros.
    std::vector<uint8_t> buffer(size_t(blocks * U::kBlockSize), 0);
    if (length) std::memcpy(buffer.data(), data, size_t(length));
    uint32_t written = 0;
    for (const SQxBlockRange& r : ranges) {
        for (uint64_t b = r.nFirst; b < r.nEnd; ++b) {
            const int rc = m_pDevice->WriteCustomData(uint32_t(b * U::kBlockSize),
                                                      buffer.data() + uint64_t(written) * U::kBlockSize, U::kBlockSize);
            if (rc != 0) return rc;
            ++written;
            // written runs on across the ranges, so the last successful block reports written
            // equal to the total.
            if (notify) notify->OnWriteProgress(kind, written, uint32_t(blocks));
        }
    }
    return 0;
}

// Fills a whole block, because the callers change part of it and write all of it back.
int CQxEyeProductDataWriter::_ReadMulDevBlock(uint8_t* block) {
    if (QxIsBoardDevice(m_pDevice.get())) return QxReadBoardMulDevBlock(m_pDevice.get(), block);
    if (!m_pDevice || !IsSensorType(m_pDevice->GetDeviceType())) return keErrorCode_NotSupported;
    return m_pDevice->ReadCustomData(QxMulDevRecord::kBlockAddress, block, QxMulDevRecord::kBlockSize);
}

int CQxEyeProductDataWriter::_WriteMulDevBlock(const uint8_t* block) {
    if (QxIsBoardDevice(m_pDevice.get())) return QxWriteBoardMulDevBlock(m_pDevice.get(), block);
    return _WriteBlockData(kKindOther, block, QxMulDevRecord::kBlockSize,
                           {SQxBlockRange{U::kMultiDevBlock, U::kMultiDevBlock + 1}}, nullptr);
}

namespace {
// The stored record over a cleared one whose index is -1.
SQxCameraCalibrationExtData StoredRecord(const uint8_t* block) {
    SQxCameraCalibrationExtData rec;
    // The reset drops whatever a failed decode left in rec; WriteMulDevData recognises such a
    // record by its index of -1.
    if (QxMulDevRecord::ReadMultiDevInfo(block, QxMulDevRecord::kLabelOffset, rec) != 0) rec = {};
    return rec;
}
}  // namespace

// A null transform or range keeps the stored value, so the index can be changed alone. A board's
// range argument is ignored.
int CQxEyeProductDataWriter::WriteMulDevData(uint32_t index, const double transform[12], const double range[2]) {
    uint8_t block[QxMulDevRecord::kBlockSize];
    if (int rc = _ReadMulDevBlock(block)) return rc;
    SQxCameraCalibrationExtData rec = StoredRecord(block);
    if (transform) std::memcpy(rec.dMatrix, transform, sizeof rec.dMatrix);
    const bool board = QxIsBoardDevice(m_pDevice.get());
    // A board keeps its range; one that has none stored (erased, cleared or
    // unreadable) gets the open range, so its first record keeps its points.
    if (board && rec.nDeviceIdx == -1) rec.dYRange[0] = -kQxMulDevYRangeOpen, rec.dYRange[1] = kQxMulDevYRangeOpen;
    // Must come after the test for -1 above; set earlier, it would hide that a board had no
    // record, and the open range would not be filled in.
    rec.nDeviceIdx = int32_t(index);
    if (range && !board) std::memcpy(rec.dYRange, range, sizeof rec.dYRange);
    if (QxMulDevRecord::WriteMultiDevInfo(rec, block, QxMulDevRecord::kLabelOffset) != 0)
        return keErrorCode_WriteFailed;
    return _WriteMulDevBlock(block);
}

// Index, matrix and range are carried over from the stored record. With no record stored, the new
// one keeps the index -1 and so still counts as unassigned in WriteMulDevData.
int CQxEyeProductDataWriter::WriteOriOffsetVal(const double offset[3]) {
    if (!dynamic_cast<IQxEyeDevice*>(m_pDevice.get())) return keErrorCode_NotSupported;
    uint8_t block[QxMulDevRecord::kBlockSize];
    if (int rc = _ReadMulDevBlock(block)) return rc;
    SQxCameraCalibrationExtData rec = StoredRecord(block);
    if (offset) std::memcpy(rec.dOriOffset, offset, sizeof rec.dOriOffset);
    if (QxMulDevRecord::WriteMultiDevInfo(rec, block, QxMulDevRecord::kLabelOffset) != 0)
        return keErrorCode_WriteFailed;
    return _WriteMulDevBlock(block);
}

int CQxEyeProductDataWriter::WriteMulDevOrder(int order) {
    // The encoder below gets only the label area, so the bytes before kLabelOffset go back as they
    // were read.
    uint8_t block[QxMulDevRecord::kBlockSize];
    if (int rc = _ReadMulDevBlock(block)) return rc;
    // A rewrite keeps label 1 only.
    if (QxMulDevRecord::WriteMultiDevOrder(order, block + QxMulDevRecord::kLabelOffset, QxMulDevRecord::kLabelSize) !=
        0)
        return keErrorCode_WriteFailed;
    return _WriteMulDevBlock(block);
}
