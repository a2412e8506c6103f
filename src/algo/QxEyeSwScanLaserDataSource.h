// The software laser-scan data source: streams frames of a laser-eye device
// (types 2 and 4) with picture transfer on and extracts the laser line of
// each frame on the host from its left and right images, through the
// laser-scan library (row 7, CQxLaserScanAlgo). Every result is a laser line
// made by that library. No lock: the source capture's thread calls the
// detection operations, the tool's thread the single shot and the setters.
#pragma once
#include "algo/QxLaserScanAlgo.h"
#include "detect/QxDetectInterfaces.h"

class CQxEyeSwScanLaserDataSource : public IQxSoftwareLaserScanDataSource {
public:
    // False (and *out null) for a null factory or device, another device
    // type, a failed Q matrix read, library load or wrapper creation.
    static bool CreateInstance(IQxEyeAlgoFactory* factory, IQxSurfacePool* pool, IQxDevice* device,
                               IQxDataSource** out);

    int QuerySurface(IQxSurfaceCollection** out, IQxEvent* event) override;
    int QueryDetectData(uint32_t detectType, IQxDetectResult** out, IQxEvent* event) override;
    int BeginCapture() override { return keErrorCode_NotSupported; }
    int GetCaptureSurface(IQxSurfaceCollection**, IQxEvent*) override { return keErrorCode_NotSupported; }
    int EndCapture() override { return keErrorCode_NotSupported; }
    int BeginDetect(uint32_t detectType) override;
    int GetDetectResult(IQxDetectResult** out, IQxEvent* event) override;
    int EndDetect() override;
    int SetLaserThres(uint32_t) override { return keErrorCode_NotSupported; }
    int GetLaserThres() override { return keErrorCode_NotSupported; }
    int GetResolution(SQxVideoResolution&) override { return keErrorCode_NotSupported; }
    bool IsAutoDetecting() override { return false; }
    int GetRefrenceLine(SQxReferenceLaserLine&) override { return keErrorCode_NotSupported; }
    int SetLaserStandard(int, const std::vector<SQxLvROIRect>&, const std::vector<SQxLvROIRect>&) override {
        return keErrorCode_NotSupported;
    }
    int ClearLaserStandard() override { return keErrorCode_NotSupported; }
    bool IsMasterDev(IQxDevice*) override { return false; }
    int SetDetectROI(const SQxLvROIRect& left, const SQxLvROIRect& right) override;
    int SetDetectThres(int a, int b) override;
    int SetLaserThres(int thres) override;
    int SetPointInterval(int n) override;  // -1 for n <= 0 (the interval is kept)

    const CQxLaserScanAlgo* GetScanAlgo() const { return m_pScanAlgo.get(); }

private:
    CQxEyeSwScanLaserDataSource() = default;
    ~CQxEyeSwScanLaserDataSource() override;
    bool _Init(IQxEyeAlgoFactory* factory, IQxSurfacePool* pool, IQxDevice* device);
    // The device as a laser-eye device for types 2 and 4, else null.
    IQxLumoDevice* _Lumo();
    // A result of the scan library from the block a device call handed out.
    int _Scan(int rc, IQxLumoResultBlock* block, IQxDetectResult** out);

    CQxRef<CQxLaserScanAlgo> m_pScanAlgo;
    CQxRef<IQxDevice> m_pDevice;
    bool m_bSavedPicMode = false;
};

// Installs the maker of this source for the laser tool (detect layer).
void QxInstallSoftwareLaserDataSource();
