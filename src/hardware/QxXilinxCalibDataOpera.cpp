/*
 * Moves calibration data between the host and a sensor over one command channel: bulk data through
 * _WriteArea and _ReadArea, quick map reads through _FetchMap, and small values through registers.
 * The record and the index travel in a frame that PackRecord builds and UnpackRecord checks. The
 * index is shared state: it is read at creation, gains a bit after a successful write of a stereo
 * map, the record or the map description, and is then written back. Map writes also use the
 * protect time stamp and the cache file names, so both must be set before the write they are meant
 * for.
 */
#include "hardware/QxXilinxCalibDataOpera.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "device/QxMapCacheFile.h"
#include "device/QxRegisterFamily.h"
#include "kernel/QxLogUtils.h"
#include "link/QxXilinxEyeInnerUtils.h"

namespace {
using namespace QxDevReg;
constexpr uint32_t kWrite = keXilinxCommand_WriteData, kRead = keXilinxCommand_ReadData,
                   kStorage = keXilinxCommand_DataStorage;
constexpr uint32_t kFastSpeed = 1000;  // the link speed at which maps come by map-data request
}  // namespace

bool CQxXilinxCalibDataOpera::CreateInstance(uint32_t projectType, uint32_t linkSpeed, IQxDeviceCmdChannel* ch,
                                             IQxDeviceAppDataStore* store, const SQxVideoResolution& res,
                                             uint32_t capability, IQxDeviceCalibDataOpera** out) {
    // Cleared here because the null-channel return below never reaches QxHandOut.
    if (out) *out = nullptr;
    if (!ch) return false;
    return QxHandOut(new (std::nothrow) CQxXilinxCalibDataOpera(), out, [&](CQxXilinxCalibDataOpera* p) {
        p->m_nProjectType = projectType;
        p->m_nLinkSpeed = linkSpeed;
        // The channel and the store are kept as plain pointers without a reference, so the channel
        // must outlive this object. It has to be set before _ReadIndex, which reads through it.
        p->m_pCh = ch;
        p->m_pStore = store;
        p->m_sResolution = res;
        p->m_nCapability = capability;
        (void)p->_ReadIndex();  // the index stays 0 when it cannot be read
        return true;
    });
}

bool CQxXilinxCalibDataOpera::PackRecord(const uint8_t* data, uint32_t n, uint8_t* area, uint32_t areaSize) {
    // The 16 bytes are two markers, the length and the version. The sum is taken in 64 bits
    // because in 32 bits an n of 0xFFFFFFF8 would wrap to 8 and pass. A refused call leaves the
    // area untouched.
    if (uint64_t(n) + 16 > areaSize || (n && !data)) return false;
    // Clearing the whole area first gives the zero tail after the end marker; data must therefore
    // not point into area.
    std::memset(area, 0, areaSize);
    // The length counts the version field as well as the data. For n = 1007 it is 1011, and the
    // end marker takes bytes 1019 to 1022 of the record. Both integers are stored in the host's
    // byte order.
    uint32_t len = 4 + n, version = 1;
    std::memcpy(area, "QXDB", 4);
    std::memcpy(area + 4, &len, 4);
    std::memcpy(area + 8, &version, 4);
    if (n) std::memcpy(area + 12, data, n);
    std::memcpy(area + 12 + n, "QXDE", 4);
    return true;
}

// On success *data points into area, so it is valid only as long as that buffer is. Both outputs
// are set only after every check has passed.
int CQxXilinxCalibDataOpera::UnpackRecord(const uint8_t* area, uint32_t areaSize, const uint8_t** data, uint32_t* n) {
    if (areaSize < 16 || std::memcmp(area, "QXDB", 4) != 0) return -1;
    uint32_t len, version;
    std::memcpy(&len, area + 4, 4);
    std::memcpy(&version, area + 8, 4);
    // The end marker must lie inside the area, and the length covers the version.
    if (len < 4 || uint64_t(len) + 12 > areaSize) return -1;
    // The length starts counting at offset 8, where the version lies, so the marker sits at 8 +
    // len. With 4 data bytes len is 8 and the marker is at 16.
    if (std::memcmp(area + 8 + len, "QXDE", 4) != 0) return -1;
    if (version != 1) return -1;
    *data = area + 12;
    *n = len - 4;
    return 0;
}

// ---------------------------------------------------------------- areas

int CQxXilinxCalibDataOpera::_WriteArea(SArea area, const unsigned char* data, uint32_t n, uint64_t stamp) {
    if (n && !data) return keErrorCode_NullParam;
    // A file id of 0 keeps an area on address access even when the sensor has the file-id
    // capability; the record, the description and the index rely on this.
    if (area.fileId && (m_nCapability & kiCapFileId)) {
        const uint32_t prefix = 1;
        return m_pCh->WriteCustomData(area.fileId, data, n, &prefix, 4, kStorage, stamp);
    }
    return m_pCh->WriteCustomData(area.address, data, n, nullptr, 0, kWrite, stamp);
}

int CQxXilinxCalibDataOpera::_ReadArea(SArea area, unsigned char* buffer, uint32_t n) {
    if (n && !buffer) return keErrorCode_NullParam;
    if (area.fileId && (m_nCapability & kiCapFileId)) {
        const uint32_t prefix = 2;
        return m_pCh->ReadCustomData(area.fileId, buffer, n, &prefix, 4, kStorage);
    }
    return m_pCh->ReadCustomData(area.address, buffer, n, nullptr, 0, kRead);
}

// Project type 3 keeps its maps in other places than the remaining types, so reads and writes must
// both take the area from here to meet at the same bytes.
CQxXilinxCalibDataOpera::SArea CQxXilinxCalibDataOpera::_MapArea(bool first) const {
    if (m_nProjectType == 3) return first ? SArea{0x6000000, 8} : SArea{0x8000000, 9};
    return first ? SArea{0x1000000, 1} : SArea{0x3000000, 2};
}

// Any failure leaves m_nCalibIndex as it was, which at creation means 0: no map, record or
// description is then reported as present.
int CQxXilinxCalibDataOpera::_ReadIndex() {
    uint8_t area[kiCalibIndexSize];
    int rc = _ReadArea({kiCalibIndexAddr, 0}, area, sizeof(area));
    if (rc != 0) return rc;
    const uint8_t* d = nullptr;
    uint32_t n = 0;
    // Taken over only when the whole frame holds.
    if (UnpackRecord(area, sizeof(area), &d, &n) != 0 || n < 4) return -1;
    std::memcpy(&m_nCalibIndex, d, 4);
    return 0;
}

int CQxXilinxCalibDataOpera::_WriteIndex() {
    uint8_t area[kiCalibIndexSize];
    // The result needs no check: 4 data bytes and 16 of framing always fit the 512-byte area.
    PackRecord(reinterpret_cast<const uint8_t*>(&m_nCalibIndex), 4, area, sizeof(area));
    return _WriteArea({kiCalibIndexAddr, 0}, area, sizeof(area), 0);
}

int CQxXilinxCalibDataOpera::_FetchMap(uint32_t which, unsigned char* buffer, uint32_t n) {
    if (n && !buffer) return keErrorCode_NullParam;
    const uint32_t request[2] = {1, which};
    return QxReg::WithReply(*m_pCh, keXilinxCommand_GetMapData, request, sizeof(request),
                            [&](const uint8_t* data, uint32_t size) {
                                // The reply may be longer or shorter than the buffer. A shorter
                                // one still counts as success and leaves the end of the buffer
                                // unchanged.
                                const uint32_t k = std::min(n, size);
                                if (k) std::memcpy(buffer, data, k);
                                return 0;
                            });
}

// ---------------------------------------------------------------- maps

int CQxXilinxCalibDataOpera::WriteMap(bool first, const unsigned char* data, uint32_t n) {
    // The limit is 8 bytes per pixel of the resolution, for example 4,000,000 bytes at 1000 x 500.
    // Project type 3 is not held to it.
    if (m_nProjectType != 3 && n > _MapLimit()) return keErrorCode_ResponseLengthMismatch;
    int rc = _WriteArea(_MapArea(first), data, n, m_nProtectTimeStamp);
    if (rc == 0) {
        // The bit is set only once the map data is written, so the index does not announce a map
        // whose write failed. The result of the index write is ignored, and the caller sees only
        // that of the map.
        m_nCalibIndex |= kiIndexMap;
        (void)_WriteIndex();
        QxMapCacheFile::Remove(m_szStereoCache);  // the cache no longer holds the sensor's maps
    }
    return rc;
}

int CQxXilinxCalibDataOpera::ReadMap(bool first, unsigned char* buffer, uint32_t n) {
    return _ReadArea(_MapArea(first), buffer, n);
}

int CQxXilinxCalibDataOpera::FastGetMapData(bool first, unsigned char* buffer, uint32_t n) {
    // Request numbers 1 and 2 name the stereo maps; ReadRGBMap uses 3 for the colour map.
    return _FetchMap(first ? 1 : 2, buffer, n);
}

int CQxXilinxCalibDataOpera::WriteCMap(bool first, const unsigned char* data, uint32_t n) {
    // The capability is tested before the size, so a sensor without C-maps gives
    // keErrorCode_NotSupported for any n. C-map writes change neither the index nor a cache file.
    if (!(m_nCapability & kiCapCMap)) return keErrorCode_NotSupported;
    if (n > _MapLimit()) return keErrorCode_ResponseLengthMismatch;
    return _WriteArea(first ? SArea{0xE000000, 3} : SArea{0xF000000, 4}, data, n, m_nProtectTimeStamp);
}

int CQxXilinxCalibDataOpera::ReadCMap(bool first, unsigned char* buffer, uint32_t n) {
    if (!(m_nCapability & kiCapCMap)) return keErrorCode_NotSupported;
    if (n > _MapLimit()) return keErrorCode_ResponseLengthMismatch;
    return _ReadArea(first ? SArea{0xE000000, 3} : SArea{0xF000000, 4}, buffer, n);
}

namespace {
// The sparse-map area of a set (0 or 1) and member.
bool SparseArea(uint32_t set, bool first, uint32_t& address, uint32_t& fileId) {
    if (set > 1) return false;
    // Sets lie at separate bases and the second member 0x100000 further on: set 1, second member,
    // gives address 0x16100000 and file id 11. _WriteArea and _ReadArea then choose which of the
    // two to use.
    address = (set == 0 ? 0x11000000u : 0x16000000u) + (first ? 0 : 0x100000u);
    fileId = (set == 0 ? 6u : 10u) + (first ? 0 : 1u);
    return true;
}
}  // namespace

int CQxXilinxCalibDataOpera::WriteSparseMapData(uint32_t set, bool first, const unsigned char* data, uint32_t n) {
    if (!IsSupportSparseMapData()) return keErrorCode_NotSupported;
    SArea a{};
    if (!SparseArea(set, first, a.address, a.fileId)) return keErrorCode_InvalidParam;
    return _WriteArea(a, data, n, m_nProtectTimeStamp);
}

int CQxXilinxCalibDataOpera::ReadSparseMapData(uint32_t set, bool first, unsigned char* buffer, uint32_t n) {
    if (!IsSupportSparseMapData()) return keErrorCode_NotSupported;
    SArea a{};
    if (!SparseArea(set, first, a.address, a.fileId)) return keErrorCode_InvalidParam;
    return _ReadArea(a, buffer, n);
}

int CQxXilinxCalibDataOpera::GetSparseMapReg(uint32_t set, unsigned char* buffer, uint32_t n) {
    if (n && !buffer) return keErrorCode_NullParam;
    // Set 1 selects the second register; every other value selects the first.
    return m_pCh->GetRegister(set == 1 ? kSparseMapReg1.nAddress : kSparseMapReg0.nAddress, buffer, n);
}

int CQxXilinxCalibDataOpera::WriteRGBMap(const unsigned char* data, uint32_t n) {
    int rc = _WriteArea({0xC000000, 5}, data, n, m_nProtectTimeStamp);
    // A later read must not find the old colour map in the cache; a failed write keeps the file.
    if (rc == 0) QxMapCacheFile::Remove(m_szColorCache);
    return rc;
}

void CQxXilinxCalibDataOpera::SetMapCacheFiles(const char* stereo, const char* colour) {
    // The names are copied, so the caller's strings may go away afterwards. Each is cut to 255
    // characters plus the terminator.
    std::snprintf(m_szStereoCache, sizeof(m_szStereoCache), "%s", stereo ? stereo : "");
    std::snprintf(m_szColorCache, sizeof(m_szColorCache), "%s", colour ? colour : "");
}

// Tries the map-data request first when the sensor has both colour capabilities and the link is
// fast enough, and falls back to the storage area when that request fails.
int CQxXilinxCalibDataOpera::ReadRGBMap(unsigned char* buffer, uint32_t n) {
    if ((m_nCapability & kiCapColor) && (m_nCapability & kiCapFastColorMap)) {
        uint32_t speed = kFastSpeed;
        // A speed register that cannot be read counts as 1000, which leaves the decision to the
        // link speed given at creation.
        if (QxReg::GetInto(*m_pCh, kLinkSpeed, speed) != 0) speed = kFastSpeed;
        // The lower of the two speeds must be exactly 1000: 1000 and 100 give 100 and go straight
        // to the storage read.
        if (std::min(speed, m_nLinkSpeed) == kFastSpeed && _FetchMap(3, buffer, n) == 0) return 0;
    }
    return _ReadArea({0xC000000, 5}, buffer, n);
}

// ---------------------------------------------------------------- record and description

int CQxXilinxCalibDataOpera::WriteCalibData(const unsigned char* data, uint32_t n) {
    // Stops at 1007 bytes, one below what the frame could hold, so at least one zero byte follows
    // the end marker.
    if (n > kiMaxCalibData) return -1;
    std::vector<uint8_t> area(kiCalibRecordSize);
    if (!PackRecord(data, n, area.data(), kiCalibRecordSize)) return -1;
    // The whole 1024-byte area is written even for short data, so nothing of a longer earlier
    // record stays behind the new one.
    int rc = _WriteArea({kiCalibRecordAddr, 0}, area.data(), kiCalibRecordSize, 0);
    if (rc == 0) {
        m_nCalibIndex |= kiIndexRecord;
        (void)_WriteIndex();
    }
    return rc;
}

int CQxXilinxCalibDataOpera::ReadCalibData(unsigned char* buffer, uint32_t n) {
    std::vector<uint8_t> area(kiCalibRecordSize);
    int rc = _ReadArea({kiCalibRecordAddr, 0}, area.data(), kiCalibRecordSize);
    if (rc != 0) return rc;
    const uint8_t* d = nullptr;
    uint32_t stored = 0;
    if (UnpackRecord(area.data(), kiCalibRecordSize, &d, &stored) != 0) {
        QxLogUtils::PrintLog(1, "Calibration Record Refused");
        return -1;
    }
    // A caller may ask for fewer bytes than are stored and gets the first n; asking for more is
    // refused rather than partly filled. The buffer is written only after this check.
    if (n > stored || (n && !buffer)) return -1;
    if (n) std::memcpy(buffer, d, n);
    return 0;
}

int CQxXilinxCalibDataOpera::WriteMapDesc(const char* text) {
    if (!text) return keErrorCode_NullParam;
    // Always sends 256 bytes, wherever the text ends, so text must point to a buffer of at least
    // that size.
    int rc = _WriteArea({kiMapDescAddr, 0}, reinterpret_cast<const unsigned char*>(text), kiMapDescSize, 0);
    if (rc == 0) {
        m_nCalibIndex |= kiIndexMapDesc;
        (void)_WriteIndex();
    }
    return rc;
}

int CQxXilinxCalibDataOpera::ReadMapDesc(char* buffer) {
    // Answered from the index held in memory, without asking the sensor, so a description counts
    // as present only if its bit was read at creation or set by WriteMapDesc.
    if (!(m_nCalibIndex & kiIndexMapDesc)) return keErrorCode_NoMapDesc;
    // The buffer must hold 256 bytes. No terminator is added here; the text ends where the stored
    // bytes end it.
    return _ReadArea({kiMapDescAddr, 0}, reinterpret_cast<unsigned char*>(buffer), kiMapDescSize);
}

// ---------------------------------------------------------------- register values

namespace {
// Turns a null pointer into an error code before any register access. The number of values is not
// passed, so the caller's array must match the register description.
template <class T>
int SetRaw(IQxDeviceCmdChannel& ch, SQxRegDesc r, const T* values) {
    return values ? QxReg::SetBytes(ch, r, values) : int(keErrorCode_NullParam);
}
template <class T>
int GetRaw(IQxDeviceCmdChannel& ch, SQxRegDesc r, T* values) {
    return values ? QxReg::GetBytes(ch, r, values) : int(keErrorCode_NullParam);
}
}  // namespace

int CQxXilinxCalibDataOpera::WriteRef3D(const SQxLv3DPoint& p) { return QxReg::SetBytes(*m_pCh, kRef3D, &p); }

int CQxXilinxCalibDataOpera::ReadRef3D(SQxLv3DPoint& p) { return QxReg::GetInto(*m_pCh, kRef3D, p); }

int CQxXilinxCalibDataOpera::WriteRGBTuTvTk(const float* values) { return SetRaw(*m_pCh, kProjection, values); }

int CQxXilinxCalibDataOpera::ReadRGBTuTvTk(float* values) {
    if (!values) return keErrorCode_NullParam;
    // Reads into a local array first, so a failed read leaves the caller's three values unchanged.
    float v[3];
    int rc = QxReg::GetBytes(*m_pCh, kProjection, v);
    if (rc == 0) std::memcpy(values, v, sizeof(v));
    return rc;
}

int CQxXilinxCalibDataOpera::WriteRGBParallaxOffset(int32_t offset) {
    return QxReg::SetValue(*m_pCh, kRGBParallaxOffset, offset);
}

int32_t CQxXilinxCalibDataOpera::ReadRGBParallaxOffset(int* result) {
    return QxReg::GetValue<int32_t>(*m_pCh, kRGBParallaxOffset, result);
}

int CQxXilinxCalibDataOpera::SetRGBCalibCamInfo(const float* values) { return SetRaw(*m_pCh, kRGBCamInfo, values); }
int CQxXilinxCalibDataOpera::GetRGBCalibCamInfo(float* values) { return GetRaw(*m_pCh, kRGBCamInfo, values); }
int CQxXilinxCalibDataOpera::SetRGBCalibRTMatrixData(const float* values) {
    return SetRaw(*m_pCh, kRGBCalibRT, values);
}
int CQxXilinxCalibDataOpera::GetRGBCalibRTMatrixData(float* values) { return GetRaw(*m_pCh, kRGBCalibRT, values); }
int CQxXilinxCalibDataOpera::SetLaserFilterYData(const double* range) { return SetRaw(*m_pCh, kLaserFilterY, range); }
int CQxXilinxCalibDataOpera::GetLaserFilterYData(double* range) { return GetRaw(*m_pCh, kLaserFilterY, range); }
int CQxXilinxCalibDataOpera::SetLaserFilterZData(const double* range) { return SetRaw(*m_pCh, kLaserFilterZ, range); }
int CQxXilinxCalibDataOpera::GetLaserFilterZData(double* range) { return GetRaw(*m_pCh, kLaserFilterZ, range); }
