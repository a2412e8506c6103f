// Emulation mode of the simulated sensor: with register 0x100234 set, an
// image pair uploaded to register 0x100238 replaces the scene for the next
// frame the sensor hands out on request (command 9); the frame's points are
// what the simulator's own pipeline finds in the pair.
//
// Upload record: u32 64 (header length), u32 no-trigger flag, u32 image
// value A, u32 image value B, left and right window (4 x u32 each), left
// width and height, right width and height, then the left and the right
// image, 8-bit grey, width x height bytes each. Anything else is refused.
//
// Pipeline: for every column u of both images, the first row holding the
// column's brightest value in each image (vl, vr); a column whose brightest
// value in either image is below kEmulationThreshold gives no point; else the
// point {x = u, y = vl, z = 500 + vl - vr} with the left value as intensity.
#pragma once
#include <cstdint>
#include <vector>

#include "sim/QxSimFrames.h"

namespace qxsim {

class SimModel;

constexpr uint8_t kEmulationThreshold = 32;
constexpr uint32_t kEmulationImageRegister = 0x100238, kEmulationModeRegister = 0x100234;

std::vector<Point> EmulationLine(const uint8_t* left, uint32_t leftWidth, uint32_t leftHeight, const uint8_t* right,
                                 uint32_t rightWidth, uint32_t rightHeight);

// The stream's hook (model lock held): replaces points by the line of the
// last uploaded pair, once; false when no pair waits.
bool TakeEmulatedLine(SimModel& model, std::vector<Point>& points);

// What the last accepted upload carried (model lock held), for tests.
struct EmulationUpload {
    uint32_t noTrigger = 0, valueA = 0, valueB = 0;
    uint32_t window[2][4] = {};
    uint32_t size[2][2] = {};
    std::vector<uint8_t> image[2];
    uint32_t uploads = 0;
};
const EmulationUpload& LastEmulationUpload(SimModel& model);

}  // namespace qxsim
