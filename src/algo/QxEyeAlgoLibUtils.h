// The algorithm libraries' table and the records of the algorithm data area.
//
// Layout of the area (block n starts at byte n x 4096 of the custom data):
//   0          inner-library table (below)
//   1 .. 64    kernel data, exactly 0x40000 bytes from byte 0x1000
//   65 .. end  library images in block ranges (region from byte 0x41000)
//   1021       function-control block   "QFS" ... "QFE"
//   1022       algorithm-control block  "QAS" ... "QAE"
//   1023       multi-device record (bytes 0-2047) and label record (2048-4095)
//
// Inner-library table, little-endian:
//   0   38  head marker "{EE8AADB8-4B68-4ECD-A6F9-100A2E23BB12}" (no NUL)
//   38  4   total: bytes up to and including the tail marker, in [51, 4096]
//   42  1   version 1..4
//   43  4   block size (4096)      47  4  kernel-data size (0x40000)
//   51      v1: offset, size of the one library; v2..4: count, then entries
//           entry: 108-byte record; v3/v4: n <= 100 ranges {first, end};
//           v4: table index, control word, 32 reserved bytes
//   total-38  38  tail marker
// Every count and range is checked against the bytes and blocks there: an
// entry count larger than the bytes left, a range outside the region or
// ranges whose sizes do not sum to ceil(size / 4096) are refused.
//
// Library table: nine rows {name, handle}, process-wide. A row's library is
// loaded from a file of the row's name in the algorithm directory (an
// absolute directory set with SetLibraryDirectory or QXLV_ALGO_DIR, else the
// directory of this library), or from an image stored on the sensor: code
// from a sensor is loaded only when QXLV_LOAD_SENSOR_CODE=1 (off by default),
// and then from an anonymous sealed memory file, never from a path. Rows are
// loaded under one mutex; a loaded row keeps its handle for the process's life.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "algo/QxEyeAlgoInterfaces.h"

namespace QxEyeAlgoLibUtils {

constexpr uint32_t kBlockSize = 4096;
constexpr uint32_t kKernelDataSize = 0x40000;
constexpr uint32_t kRegionByte = 0x41000;  // byte 0 of the library region
constexpr uint32_t kFunctionCtrlBlock = 1021;
constexpr uint32_t kAlgoCtrlBlock = 1022;
constexpr uint32_t kMultiDevBlock = 1023;
constexpr uint32_t kMaxRanges = 100;
constexpr uint32_t kMaxFirstBlock = 0xFFFF;  // the control block keeps 16 bits
constexpr uint32_t kDefaultFirstBlock = 56, kDefaultEndBlock = 1024;
constexpr int kRowCount = 9;
extern const char c_szDefaultLib[];  // "{16378177-D222-4CCE-923E-170C50540AE3}"
extern const char c_sz4MDataHead[];  // the table's head and tail marker

// ---- records ----
// Encodes a version-4 (or, _v3, version-3) table into a 4096-byte block.
// -89899 when it does not fit or a range cannot be stored.
int WriteInnerLibrary(const SQxEyeInnerAlgoLibInfoEx* entries, size_t count, std::vector<uint8_t>& out);
int WriteInnerLibrary_v3(const SQxEyeInnerAlgoLibInfoEx* entries, size_t count, std::vector<uint8_t>& out);
// Decodes a table of versions 1 to 4 from at most one block. 0; -79977 for a
// wrong marker, version or total; -89898 for a range count above 100 or
// ranges that do not fit the region and the size (out keeps the entries
// decoded before). firstBlock/endBlock: the library region the ranges must
// lie in.
int ReadInnerLibrary(const uint8_t* data, size_t length, std::vector<SQxEyeInnerAlgoLibInfoEx>& out,
                     uint32_t firstBlock = 65, uint32_t endBlock = 0x20000);
// The block that holds a byte offset of the library region, in 64 bits.
int64_t CalcCustomBlockIndex(int64_t offset);
// The control blocks (4096 bytes each). -89899 when the content does not fit.
int WriteFunctionControl(const uint32_t* idsA, uint16_t countA, const uint32_t* idsB, uint16_t countB, uint8_t* block);
int WriteAlgoControl(const std::vector<SQxEyeInnerAlgoLibInfoEx>& table, uint8_t* block);

// ---- library table ----
// Copies the row's 64-byte name (row 0..8; other rows give "").
void QueryMultiDevName(int row, char* name);
// The named entry of the row's loaded library; null when the row is not
// loaded; a missing entry logs "Query %s Function Failed".
void* QueryLibFunction(int row, const char* entry);
void* QueryLibHandle(int row);
// The row a type's library is loaded into (-1 for an unknown type).
int RowOfType(int type);

// The directory libraries are taken from: absolute, or "" for the directory
// of this library (tests and configuration).
void SetLibraryDirectory(const char* dir);
std::string LibraryDirectory();
// Whether code stored on a sensor may be loaded (QXLV_LOAD_SENSOR_CODE=1).
bool IsDeviceCodeEnabled();
// A package name usable as a file name: plain, no path, 1..63 characters.
bool IsPlainName(const char* name);

// Loads the row's library from its file in the library directory (once).
bool LoadRowFromFile(int row);
// Loads the row's library from an image (memory file); the row keeps it.
bool LoadRowFromImage(int row, const uint8_t* image, size_t size);
// Opens a package: by file name in the library directory, or from an image.
void* OpenPackageFile(const char* name);
void* OpenImage(const uint8_t* image, size_t size, const char* label);

// Tests: forget the loaded rows (the libraries stay mapped).
void ResetRowsForTest();
}  // namespace QxEyeAlgoLibUtils
