// The 3D model object detection (11) of the stand-in board. Every frame
// holds `objects` cubes (default 2) of edge `obj_edge` mm (default 20); cube
// k has type k + 1 and its centre, the grab point, at x = 60 k - 30, y = the
// frame number (wrapping at 50), z = obj_z (default 600). A cube has 8
// corners, 12 edges and 6 faces of 4 corners. Cubes outside the distance
// range last set (front to back, when back is not 0) are not found, nor any
// when the minimum side count set is above 6. Image points: column 640 + 2x
// (the right eye 50 further left), row 480 + 2y. Per cube one line result:
// its first edge, the edge length as its value. Each frame carries a 64 x 48
// image. The thresholds and the entities' grab points are kept.
#include <algorithm>

#include "QxNubraScene.h"
#include "core/QxSinkResultInterfaces.h"

namespace {
using namespace QxBoardStub;

enum : uint32_t {  // the board's own codes of the direct 3D-object settings (QxNubraBoard.cpp)
    keStubCmd_DetectDistance = 0x10001,
    keStubCmd_ObjectThres = 0x10002,
    keStubCmd_ObjectMinSide = 0x10003,
    keStubCmd_Entities = 0x10004,
};

SQxLv2DPoint Left(const SQxLv3DPoint& p) { return {int32_t(640 + 2 * p.x), int32_t(480 + 2 * p.y)}; }
SQxLv2DPoint Right(const SQxLv3DPoint& p) { return {int32_t(590 + 2 * p.x), int32_t(480 + 2 * p.y)}; }

// The board's own result object of a 3D-object frame.
class CBoardObjects final : public IQxDetect3DObjectResult {
public:
    CBoardObjects(uint64_t timeStamp, uint64_t frame) : m_nTimeStamp(timeStamp), m_nFrame(frame) {}
    uint32_t GetType() override { return keDetectType_3DModelObject; }
    bool GetSurface(IQxSurface** left, IQxSurface** right) override {
        if (right) *right = nullptr;
        if (left) m_pImage.CopyTo(left);
        return bool(m_pImage);
    }
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return m_nFrame; }
    void GetDesc(char*) override {}
    void ClearResource() override {}
    int Get3DObjectResultCnt() override { return int(m_vec3D.size()); }
    int Get3DObjectType(int i) override { return _Inside(i) ? m_vecTypes[size_t(i)] : -1; }
    const SQx3DObjectInfo* Get3DObjectResult(int i) override { return _Inside(i) ? &m_vec3D[size_t(i)] : nullptr; }
    const SQx3DObject2DInfo* Get2DObjectResult(int i) override { return _Inside(i) ? &m_vec2D[size_t(i)] : nullptr; }
    const SQx3DObjectInfo* Get3DObjectGrabPoint(int i) override { return Get3DObjectResult(i); }
    const SQxLv3DLineResult* Get3DLineResult(int& n) override {
        n = int(m_vec3DLines.size());
        return m_vec3DLines.empty() ? nullptr : m_vec3DLines.data();
    }
    const SQxLv2DLineResult* Get2DLineResult(int& n) override {
        n = int(m_vec2DLines.size());
        return m_vec2DLines.empty() ? nullptr : m_vec2DLines.data();
    }

    void AddCube(int32_t type, const SQxLv3DPoint& c, double edge) {
        SQx3DObjectInfo o;
        SQx3DObject2DInfo e;
        o.sGrabPoint = c;
        e.sLeftGrabPoint = Left(c);
        e.sRightGrabPoint = Right(c);
        const double h = edge / 2;
        for (int k = 0; k < 8; ++k) {
            const SQxLv3DPoint p{c.x + (k & 1 ? h : -h), c.y + (k & 2 ? h : -h), c.z + (k & 4 ? h : -h)};
            o.vecPoints.push_back(p);
            e.vecLeftPoints.push_back(Left(p));
            e.vecRightPoints.push_back(Right(p));
        }
        for (uint32_t a = 0; a < 8; ++a)
            for (uint32_t bit = 1; bit < 8; bit <<= 1)
                if (!(a & bit)) o.vecLines.push_back({a, a | bit});
        o.vecPanels = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
        e.vecLines = o.vecLines;
        e.vecPanels = o.vecPanels;
        const SQxLv3DPoint& a = o.vecPoints[0];
        const SQxLv3DPoint& b = o.vecPoints[1];
        m_vec3DLines.push_back({{a, b}, edge});
        m_vec2DLines.push_back({{Left(a), Left(b)}, {Right(a), Right(b)}, edge});
        m_vecTypes.push_back(type);
        m_vec3D.push_back(std::move(o));
        m_vec2D.push_back(std::move(e));
    }
    void SetImage(IQxSurface* image) { m_pImage = QxShare(image); }

private:
    bool _Inside(int i) const { return i >= 0 && size_t(i) < m_vec3D.size(); }
    uint64_t m_nTimeStamp, m_nFrame;
    std::vector<int32_t> m_vecTypes;
    std::vector<SQx3DObjectInfo> m_vec3D;
    std::vector<SQx3DObject2DInfo> m_vec2D;
    std::vector<SQxLv3DLineResult> m_vec3DLines;
    std::vector<SQxLv2DLineResult> m_vec2DLines;
    CQxRef<IQxSurface> m_pImage;
};

class CObjectProducer final : public IQxBoardProducer {
public:
    bool Serves(uint32_t type) const override { return type == keDetectType_3DModelObject; }
    IQxDetectResult* Make(const SQxBoardFrame& f) override {
        auto* r = new CBoardObjects(f.nTimeStamp, f.nFrame);
        const int n = std::clamp(int(f.pScript->Number("objects", 2)), 0, 16);
        const double edge = f.pScript->Number("obj_edge", 20), z = f.pScript->Number("obj_z", 600);
        const bool inRange = m_nDistance[1] == 0 || (z >= m_nDistance[0] && z <= m_nDistance[1]);
        for (int k = 0; k < n && inRange && m_nMinSide <= 6; ++k)
            r->AddCube(k + 1, {60.0 * k - 30.0, double(f.nFrame % 50), z}, edge);
        CQxRef<IQxSurface> image(MakeSurface(f.pPool, 64, 48, keLvImageType_Mono8));
        r->SetImage(image.get());
        return r;
    }
    bool OnCommand(SQxBoardCommand& cmd) override {
        switch (cmd.nCode) {
            case keStubCmd_DetectDistance:
                return StoreCommand(cmd, m_nDistance, sizeof m_nDistance);
            case keStubCmd_ObjectThres:
                return StoreCommand(cmd, m_dThres, sizeof m_dThres);
            case keStubCmd_ObjectMinSide:
                return StoreCommand(cmd, &m_nMinSide, sizeof m_nMinSide);
            case keStubCmd_Entities: {
                uint32_t count = 0;
                if (!ReadAt(cmd.pData, cmd.nLength, 0, count) || uint64_t(cmd.nLength) != 4 + uint64_t(count) * 24) {
                    cmd.nStatus = keErrorCode_InvalidParam;
                    return true;
                }
                m_vecEntities.assign(size_t(count), SQxLv3DPoint{});
                if (count) memcpy(m_vecEntities.data(), cmd.pData + 4, size_t(count) * 24);
                return true;
            }
            default:
                return false;
        }
    }

private:
    int32_t m_nDistance[2] = {0, 0};
    double m_dThres[3] = {};
    int32_t m_nMinSide = 0;
    std::vector<SQxLv3DPoint> m_vecEntities;
};
QX_BOARD_PRODUCER(CObjectProducer);
}  // namespace
