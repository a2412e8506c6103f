#include "QxNubraScene.h"

#include <cmath>

namespace QxBoardStub {

CQxBoardScript CQxBoardScript::FromEnvironment() {
    const char* text = getenv("QX_NUBRA_STUB_SCENE");
    return CQxBoardScript(text ? text : "");
}

CQxBoardScript::CQxBoardScript(const std::string& text) {
    size_t at = 0;
    // Pairs without '=' are dropped, and a repeated key keeps its last value. Spaces stay part of
    // key and value.
    while (at <= text.size()) {
        size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(at, end - at);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) m_map[pair.substr(0, eq)] = pair.substr(eq + 1);
        at = end + 1;
    }
}

double CQxBoardScript::Number(const char* key, double otherwise) const {
    auto it = m_map.find(key);
    if (it == m_map.end()) return otherwise;
    char* end = nullptr;
    const double v = strtod(it->second.c_str(), &end);
    // The whole value must be a finite number: "8mm" gives the fallback, not 8.
    return end && *end == 0 && std::isfinite(v) ? v : otherwise;
}

std::vector<FnMakeProducer>& Producers() {
    // Built on first use, so registration during static initialisation works whatever the order of
    // the source files.
    static std::vector<FnMakeProducer> list;
    return list;
}
bool RegisterProducer(FnMakeProducer make) {
    Producers().push_back(make);
    return true;
}

IQxSurface* MakeSurface(IQxSurfacePool* pool, uint32_t width, uint32_t height, uint32_t type) {
    IQxSurface* s = nullptr;
    if (!pool || !pool->QuerySurface(width, height, type, &s)) return nullptr;
    return s;
}

CQxBoardLaserLine::CQxBoardLaserLine(uint64_t timeStamp, uint64_t frame, std::vector<SQxLv3DPosition> points)
    : m_nTimeStamp(timeStamp), m_nFrame(frame), m_vec3D(std::move(points)) {
    // The image positions of a point: its column on both eyes, its row.
    for (const SQxLv3DPosition& p : m_vec3D) {
        SQxLv2DPosition q{};
        q.nIndex = p.nIndex;
        q.left.x = q.right.x = int32_t(640 + p.y * 4);
        q.left.y = q.right.y = int32_t(480 - p.z * 4);
        // A point at y = -60, z = 6 lies in row 456, at column 400 on the left and 350 on the
        // right.
        q.right.x -= 50;
        m_vec2D.push_back(q);
    }
}

bool CQxBoardLaserLine::GetSurface(IQxSurface** left, IQxSurface** right) {
    // On false the outputs are left unset; on true the caller owns a reference to each image.
    if (!left || !right || !m_pLeft) return false;
    *left = QxSafeAddRef(m_pLeft.get());
    *right = QxSafeAddRef(m_pRight.get());
    return true;
}

int CQxBoardLaserLine::ProcessResult(const SQxLaserResultAfterProcParam& param) {
    // The shift along the travel axis is applied once per line, against the
    // offset already in the points.
    const double delta = param.dXOffset - m_dXOffset;
    // After an offset of 5, a call with 8 adds only 3. The image positions stay valid, as they
    // come from y and z alone.
    for (SQxLv3DPosition& p : m_vec3D) p.x += delta;
    m_dXOffset = param.dXOffset;
    m_dFrameOffset = param.dFrameOffset;
    return 0;
}

const void* CQxBoardLaserLine::Get3DResult(EQxResultDataType type, int& count) {
    count = 0;
    if (type != keResultDataType_Position || m_vec3D.empty()) return nullptr;
    count = int(m_vec3D.size());
    return m_vec3D.data();
}

const void* CQxBoardLaserLine::Get2DResult(EQxResultDataType type, int& count) {
    count = 0;
    if (type != keResultDataType_Position || m_vec2D.empty()) return nullptr;
    count = int(m_vec2D.size());
    return m_vec2D.data();
}

std::vector<SQxLv3DPosition> BeltProfile(const CQxBoardScript& script, uint64_t frame) {
    const int bars = int(script.Number("bars", 5));
    const double first = script.Number("bar_first", 10), every = script.Number("bar_every", 20);
    const double length = script.Number("bar_len", 8), radius = 6.0;
    std::vector<SQxLv3DPosition> points;
    for (int i = 0; i <= 200; ++i) {
        SQxLv3DPosition p{};
        p.nIndex = i;
        p.y = -100.0 + i;
        p.z = 0.0;
        for (int k = 0; k < bars; ++k) {
            const double start = first + every * k;
            const double centre = -60.0 + 30.0 * (k % 5);
            // The frame range is half open: by default bar 0 shows in frames 10 to 17. Its height
            // is a half circle, 6 at y = -60 and 0 at y = -54.
            if (double(frame) >= start && double(frame) < start + length && std::fabs(p.y - centre) <= radius)
                p.z = std::sqrt(radius * radius - (p.y - centre) * (p.y - centre));
        }
        points.push_back(p);
    }
    return points;
}

}  // namespace QxBoardStub
