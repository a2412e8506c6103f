// The features of the simulated device. Each one adds its registers,
// commands and state to the model in its own file; the model's constructor
// calls the installers below in this order. A new feature is one file, its
// declaration here and its line in kFeatures.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <vector>

namespace qxsim {

class SimModel;
using FeatureInstaller = void (*)(SimModel&);

void InstallRegisterFeature(SimModel& model);      // QxSimRegisters.cpp: register table, commands 1 and 2
void InstallAutoRegisterFeature(SimModel& model);  // QxSimRegisters.cpp: sensor-listed registers
void InstallStorageFeature(SimModel& model);       // QxSimStorage.cpp: commands 13, 14, 208 and 22
void InstallDebugFeature(SimModel& model);         // QxSimDebug.cpp: command 200, swing and eMMC logs
void InstallNetworkFeature(SimModel& model);       // QxSimNetwork.cpp: command 12, heartbeat, PetaLinux
void InstallCalibFeature(SimModel& model);         // QxSimCalib.cpp: maps, command 204 and 207, calibration registers
// calibration: with SimConfig::roiPoints the positions across the belt of a
// line's points, one per column of the left detect window; empty otherwise
// (model lock held).
std::vector<float> CalibLinePositions(SimModel& model);
// colour camera
void InstallColourFeature(SimModel& model);  // QxSimColour.cpp: colour camera registers, images, command 207 (4, 5)
// imaging: capture modes, HDR, time stamp, anti-reflection
void InstallImagingFeature(SimModel& model);  // QxSimImaging.cpp
struct RegisterDef;
extern const RegisterDef kCaptureModeRegister;  // optional: a sensor with capture modes
extern const RegisterDef kMulRateHDRRegister;   // optional: a sensor with multi-rate HDR
// camera cover, servo, IO control, trigger signal and swing angles
void InstallCoverFeature(SimModel& model);  // QxSimCovers.cpp: 0x5300xx block, 0x10021c, 0x100124, 0x220055, 0x500044
// swing motor
void InstallMotorFeature(SimModel& model);  // QxSimMotor.cpp: command 18, swing registers

// further switches, stream control and checks
void InstallStreamControlFeature(SimModel& model);  // QxSimStreamControl.cpp: switches, write accounts
// Device data channels (algorithm library ground): QxSimAlgoFlash.cpp, command 100.
void InstallDataChannelFeature(SimModel& model);
// swing-panel calibration table
void InstallSwingPanelFeature(SimModel& model);  // QxSimSwingPanel.cpp: record register 0x300400

// firmware update and programs: command 202 (QxSimPrograms.cpp); the installed
// program records (64 bytes: project and version text) and the current index.
void InstallProgramFeature(SimModel& model);
std::vector<std::vector<uint8_t>> SimPrograms(SimModel& model);
int32_t SimCurrentProgram(SimModel& model);
// image sensors, emulation and tracking scan
void InstallImageSensorFeature(SimModel& model);  // QxSimImageSensor.cpp: phase registers, debug 19 and 35
void InstallEmulationFeature(SimModel& model);    // QxSimEmulation.cpp: emulation registers, image upload

// flash write faults (QxSimFlashFaults.h): wraps the storage commands, so it comes after them
void InstallFlashFaultFeature(SimModel& model);  // QxSimFlashFaults.cpp

// sensor file system: command 19 (QxSimFileSystem.cpp); its files and
// directories by absolute path; kSimNoEntry answers a missing or taken path.
constexpr int32_t kSimNoEntry = -79964;
void InstallFileSystemFeature(SimModel& model);
std::map<std::string, std::vector<uint8_t>> SimFiles(SimModel& model);
std::set<std::string> SimDirectories(SimModel& model);

// infrared marks (QxSimMarks.cpp): the mark program of a sensor with
// capability bit 0x40 (command 100 ids 1-11, register 0x610000), its scene of
// marks at known places and its frames.
struct SimMark {
    float x, y, z;
    uint32_t tag;
};
void InstallMarkFeature(SimModel& model);
// Command 9 answers a mark frame once the program is entered (special
// command 1 with 1); installed by the sensor after its stream.
void InstallMarkSingleShot(SimModel& model);
const std::vector<SimMark>& SimMarkScene();
// A mark frame as pushed with kind 5 (the kind word first) and answered to
// command 9; images: left pixels i & 0xFF, right 255 - that.
std::vector<uint8_t> BuildMarkFramePayload(const std::vector<SimMark>& marks, uint32_t frame, bool images,
                                           uint16_t width, uint16_t height);
// A trace result as pushed with kind 10005: the marks in scene order with ids.
std::vector<uint8_t> BuildMarkTracePayload(const std::vector<SimMark>& marks, const std::vector<uint32_t>& ids);
// The program's next push of the scene: a mark frame, or with tracing on a
// trace result under the current sequence ids (takes the model's lock).
std::vector<uint8_t> SimMarkPush(SimModel& model);
// laser stripe (QxSimStripe.cpp): the sensor's Q matrix while SimConfig::stripe
// is on, else empty (model lock held); the image position (column, row,
// disparity) of a point; the stripe of a frame's points drawn into its images.
struct Point;
struct LaserFrameSpec;
std::vector<double> StripeQMatrix(SimModel& model);
bool StripeImagePosition(const double* q, const Point& p, double& x, double& y, double& d);
void DrawLaserStripe(LaserFrameSpec& spec, const double* q);
// colour marks (QxSimColorMarks.cpp): with SceneKind::ColorMarks the left and
// right images of every frame show coloured marks on the belt as Bayer
// mosaics. A mark: the first column of its square in the left and in the
// right image, its first row (the same in both), its side and its colour.
struct LaserFrameSpec;
struct SimColorMark {
    uint32_t left, right, top, size;
    uint8_t rgb[3];
};
std::vector<SimColorMark> SimColorMarks(uint32_t frame);
void DrawColorMarkImages(uint32_t frame, LaserFrameSpec& spec);  // fills its left and right images

// logistics and divided rebar (QxSimLogistics.cpp): the special commands of
// the parcel program (project type 2) and of the divided-rebar program
// (capability 0x80), and the pushes of both programs, sent by the caller.
constexpr float kSimBeltZ = 500.0f;  // the belt's height (z) under the sensor
constexpr uint32_t kSimLogisticsCalibBytes = 152;
// A parcel on the belt: footprint length (along x) and width (along y), its
// height above the belt, the x of its front edge, the y of its centre line and
// the angle (degrees) by which its footprint is turned about z. mm.
struct SimParcel {
    float length, width, height;
    float xStart, yCenter;
    float angleDeg;
};
struct SimPoint3 {
    double x, y, z;
};
// A message the sensor sends unasked: command 15 (laser line) or 17 (push).
struct SimPush {
    uint32_t command;
    std::vector<uint8_t> payload;
};
// Eight corners: bit 0 of the index the far end in x, bit 1 the +y side,
// bit 2 the top face (z = belt - height).
std::vector<SimPoint3> SimParcelCorners(const SimParcel& parcel);
// The object points the sensor reports: the top face's outline, 32 points.
std::vector<SimPoint3> SimParcelPoints(const SimParcel& parcel);
// Kind-2 object results of a part (kind word first): one record per parcel,
// values {part, index in the part, point count, 0x4C4F4749}; points as floats
// or as integers (mm, rounded).
std::vector<uint8_t> BuildLogisticsResultPayload(uint32_t part, const std::vector<SimParcel>& parcels,
                                                 bool floatPoints);
// Kind-3 object map: the entries (at most 1024), the first entry's low half
// replaced by the part index.
std::vector<uint8_t> BuildLogisticsObjInfoPayload(uint32_t part, const std::vector<uint32_t>& entries);
// Kind-4 raw logistics line with the default head (3D header at 132).
std::vector<uint8_t> BuildLogisticsDataPayload(uint32_t word0, uint32_t word2, uint32_t timeStamp,
                                               const std::vector<Point>& points, const std::vector<uint16_t>& flags);
// A parcel's pass as the parcel program sends it: `lines` laser lines across
// the belt (config points each, the parcel's top where it lies), the last
// one with the finish bit, all with the part index; then, with result, the
// part's object results (points as floats after special command 41 with 1).
std::vector<SimPush> SimLogisticsPart(SimModel& model, const SimParcel& parcel, uint32_t part, uint32_t lines,
                                      bool withResult = true);
// The same pass as raw logistics lines (kind 4; mode 2+ sets has-object) and
// the part's object map.
std::vector<SimPush> SimLogisticsRawPart(SimModel& model, const SimParcel& parcel, uint32_t part, uint32_t lines);
// The belt scene of a sensor that leaves cutting into parcels to the host
// (parcel program with capability bit 0x80, which the device reports as
// capability 0x20): `lines` raw logistics lines (kind 4, part index 0, no
// finish bit), line i at x = i x pitch along the belt (time stamps 1 ms
// apart: pitch x 1000 mm/s is the belt's speed), each with the top of every parcel whose footprint covers that x
// (front edge and far end included; angles are not used).
std::vector<SimPush> SimLogisticsRawBelt(SimModel& model, const std::vector<SimParcel>& parcels, float pitch,
                                         uint32_t lines);
// One bar of the divided-rebar program: `lines` frames pushed as kind 6 (the
// push-type word first, the offset table behind it at byte 4, the 3D header
// at 140 as in any frame), the last one flagged as last line;
// encoder 2 per frame, time stamp 1000 per frame; a bar 30 wide (|y| <= 15)
// and 8 high on the belt.
std::vector<SimPush> SimDivRebarBlock(SimModel& model, uint32_t lines);
// The bytes last set with a special-command id (22: the calibration result).
std::vector<uint8_t> SimLogisticsValue(SimModel& model, uint32_t id);
std::vector<uint8_t> SimDivRebarValue(SimModel& model, uint32_t id);
// A code label for the stand-in code reader: the bytes "QXCL", a length byte
// and the text, drawn one byte a pixel along row y from column x of an 8-bit
// image of width x height pixels.
inline constexpr uint8_t kSimCodeLabelMagic[4] = {'Q', 'X', 'C', 'L'};
void DrawSimCodeLabel(std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, uint32_t x, uint32_t y,
                      const std::string& text);
void InstallLogisticsFeature(SimModel& model);

inline constexpr FeatureInstaller kFeatures[] = {
    InstallRegisterFeature,      InstallAutoRegisterFeature, InstallStorageFeature,
    InstallDebugFeature,         InstallNetworkFeature,      InstallCalibFeature,
    InstallColourFeature,         // colour camera
    InstallImagingFeature,        // imaging
    InstallCoverFeature,          // camera cover, servo, IO control, trigger signal and swing angles
    InstallMotorFeature,          // swing motor
    InstallStreamControlFeature,  // further switches, stream control and checks
    InstallDataChannelFeature,    // device data channels
    InstallProgramFeature,        // firmware update and programs
    InstallSwingPanelFeature,     // swing-panel calibration table
    InstallFileSystemFeature,     // sensor file system
    InstallImageSensorFeature,    // image sensors, emulation and tracking scan
    InstallEmulationFeature,      // image sensors, emulation and tracking scan
    InstallMarkFeature,           // infrared marks
    InstallLogisticsFeature,      // logistics and divided rebar
    InstallFlashFaultFeature,     // flash write faults (last: wraps the storage commands)
};

}  // namespace qxsim
