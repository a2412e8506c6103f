// The 3D model object result of a control board (detection type 11): per
// object its type, grab point, 3D points, edge lines and faces, the same in
// the left and right images, the line results and one image. Only the
// detect factory makes it, from a board's 3D-object block.
//
// 3D-object block (little-endian; every count checked against the bytes
// present, a block that does not fit is refused whole):
//   five u32, the fifth the object count C;
//   C object records: u32, u32, u32 g and g 24-byte points (the first is the
//     grab point), u32 n and n 3D points (three doubles), u32 l and l lines
//     (two u32 point indices), u32 f and f faces (u32 m and m u32 indices);
//   u32 D (at most C) and D image records, the k-th of object k: u32, u32
//     type, u32 h and, when h is not 0, two pairs of doubles (left and right
//     grab point), u32 p and p records of two pairs of doubles (a left and a
//     right image point), lines and faces as above;
//   optionally (when bytes remain) i32 line count and that many records of
//     27 doubles;
//   any bytes left: the compressed image.
// Image coordinates are truncated toward zero (NaN 0, beyond 32 bits the
// nearest bound).
#pragma once
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"
#include "core/QxSinkResultInterfaces.h"

class CQxDetect3DModelObjectResult final : public IQxDetect3DObjectResult {
public:
    CQxDetect3DModelObjectResult() = default;

    // 0; keErrorCode_InvalidParam (nothing kept) for null data, length 0 or
    // a block that does not fit. An image that does not unpack is dropped
    // with a log line.
    int SetResultData(const uint8_t* data, uint64_t length, IQxSurfacePool* pool);
    void SetTimeStamp(uint32_t ts) { m_nTimeStamp = ts; }

    uint32_t GetType() override { return keDetectType_3DModelObject; }
    bool GetSurface(IQxSurface** left, IQxSurface** right) override;
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return 0; }
    void GetDesc(char* desc) override;
    void ClearResource() override;
    int Get3DObjectResultCnt() override { return int(m_vecObjects.size()); }
    int Get3DObjectType(int index) override;
    const SQx3DObjectInfo* Get3DObjectResult(int index) override;
    const SQx3DObject2DInfo* Get2DObjectResult(int index) override;
    const SQx3DObjectInfo* Get3DObjectGrabPoint(int index) override { return Get3DObjectResult(index); }
    const SQxLv3DLineResult* Get3DLineResult(int& count) override;
    const SQxLv2DLineResult* Get2DLineResult(int& count) override;
    uint8_t IsValidResult() const { return m_bValid; }

private:
    struct SQxObject {
        int32_t nType = 0;
        SQx3DObjectInfo s3D;
        SQx3DObject2DInfo s2D;
    };
    bool _Inside(int index) const { return index >= 0 && size_t(index) < m_vecObjects.size(); }

    std::vector<SQxObject> m_vecObjects;
    std::vector<SQxLv3DLineResult> m_vec3DLines;
    std::vector<SQxLv2DLineResult> m_vec2DLines;
    CQxRef<IQxSurface> m_pImage;
    uint32_t m_nTimeStamp = 0;
    uint8_t m_bValid = 1;
};
