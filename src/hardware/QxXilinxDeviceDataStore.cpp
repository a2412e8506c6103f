/*
 * Stores application parameters as length-prefixed, CRC-checked records, each in a primary and a
 * backup slot of the device's app data. Reads and writes of slots go through one cached window of
 * that storage, which is loaded on demand and written back after each change. A read falls back to
 * the backup slot and then rewrites the primary from it. The record buffer and the window are
 * shared state, so the public calls hold the lock while the private helpers rely on it being held.
 */
#include "hardware/QxXilinxDeviceDataStore.h"

#include <cstring>

#include "hardware/QxStorageAreas.h"
#include "kernel/QxVerifyUtils.h"

namespace {
// The length excludes the two-byte prefix, which the CRC covers as well.
uint16_t RecordCRC(const uint8_t* record, uint32_t length) {
    return QxVerifyUtils::CalcCRC16(record, 2 + size_t(length), 0xFFFF);
}
}  // namespace

bool CQxXilinxDeviceDataStore::CreateInstance(IQxLumotrixDevice* device, IQxDeviceAppDataStore** out) {
    return QxHandOut(new (std::nothrow) CQxXilinxDeviceDataStore(), out,
                     [&](CQxXilinxDeviceDataStore* t) { return t->_Init(device); });
}

CQxXilinxDeviceDataStore::~CQxXilinxDeviceDataStore() { delete[] m_pCache; }

// A null device is accepted here; the first read or write then fails in _Load with
// keErrorCode_NullParam.
bool CQxXilinxDeviceDataStore::_Init(IQxLumotrixDevice* device) {
    m_pCache = new uint8_t[kiCacheSize]();
    m_pDevice = device;
    return true;
}

int CQxXilinxDeviceDataStore::WriteAppParam(EQxDeviceAppDataParam key, const void* data, uint32_t length) {
    if (length > kiMaxRecord || (length && !data)) return keErrorCode_InvalidParam;
    if (key >= QxStorageAreas::kiAppParamKeys) return keErrorCode_InvalidParam;  // beyond its storage area
    std::lock_guard<std::mutex> g(m_Lock);
    // Little-endian layout: a 4-byte value gives 04 00, the value in bytes 2 to 5 and the CRC in
    // bytes 6 and 7.
    m_Record[0] = uint8_t(length);
    m_Record[1] = uint8_t(length >> 8);
    if (length) std::memcpy(m_Record + 2, data, length);
    uint16_t crc = RecordCRC(m_Record, length);
    m_Record[2 + length] = uint8_t(crc);
    m_Record[3 + length] = uint8_t(crc >> 8);
    // If the primary write fails, the backup slot is left untouched and can still serve reads.
    int rc = _CachedWrite(_SlotAddress(kiAppRuntimeData, key), m_Record, kiSlotSize);
    if (rc != 0) return rc;
    return _CachedWrite(_SlotAddress(kiAppRuntimeData_BackUp, key), m_Record, kiSlotSize);
}

int CQxXilinxDeviceDataStore::_ReadChecked(uint32_t address, uint32_t length) {
    int rc = _CachedRead(address, m_Record, kiSlotSize);
    if (rc != 0) return rc;
    uint32_t stored = uint32_t(m_Record[0] | (m_Record[1] << 8));
    // Checking against the caller's bounded length first keeps a corrupt stored length from
    // steering the CRC offset.
    if (stored != length) return keErrorCode_AppDataLengthMismatch;
    uint16_t crc = uint16_t(m_Record[2 + length] | (m_Record[3 + length] << 8));
    if (RecordCRC(m_Record, length) != crc) return keErrorCode_ChecksumMismatch;
    return 0;
}

int CQxXilinxDeviceDataStore::ReadAppParam(EQxDeviceAppDataParam key, void* data, uint32_t length) {
    if (length > kiMaxRecord || (length && !data)) return keErrorCode_InvalidParam;
    if (key >= QxStorageAreas::kiAppParamKeys) return keErrorCode_InvalidParam;  // beyond its storage area
    std::lock_guard<std::mutex> g(m_Lock);
    uint32_t primary = _SlotAddress(kiAppRuntimeData, key);
    if (_ReadChecked(primary, length) != 0) {
        // Any primary failure leads here, a length mismatch included; if both copies fail, the
        // caller gets the backup's error and its buffer stays unchanged.
        int rc = _ReadChecked(_SlotAddress(kiAppRuntimeData_BackUp, key), length);
        if (rc != 0) return rc;
        // Repair the primary copy from the good backup; its result is not ours.
        uint8_t copy[kiSlotSize];
        std::memcpy(copy, m_Record, kiSlotSize);
        (void)_CachedWrite(primary, copy, kiSlotSize);
        std::memcpy(m_Record, copy, kiSlotSize);
    }
    if (length) std::memcpy(data, m_Record + 2, length);
    return 0;
}

bool CQxXilinxDeviceDataStore::_Holds(uint32_t address) const {
    if (m_nCacheBase == 0xFFFFFFFF) return false;
    // Sums are 64-bit so that a sector near the top of the address range cannot wrap.
    uint64_t sector = address - address % kiSectorSize;
    return m_nCacheBase <= sector && sector + kiSectorSize <= uint64_t(m_nCacheBase) + m_nCacheSize;
}

int CQxXilinxDeviceDataStore::_Load(uint32_t address) {
    if (_Holds(address)) return 0;
    if (!m_pDevice) return keErrorCode_NullParam;
    // A dirty window that could not be written is lost when it is replaced.
    uint32_t base = address - address % kiSectorSize;
    int rc = m_pDevice->ReadAppData(base, m_pCache, m_nCacheSize);
    if (rc != 0) {
        // The read may have overwritten part of the buffer, so the window is marked as holding
        // nothing.
        m_nCacheBase = 0xFFFFFFFF;
        return rc;
    }
    m_nCacheBase = base;
    m_bDirty = false;
    // An inverted range means no dirty sector: a first write in sector 3 turns it into 3..3.
    m_nFirstDirty = 99999;
    m_nLastDirty = -99999;
    return 0;
}

int CQxXilinxDeviceDataStore::_CachedRead(uint32_t address, uint8_t* data, uint32_t length) {
    if (length > kiCacheSize) return keErrorCode_InvalidParam;
    int rc = _Load(address);
    if (rc != 0) return rc;
    uint64_t off = uint64_t(address) - m_nCacheBase;
    if (off + length > m_nCacheSize) return keErrorCode_OutOfRange;
    std::memcpy(data, m_pCache + off, length);
    return 0;
}

int CQxXilinxDeviceDataStore::_CachedWrite(uint32_t address, const uint8_t* data, uint32_t length) {
    if (length > kiCacheSize) return keErrorCode_InvalidParam;
    int rc = _Load(address);
    if (rc != 0) return rc;
    uint64_t off = uint64_t(address) - m_nCacheBase;
    if (off + length > m_nCacheSize) return keErrorCode_OutOfRange;
    std::memcpy(m_pCache + off, data, length);
    int32_t sector = int32_t(off / kiSectorSize);
    if (sector < m_nFirstDirty) m_nFirstDirty = sector;
    if (sector > m_nLastDirty) m_nLastDirty = sector;
    m_bDirty = true;
    return _Flush();
}

int CQxXilinxDeviceDataStore::_Flush() {
    if (m_nCacheBase == 0xFFFFFFFF || !m_bDirty) return 0;
    uint32_t from = uint32_t(m_nFirstDirty) * kiSectorSize;
    uint32_t bytes = uint32_t(m_nLastDirty - m_nFirstDirty + 1) * kiSectorSize;
    int rc = m_pDevice->WriteAppData(m_nCacheBase + from, m_pCache + from, bytes);
    // The dirty range survives a failure, so the next write within this window sends those sectors
    // again.
    if (rc != 0) return rc;
    m_bDirty = false;
    m_nFirstDirty = 99999;
    m_nLastDirty = -99999;
    return 0;
}
