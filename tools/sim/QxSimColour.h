// The colour camera of the simulated sensor and the colour the scene shows.
//
// Colour field: the scene is painted along the rays of the camera that
// looks at it, so every 3D point has one colour whatever line it lies on:
// with (fu, fv) the point's continuous pixel position in the image that
// carries the colour,
//   R = 30 + 190 fu / W,  G = 90,  B = 30 + 190 fv / H   (W x H that image),
// rounded and clamped to 0..255. Which image carries the colour:
//   - the colour camera's (registers 0x740000/0x740004, intrinsics fx, cx,
//     fy, cy at 0x300300, 3 x 4 RT row by row at 0x300310): fu = fx X'/Z' +
//     cx, fv = fy Y'/Z' + cy of the point moved by the RT; this is the image
//     whenever the camera is on (0x400068) or the sensor's left and right
//     sensors are not colour sensors;
//   - the left image sensor's (colour left/right sensors, 0x400218 = 1, and
//     the colour camera off): fu = f X / Z - Q[3], fv = f Y / Z - Q[7], f =
//     Q[11], from the Q matrix at 0x300000 (W x H the sensor resolution).
//
// Colour images travel as Y U Y V (colour image type 4): the chroma pair of
// two neighbouring pixels is their mean, BT.601 full range.
//
// Colour push body (behind the push kind, 10 camera frame, 11 colour data):
//   0     u32 offset of the pixels from the body's start (152)
//   128   u32 frame index, u32 kind 8, u16 width, u16 height, u32 time stamp,
//         u16 encoder, 2 reserved, u16 x, u16 y
//   152   pixels, width x height x 2 bytes
// The register 0x100128 (one colour image) answers the push kind 10 and
// this body.
//
// Computations of the common-function request (207) the camera answers:
//   {4, int32 n, n x float x y z}            -> {int32 n, n x float u, v}
//   {5, float x, y, z, u32 d, float k}       -> {float dx}: k times the
//     distance along x from the point to the left edge of the colour image
//     at the point's depth when d is 1, to the right edge when d is 0.
// Other sub-commands go to the handler of 207 installed before this one.
#pragma once

#include <array>
#include <cstdint>

#include "sim/QxSimFrames.h"
#include "sim/QxSimWire.h"

namespace qxsim {

class SimModel;

namespace colour {
constexpr uint32_t Enable = 0x400068, ColorSync = 0x10009C, Width = 0x740000, Height = 0x740004, ImageType = 0x40013C,
                   GrayMode = 0x400138, LRSensorType = 0x400218, Intrinsics = 0x300300, RT = 0x300310, Image = 0x100128;
constexpr uint32_t kPushFrame = 10, kPushColorData = 11;
constexpr uint32_t kBodyPixels = 152;
}  // namespace colour

// The colour painted at a 3D point of the scene, {R, G, B}; lock held or
// not (takes the model's lock).
std::array<uint8_t, 3> PaintedColour(const SimModel& model, const Point& p);
// A whole colour image of the image that carries the colour, as a push body.
Bytes ColourPushBody(const SimModel& model, uint32_t frameIndex, uint32_t timeStamp, uint16_t encoder);

}  // namespace qxsim
