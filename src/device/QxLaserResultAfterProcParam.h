// After-processing settings that every laser line passes through while its
// points are decoded: reference-line mapping, X offset, range filters, fake
// point test, Y flip, fixed-row layout and thinning.
#pragma once
#include <cstdint>

// The reference laser line: 13 doubles (104 bytes, stored as is by the laser
// standard record). A cleared line is all zeros.
struct SQxReferenceLaserLine {
    double dRotate[9];     // 3 x 3, row-major, sensor (x, y, z) -> reference frame
    double dRefX;          // x' of the laser plane; centre of the fake-point test
    double dZBase;         // height origin of the mapping
    double dZScale;        // measured -> real height units
    double dMaxDeviation;  // fake-point tolerance around dRefX
};
static_assert(sizeof(SQxReferenceLaserLine) == 104, "reference line is 104 bytes");

// The laser standard record as stored in operation-data area 1: the 104
// bytes of the reference line, their XOR check at byte 104, three spare bytes.
constexpr uint32_t kQxLaserStandardSize = 108;
constexpr uint32_t kQxLaserStandardCheck = 104;

enum EQxLaserStandardRead : int {
    keLaserStandard_Valid = 0,
    keLaserStandard_Short = 1,       // fewer than 105 bytes present
    keLaserStandard_BadCheck = 2,    // erased flash (0xFF), a cleared record (0x01), damage
    keLaserStandard_NonFinite = 3,   // a value is NaN or infinite
    keLaserStandard_Degenerate = 4,  // all zero (erased 0x00 flash), a zero rotation or a zero Z scale
};

// Reads a laser standard record of `size` bytes. Only a record that passes its
// check and holds a usable line fills `line` and answers keLaserStandard_Valid;
// every other record counts as absent and leaves `line` untouched: mapping
// points through a degenerate line would put every point at one place.
int QxReadLaserStandard(const uint8_t* record, uint64_t size, SQxReferenceLaserLine& line);

// Range filter bits of nFilterFlags, one keep/cut pair per axis. With both
// bits of an axis set the cut bit decides.
enum : uint32_t {
    kQxFilterKeepY = 1,
    kQxFilterCutY = 2,
    kQxFilterKeepZ = 16,
    kQxFilterCutZ = 32,
    kQxFilterKeepX = 256,
    kQxFilterCutX = 512,
};

struct SQxLaserResultAfterProcParam {
    uint8_t bIsCalibration;  // 1: map through sRefLaserLine and test fake points
    SQxReferenceLaserLine sRefLaserLine;
    uint32_t nFilterFlags;
    double dZRange[2];  // {low, high}
    double dYRange[2];
    double dXRange[2];          // Reset leaves it as it is
    double dFrameOffset;        // scan distance of this frame (not applied)
    double dXOffset;            // added to every x, x of tear points
    uint32_t nFlip;             // exactly 1: y = -y
    uint32_t nCaptureInterval;  // keep every n-th slot; 0 behaves as 1
    uint8_t bFillPoint;         // one slot per left-image row
    int32_t nFillBeginRow;
    int32_t nFillEndRow;      // exclusive
    uint8_t bKeepFrontPoint;  // fill: 1 keeps the smaller z of one row, 0 the larger

    SQxLaserResultAfterProcParam();
    void Reset();
    // Equal when decoding with either record gives the same points: every
    // enabled range and the keep-front flag take part. "Close" doubles differ
    // by at most 1e-8; the rotation is compared bit for bit.
    bool operator==(const SQxLaserResultAfterProcParam& o) const;
    bool operator!=(const SQxLaserResultAfterProcParam& o) const { return !(*this == o); }
};
