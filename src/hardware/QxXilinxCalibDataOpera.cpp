#include "hardware/QxXilinxCalibDataOpera.h"

#include <cstring>
#include <vector>

#include "device/QxRegisterFamily.h"

namespace {
using QxDevReg::kRef3D;
constexpr uint32_t kRecordWritten = 0x2;
}  // namespace

bool CQxXilinxCalibDataOpera::CreateInstance(uint32_t projectType, uint32_t linkSpeed, IQxDeviceCmdChannel* ch,
                                             IQxDeviceAppDataStore* store, const SQxVideoResolution& res,
                                             uint32_t capability, IQxDeviceCalibDataOpera** out) {
    if (out) *out = nullptr;
    if (!ch) return false;
    return QxHandOut(new (std::nothrow) CQxXilinxCalibDataOpera(), out, [&](CQxXilinxCalibDataOpera* p) {
        p->m_nProjectType = projectType;
        p->m_nLinkSpeed = linkSpeed;
        p->m_pCh = ch;
        p->m_pStore = store;
        p->m_sResolution = res;
        p->m_nCapability = capability;
        (void)p->_ReadIndex();  // the index stays 0 when it cannot be read
        return true;
    });
}

bool CQxXilinxCalibDataOpera::PackRecord(const uint8_t* data, uint32_t n, uint8_t* area, uint32_t areaSize) {
    if (uint64_t(n) + 16 > areaSize || (n && !data)) return false;
    std::memset(area, 0, areaSize);
    uint32_t len = 4 + n, version = 1;
    std::memcpy(area, "QXDB", 4);
    std::memcpy(area + 4, &len, 4);
    std::memcpy(area + 8, &version, 4);
    if (n) std::memcpy(area + 12, data, n);
    std::memcpy(area + 12 + n, "QXDE", 4);
    return true;
}

int CQxXilinxCalibDataOpera::UnpackRecord(const uint8_t* area, uint32_t areaSize, const uint8_t** data, uint32_t* n) {
    if (areaSize < 16 || std::memcmp(area, "QXDB", 4) != 0) return -1;
    uint32_t len, version;
    std::memcpy(&len, area + 4, 4);
    std::memcpy(&version, area + 8, 4);
    // The end marker must lie inside the area, and the length covers the version.
    if (len < 4 || uint64_t(len) + 12 > areaSize) return -1;
    if (std::memcmp(area + 8 + len, "QXDE", 4) != 0) return -1;
    if (version != 1) return -1;
    *data = area + 12;
    *n = len - 4;
    return 0;
}

int CQxXilinxCalibDataOpera::_ReadIndex() {
    uint8_t area[kiCalibIndexSize];
    int rc = m_pCh->ReadCustomData(kiCalibIndexAddr, area, sizeof(area), nullptr, 0, 14);
    if (rc != 0) return rc;
    const uint8_t* d = nullptr;
    uint32_t n = 0;
    if (UnpackRecord(area, sizeof(area), &d, &n) != 0 || n < 4) return -1;
    std::memcpy(&m_nCalibIndex, d, 4);
    return 0;
}

int CQxXilinxCalibDataOpera::_WriteIndex() {
    uint8_t area[kiCalibIndexSize];
    PackRecord(reinterpret_cast<const uint8_t*>(&m_nCalibIndex), 4, area, sizeof(area));
    return m_pCh->WriteCustomData(kiCalibIndexAddr, area, sizeof(area), nullptr, 0, 13, 0);
}

int CQxXilinxCalibDataOpera::WriteRef3D(const SQxLv3DPoint& p) { return QxReg::SetBytes(*m_pCh, kRef3D, &p); }

int CQxXilinxCalibDataOpera::ReadRef3D(SQxLv3DPoint& p) {
    SQxLv3DPoint v;
    int rc = QxReg::GetBytes(*m_pCh, kRef3D, &v);
    if (rc == 0) p = v;
    return rc;
}

int CQxXilinxCalibDataOpera::WriteCalibData(const unsigned char* data, uint32_t n) {
    if (n > kiMaxCalibData) return -1;
    std::vector<uint8_t> area(kiCalibRecordSize);
    if (!PackRecord(data, n, area.data(), kiCalibRecordSize)) return -1;
    int rc = m_pCh->WriteCustomData(kiCalibRecordAddr, area.data(), kiCalibRecordSize, nullptr, 0, 13, 0);
    if (rc == 0) {
        m_nCalibIndex |= kRecordWritten;
        (void)_WriteIndex();
    }
    return rc;
}

int CQxXilinxCalibDataOpera::ReadCalibData(unsigned char* buffer, uint32_t n) {
    std::vector<uint8_t> area(kiCalibRecordSize);
    int rc = m_pCh->ReadCustomData(kiCalibRecordAddr, area.data(), kiCalibRecordSize, nullptr, 0, 14);
    if (rc != 0) return rc;
    const uint8_t* d = nullptr;
    uint32_t stored = 0;
    if (UnpackRecord(area.data(), kiCalibRecordSize, &d, &stored) != 0) return -1;
    if (n > stored || (n && !buffer)) return -1;
    if (n) std::memcpy(buffer, d, n);
    return 0;
}
