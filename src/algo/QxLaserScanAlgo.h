// The laser-scan wrapper over row 7 of the library table
// ("LineScanEngine.dll"): extracts a laser line on the host from the left
// and right camera images of a result block. The library must be loaded
// first (LoadAlgo with type 7); entries are looked up once per process.
#pragma once
#include <cstdint>

#include "QxLvDetect.h"
#include "algo/QxEyeAlgoInterfaces.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxLumoResultBlock.h"
#include "kernel/QxSurface.h"

class IQxLaserScanAlgo : public IQxEyeAlgo {
public:
    virtual int SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) = 0;
    virtual int SetDetectThres(int a, int b) = 0;
    virtual int SetLaserThres(int threshold) = 0;
    virtual int SetPointInterval(int interval) = 0;
    // Always 0; *out is a new laser result (the caller owns it), empty when
    // the block lacks an image or the library found nothing.
    virtual int DetectLaser(IQxLumoResultBlock* block, SQxLaserResultAfterProcParam* param,
                            IQxDetectLaserResult** out) = 0;
};

// The scan parameter record as the library receives it (112 bytes).
#pragma pack(push, 1)
struct SQxLaserScanParam {
    uint8_t reserved0[32] = {};
    uint32_t nOne0 = 1;
    uint32_t nOne1 = 1;
    int32_t left[4] = {};  // left, right, top, bottom
    int32_t right[4] = {};
    uint8_t nLaserThres = 1;
    uint8_t reserved1[39] = {};
};
#pragma pack(pop)
static_assert(sizeof(SQxLaserScanParam) == 112);

// One camera image as the library receives it.
struct SQxLaserScanImage {
    int32_t nChannels;  // 3 for image types 1 and 2, else 1
    int32_t nWidth;
    int32_t nHeight;
    const uint8_t* pData;  // rows of width x channels bytes
};

// What "qxGetSdkVer" fills.
struct SQxLaserScanVersion {
    uint32_t nMajor, nMinor, nPatch;
    uint64_t nBuild;
};

class CQxLaserScanAlgo : public IQxLaserScanAlgo {
public:
    // pool: where the padded images come from (one reference kept);
    // calibration: the sensor's Q matrix, 16 doubles row-major.
    static bool CreateInstance(IQxSurfacePool* pool, const double* calibration, CQxLaserScanAlgo** out);

    // Up to 63 characters "major.minor.patch.build"; untouched without the entry.
    void GetAlgoVersion(char* text) override;
    void* QueryCoreAPI() override { return nullptr; }
    int SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) override;
    int SetDetectThres(int a, int b) override;
    int SetLaserThres(int threshold) override;
    int SetPointInterval(int interval) override;  // -1 for interval <= 0
    int DetectLaser(IQxLumoResultBlock* block, SQxLaserResultAfterProcParam* param,
                    IQxDetectLaserResult** out) override;

    const SQxLaserScanParam& GetScanParam() const { return m_sParam; }
    int GetPointInterval() const { return m_nInterval; }

private:
    CQxLaserScanAlgo() = default;
    ~CQxLaserScanAlgo() override;
    bool _Init(IQxSurfacePool* pool, const double* calibration);

    void* m_pReuse = nullptr;
    SQxLaserScanParam m_sParam;
    double m_dCalib[16] = {};
    int32_t m_nInterval = 1;
    int32_t m_nThres1 = 20, m_nThres2 = 20;
    CQxRef<IQxSurfacePool> m_pPool;
};
