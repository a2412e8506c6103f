// Shapes and objects of the stand-in board (detection types 4 to 10). The
// board answers each detect command of the shape and object tools with one
// result block pushed to the registered callback under the command's own
// code, before the command returns:
//   62 lines: `lines` lines (default 2) across the belt at y = 10 k mm
//   65 rectangles: one per size sent, centred at x = 0, y = 60 k mm
//   66 triangles: one per triangle sent whose sides make one (the others are
//      not found), the first corner at x = 100 k mm
//   67 workpiece slots: `slots` slot lines (default 2) and their 4 corners
//   91 the object of the running algorithm (8, 9 or 10; else the scene's
//      key `object`): `nipples` cow nipples (default 3), one red date, one
//      asparagus; without one the command is not this producer's
// Everything lies at the middle of the distance window last sent (70, 71,
// 84 or the text of 76; default 100 to 500 mm). Image points: column 640 +
// 4 x, row 480 + 4 y on the left eye, 50 columns less on the right one.
// With the scene key shape_image=V a block ends with the board's compressed
// 64 x 48 Mono8 image, every pixel V. The settings (19, 77, 78, 80, 81, 82)
// are taken. Scene keys: lines, slots, nipples, object, shape_image,
// shape_silent (1: the board takes the detect commands and answers nothing).
#include <cmath>
#include <cstdio>

#include "QxNubraScene.h"
#include "kernel/QxImageCompress.h"

namespace {
using namespace QxBoardStub;

struct SPoint {
    double x, y, z;
};

// The 13 doubles of one board point block.
void PutPoint(std::vector<uint8_t>& out, const SPoint& p, int32_t word = 0) {
    double d[13] = {};
    const double u = 640 + 4 * p.x, v = 480 + 4 * p.y;
    d[1] = u;
    d[2] = v;
    d[4] = u - 50;
    d[5] = v;
    d[7] = p.x;
    d[8] = p.y;
    d[9] = p.z;
    memcpy(&d[0], &word, sizeof word);  // the record's first word
    for (double v0 : d) Append(out, v0);
}

class CShapeProducer final : public IQxBoardProducer {
public:
    bool Serves(uint32_t type) const override { return type >= keDetectType_Line && type <= keDetectType_Asparagus; }
    void OnStart(const SQxBoardFrame& f) override { m_nObject = f.nDetectType; }
    // Results come as answers to the tools' commands.
    IQxDetectResult* Make(const SQxBoardFrame&) override { return nullptr; }
    bool OnCommand(SQxBoardCommand& cmd) override {
        const CQxBoardScript script = CQxBoardScript::FromEnvironment();
        switch (cmd.nCode) {
            case keNubraDeviceCmd_ClearLineDistance:
            case 80:  // the workpiece tool's attachment
            case keNubraDeviceCmd_SetCatchDirection:
            case keNubraDeviceCmd_SetMachineData:
            case keNubraDeviceCmd_SetStandardFile:
                return true;
            case keNubraDeviceCmd_SetLineDistance:
            case keNubraDeviceCmd_SetRectDistance:
            case keNubraDeviceCmd_SetTriangleDistance:
                return _Window(cmd);
            case keNubraDeviceCmd_SetWorkpieceDistance: {
                std::string text(reinterpret_cast<const char*>(cmd.pData), cmd.pData ? cmd.nLength : 0);
                const size_t max = text.find("\"Max Distance\",\"value\":\""),
                             min = text.find("\"Min Distance\",\"value\":\"");
                if (max == std::string::npos || min == std::string::npos || text.empty() || text.back() != 0) {
                    cmd.nStatus = keErrorCode_InvalidParam;
                    return true;
                }
                m_dMax = atof(text.c_str() + max + 24);
                m_dMin = atof(text.c_str() + min + 24);
                return true;
            }
            case keNubraDeviceCmd_SetCowNippleParam:
                return true;
            case keNubraDeviceCmd_DetectLine:
                return _Answer(cmd, script, _Lines(script, cmd));
            case keNubraDeviceCmd_DetectRect:
                return _Answer(cmd, script, _Rects(cmd));
            case keNubraDeviceCmd_DetectTriangle:
                return _Answer(cmd, script, _Triangles(cmd));
            case keNubraDeviceCmd_DetectWorkpieceSlot:
                return _Answer(cmd, script, _Slots(script));
            case keNubraDeviceCmd_DetectObject: {
                uint32_t object = m_nObject;
                if (object < keDetectType_CowNipple) object = uint32_t(script.Number("object", 0));
                if (object == keDetectType_CowNipple) return _Answer(cmd, script, _Nipples(script));
                if (object == keDetectType_RedDates) return _Answer(cmd, script, _RedDate());
                if (object == keDetectType_Asparagus) return _Answer(cmd, script, _Asparagus());
                return false;
            }
            default:
                return false;
        }
    }

private:
    double Z() const { return (m_dMin + m_dMax) / 2; }
    // {shape, 0, min, max}
    bool _Window(SQxBoardCommand& cmd) {
        int32_t v[4] = {};
        if (cmd.nLength != sizeof v || !cmd.pData) return cmd.nStatus = keErrorCode_InvalidParam, true;
        memcpy(v, cmd.pData, sizeof v);
        m_dMin = v[2];
        m_dMax = v[3];
        return true;
    }
    static bool _Answer(SQxBoardCommand& cmd, const CQxBoardScript& script, std::vector<uint8_t> block) {
        if (script.Number("shape_silent", 0) != 0) return true;
        if (block.empty()) return cmd.nStatus = keErrorCode_InvalidParam, true;
        if (script.Has("shape_image")) {
            const std::vector<uint8_t> pixels(64 * 48, uint8_t(script.Number("shape_image", 0)));
            const std::vector<uint8_t> image = QxImageUtils::CompressPixels(pixels.data(), 64, 48, keLvImageType_Mono8);
            block.insert(block.end(), image.begin(), image.end());
        }
        cmd.nPushCode = cmd.nCode;
        cmd.vecPush = std::move(block);
        return true;
    }
    // The list after {shape, 1, count} when it holds count entries of T.
    template <class T>
    static bool _List(const SQxBoardCommand& cmd, int32_t shape, std::vector<T>& out) {
        int32_t head[3] = {};
        if (!ReadAt(cmd.pData, cmd.nLength, 0, head) || head[0] != shape || head[1] != 1 || head[2] < 0 ||
            uint64_t(cmd.nLength) != 12 + uint64_t(head[2]) * sizeof(T))
            return false;
        out.resize(size_t(head[2]));
        if (!out.empty()) memcpy(out.data(), cmd.pData + 12, out.size() * sizeof(T));
        return true;
    }
    std::vector<uint8_t> _Lines(const CQxBoardScript& script, const SQxBoardCommand& cmd) const {
        int32_t one = 0;
        if (!ReadAt(cmd.pData, cmd.nLength, 0, one) || one != 1 || cmd.nLength != 4) return {};
        const int32_t n = int32_t(script.Number("lines", 2));
        std::vector<uint8_t> out;
        Append(out, n);
        for (int32_t k = 0; k < n; ++k) {
            PutPoint(out, {-50, 10.0 * k, Z()});
            PutPoint(out, {50, 10.0 * k, Z()});
            Append(out, 100.0);  // its length
        }
        return out;
    }
    std::vector<uint8_t> _Rects(const SQxBoardCommand& cmd) const {
        struct SSize {
            double w, h;
        };
        std::vector<SSize> sizes;
        if (!_List(cmd, 4, sizes)) return {};
        std::vector<uint8_t> out;
        Append(out, int32_t(sizes.size()));
        for (size_t k = 0; k < sizes.size(); ++k) {
            const double w = sizes[k].w / 2, h = sizes[k].h / 2, y = 60.0 * double(k);
            for (const SPoint& p :
                 {SPoint{-w, y - h, Z()}, SPoint{w, y - h, Z()}, SPoint{w, y + h, Z()}, SPoint{-w, y + h, Z()}})
                PutPoint(out, p);
            for (double v : {sizes[k].w, sizes[k].h, sizes[k].w * sizes[k].h, double(k)}) Append(out, v);
        }
        return out;
    }
    std::vector<uint8_t> _Triangles(const SQxBoardCommand& cmd) const {
        struct STri {
            double a, b, c;
        };
        std::vector<STri> tris;
        if (!_List(cmd, 3, tris)) return {};
        std::vector<uint8_t> records;
        int32_t found = 0;
        for (size_t k = 0; k < tris.size(); ++k) {
            const STri& t = tris[k];
            // Corners A (0, 0), B (c, 0), C with |BC| = a and |AC| = b.
            if (!(t.c > 0) || !(t.b > 0)) continue;
            const double x = (t.b * t.b + t.c * t.c - t.a * t.a) / (2 * t.c), yy = t.b * t.b - x * x;
            if (!(yy > 0)) continue;
            const double at = 100.0 * double(k);
            for (const SPoint& p : {SPoint{at, 0, Z()}, SPoint{at + t.c, 0, Z()}, SPoint{at + x, std::sqrt(yy), Z()}})
                PutPoint(records, p);
            for (double v : {t.a, t.b, t.c}) Append(records, v);
            ++found;
        }
        std::vector<uint8_t> out;
        Append(out, found);
        out.insert(out.end(), records.begin(), records.end());
        return out;
    }
    std::vector<uint8_t> _Slots(const CQxBoardScript& script) const {
        const uint32_t n = uint32_t(script.Number("slots", 2));
        std::vector<uint8_t> out;
        Append(out, uint32_t(0));
        Append(out, n);
        for (uint32_t k = 0; k < n; ++k) {
            const double y = 20.0 * k;
            // e0 unused, e1 value, e2-e4 start, e5-e6 left image start, e7-e9 end, e10-e11 left image end
            const double e[12] = {0, 80.0, -40, y, Z(), 640 - 160, 480 + 4 * y, 40, y, Z(), 640 + 160, 480 + 4 * y};
            for (double v : e) Append(out, v);
        }
        Append(out, uint32_t(4));
        for (int k = 0; k < 4; ++k) {
            const double x = k & 1 ? 40 : -40, y = k & 2 ? 20.0 * (n ? n - 1 : 0) : 0;
            for (double v : {640 + 4 * x, 480 + 4 * y, x, y, Z()}) Append(out, v);
        }
        return out;
    }
    std::vector<uint8_t> _Nipples(const CQxBoardScript& script) const {
        const int32_t n = int32_t(script.Number("nipples", 3));
        std::vector<uint8_t> out;
        Append(out, n);  // T
        Append(out, n);  // C: all of them
        for (int32_t k = 0; k < n; ++k) {
            PutPoint(out, {-30.0 + 30.0 * k, 15.0, Z()}, k + 1);
            for (double v : {0.0, 0.0, 0.0}) Append(out, v);
        }
        return out;
    }
    std::vector<uint8_t> _RedDate() const {
        std::vector<uint8_t> out(104, 0);
        const double acreage = 1234.5, size[3] = {30.0, 20.0, 18.0};
        const SQxLvROIRect box{600, 720, 440, 520};  // left, right, top, bottom
        memcpy(out.data(), &acreage, 8);
        memcpy(out.data() + 16, size, sizeof size);
        memcpy(out.data() + 40, &box, sizeof box);
        return out;
    }
    std::vector<uint8_t> _Asparagus() const {
        std::vector<uint8_t> out(104, 0);
        const double second = 480.9, length = Z() / 2;
        const int32_t first = 640;
        memcpy(out.data(), &second, 8);
        memcpy(out.data() + 8, &length, 8);
        memcpy(out.data() + 16, &first, 4);
        return out;
    }

    uint32_t m_nObject = 0;
    double m_dMin = 100, m_dMax = 500;
};
QX_BOARD_PRODUCER(CShapeProducer);
}  // namespace
