// The decoder of a control board's rebar result block into the count record
// (time stamp, items, one position, mark block). Nothing in the library
// calls it: the live counter receives the record filled by the board.
//
// Block (little-endian), for block version v: u32 flag F (only when v > 3,
// else F = 0), u32 count C, u32 time stamp, C items of 56 bytes (F != 0) or
// 48 bytes (F = 0), a board point block of 13 doubles, the 56-byte mark
// block, then an optional compressed image. Every part is checked against
// the bytes present (in 64 bits) before it is read. Besides the library
// (where nothing calls it), the stand-in control board decodes its count
// results with it, the way a board's own library does.
#pragma once
#include <cstdint>

#include "QxLv/plugin/QxLvPluginInterface.h"

namespace QxRebarResult {
constexpr uint64_t kItemSize = 56, kShortItemSize = 48, kPointBlockSize = 104, kMarkSize = 56;
}

// Decodes `length` bytes of data. Returns 1 with the record filled; the
// record is untouched on failure: keErrorCode_NullParam for a length of 0
// (or null data or record), keErrorCode_InsufficientData (with a log line)
// for a negative length or a block shorter than its counted parts. Bytes
// after the mark block are the compressed image (QxImageCompress.h), unpacked
// into a new surface of the decoder's own (one reference for the record,
// whose previous image is released); an image that does not follow the
// format, or is truncated, is logged and leaves the record's image as it is,
// the rest of the record decoded. A block that ends after the mark block
// leaves the image as it is. `unused` is not read.
int QxParseRebarResult(int version, const uint32_t* data, int length, int unused, SQxRebarResult* out);
