// The local map cache file: a sensor's maps kept on the host's disk under
// "./MapData/", so that an open need not read them from the sensor again.
// The stereo maps live in "<id>_SMap.dat", the colour map in "<id>_RMap.dat".
//
// Layout (little-endian; T = 36 + the map bytes rounded up to a multiple of 4):
//
//   0        16   "CameraDataStart" and one zero byte
//   16       4    S = T - 32
//   20       n    the map bytes (several maps follow each other at once)
//   20 + n        zero padding up to T - 16
//   T - 16   16   "CameraDataEnd" and three zero bytes
//
// The file is outside input: its length and every field are checked against
// the bytes present before anything is copied. It is written to a temporary
// file beside it and renamed, so a reader sees the old file or the whole new
// one. Its name is built from the sensor id with every character other than
// letters, digits, '-' and '_' replaced by '_'; an empty id has no cache.
#pragma once
#include <cstdint>

namespace QxMapCacheFile {

inline constexpr const char* kDir = "./MapData/";

// Outcomes of Read besides 0 (success) and the file helpers' codes.
enum : int {
    keCache_TooShort = 1,      // not longer than the map bytes asked for
    keCache_NoMemory = 2,      // no memory for the file image
    keCache_BadStart = 3,      // no start marker
    keCache_BadLength = 4,     // S is not the length minus 32, or the file is below 36 bytes
    keCache_BadEnd = 5,        // no end marker at S + 16
    keCache_TooLittleData = 6  // S - 4 below the map bytes asked for
};

// "./MapData/<sanitised id><suffix>" into path (256 bytes); false for an
// empty id.
bool MakePath(const char* deviceId, const char* suffix, char path[256]);
// Creates "./MapData/" when it is missing: 0, or the code of the failure.
int EnsureDir();
// Writes count maps (parts[i], lengths[i] bytes) as one data area; true on success.
bool Write(const char* path, const uint8_t* const* parts, const uint32_t* lengths, int count);
// Reads the data area into count buffers of lengths[i] bytes, one after the
// other; 0, or the outcome. The buffers are written only on success.
int Read(const char* path, uint8_t* const* parts, const uint32_t* lengths, int count);
// Removes the file; a missing file is fine.
void Remove(const char* path);

}  // namespace QxMapCacheFile
