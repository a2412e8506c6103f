// The debug save of one laser frame: everything a result block received,
// written into files for diagnosis and for replaying the frame on a test
// bench. Files, for a path "<D>/<N>" (D "." for a bare name):
//   N_compute3D_colorROI.txt   header values (labels "minU=" ... "PointCount="),
//                              then "ClrX=" ... "ClrH=" with a colour image
//   N_LeftOrg.dat, N_RightOrg.dat   the raw image areas of the frame
//   N_compute3D_pt3d_user_rgb.txt   one line per raw 16-byte point record
//   N_L.bmp, N_R.bmp, N_C.bmp       the images as 24-bit BMP files
//   N_LeftImageData.dat, N_RightImageData.dat   the image pixel bytes
//   N_L_verilog.txt, N_R_verilog.txt, N_C_verilog.txt   pixel bytes as hex text
//   N_para_verilog.txt          32 parameter lines for the test bench
// Every read of the frame is checked against the frame's own length, in 64
// bits: an area dump ends at the frame's end, the point text at the end of
// the point records. Counts are capped (kQxFrameDumpMaxBytes per file).
#pragma once
#include <cstdint>

#include "QxLvDetect.h"
#include "device/QxDebugSaveProgress.h"
#include "kernel/QxMemBlock.h"
#include "kernel/QxSurface.h"

class CQxXilinxDeviceFrameParamData;

// The largest area, image or point text one dump file takes (bytes).
constexpr uint64_t kQxFrameDumpMaxBytes = 64ull * 1024 * 1024;

struct SQxLumoFrameDumpSource {
    // The whole frame (locked by the caller for the call) or null: without
    // it the frame-head phase (header text, area dumps, point text) is left out.
    const uint8_t* pFrame = nullptr;
    uint64_t nFrameLength = 0;
    uint64_t nTableOffset = 0;       // offset table T from the frame's first byte
    uint64_t nHeaderOffset = 0;      // 3D header H; the table's offsets count from here
    uint64_t nLeftAreaBytes = 0;     // the parsed image areas' sizes, used when the
    uint64_t nRightAreaBytes = 0;    // table's offsets do not give an area length
    IQxMemBlock* pPoints = nullptr;  // raw point records, or null
    IQxSurface* pLeft = nullptr;
    IQxSurface* pRight = nullptr;
    IQxSurface* pColor = nullptr;
    uint32_t nOriTimeStamp = 0;
    uint32_t nOriFrameIndex = 0;
    uint32_t nOriEncoder = 0;
    const CQxXilinxDeviceFrameParamData* pFrameParam = nullptr;  // or null: zeros
};

// Bytes the save accounts for: 116 for the parameter file, 24 (40 with a
// colour image) for the header lines, 16 per point line, twice each image's
// pixel bytes. Computed in 64 bits and capped at 0xFFFFFFFF.
uint32_t QxLumoFrameDumpSize(const SQxLumoFrameDumpSource& src);

// Writes the dump (see above). Images are written by worker threads, three at
// a time; the progress receiver (or null) is asked at most every reportMs
// milliseconds from any of them, never by two at once, and may cancel the
// save: the writer that asked stops at once, the others at their next
// report, no further file is begun. A file that cannot be opened is skipped.
// 0 (also for a cancelled save), keErrorCode_NullParam (null path),
// keErrorCode_InvalidParam (an unusable path), keErrorCode_FileOpenFailed
// (a file of the dump could not be written).
int QxLumoSaveFrameDump(const SQxLumoFrameDumpSource& src, const char* path, double reportMs,
                        IQxDebugSaveProgress* progress);
