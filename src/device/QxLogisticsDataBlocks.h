// The blocks a sensor running the parcel (logistics) program delivers besides
// its laser result blocks, as far as the device and the consumers see them:
// raw logistics lines (push kind 4), object maps (push kind 3) and the
// addition data that rides on every laser line of a logistics stream (work
// status, and the pushed object results of kind 2). The classes live in the
// blocks layer, which installs their makers here (QxInstallBlockFactory).
//
// Push kind 4 payload (kind word first, little-endian; g = 4 + head length -
// head tail - 24, 132 with the default lengths 256 and 104):
//   12     u32 offset of the point array from g
//   g      u32 word 0 (frame id)  g+4 u32 kind, must be 4  g+8 u32 word 2
//          g+12 u32 raw time stamp  g+28 u16 point count n
//   g+off  n records of 16 bytes: i32 x, y, z (1/1024 of the output unit),
//          u16 flag, 2 bytes not read
// Word 0 and word 2 by frame-id mode (sensor register 0x100078):
//   0:  frame index = word 0, part index = low half of word 2, last line =
//       word 2 > 0xFFFF, encoder 0, has object 0
//   1:  as 0, frame index = low half of word 0
//   2+: frame index = low half of word 0, part index = high half of word 0,
//       encoder = low half of word 2, last line = bit 16, has object = bit 24
#pragma once
#include <cstdint>

#include "QxLvDetect.h"
#include "device/QxDataBlock.h"
#include "device/QxLaserResultAfterProcParam.h"
#include "kernel/QxMemBlock.h"

// Most points a logistics line holds.
constexpr uint32_t kQxLogisticsMaxPoints = 3072;
// Entries of an object map (u32 each, the first one at byte 4 of the payload).
constexpr uint32_t kQxLogisticsMapEntries = 1024;

struct SQxLogisticsFrameHead {
    uint32_t nFrameIndex = 0;
    uint32_t nPartIndex = 0;
    uint32_t nEncoder = 0;
    uint8_t bLastLine = 0;
    uint8_t bHasObject = 0;
};
// Word 0 and word 2 of a logistics 3D header decoded by frame-id mode.
SQxLogisticsFrameHead QxDecodeLogisticsFrameHead(uint32_t word0, uint32_t word2, uint32_t frameIdMode);
// Position of the 3D header (g, see above) inside a payload of `size` bytes
// for the head lengths: 0, or keErrorCode_InvalidParam when the lengths put it
// before the offset table's end, keErrorCode_DataTooShort when its 32 bytes
// are not all there.
int32_t QxLocateLogisticsHeader(uint64_t size, uint32_t headLength, uint32_t headTail, uint64_t& offset);

class IQxLogisticsLaserDataBlock : public IQxDataBlock {
public:
    // Copies the record; the next query decodes again. 0.
    virtual int ProcessResult(const SQxLaserResultAfterProcParam& param) = 0;
    virtual uint64_t GetFrameIndex() = 0;
    virtual uint64_t GetTimeStamp() = 0;
    virtual uint32_t GetEncodeNo() = 0;
    virtual bool IsLastLine() = 0;
    virtual bool HasObject() = 0;
    virtual uint32_t GetPartIndex() = 0;
    // The kept points (z > 0, not filtered) and their flags, in the same
    // order; valid while the block is held and until the next decode.
    virtual const SQxLv3DPosition* Query3DPoint(int& count) = 0;
    virtual const uint16_t* QueryPointFlag(int& count) = 0;
    virtual void SetAdditionData(IQxUnknown* data) = 0;
    virtual bool QueryAdditionData(IQxUnknown** out) = 0;
    // dFrameOffset of the held record.
    virtual double QueryStep() = 0;
};

class IQxLogisticsObjInfoDataBlock : public IQxDataBlock {
public:
    virtual uint32_t GetPartIndex() = 0;
    // The map (kQxLogisticsMapEntries u32 entries, inside the payload; valid
    // while the block is held); writes the entry count when count is set.
    virtual const uint32_t* QueryObjectMap(uint32_t* count) = 0;
};

class IQxLogisticsAdditionData : public IQxUnknown {
public:
    enum EQxLogisticsStatus : uint32_t {
        keLogisticsStatus_ObjectBegin = 1,  // first line after an ended object
        keLogisticsStatus_ObjectScan = 2,   // a further line of the object
        keLogisticsStatus_ObjectEnd = 3,    // the line that ends an object; carries its results
        // the same values under the names of the public callback's status
        keLogisticsStatus_ObjBegin = keLogisticsStatus_ObjectBegin,
        keLogisticsStatus_Working = keLogisticsStatus_ObjectScan,
        keLogisticsStatus_ObjResult = keLogisticsStatus_ObjectEnd,
    };
    virtual EQxLogisticsStatus GetWorkStatus() = 0;
    virtual bool IsResetOffset() = 0;
    virtual void ResetOffset() = 0;
    // The X offset added to every corner's and point's x; the next query
    // parses again, keeping the codes and images of an unchanged count.
    virtual void SetXOffset(double offset) = 0;
    // The objects (owned here, valid while this object is held); null with
    // count 0 when there are none.
    virtual SQxLogisticsObjInfo* GetLogisticsResult(int* count) = 0;
};

// The makers the blocks layer installs (QxDeviceServices); each returns true
// with one reference in *out.
struct SQxLogisticsBlockFactories {
    // A raw logistics line over the payload (kind word first).
    bool (*pLaser)(IQxRandomMemBlockPool* pool, IQxMemBlock* block, uint64_t timeStamp, uint64_t frameIndex,
                   uint32_t encoder, uint32_t partIndex, unsigned char lastLine, unsigned char hasObject,
                   uint32_t headLength, uint32_t headTail, IQxDataBlock** out) = nullptr;
    // An object map over the payload (kind word first); false when the
    // payload is shorter than the map.
    bool (*pObjInfo)(IQxMemBlock* block, IQxDataBlock** out) = nullptr;
    // Object results over a kind-2 payload: 0, or the code of the first
    // record that does not fit (nothing made).
    int32_t (*pResult)(unsigned char floatFormat, IQxMemBlock* block, IQxUnknown** out) = nullptr;
    // A bare work status (1, 2 or 3).
    bool (*pStatus)(uint32_t status, IQxUnknown** out) = nullptr;
};
