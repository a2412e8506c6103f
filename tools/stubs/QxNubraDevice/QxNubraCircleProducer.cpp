// The circle detection (12) of the stand-in board. The board keeps a list of
// circle parameters (command 130 replaces it; 131 answers it through the
// callback; at first one single circle of value 25) and finds, in every
// frame, one object per parameter with one circle per value: a circle of that
// radius (mm) around the object's centre at x = 40 * object - 20, y = the
// frame number (wrapping at 50), z = circle_z, with circle_points points on
// it (second list 1 mm higher); its second and third points lie on the
// circle along x and y. Image points: column 640 + 2x (the right eye 50
// further left), row 480 + 2y. Each frame carries a 64 x 48 image pair. The
// output parameter (132/133, 16 bytes) and the third parameter (134/135,
// 12 bytes, answered through the callback) are kept. Scene keys: circle_z
// (default 500), circle_points (default 8, 0..64).
#include <algorithm>
#include <cmath>
#include <deque>

#include "QxLvDetect.h"
#include "QxNubraScene.h"
#include "core/QxSinkResultInterfaces.h"

namespace {
using namespace QxBoardStub;

struct SParam {
    int32_t type = 0;
    std::vector<int32_t> values, deviations;
};

// The board's own result object of a circle frame.
class CBoardCircles final : public IQxDetectCircleResult {
public:
    CBoardCircles(uint64_t timeStamp, uint64_t frame) : m_nTimeStamp(timeStamp), m_nFrame(frame) {}
    uint32_t GetType() override { return keDetectType_Circle; }
    bool GetSurface(IQxSurface** left, IQxSurface** right) override {
        if (left) m_pLeft.CopyTo(left);
        if (right) m_pRight.CopyTo(right);
        return bool(m_pLeft);
    }
    uint64_t GetTimeStamp() override { return m_nTimeStamp; }
    uint64_t GetFrameIndex() override { return m_nFrame; }
    void GetDesc(char*) override {}
    void ClearResource() override {}
    int GetCircleResultCnt() override { return int(m_vec3D.size()); }
    SQxLv3DCircleObjectResult* GetCircle3DResult(int& count) override {
        count = int(m_vec3D.size());
        return m_vec3D.empty() ? nullptr : m_vec3D.data();
    }
    SQxLv2DCircleObjectResult* GetCircle2DResult(int& count) override {
        count = int(m_vec2D.size());
        return m_vec2D.empty() ? nullptr : m_vec2D.data();
    }

    // One object of the kind with circles of the given radii around (cx, cy, z).
    void AddObject(int32_t type, const std::vector<int32_t>& radii, float cx, float cy, float z, int points) {
        auto& c3 = m_store3D.emplace_back(radii.size());
        auto& c2 = m_store2D.emplace_back(radii.size());
        for (size_t k = 0; k < radii.size(); ++k) {
            const float r = float(radii[k]);
            auto &l1 = m_lists3D.emplace_back(), &l2 = m_lists3D.emplace_back();
            auto &left = m_lists2D.emplace_back(), &right = m_lists2D.emplace_back();
            for (int i = 0; i < points; ++i) {
                const double angle = 2.0 * M_PI * i / points;
                const SQxLv3DPointF p{cx + r * float(std::cos(angle)), cy + r * float(std::sin(angle)), z};
                l1.push_back(p);
                l2.push_back({p.x, p.y, z + 1});
                left.push_back(Left(p));
                right.push_back(Right(p));
            }
            SQxLv3DCircleResult& a = c3[k];
            a.fValue = r;
            a.sCenter = {cx, cy, z};
            a.sPoint2 = {cx + r, cy, z};
            a.sPoint3 = {cx, cy + r, z};
            a.pPoints1 = l1.empty() ? nullptr : l1.data();
            a.pPoints2 = l2.empty() ? nullptr : l2.data();
            a.nPointCount = points;
            SQxLv2DCircleResult& b = c2[k];
            b.dValue = r;
            b.sLeftCenter = Left(a.sCenter);
            b.sRightCenter = Right(a.sCenter);
            b.pLeftPoints = left.empty() ? nullptr : left.data();
            b.pRightPoints = right.empty() ? nullptr : right.data();
            b.nPointCount = points;
        }
        const SQxLvROIRect rect{int32_t(640 + 2 * cx - 50), int32_t(640 + 2 * cx + 50), int32_t(480 + 2 * cy - 50),
                                int32_t(480 + 2 * cy + 50)};
        SQxLv3DCircleObjectResult o3{type, rect, rect, c3.empty() ? nullptr : c3.data(), int32_t(c3.size())};
        SQxLv2DCircleObjectResult o2{type, rect, rect, c2.empty() ? nullptr : c2.data(), int32_t(c2.size())};
        m_vec3D.push_back(o3);
        m_vec2D.push_back(o2);
    }
    void SetImages(IQxSurface* left, IQxSurface* right) {
        m_pLeft = QxShare(left);
        m_pRight = QxShare(right);
    }

private:
    static SQxLv2DPoint Left(const SQxLv3DPointF& p) { return {int32_t(640 + 2 * p.x), int32_t(480 + 2 * p.y)}; }
    static SQxLv2DPoint Right(const SQxLv3DPointF& p) { return {int32_t(590 + 2 * p.x), int32_t(480 + 2 * p.y)}; }

    uint64_t m_nTimeStamp, m_nFrame;
    // Deques keep the arrays in place while more are added.
    std::deque<std::vector<SQxLv3DCircleResult>> m_store3D;
    std::deque<std::vector<SQxLv2DCircleResult>> m_store2D;
    std::deque<std::vector<SQxLv3DPointF>> m_lists3D;
    std::deque<std::vector<SQxLv2DPoint>> m_lists2D;
    std::vector<SQxLv3DCircleObjectResult> m_vec3D;
    std::vector<SQxLv2DCircleObjectResult> m_vec2D;
    CQxRef<IQxSurface> m_pLeft, m_pRight;
};

class CCircleProducer final : public IQxBoardProducer {
public:
    CCircleProducer() { m_list.push_back({keLv3DCircleType_Circle, {25}, {5}}); }
    bool Serves(uint32_t type) const override { return type == keDetectType_Circle; }
    IQxDetectResult* Make(const SQxBoardFrame& f) override {
        auto* r = new CBoardCircles(f.nTimeStamp, f.nFrame);
        const float z = float(f.pScript->Number("circle_z", 500));
        const int points = std::clamp(int(f.pScript->Number("circle_points", 8)), 0, 64);
        for (size_t i = 0; i < m_list.size(); ++i)
            r->AddObject(m_list[i].type, m_list[i].values, 40.0f * float(i) - 20.0f, float(f.nFrame % 50), z, points);
        CQxRef<IQxSurface> left(MakeSurface(f.pPool, 64, 48, keLvImageType_Mono8));
        CQxRef<IQxSurface> right(MakeSurface(f.pPool, 64, 48, keLvImageType_Mono8));
        r->SetImages(left.get(), right.get());
        return r;
    }
    bool OnCommand(SQxBoardCommand& cmd) override {
        switch (cmd.nCode) {
            case keNubraDeviceCmd_SetCircleParam:
                if (!_ReadList(cmd.pData, cmd.nLength)) cmd.nStatus = keErrorCode_InvalidParam;
                return true;
            case keNubraDeviceCmd_QueryCircleParam:
                cmd.nPushCode = keNubraDeviceCmd_QueryCircleParam;
                cmd.vecPush = _ListBytes();
                return true;
            case keNubraDeviceCmd_SetCircleOutputParam:
                return StoreCommand(cmd, m_output, sizeof m_output);
            case keNubraDeviceCmd_GetCircleOutputParam:
                cmd.vecReply.assign(m_output, m_output + sizeof m_output);
                return true;
            case keNubraDeviceCmd_SetCircleThirdParam:
                return StoreCommand(cmd, m_third, sizeof m_third);
            case keNubraDeviceCmd_GetCircleThirdParam:
                cmd.nPushCode = keNubraDeviceCmd_GetCircleThirdParam;
                cmd.vecPush.assign(m_third, m_third + sizeof m_third);
                return true;
            default:
                return false;
        }
    }

private:
    bool _ReadList(const uint8_t* data, uint64_t length) {
        uint32_t version = 0;
        int32_t count = 0;
        uint64_t at = 8;
        if (!ReadAt(data, length, 0, version) || !ReadAt(data, length, 4, count) || count < 0 || count > 1024)
            return false;
        std::vector<SParam> list(static_cast<size_t>(count));
        for (SParam& p : list) {
            int32_t n = 0;
            if (!ReadAt(data, length, at, p.type) || !ReadAt(data, length, at + 4, n) || n < 0 || n > 1024)
                return false;
            at += 8;
            p.values.resize(size_t(n));
            p.deviations.resize(size_t(n));
            for (int32_t i = 0; i < n; ++i)
                if (!ReadAt(data, length, at + 4u * uint64_t(i), p.values[size_t(i)]) ||
                    !ReadAt(data, length, at + 4u * uint64_t(n + i), p.deviations[size_t(i)]))
                    return false;
            at += 8u * uint64_t(n);
        }
        m_list = std::move(list);
        return true;
    }
    std::vector<uint8_t> _ListBytes() const {
        std::vector<uint8_t> out;
        Append(out, uint32_t(1));
        Append(out, int32_t(m_list.size()));
        for (const SParam& p : m_list) {
            Append(out, p.type);
            Append(out, int32_t(p.values.size()));
            for (int32_t v : p.values) Append(out, v);
            for (int32_t v : p.deviations) Append(out, v);
        }
        return out;
    }

    std::vector<SParam> m_list;
    uint8_t m_output[16] = {};
    uint8_t m_third[12] = {};
};
QX_BOARD_PRODUCER(CCircleProducer);
}  // namespace
