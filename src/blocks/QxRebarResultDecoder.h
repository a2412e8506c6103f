// The decoder of a control board's rebar result block into the count record
// (time stamp, items, one position, mark block). Nothing in the library
// calls it: the live counter receives the record filled by the board.
//
// Block (little-endian), for block version v: u32 flag F (only when v > 3,
// else F = 0), u32 count C, u32 time stamp, C items of 56 bytes (F != 0) or
// 48 bytes (F = 0), a board point block of 13 doubles, the 56-byte mark
// block, then an optional compressed image. Every part is checked against
// the bytes present (in 64 bits) before it is read.
#pragma once
#include <cstdint>

#include "QxLv/plugin/QxLvPluginInterface.h"

namespace QxRebarResult {
constexpr uint64_t kItemSize = 56, kShortItemSize = 48, kPointBlockSize = 104, kMarkSize = 56;
}

// Decodes `length` bytes of data. Returns 1 with the record filled; the
// record is untouched on failure: keErrorCode_NullParam for a length of 0
// (or null data or record), keErrorCode_InsufficientData (with a log line)
// for a negative length or a block shorter than its counted parts. The
// bytes after the mark block (the compressed image) are not unpacked: the
// record's image stays as it is. `unused` is not read.
int QxParseRebarResult(int version, const uint32_t* data, int length, int unused, SQxRebarResult* out);
