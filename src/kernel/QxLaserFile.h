// Laser files: lines of laser points written to and read from a file on the
// host. The format of each file type is described in the public header
// QxLv/QxLvLaserFile.h; every writer round-trips with its reader.
#pragma once
#include <cstdint>

#include "QxLvDetect.h"
#include "kernel/QxUnknown.h"

class IQxLaserFile : public IQxUnknown {
public:
    // Closes the file (flushing a written one); a closed file stays closed.
    virtual int Close() = 0;
    // Sets parameter `id` (EQxLaserFileParam) to `size` bytes of `data`.
    virtual int SetParam(uint32_t id, const void* data, uint32_t size) = 0;
    // Opens path in `mode` (EQxLaserFileMode); `layout` is the
    // EQxResultDataType of the lines written (read mode: ignored).
    virtual int Open(const char* path, int mode, int layout) = 0;
    // Reads the next line; its point pointers stay valid until the next Read
    // or Close. *line is untouched on failure.
    virtual int Read(SQxLaserLineData* line) = 0;
    // Appends one line.
    virtual int Write(const SQxLaserLineData* line) = 0;
};

// Bounds and point sizes of the binary format.
namespace QxLaserFileFormat {
constexpr uint32_t kMaxDescription = 256;
constexpr uint32_t kMaxPoints = 1u << 20;
// Bytes of one 3D and one 2D point of a layout (0 to 6); 0 for another.
uint32_t PointSize3D(uint32_t layout);
uint32_t PointSize2D(uint32_t layout);
}  // namespace QxLaserFileFormat

// 1 when the type text names a supported file type, else 0.
int QxIsSupportLaserType(const char* type);
// A new closed file object of the type (one reference); false and *out
// untouched for an unknown type or a null out.
bool QxCreateLaserFile(EQxLaserFileType type, IQxLaserFile** out);
