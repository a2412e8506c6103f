// The circle result of a control board (detection type 12): the found
// objects with their circles in 3D and as left and right image points, and
// the board's image pair. Only the detect factory makes it, from a board's
// circle block.
//
// Circle block (little-endian; every count checked against the bytes
// present, a block that does not fit is refused whole):
//   optional head: a first u32 above 0xFFFFFF is skipped, and 8 bytes more
//     when its low 24 bits are 0;
//   i32 object count; per object: i32 type, two 16-byte rectangles, i32
//     circle count; per circle: float value, three 3D float points (the
//     first is the centre), i32 point count m, m pairs of 3D float points
//     (one into each of the circle's two point lists);
//   then, when more than 4 bytes remain, u32 L and L bytes of the compressed
//   left image, and likewise the right image.
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"
#include "core/QxSinkResultInterfaces.h"
#include "detect/QxBoardLaserResults.h"

class CQxDetectCircleResult final : public IQxDetectCircleResult {
public:
    CQxDetectCircleResult() = default;

    // Reads a board's circle block; image points are projected through
    // prm.dQ with prm.nProjection as the fixed disparity; images are
    // unpacked from pool at the size of the first and third values of their
    // ROI (an image that does not unpack is dropped with a log line). 0;
    // keErrorCode_InvalidParam for null data or length 0;
    // keErrorCode_DataTooShort (nothing kept) when a count does not fit.
    int SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool, const SQxBoardLaserParam& prm);

    uint32_t GetType() override { return keDetectType_Circle; }
    bool GetSurface(IQxSurface** left, IQxSurface** right) override;
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return m_nFrameIndex; }
    void GetDesc(char*) override {}
    void ClearResource() override;
    int GetCircleResultCnt() override { return int(m_vec3D.size()); }
    SQxLv3DCircleObjectResult* GetCircle3DResult(int& count) override;
    SQxLv2DCircleObjectResult* GetCircle2DResult(int& count) override;
    uint8_t IsValidResult() const { return m_bValid; }
    const double* GetMatrix() const { return m_dQ; }

private:
    // Per circle: its two 3D point lists and its left and right image points.
    struct SQxCircleLists {
        std::vector<SQxLv3DPointF> first, second;
        std::vector<SQxLv2DPoint> left, right;
    };
    std::vector<SQxLv3DCircleObjectResult> m_vec3D;
    std::vector<SQxLv2DCircleObjectResult> m_vec2D;
    std::vector<std::vector<SQxLv3DCircleResult>> m_vecCircles3D;  // per object
    std::vector<std::vector<SQxLv2DCircleResult>> m_vecCircles2D;
    std::vector<std::vector<SQxCircleLists>> m_vecLists;  // per object, per circle
    CQxRef<IQxSurface> m_pLeft, m_pRight;
    uint64_t m_nTimeStamp = 0;
    uint64_t m_nFrameIndex = 0;
    uint8_t m_bValid = 1;
    double m_dQ[16] = {};
};
