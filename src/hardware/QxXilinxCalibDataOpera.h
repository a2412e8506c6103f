// Calibration data on the sensor: the stereo maps, C-maps, sparse maps and
// colour map (moved as bytes through the chunked transfer), the framed
// calibration record, the map description, the calibration index read at
// creation, and the calibration values kept in registers.
//
// Storage areas, by address (commands 13 and 14) or, on sensors with the
// file-id capability, by file id (command 208 with the prefix 1 for writes
// and 2 for reads):
//
//   first / second map (project type 3)   0x6000000 / 0x8000000   ids 8 / 9
//   first / second map (other types)      0x1000000 / 0x3000000   ids 1 / 2
//   first / second C-map                  0xE000000 / 0xF000000   ids 3 / 4
//   colour map                            0xC000000               id 5
//   sparse maps, set 0 first / second     0x11000000 / 0x11100000 ids 6 / 7
//   sparse maps, set 1 first / second     0x16000000 / 0x16100000 ids 10 / 11
//   calibration record (1024, framed)     0x5000000   always by address
//   map description (256)                 0x5000400   always by address
//   calibration index (512, framed)       0x1FEFFFFF  always by address
//
// Nothing read from the sensor is used before its frame has been checked
// against the bytes present; a malformed record leaves every output and the
// object unchanged.
#pragma once
#include <cstdint>

#include "device/QxDeviceServices.h"
#include "device/QxPendingOperations.h"

class CQxXilinxCalibDataOpera : public IQxDeviceCalibDataOpera {
public:
    static constexpr uint32_t kiCalibRecordAddr = 0x5000000;
    static constexpr uint32_t kiCalibRecordSize = 1024;
    static constexpr uint32_t kiMapDescAddr = 0x5000400;
    static constexpr uint32_t kiMapDescSize = 256;
    static constexpr uint32_t kiCalibIndexAddr = 0x1FEFFFFF;
    static constexpr uint32_t kiCalibIndexSize = 512;
    static constexpr uint32_t kiMaxCalibData = kiCalibRecordSize - 17;  // 1007
    // Index bits.
    static constexpr uint32_t kiIndexMap = 0x1, kiIndexRecord = 0x2, kiIndexMapDesc = 0x4;
    // Capability bits.
    static constexpr uint32_t kiCapColor = 0x00000002, kiCapCMap = 0x00010000, kiCapSparse = 0x00800000,
                              kiCapFastColorMap = 0x01000000, kiCapFileId = 0x08000000;

    static bool CreateInstance(uint32_t projectType, uint32_t linkSpeed, IQxDeviceCmdChannel* ch,
                               IQxDeviceAppDataStore* store, const SQxVideoResolution& res, uint32_t capability,
                               IQxDeviceCalibDataOpera** out);

    int WriteRef3D(const SQxLv3DPoint& p) override;
    int ReadRef3D(SQxLv3DPoint& p) override;
    int WriteMap(bool first, const unsigned char* data, uint32_t n) override;
    int ReadMap(bool first, unsigned char* buffer, uint32_t n) override;
    bool IsSupportSparseMapData() override { return (m_nCapability & kiCapSparse) != 0; }
    int WriteSparseMapData(uint32_t set, bool first, const unsigned char* data, uint32_t n) override;
    int ReadSparseMapData(uint32_t set, bool first, unsigned char* buffer, uint32_t n) override;
    int GetSparseMapReg(uint32_t set, unsigned char* buffer, uint32_t n) override;
    int FastGetMapData(bool first, unsigned char* buffer, uint32_t n) override;
    int WriteCMap(bool first, const unsigned char* data, uint32_t n) override;
    int ReadCMap(bool first, unsigned char* buffer, uint32_t n) override;
    int WriteRGBTuTvTk(const float* values) override;
    int ReadRGBTuTvTk(float* values) override;
    int WriteRGBParallaxOffset(int32_t offset) override;
    int32_t ReadRGBParallaxOffset(int* result) override;
    int WriteRGBMap(const unsigned char* data, uint32_t n) override;
    int ReadRGBMap(unsigned char* buffer, uint32_t n) override;
    int SetRGBCalibCamInfo(const float* values) override;
    int GetRGBCalibCamInfo(float* values) override;
    int SetRGBCalibRTMatrixData(const float* values) override;
    int GetRGBCalibRTMatrixData(float* values) override;
    int WriteCalibData(const unsigned char* data, uint32_t n) override;
    int ReadCalibData(unsigned char* buffer, uint32_t n) override;
    int WriteMapDesc(const char* text) override;
    int ReadMapDesc(char* buffer) override;
    bool IsDownloadMap() override { return (m_nCalibIndex & kiIndexMap) != 0; }
    // Kept for the map writes.
    void WriteProtectTimeStamp(uint64_t stamp) override { m_nProtectTimeStamp = stamp; }
    int SetLaserFilterYData(const double* range) override;
    int GetLaserFilterYData(double* range) override;
    int SetLaserFilterZData(const double* range) override;
    int GetLaserFilterZData(double* range) override;
    void SetMapCacheFiles(const char* stereo, const char* colour) override;
    QX_PENDING_CALIB_DATA(QX_PENDING_OVERRIDE)
    uint32_t GetCalibIndex() const { return m_nCalibIndex; }

    // Framed record "QXDB", length 4 + n, version 1, data, "QXDE", zeros.
    static bool PackRecord(const uint8_t* data, uint32_t n, uint8_t* area, uint32_t areaSize);
    // Data of a framed record; -1 when the frame is malformed.
    static int UnpackRecord(const uint8_t* area, uint32_t areaSize, const uint8_t** data, uint32_t* n);

private:
    CQxXilinxCalibDataOpera() = default;
    // One storage area: its address, and its file id in file-id mode (0: always by address).
    struct SArea {
        uint32_t address;
        uint32_t fileId;
    };
    int _ReadIndex();
    int _WriteIndex();
    int _WriteArea(SArea area, const unsigned char* data, uint32_t n, uint64_t stamp);
    int _ReadArea(SArea area, unsigned char* buffer, uint32_t n);
    SArea _MapArea(bool first) const;
    uint64_t _MapLimit() const { return uint64_t(m_sResolution.nWidth) * m_sResolution.nHeight * 8; }
    // One map-data request {1, which}: min(n, reply) bytes into buffer.
    int _FetchMap(uint32_t which, unsigned char* buffer, uint32_t n);

    uint32_t m_nProjectType = 0;
    IQxDeviceCmdChannel* m_pCh = nullptr;
    SQxVideoResolution m_sResolution{0, 0};
    uint32_t m_nCapability = 0;
    uint32_t m_nLinkSpeed = 1000;
    uint32_t m_nCalibIndex = 0;
    uint64_t m_nProtectTimeStamp = 0;
    IQxDeviceAppDataStore* m_pStore = nullptr;  // kept, not used here
    char m_szStereoCache[256] = {}, m_szColorCache[256] = {};
};
