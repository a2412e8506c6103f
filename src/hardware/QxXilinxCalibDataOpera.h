// Calibration data on the sensor: the framed calibration record, the
// calibration index read at creation, and the reference 3D point.
#pragma once
#include <cstdint>

#include "device/QxDeviceServices.h"
#include "device/QxPendingOperations.h"

class CQxXilinxCalibDataOpera : public IQxDeviceCalibDataOpera {
public:
    static constexpr uint32_t kiCalibRecordAddr = 0x5000000;
    static constexpr uint32_t kiCalibRecordSize = 1024;
    static constexpr uint32_t kiCalibIndexAddr = 0x1FEFFFFF;
    static constexpr uint32_t kiCalibIndexSize = 512;
    static constexpr uint32_t kiMaxCalibData = kiCalibRecordSize - 17;  // 1007

    static bool CreateInstance(uint32_t projectType, uint32_t linkSpeed, IQxDeviceCmdChannel* ch,
                               IQxDeviceAppDataStore* store, const SQxVideoResolution& res, uint32_t capability,
                               IQxDeviceCalibDataOpera** out);

    int WriteRef3D(const SQxLv3DPoint& p) override;
    int ReadRef3D(SQxLv3DPoint& p) override;
    int WriteCalibData(const unsigned char* data, uint32_t n) override;
    int ReadCalibData(unsigned char* buffer, uint32_t n) override;
    bool IsDownloadMap() override { return (m_nCalibIndex & 1) != 0; }
    // Kept for the map writes.
    void WriteProtectTimeStamp(uint64_t stamp) override { m_nProtectTimeStamp = stamp; }
    QX_PENDING_CALIB_DATA(QX_PENDING_OVERRIDE)
    uint32_t GetCalibIndex() const { return m_nCalibIndex; }

    // Framed record "QXDB", length 4 + n, version 1, data, "QXDE", zeros.
    static bool PackRecord(const uint8_t* data, uint32_t n, uint8_t* area, uint32_t areaSize);
    // Data of a framed record; -1 when the frame is malformed.
    static int UnpackRecord(const uint8_t* area, uint32_t areaSize, const uint8_t** data, uint32_t* n);

private:
    CQxXilinxCalibDataOpera() = default;
    int _ReadIndex();
    int _WriteIndex();

    uint32_t m_nProjectType = 0;
    IQxDeviceCmdChannel* m_pCh = nullptr;
    SQxVideoResolution m_sResolution{0, 0};
    uint32_t m_nCapability = 0;
    uint32_t m_nLinkSpeed = 1000;
    uint32_t m_nCalibIndex = 0;
    [[maybe_unused]] uint64_t m_nProtectTimeStamp = 0;  // passed to map writes (not built yet)
    IQxDeviceAppDataStore* m_pStore = nullptr;          // kept, not used here
};
