// The grain scene: five grains ride on the belt (z = 500) in every period of
// 256 frames, each a block across a band of y that passes during a run of
// frames. The first and largest one arrives alone (frames 20-49), so that a
// detector framing runs of lines with material begins its batch inside it;
// the other four follow while it passes and lie wholly inside the batch.
// Points span y -96 .. +96 as in the belt scene (0.25 mm apart at 768
// points); all values lie on the 1/256 grid.
#include "QxSimFrames.h"

namespace qxsim {

const std::vector<PilePiece>& GrainPieces() {
    static const std::vector<PilePiece> grains = {
        {20, 49, -80.0f, -70.0f, 485.0f},  //
        {36, 51, -40.0f, -30.0f, 490.0f},  //
        {40, 47, -10.0f, -2.0f, 492.0f},   //
        {44, 55, 20.0f, 32.0f, 488.0f},    //
        {52, 61, 60.0f, 66.0f, 494.0f},
    };
    return grains;
}

std::vector<Point> GrainLine(uint32_t frame, uint32_t points) { return PieceLine(frame, points, GrainPieces()); }

}  // namespace qxsim
