/*
 * Answers read requests from the custom-data area of an attached sensor. Each library request
 * decodes the table in block 0 afresh; an image is then gathered from its block ranges into one
 * buffer and reaches the caller only after its MD5 digest matches. The table read is shared with
 * the writer, which turns on its retries, while the reader makes a single attempt. Multi-device
 * requests pass to a member reader that is attached and detached together with the device, except
 * for the origin offset, which is decoded here under the device lock.
 */
#include "algo/QxEyeProductDataReader.h"

#include <algorithm>
#include <cstring>

#include "algo/QxEyeAlgoLibUtils.h"
#include "detect/QxDetectInterfaces.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxVerifyUtils.h"
#include "multidevice/QxMulDevRecord.h"

namespace U = QxEyeAlgoLibUtils;

namespace {
constexpr int kSensorRetry = -10014;
// Bit 5 of the valid mask, the same number as the text index below.
constexpr uint32_t kProductIdFlag = 0x20;
constexpr int kProductIdText = 5;  // the version text that holds the product id
}  // namespace

// A null device gives false, so callers pass their held pointer without testing it first.
bool QxIsEyeDevice(IQxDevice* device) {
    if (!device || !dynamic_cast<IQxEyeDevice*>(device)) return false;
    const uint32_t t = device->GetDeviceType();
    return t >= keDeviceType_Nubra && t <= keDeviceType_LumotrixVariant;
}

int QxReadInnerLibTable(IQxDevice* device, std::vector<SQxEyeInnerAlgoLibInfoEx>& table, bool retry) {
    table.clear();
    if (!QxIsEyeDevice(device)) return keErrorCode_NotSupported;
    std::vector<uint8_t> block(U::kBlockSize);
    int rc = 0, tries = 0;
    // Only kSensorRetry is worth another attempt; any other code ends the loop at once. Results of
    // -10014, -10014, 0 leave tries at 3 and log 2 failed times.
    do {
        rc = device->ReadCustomData(0, block.data(), U::kBlockSize);
        ++tries;
    } while (retry && rc == kSensorRetry && tries < 3);
    if (retry && rc != 0) QxLogUtils::PrintLog(1, "Device %p: Execute Failed: %d", static_cast<void*>(device), rc);
    if (retry && rc == 0 && tries > 1)
        QxLogUtils::PrintLog(2, "Device %p: Failed Times %d", static_cast<void*>(device), tries - 1);
    if (rc != 0) return rc;
    uint32_t first = U::kDefaultFirstBlock, end = U::kDefaultEndBlock;
    device->QueryAlgoDataRange(first, end);
    rc = U::ReadInnerLibrary(block.data(), block.size(), table, first, end);
    if (rc == keErrorCode_AlgoRangeDataError) {
        QxLogUtils::PrintLog(1, "Error Lib Range");
        rc = 0;
    }
    return rc;
}

bool CQxEyeProductDataReader::CreateInstance(IQxEyeProductDataReader** out) {
    if (!out) {
        QxLogUtils::PrintLog(1, "Invalid Param");
        return false;
    }
    return QxHandOut(new (std::nothrow) CQxEyeProductDataReader(), out);
}

CQxEyeProductDataReader::~CQxEyeProductDataReader() { DetachDevice(); }

// The new pointer replaces the held one in both places even when it is null; -1 then only reports
// that nothing is attached.
int CQxEyeProductDataReader::AttachDevice(IQxDevice* device) {
    m_pDevice = QxShare(device);
    m_MulDev.AttachDevice(device);
    return device ? 0 : -1;
}

void CQxEyeProductDataReader::DetachDevice() {
    m_MulDev.DetachDevice();
    m_pDevice.reset();
}

int CQxEyeProductDataReader::ReadProductID(unsigned char id[16]) {
    const uint32_t t = m_pDevice ? m_pDevice->GetDeviceType() : 0;
    auto* eye = dynamic_cast<IQxEyeDevice*>(m_pDevice.get());
    if (!eye || t < keDeviceType_Lumo || t > keDeviceType_LumotrixVariant) return keErrorCode_NotSupported;
    if (!id) return keErrorCode_NullParam;
    SQxLvVersionInfo v{};
    if (int rc = eye->GetVersion(v)) return rc;
    // With the flag clear the call still returns 0 and id keeps its former bytes, so a caller
    // should preset it. The 16 bytes are copied without a terminator.
    if (v.nValidMask & kProductIdFlag) std::memcpy(id, v.szText[kProductIdText], 16);
    return 0;
}

int CQxEyeProductDataReader::ReadKernelData(unsigned char* buffer, uint32_t& length) {
    if (!m_pDevice) return keErrorCode_NotSupported;
    uint32_t got = length;
    return m_pDevice->ReadData(keOpDataType_KernelData, buffer, length, &got);
}

int CQxEyeProductDataReader::_ReadTable() { return QxReadInnerLibTable(m_pDevice.get(), m_vecTable, false); }

// Works in two calls: a null buffer returns the image size in length, then a buffer of at least
// that size receives the image. A name without an entry returns 0 and leaves length and buffer
// unchanged.
int CQxEyeProductDataReader::ReadInnerLib(const char* name, unsigned char* buffer, uint32_t& length) {
    if (!QxIsEyeDevice(m_pDevice.get())) return keErrorCode_NotSupported;
    if (!name) return keErrorCode_NullParam;
    if (int rc = _ReadTable()) return rc;
    auto it = std::find_if(m_vecTable.begin(), m_vecTable.end(), [&](const SQxEyeInnerAlgoLibInfoEx& e) {
        return strncmp(e.sInfo.szName, name, sizeof e.sInfo.szName) == 0;
    });
    if (it == m_vecTable.end()) return 0;
    const uint32_t size = it->sInfo.nSize;
    if (!buffer) {
        length = size;
        return 0;
    }
    if (length < size) return keErrorCode_BufferTooSmall;
    // The ranges were checked to hold exactly the blocks of the image.
    uint64_t blocks = 0;
    for (const SQxBlockRange& r : it->vecRanges) blocks += uint64_t(r.nEnd) - r.nFirst;
    // Whole blocks are read, so the buffer is rounded up: an image of 5000 bytes in two blocks
    // needs 8192.
    std::vector<uint8_t> scratch(size_t(blocks * U::kBlockSize));
    uint64_t at = 0;
    for (const SQxBlockRange& r : it->vecRanges) {
        const uint64_t n = (uint64_t(r.nEnd) - r.nFirst) * U::kBlockSize;
        // The ranges are joined in table order, which is the order of the image's bytes. The
        // return code is not looked at; the digest comparison below decides whether the bytes are
        // the stored image.
        m_pDevice->ReadCustomData(uint32_t(uint64_t(r.nFirst) * U::kBlockSize), scratch.data() + at, uint32_t(n));
        at += n;
    }
    if (scratch.size() < size) return keErrorCode_BufferTooSmall;
    char md5[33] = {};
    QxVerifyUtils::SQxMD5Context* ctx = QxVerifyUtils::BeginCalcMD5(size);
    // Only the first size bytes are hashed, since the rest of the last block is padding.
    QxVerifyUtils::CalcMD5(ctx, scratch.data(), size);
    QxVerifyUtils::EndCalcMD5(ctx, md5);
    if (!QxVerifyUtils::IsSameMD5(md5, it->sInfo.szMD5)) {
        QxLogUtils::PrintLog(3, "MD5 No Match");
        return keErrorCode_MD5Mismatch;
    }
    std::memcpy(buffer, scratch.data(), size);
    return 0;
}

// count goes in as the capacity of infos and comes back as the number of entries: a capacity of 2
// with 5 entries copies 2 and returns 5. Without a sensor device the table read last is reported.
int CQxEyeProductDataReader::ReadInnerLibInfo(SQxEyeInnerAlgoLibInfo* infos, uint32_t& count) {
    if (QxIsEyeDevice(m_pDevice.get()))
        if (int rc = _ReadTable()) return rc;
    if (infos)
        for (size_t i = 0; i < std::min<size_t>(count, m_vecTable.size()); ++i) infos[i] = m_vecTable[i].sInfo;
    count = uint32_t(m_vecTable.size());
    return 0;
}

int CQxEyeProductDataReader::GetMultiDeviceIdx(double transform[12]) { return m_MulDev.GetMultiDeviceIdx(transform); }

int CQxEyeProductDataReader::ReadOriOffsetVal(double offset[3]) {
    auto* eye = dynamic_cast<IQxEyeDevice*>(m_pDevice.get());
    if (!eye || !offset) return -1;
    // The device information and the block are both read under the lock. There is no return before
    // UnLockDevice, so each failure is carried in rc instead.
    m_pDevice->LockDevice();
    const SQxLvEyeDeviceInfoEx* info = m_pDevice->GetDeviceInfo();
    int rc = info && info->nHardwareVersion > 5 ? 0 : keErrorCode_NotSupported;
    uint8_t block[QxMulDevRecord::kBlockSize];
    if (rc == 0) rc = m_pDevice->ReadCustomData(QxMulDevRecord::kBlockAddress, block, sizeof block);
    if (rc == 0) {
        SQxCameraCalibrationExtData rec;
        // A block without a readable label record gives a zero offset and success; a failed read
        // leaves offset untouched.
        if (QxMulDevRecord::ReadMultiDevInfo(block, QxMulDevRecord::kLabelOffset, rec) == 0)
            std::memcpy(offset, rec.dOriOffset, sizeof rec.dOriOffset);
        else
            std::fill(offset, offset + 3, 0.0);
    }
    m_pDevice->UnLockDevice();
    return rc;
}

int CQxEyeProductDataReader::ReadMultiDeviceYRange(double range[2]) { return m_MulDev.ReadMultiDeviceYRange(range); }

int CQxEyeProductDataReader::ReadMultiDeviceOrder(int& order) { return m_MulDev.ReadMultiDeviceOrder(order); }
