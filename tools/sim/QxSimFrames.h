// Laser frames as the sensor sends them, and a synthetic scene whose true
// points are known, so that decoded lines can be compared with the scene.
//
// Frame layout written here (F = first byte of the laser frame):
//   F+0    offset table: four u32 offsets from H (left image, right image, points, tear area)
//   H      3D header: F+140 (32 bytes) normally, F+132 (40 bytes) in the header form of
//          project types 1 to 4
//   F+172  left image header, F+204 right image header (24 bytes each)
//   F+256  data areas: left image, right image, points, tear area (in this order)
// Single-eye frames also carry the first-eye point count at F+160, where the
// block reads it whatever the header form.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/QxSimWire.h"

namespace qxsim {

struct Point {
    float x = 0, y = 0, z = 0;
    uint32_t attr = 0;  // bits 0..23 colour, bits 24..31 intensity
};

struct TearPoint {
    float y = 0, z = 0;
};

struct LaserFrameSpec {
    uint32_t frameWord = 0;  // frame index (low 16 bits in frame-id mode; high 16 the part index)
    uint16_t encoder = 0;
    bool lastLine = false;  // bit 16 of the encoder word
    uint32_t timeStamp = 0;
    bool header40 = false;                         // 40-byte 3D header at F+132 (project types 1 to 4)
    bool delta = false;                            // delta-compressed points (dual eye only)
    bool angle = false;                            // flag bit 1: swing angle present
    bool singleEye = false;                        // 8-byte {y, z} records, tear area always present
    std::vector<Point> points;                     // dual eye: all points; single eye: first eye then second eye
    uint16_t firstEyeCount = 0;                    // single eye: points of the first eye
    std::vector<TearPoint> tearFirst, tearSecond;  // at most 32 each are stored
    bool images = false;
    uint16_t imageWidth = 64, imageHeight = 32;
    uint16_t imageX = 0, imageY = 0;
    uint32_t imageKind = 1;
    Bytes leftImage, rightImage;  // laser stripe: drawn pixels (width x height), else the test pattern
    uint32_t headerKind = 4;      // anything else makes a frame the library must refuse
    float volumeSum = 0;          // 40-byte header only
    uint32_t volumeDivisor = 0;
};

constexpr uint32_t kFrameHeadSize = 256;
inline uint32_t HeaderOffset(bool header40) { return header40 ? 132u : 140u; }

// Builds one laser frame (the payload of a command-15 push or of a
// command-9 reply).
Bytes BuildLaserFrame(const LaserFrameSpec& spec);

// Rewrites frame word, encoder word and time stamp of a built frame (also in
// its image headers), so that cached frames can be sent again with new ids.
void PatchLaserFrame(uint8_t* frame, size_t n, bool header40, uint32_t frameWord, uint16_t encoder, bool lastLine,
                     uint32_t timeStamp);

// Point records.
void AppendPlainPoints(Bytes& out, const std::vector<Point>& pts, bool singleEye);
// Delta stream: a key point (72 bits) wherever a delta (36 bits) cannot
// carry the step; coordinates are taken in units of 1/256 (rounded).
Bytes EncodeDeltaPoints(const std::vector<Point>& pts);
// Key and delta records written one by one, for streams built by hand.
class DeltaWriter {
public:
    void Key(int32_t x, int32_t y, uint32_t z);
    void Delta(int32_t dx, int32_t dy, int32_t dz);
    Bytes Data() const;  // the stream so far, a partial last byte included

private:
    void Put(uint32_t value, int bits);
    Bytes m_out;
    uint64_t m_acc = 0;
    int m_nbits = 0;
};

// Rounds a point to the 1/256 grid that the delta stream can carry exactly.
Point QuantizePoint(const Point& p);

// Synthetic scene: a line of n points across y, one line per frame.
//   flat: a plane at z = 500.
//   belt: the belt at z = 500 and a box 40 wide and 30 high (top at z = 470,
//         |y| <= 20) that passes under the line during frames 64..191 of
//         every 256; it moves only along the scan direction, so a height map
//         of the lines shows it as a rectangle.
// All coordinates lie on the 1/256 grid, so plain and delta frames carry them
// exactly.
// pile (tools/sim/QxSimPile.cpp): three pieces of aggregate on the belt per period.
// colour marks (tools/sim/QxSimColorMarks.cpp): the flat belt with coloured marks in the images.
// grain (tools/sim/QxSimGrain.cpp): five grains on the belt per period.
enum class SceneKind { Flat, Belt, Pile, ColorMarks, Grain };
class Scene {
public:
    static constexpr uint32_t kPeriod = 256;
    Scene(SceneKind kind = SceneKind::Belt, uint32_t points = 3072) : m_kind(kind), m_points(points) {}
    std::vector<Point> Line(uint32_t frame) const;  // true points of one frame
    // The true points of one frame at the positions ys across the belt.
    std::vector<Point> Line(uint32_t frame, const std::vector<float>& ys) const;
    std::vector<TearPoint> Tear(uint32_t frame, bool firstEye) const;
    SceneKind Kind() const { return m_kind; }
    uint32_t Points() const { return m_points; }

private:
    SceneKind m_kind;
    uint32_t m_points;
};

// The pile scene's pieces: frames [first, last] of each period, y [y0, y1]
// (mm), the height z of their top; and one line of the scene.
struct PilePiece {
    uint32_t first, last;
    float y0, y1, z;
};
const std::vector<PilePiece>& PilePieces();
std::vector<Point> PileLine(uint32_t frame, uint32_t points);
// One line of n points across y (-96 .. +96 mm) over the belt at z = 500
// with the pieces that pass at this frame of the period.
std::vector<Point> PieceLine(uint32_t frame, uint32_t points, const std::vector<PilePiece>& pieces);
// grain scene: its grains in the form of the pile's pieces, and one line.
const std::vector<PilePiece>& GrainPieces();
std::vector<Point> GrainLine(uint32_t frame, uint32_t points);

// Push payload: the u32 push kind, then the body.
Bytes BuildPushPayload(uint32_t kind, const uint8_t* body, size_t n);

}  // namespace qxsim
