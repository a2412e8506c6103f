// The infrared-mark data block of the built-in sensor: the marks of one mark
// frame (sorted in mark order) with the frame's left and right images, or the
// tracked marks of one trace result (as sent, no images). Made on the
// device's processing thread or in a single shot; immutable afterwards, so
// any thread may read it.
#pragma once
#include <cstdint>
#include <vector>

#include "blocks/QxLumoIRMarkParse.h"
#include "device/QxBaseDataBlock.h"

class IQxXilinxInfraredMarkDataBlock : public IQxBaseDataBlock {
public:
    // The block's mark array (owned by the block, valid while it is held)
    // and its length in count.
    virtual SQxCircleMarkPosInfo* QueryInfraredMarkCount(int& count) = 0;
    // Writes the images as "<dir>/<name>_L.bmp" and "_R.bmp" and, with both
    // images, their pixel dumps "<dir>/<name>_L_verilog.txt" and
    // "_R_verilog.txt" (one byte a line, "%02x"). 0, or the code of the
    // first write that failed (left before right).
    virtual int SaveFile(const char* path) = 0;
};

class CQxXilinxInfraredMarkDataBlock final : public IQxXilinxInfraredMarkDataBlock {
public:
    // A mark frame's block: count 16-byte marks (float x, y, z, u32 tag) at
    // marks, which the caller has checked to lie inside its frame; the Q
    // matrix and disparity are not used. Keeps a reference to each surface
    // (either may be null) and to the pool. True with one reference in *out.
    static bool CreateInstance(const uint8_t* marks, uint32_t count, const double* qMatrix, uint32_t disparity,
                               IQxSurface* left, IQxSurface* right, IQxSurfacePool* pool, IQxDataBlock** out);
    // A trace result's block from the payload behind its kind word (size
    // bytes). False and a null *out for null or empty data and for a count
    // that does not fit the bytes (logged).
    static bool CreateInstance(const uint8_t* trace, uint32_t size, IQxDataBlock** out);
    // A block over marks already decoded (and sorted where they must be).
    static bool CreateInstance(std::vector<SQxCircleMarkPosInfo> marks, IQxSurface* left, IQxSurface* right,
                               IQxSurfacePool* pool, IQxDataBlock** out);

    // A frame with a left and a right image: true, each requested surface
    // with a reference; a missing image is not handed out and gives false.
    bool QuerySurface(IQxSurface** left, IQxSurface** right) override;
    void QueryColorSurface(IQxSurface**) override {}
    uint64_t GetFrameIndex() override { return 0; }
    uint64_t GetTimeStamp() override { return 0; }
    SQxCircleMarkPosInfo* QueryInfraredMarkCount(int& count) override;
    int SaveFile(const char* path) override;

private:
    CQxXilinxInfraredMarkDataBlock(IQxSurface* left, IQxSurface* right, IQxSurfacePool* pool,
                                   std::vector<SQxCircleMarkPosInfo> marks);
    ~CQxXilinxInfraredMarkDataBlock() override = default;

    CQxRef<IQxSurface> m_pLeftSurface;
    CQxRef<IQxSurface> m_pRightSurface;
    CQxRef<IQxSurfacePool> m_pSurfacePool;
    std::vector<SQxCircleMarkPosInfo> m_Marks;
};

// Writes the width x height pixels of a surface as a dump: each byte as two
// lower-case hex digits on a line of its own, no line break after the last.
// 0, or keErrorCode_NullParam / keErrorCode_BadRecord (cannot lock or write).
int QxWriteSurfaceHexDump(IQxSurface* surface, const char* path);

// The block factories the device reaches through its services.
int32_t QxCreateInfraredMarkFrameBlock(const uint8_t* payload, uint64_t size, IQxSurface* left, IQxSurface* right,
                                       IQxSurfacePool* pool, IQxDataBlock** out);
int32_t QxCreateInfraredTraceBlock(const uint8_t* data, uint64_t size, IQxDataBlock** out);
