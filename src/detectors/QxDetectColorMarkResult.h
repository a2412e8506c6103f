// The marks of one image pair of the colour-mark detector, with the pair
// itself, as the result sink and the C interface read them. Made one by one
// (no pool); the last release deletes it.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"
#include "detect/QxDetectInterfaces.h"
#include "detectors/QxDetectColorMarkLibrary.h"

class IQxDetectColorMarkResult : public IQxDetectResult {
public:
    // The marks (80-byte records, valid while the result lives) and their count.
    virtual SQxLvColorMarkResult* GetResult(int& count) = 0;
};

class CQxTavixColorMarkResult final : public IQxDetectColorMarkResult {
public:
    CQxTavixColorMarkResult() = default;

    // Keeps both images (a reference each; either may be null) and one record
    // per mark of the list, in list order.
    void ParseAlgoResult(IQxSurface* left, IQxSurface* right, const qx3D_Object* list);
    void SetTimeStamp(uint32_t ts) { m_nTimeStamp = ts; }

    SQxLvColorMarkResult* GetResult(int& count) override;
    uint32_t GetType() override { return keDetectType_ColorMark; }
    // Each requested image with a reference added; true when a left image was handed out.
    bool GetSurface(IQxSurface** left, IQxSurface** right) override;
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return 0; }
    void GetDesc(char*) override {}
    // Empties the marks, zeroes the time stamp and releases the images.
    void ClearResource() override;

private:
    ~CQxTavixColorMarkResult() override = default;

    CQxRef<IQxSurface> m_pLeftSurface;
    CQxRef<IQxSurface> m_pRightSurface;
    uint32_t m_nTimeStamp = 0;
    std::vector<SQxLvColorMarkResult> m_vecMarks;
};
