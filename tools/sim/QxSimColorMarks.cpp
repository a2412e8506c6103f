// The colour-mark scene: the flat belt (z = 500) with coloured marks drawn
// into the left and right images of every frame, as a sensor with colour
// left/right image sensors sends them (8-bit Bayer mosaics: the left image
// R G / G B, the right image B G / G R, cells of 2 x 2 pixels from (0, 0)).
// The belt is grey (100 in every channel). Each mark is a square of 8 x 8
// pixels at even columns and rows, so every cell of it holds one colour.
//
// Marks (left-image column of the square's first pixel; the right image shows
// each mark 120 pixels further left; rows from the top of the image):
//   0 red   (255, 0, 0)  column 120  row 16 + ramp(phase)
//   1 red                column 190  row 16 + ramp(phase + 85)
//   2 red                column 260  row 16 + ramp(phase + 170)
//   3 green (0, 255, 0)  column 330  row 56
// phase = frame mod 256; ramp(p) runs 0 .. 88 and back over a period (even
// values only), so the red marks move up and down the image and pass each
// other: the order in which a row scan meets them changes.
#include <algorithm>

#include "sim/QxSimFeatures.h"
#include "sim/QxSimFrames.h"

namespace qxsim {

namespace {
constexpr uint32_t kMarkSize = 8;
constexpr uint32_t kDisparity = 120;
constexpr uint8_t kBelt = 100;

uint32_t Ramp(uint32_t p) {
    p %= Scene::kPeriod;
    const uint32_t up = p < 128 ? p : 256 - p;  // 0 .. 128
    return (up * 88 / 128) & ~1u;
}

// The channel (0 R, 1 G, 2 B) of pixel (x, y) of a mosaic whose cell starts
// with first (0 R or 2 B) and ends with the other.
int Channel(uint32_t x, uint32_t y, int first) {
    const bool ox = x % 2 != 0, oy = y % 2 != 0;
    if (ox != oy) return 1;
    return ox ? 2 - first : first;
}

void Draw(std::vector<uint8_t>& img, uint32_t w, uint32_t h, const std::vector<SimColorMark>& marks, bool left) {
    img.assign(size_t(w) * h, kBelt);
    const int first = left ? 0 : 2;
    for (const SimColorMark& m : marks) {
        const uint32_t x0 = left ? m.left : m.right;
        for (uint32_t y = m.top; y < m.top + m.size && y < h; ++y)
            for (uint32_t x = x0; x < x0 + m.size && x < w; ++x) img[size_t(y) * w + x] = m.rgb[Channel(x, y, first)];
    }
}
}  // namespace

std::vector<SimColorMark> SimColorMarks(uint32_t frame) {
    const uint32_t phase = frame % Scene::kPeriod;
    std::vector<SimColorMark> marks;
    const uint32_t columns[3] = {120, 190, 260};
    for (uint32_t k = 0; k < 3; ++k)
        marks.push_back({columns[k], columns[k] - kDisparity, 16 + Ramp(phase + 85 * k), kMarkSize, {255, 0, 0}});
    marks.push_back({330, 330 - kDisparity, 56, kMarkSize, {0, 255, 0}});
    return marks;
}

void DrawColorMarkImages(uint32_t frame, LaserFrameSpec& spec) {
    const std::vector<SimColorMark> marks = SimColorMarks(frame);
    Draw(spec.leftImage, spec.imageWidth, spec.imageHeight, marks, true);
    Draw(spec.rightImage, spec.imageWidth, spec.imageHeight, marks, false);
}

}  // namespace qxsim
