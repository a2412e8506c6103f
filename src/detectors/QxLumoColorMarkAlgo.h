// The colour-mark algorithm object: turns one stereo image pair into a list of
// coloured marks with the colour-mark library (row 1) and keeps what makes
// detection follow the marks from pair to pair: a hue window that moves to
// the hue the library found, search regions per mark that shrink to the
// marks' last boxes, and an identity per mark that follows the nearest 3D
// position. It takes no lock: its caller serialises the calls.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"
#include "algo/QxEyeAlgoInterfaces.h"
#include "detectors/QxDetectColorMarkLibrary.h"
#include "detectors/QxDetectColorMarkResult.h"
#include "kernel/QxSurface.h"

enum EQxColorType : uint32_t {
    keColorType_Range = 0,
    keColorType_Red = 1,
    keColorType_Green = 2,
    keColorType_Blue = 3,
};

class IQxTavixColorMarkAlgo : public IQxEyeAlgo {
public:
    virtual int BeginProcess(const SQxLvROIRect& left, const SQxLvROIRect& right) = 0;
    // One pair: a new result (one reference) in *result, also when no mark or
    // a library error was found. keErrorCode_InvalidParam for a null image,
    // keErrorCode_NotSupported for a pair that is not colour.
    virtual int Process(IQxSurface* left, IQxSurface* right, IQxDetectResult** result) = 0;
    virtual int EndProcess() = 0;
    virtual int SetROIExternLength(uint32_t n) = 0;
    virtual int SetCheckMarkCount(uint32_t n) = 0;
    virtual int SetROI(const SQxLvROIRect& left, const SQxLvROIRect& right) = 0;
    virtual int ChangeDetectColor(EQxColorType color) = 0;
};

class CQxTavixColorMarkAlgo final : public IQxTavixColorMarkAlgo {
public:
    static constexpr int kMaxTracked = 64;
    // Needs row 1 loaded (LoadAlgo with type 1); q: the device's 16 doubles.
    // Reads "ColorMarkProfile.ini" of the current directory. False for a null
    // out; logs "Create Color Mark Algo Failed" when it cannot be made.
    static bool CreateInstance(const double* q, IQxEyeAlgo** out);

    void GetAlgoVersion(char* text) override;
    void* QueryCoreAPI() override { return nullptr; }
    int BeginProcess(const SQxLvROIRect& left, const SQxLvROIRect& right) override;
    int Process(IQxSurface* left, IQxSurface* right, IQxDetectResult** result) override;
    int EndProcess() override;
    int SetROIExternLength(uint32_t n) override;
    int SetCheckMarkCount(uint32_t n) override;
    int SetROI(const SQxLvROIRect& left, const SQxLvROIRect& right) override;
    int ChangeDetectColor(EQxColorType color) override;

    // For tests: the hue window, the state, the current search regions.
    void GetHueWindow(double& minimum, double& maximum) const;
    int GetDetectState() const { return m_nDetectState; }
    const std::vector<qxRoi>& LeftRois() const { return m_vecLeftRois; }
    const std::vector<qxRoi>& RightRois() const { return m_vecRightRois; }
    int GetTrackedCount() const { return m_nTrackedCount; }
    int GetDebugInfo() const { return m_nDebugInfo; }
    void GetColorRange(int index, double& minimum, double& maximum) const;
    void GetMarkColorOffset(int& same, int& other) const;

private:
    CQxTavixColorMarkAlgo() = default;
    ~CQxTavixColorMarkAlgo() override;
    bool _Init(const double* q);
    void _ReadProfile();
    void _SetHueWindow(double minimum, double maximum);
    // The library image of a surface (kind 3, B G R) in buffer: BGR24 as it
    // is, RGB24 with R and B exchanged, Bayer mosaics taken 2 x 2 pixels at a
    // time. keErrorCode_NotSupported for other types.
    int _SurfaceToImage(IQxSurface* s, _QxImage& image, std::vector<uint8_t>& buffer);
    void _ResetRois();
    void _ClearTracking();
    void _UpdateMarkColorRange(double hue, uint32_t n);
    void _TraceObjWithLastRes(qx3D_Object*& list, uint32_t n);
    void _UpdateObjRoiFromResult(const qx3D_Object* list, uint32_t n);
    void _SaveImageFile(int kind, IQxSurface* left, IQxSurface* right, int code);

    void* m_pReuseInfo = nullptr;
    double m_dQMatrix[16] = {};
    SQxLvROIRect m_sLeftROI{}, m_sRightROI{};
    bool m_bFixedROI = false;
    qxDMPara m_sDMPara{kQxDMParaKind, nullptr};
    std::vector<uint8_t> m_vecParaBlock;
    std::vector<qxRoi> m_vecLeftRois, m_vecRightRois;
    uint32_t m_nRoiCapacity = 1;
    int32_t m_nROIExternLength = 50;
    uint32_t m_nCheckMarkCount = 0;
    double m_dColorRange[4][2] = {{330, 30}, {330, 30}, {70, 130}, {200, 240}};
    int32_t m_nDebugInfo = 0;
    int32_t m_nTimeOut = 500;
    int32_t m_nDetectState = 0;
    int32_t m_nTrackedCount = 0;
    uint8_t m_bTaken[kMaxTracked] = {};
    double m_dTrackedPos[kMaxTracked][3] = {};
    int32_t m_nLostCount = 0;
    int32_t m_nMarkColorOffset[2] = {10, 20};
    std::vector<uint8_t> m_vecLeftRGB, m_vecRightRGB;  // Bayer pairs taken into colour
};
