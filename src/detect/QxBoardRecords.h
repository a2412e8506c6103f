// The result memory formats of a control board, each read in one place with
// every count, length and offset checked against the bytes present in 64
// bits. A record that does not fit is refused as a whole: nothing of it is
// handed out. All formats are little-endian.
//
// Board point block: 13 doubles (104 bytes) describing one point; +1, +2 are
// the left image x and y, +4, +5 the right image x and y, +7, +8, +9 the 3D
// x, y and z. Image coordinates become 32-bit integers truncated toward zero
// (NaN gives 0, values beyond the 32-bit range the nearest bound).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "QxLvDetect.h"

namespace QxBoardRecords {

constexpr uint32_t kPointBlockBytes = 104;
using SQxPointBlock = std::array<double, 13>;

int32_t Trunc32(double v);
SQxPointBlock ReadPointBlock(const uint8_t* p);  // 104 bytes at p
// The record's first 32-bit word, x, y, z of the point; and the same word
// with the left and right image points.
SQxLv3DPosition Position3D(const uint8_t* record);
SQxLv2DPosition Position2D(const uint8_t* record);

// ---- Laser data block ----
// Optional head (a first word of 0x1000000 or more: 4 bytes when its low 24
// bits are not 0, else 12), i32 point count n, n records of 32 bytes (8
// bytes not used, double x, y, z), then optionally u32 L + L bytes of the
// compressed left image and u32 L' + L' bytes of the right one (each only
// when more than 4 bytes remain).
struct SQxLaserBlockView {
    uint64_t nHead = 0;                // bytes skipped before the count
    uint32_t nCount = 0;               // points
    const uint8_t* pPoints = nullptr;  // nCount x 32 bytes
    const uint8_t* pLeft = nullptr;    // compressed left image (or null)
    uint64_t nLeft = 0;
    const uint8_t* pRight = nullptr;
    uint64_t nRight = 0;
};
// 0; keErrorCode_InvalidParam (null data, 3 bytes or less),
// keErrorCode_DataTooShort (no count after the head, points or an image
// beyond the bytes present, a negative count).
int ParseLaserBlock(const uint8_t* data, uint64_t length, SQxLaserBlockView& out);
// The point of record i of a view (index word, x, y, z).
SQxLv3DPosition LaserPoint(const SQxLaserBlockView& v, uint32_t i);

// ---- Peak and valley list ----
// u32 peak count P, P records of 104 bytes (board point blocks), u32 valley
// count V, V records of 104 bytes; 8 + (P + V) x 104 must fit the length.
struct SQxPeakValleyList {
    std::vector<std::array<uint8_t, kPointBlockBytes>> vecPeaks, vecValleys;
};
// 0 and *out a new list; -1 for null data or out; -2 when memory runs out;
// -3 when the counts do not fit the length (nothing read).
int ObjDetectPeakAndValley_MemBlockToObjInfoList(int length, const char* data, SQxPeakValleyList** out);
void ObjDetectPeakAndValley_DetectedObjInfoList_Release(SQxPeakValleyList** list);

// ---- 3D point lists ----
// u32 n and n records of 32 bytes copied whole into points; used := 4 + n x
// 32. 0, or keErrorCode_DataTooShort (null data, 3 bytes or less, fewer than
// 4 + n x 32 bytes).
int ObjDetect3DPonitDataForDouble(const char* data, int length, std::vector<SQxLv3DPosition>& points, int& used);
// u32 n and n records of four floats (index word, x, y, z); the length must
// be exactly 4 + n x 16. 0 or -1.
int ObjDetect3DPonitData(const char* data, int length, std::vector<SQxLv3DPosition>& points);

// ---- 3D object list ----
struct SQxGeometricObject {
    uint32_t nKind = 0;
    std::vector<uint32_t> vecEdges;
};
struct SQxObjectInfo {
    std::array<uint8_t, 600> record{};  // bytes 116-119 and 576-599 are not kept (zero)
    std::vector<std::array<uint8_t, kPointBlockBytes>> vecFeatures;
    std::vector<SQxGeometricObject> vecGeometric;
};
struct SQxObjectList {
    std::vector<SQxObjectInfo> vecObjects;
};
// Head: u32 0x11121314, i32 object count, u32 length of the rest (= length -
// 12). Each object: 8-byte start flag (low 32 bits 0x21222324), 600-byte
// record (i32 at 16: geometric objects, i32 at 584: feature points), the
// feature points (104 bytes each), the geometric objects (16-byte head: kind
// u32, edge count u32, 8 bytes; then the edges as u32). 0 (*out a list, or
// null for a count of 0), 1 for a bad head, 2 when the first object fails;
// a later object that fails ends the list before it.
int ObjDetectAndMeasure_MemBlockToObjInfoList(int length, const char* data, SQxObjectList** out);
void ObjDetectAndMeasure_DetectedObjInfoList_Release(SQxObjectList** list);

// ---- Shape blocks (lines, rectangles, triangles) ----
// i32 count, count records of N point blocks and E doubles, then optionally
// a compressed image to the end.
template <class R3, class R2>
struct SQxShapeList {
    std::vector<R3> vec3D;
    std::vector<R2> vec2D;
    const uint8_t* pImage = nullptr;
    uint64_t nImage = 0;
};
// 0; keErrorCode_InvalidParam (null data, length 0), keErrorCode_ParseFailed
// (a count that is not positive, records beyond the bytes present).
int ParseLineBlock(const uint8_t* data, uint64_t length, SQxShapeList<SQxLv3DLineResult, SQxLv2DLineResult>& out);
int ParseRectBlock(const uint8_t* data, uint64_t length, SQxShapeList<SQxLv3DRectResult, SQxLv2DRectResult>& out);
int ParseTriangleBlock(const uint8_t* data, uint64_t length,
                       SQxShapeList<SQxLv3DTriangleResult, SQxLv2DTriangleResult>& out);

// ---- Object blocks (workpiece slot, cow nipple, red dates, asparagus) ----
// Each: 0 or -1 (null data, too short, counts beyond the bytes present); the
// image bytes (or null) are the rest of the block.
struct SQxWorkpieceSlot {
    std::vector<SQxLv3DLineResult> vec3DLines;
    std::vector<SQxLv2DLineResult> vec2DLines;
    std::vector<SQxLv3DPosition> vec3DCorners;
    std::vector<SQxLv2DPosition> vec2DCorners;
    const uint8_t* pImage = nullptr;
    uint64_t nImage = 0;
};
// u32 not read, u32 line count L, L x 96 bytes (12 doubles), u32 corner
// count K, K x 40 bytes (5 doubles), image.
int ParseWorkpieceSlotBlock(const uint8_t* data, uint64_t length, SQxWorkpieceSlot& out);
struct SQxCowNipple {
    std::vector<SQxLv3DPosition> vec3D;
    std::vector<SQxLv2DPosition> vec2D;
    const uint8_t* pImage = nullptr;
    uint64_t nImage = 0;
};
// i32 T, i32 C (0 <= C <= T), T records of 128 bytes (a point block and 3
// doubles) of which the first C are read, image from 8 + 128 T.
int ParseCowNippleBlock(const uint8_t* data, uint64_t length, SQxCowNipple& out);
struct SQxRedDates {
    double dAcreage = 0;
    double dSize[3] = {0, 0, 0};
    SQxLvROIRect sBox{};
    const uint8_t* pImage = nullptr;
    uint64_t nImage = 0;
};
// At least 104 bytes: acreage at 0, sizes at 16, 24, 32, box at 40; image from 104.
int ParseRedDatesBlock(const uint8_t* data, uint64_t length, SQxRedDates& out);
struct SQxAsparagus {
    int32_t nFirst = 0, nSecond = 0;
    double dLength = 0;
    const uint8_t* pImage = nullptr;
    uint64_t nImage = 0;
};
// At least 104 bytes: double at 0 (second position, truncated), length at 8,
// i32 first position at 16; image from 104.
int ParseAsparagusBlock(const uint8_t* data, uint64_t length, SQxAsparagus& out);

}  // namespace QxBoardRecords
