// The pile scene: three pieces of aggregate ride on the belt (z = 500) in
// every period of 256 frames, each a block across a band of y that passes
// during a run of frames (see PilePieces). The points of a line span y
// -96 .. +96 as in the belt scene; all values lie on the 1/256 grid.
#include <algorithm>
#include <cmath>

#include "QxSimFrames.h"

namespace qxsim {

const std::vector<PilePiece>& PilePieces() {
    static const std::vector<PilePiece> pieces = {
        {40, 99, -80.0f, -50.0f, 480.0f},
        {60, 139, -10.0f, 25.0f, 470.0f},
        {120, 179, 40.0f, 70.0f, 485.0f},
    };
    return pieces;
}

std::vector<Point> PileLine(uint32_t frame, uint32_t points) { return PieceLine(frame, points, PilePieces()); }

std::vector<Point> PieceLine(uint32_t frame, uint32_t points, const std::vector<PilePiece>& pieces) {
    std::vector<Point> pts(points);
    const uint32_t phase = frame % Scene::kPeriod;
    const int64_t step = std::max<int64_t>(1, (192 * 256) / std::max<uint32_t>(points, 1));
    for (uint32_t i = 0; i < points; ++i) {
        Point p;
        p.x = 0;
        p.y = float(double(-96 * 256 + int64_t(i) * step) / 256.0);
        p.z = 500.0f;
        for (const PilePiece& piece : pieces)
            if (phase >= piece.first && phase <= piece.last && p.y >= piece.y0 && p.y <= piece.y1) p.z = piece.z;
        const uint32_t gray = p.z < 500.0f ? 200u : 100u;
        p.attr = gray | (gray << 8) | (gray << 16) | (uint32_t(p.z < 500.0f ? 240 : 120) << 24);
        pts[i] = QuantizePoint(p);
    }
    return pts;
}

}  // namespace qxsim
