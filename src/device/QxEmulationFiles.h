// The host files of the emulation mode, read in one place each with explicit
// bounds (all of them are outside input):
//
//   "<prefix>_para_verilog.txt"  one unsigned number per line, the line number
//                                naming the field (SQxVerilogPara); lines of
//                                at most 256 characters
//   "Other.txt"                  "Key=Value" lines: Width, Height (the
//                                emulated resolution) and the OtherParam
//                                fields RunDirection, PointCloudProcMode,
//                                RunSpeed, FixedStep, EncodeParamType,
//                                RollerRadius, EncoderResolution,
//                                EncoderDistancePerPulse; other keys ignored
//   "ForeQMatrix.xml"            the 16 numbers (row by row) between <data>
//                                and </data>
//   "ForwardMapData*.txt"        map text: lines "x, y"
//   "fittingMap*.txt"            sparse map text: lines of sixteen numbers
//   "AlgoSwingPlaneTable.txt"    a first line of one number (the table's
//                                value), then one line per record of five
//                                numbers: angle, then the plane a, b, c, d
//   "RGBCalibParam.txt"          16 numbers: four intrinsics, twelve RT
//   "RGBASyncParam.txt"          6 numbers: a, p[2], q[2], count
//   "<prefix>_L.bmp", "_R.bmp"   Windows bitmaps, 8 bits with palette, 24 or
//                                32 bits, bottom-up or top-down, no
//                                compression; read as 8-bit grey (luma);
//                                a palette has at most 256 entries
//
// Numbers are separated by blanks, commas or line ends. Every reader refuses
// files over kMaxFileBytes.
#pragma once
#include <cstdint>
#include <vector>

#include "device/QxSwingPanelPacker.h"

// What the emulation parameter files hand to the caller (filled from
// "Other.txt"; a processing mode of 0 means the record carries no tool
// settings).
struct OtherParam {
    uint32_t eRunDirect = 0;           // EQxObjRunDirect
    uint32_t ePointCloudProcMode = 0;  // EQxPointCloudProcMode
    double dRunSpeed = 0;
    double dFixedStep = 0;
    uint32_t eEncodeParamType = 0;  // EQxEncodeParamType
    double dRollerRadius = 0;
    uint32_t nEncoderResolution = 0;
    double dEncoderDistancePerPulse = 0;
};

// The acquisition parameters of an emulated image pair (21 values).
struct SQxVerilogPara {
    uint32_t nImageValueA = 0;  // offset 8 of the image header
    uint32_t nImageValueB = 0;  // offset 12 of the image header
    uint32_t nRefX = 0, nRefY = 0, nRefZ = 0;
    // left, right, third, fourth window: x start, y start, width, height
    uint32_t nWindow[4][4] = {};
};
static_assert(sizeof(SQxVerilogPara) == 21 * 4);

namespace QxEmulationFiles {

constexpr uint64_t kMaxFileBytes = 256ull << 20;  // 256 MiB
constexpr uint32_t kMaxImageSide = 16384;

// Fills p from the parameter file (fields of absent or unreadable lines keep
// their value); keErrorCode_BadRecord when the file does not exist, else 0.
int LoadVerilogPara(const char* path, SQxVerilogPara& p);
// The parsing itself, on the file's bytes.
void ParseVerilogPara(const char* text, uint64_t length, SQxVerilogPara& p);

// Width and height (0 when absent) and the record; false when the file
// cannot be read.
bool LoadOtherParam(const char* path, uint32_t wh[2], OtherParam& other);
bool LoadQMatrix(const char* path, double q[16]);
// The map bytes (8 per line: two int32, value x 1024 rounded, -1 for a
// negative value; a line that does not parse repeats the line before); the
// byte count, or -1 for an empty or absent file.
int64_t LoadMapData(const char* path, std::vector<uint8_t>& out);
int64_t ParseMapData(const char* text, uint64_t length, std::vector<uint8_t>& out);
// The sparse map bytes (64 per line: sixteen floats, missing ones 0); the
// byte count, or -1 for an empty or absent file.
int64_t LoadSparseMapData(const char* path, std::vector<uint8_t>& out);
int64_t ParseSparseMapData(const char* text, uint64_t length, std::vector<uint8_t>& out);
// The swing-panel table: false for a line that does not hold its numbers
// (all finite) or more than QxSwingPanelPacker::kSwingPanelMaxRecords records.
bool LoadStaticPanelParam(const char* path, float& value, std::vector<SQxPanelCalibData>& records);
bool ParseStaticPanelParam(const char* text, uint64_t length, float& value, std::vector<SQxPanelCalibData>& records);
// Exactly n numbers from the file; false otherwise.
bool LoadFloats(const char* path, float* out, uint32_t n);

// An 8-bit grey image (luma) of a bitmap, rows top to bottom, decoded by
// the library's one BMP decoder (kernel/QxBmpDecoder.h); false for anything
// that decoder refuses (a palette of more than 256 entries included).
bool LoadBmpGrey(const char* path, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height);
bool ParseBmpGrey(const uint8_t* data, uint64_t length, std::vector<uint8_t>& pixels, uint32_t& width,
                  uint32_t& height);
// Rotation type 1: half a turn (the last pixel first).
void RotateHalfTurn(std::vector<uint8_t>& pixels);

// The whole file, false when it cannot be read or is larger than kMaxFileBytes.
bool ReadFile(const char* path, std::vector<uint8_t>& out);
bool FileExists(const char* path);

}  // namespace QxEmulationFiles
