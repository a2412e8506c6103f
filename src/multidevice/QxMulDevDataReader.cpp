/*
 * Fetches one fixed-size block from a control board or a sensor and decodes a group index,
 * transform, Y range or order from it. The three readers go through _ReadBlock, which picks the
 * path by device kind, and pass the bytes on to QxMulDevRecord. Nothing is cached, so each call
 * reads the device again. Until AttachDevice has stored a device, the readers return -1.
 */
#include "multidevice/QxMulDevDataReader.h"

#include <cstring>

#include "detect/QxDetectInterfaces.h"
#include "kernel/QxLogUtils.h"

namespace {
constexpr int kSensorRetry = -10014;  // the sensor asks for the read to be repeated
constexpr int kReadTries = 3;
// Lies beyond kQxMulDevYRangeOpen (99999999.0), so a fusion given plus and minus this value treats
// the range as open and trims nothing.
constexpr double kOpenYRange = 999999999999.0;
constexpr size_t kHardwareVersionAt = 520;  // u32 in the information record

bool IsSensor(IQxDevice* d) {
    const uint32_t t = d->GetDeviceType();
    // Accepts whatever type value falls between the two, so the numeric order of the enumerators
    // matters here.
    return t >= keDeviceType_Lumo && t <= keDeviceType_LumotrixVariant;
}
}  // namespace

bool QxIsBoardDevice(IQxDevice* device) {
    // The type alone is not enough: the object must also implement the board interface. Null
    // yields false.
    return device && device->GetDeviceType() == keDeviceType_Nubra && dynamic_cast<IQxNubraDevice*>(device);
}

namespace {
IQxNubraDataExInterface* BoardData(IQxDevice* device) {
    return QxIsBoardDevice(device) ? dynamic_cast<IQxNubraDataExInterface*>(device) : nullptr;
}
}  // namespace

int QxReadBoardMulDevBlock(IQxDevice* device, uint8_t block[QxMulDevRecord::kBlockSize]) {
    IQxNubraDataExInterface* board = BoardData(device);
    if (!board) return keErrorCode_NotSupported;
    uint32_t length = QxMulDevRecord::kBlockSize;
    const int rc = board->ReadMultiDevData(block, length);
    if (rc != 0) return rc;
    if (length < QxMulDevRecord::kBlockSize) {
        QxLogUtils::PrintLog(1, "Board Multi Device Data Too Short: %u", length);
        return keErrorCode_BadRecord;
    }
    return 0;
}

int QxWriteBoardMulDevBlock(IQxDevice* device, const uint8_t block[QxMulDevRecord::kBlockSize]) {
    IQxNubraDataExInterface* board = BoardData(device);
    return board ? board->WriteMultiDevData(block, QxMulDevRecord::kBlockSize) : keErrorCode_NotSupported;
}

int CQxMulDevDataReader::AttachDevice(IQxDevice* device) {
    // Runs before the null test, so attaching null also gives up the device held until now.
    m_pDevice = QxShare(device);
    return device ? 0 : -1;
}

void CQxMulDevDataReader::DetachDevice() { m_pDevice.reset(); }

int CQxMulDevDataReader::_ReadBlock(uint8_t* block, bool retry) {
    // The board path ignores retry and reads once.
    if (m_pDevice && QxIsBoardDevice(m_pDevice.get())) return QxReadBoardMulDevBlock(m_pDevice.get(), block);
    if (!m_pDevice || !IsSensor(m_pDevice.get())) return -1;
    int rc = 0;
    int tries = 0;
    do {
        rc = m_pDevice->ReadCustomData(QxMulDevRecord::kBlockAddress, block, QxMulDevRecord::kBlockSize);
        ++tries;
    } while (retry && rc == kSensorRetry && tries < kReadTries);
    if (retry && rc != 0)
        QxLogUtils::PrintLog(1, "Device %p: Execute Failed: %d", static_cast<void*>(this), rc);
    else if (retry && tries > 1)
        QxLogUtils::PrintLog(2, "Device %p: Failed Times %d", static_cast<void*>(this), tries - 1);
    return rc;
}

int CQxMulDevDataReader::GetMultiDeviceIdx(double matrix[12]) {
    uint8_t block[QxMulDevRecord::kBlockSize];
    if (_ReadBlock(block, true) != 0) return -1;
    SQxCameraCalibrationExtData rec;
    if (QxMulDevRecord::ReadMultiDevInfo(block, QxMulDevRecord::kLabelOffset, rec) != 0) return -1;
    // At index -1 the matrix keeps the caller's values; a null matrix asks for the index alone.
    if (rec.nDeviceIdx != -1 && matrix) std::memcpy(matrix, rec.dMatrix, sizeof rec.dMatrix);
    return rec.nDeviceIdx;
}

int CQxMulDevDataReader::ReadMultiDeviceYRange(double range[2]) {
    if (!m_pDevice || !(IsSensor(m_pDevice.get()) || QxIsBoardDevice(m_pDevice.get())) || !range) return -1;
    // From here failures travel in rc instead of returning early, so the unlock below is always
    // reached.
    m_pDevice->LockDevice();
    int rc = 0;
    if (m_pDevice->GetDeviceType() == keDeviceType_Lumo) {
        // Stays 0 when the device gives no information record, which then counts as an unsupported
        // version.
        uint32_t hw = 0;
        if (const auto* info = reinterpret_cast<const uint8_t*>(m_pDevice->GetDeviceInfo()))
            std::memcpy(&hw, info + kHardwareVersionAt, 4);
        if (hw <= 5) rc = keErrorCode_NotSupported;
    }
    uint8_t block[QxMulDevRecord::kBlockSize];
    if (rc == 0) rc = _ReadBlock(block, false);
    if (rc == 0) {
        SQxCameraCalibrationExtData rec;
        rec.nDeviceIdx = -1;
        if (QxMulDevRecord::ReadMultiDevInfo(block, QxMulDevRecord::kLabelOffset, rec) == 0) {
            range[0] = rec.dYRange[0];
            range[1] = rec.dYRange[1];
        } else {
            range[0] = -kOpenYRange;
            range[1] = kOpenYRange;
        }
    }
    m_pDevice->UnLockDevice();
    return rc;
}

int CQxMulDevDataReader::ReadMultiDeviceOrder(int& order) {
    uint8_t block[QxMulDevRecord::kBlockSize];
    const int rc = _ReadBlock(block, true);
    if (rc != 0) return rc;
    bool found = false;
    int32_t v = 0;
    // A missing order still returns 0 and leaves the argument untouched, so callers should preset
    // it.
    if (QxMulDevRecord::ReadMultiDevOrder(block + QxMulDevRecord::kLabelOffset, QxMulDevRecord::kLabelSize, found, v) ==
            0 &&
        found)
        order = v;
    return 0;
}
