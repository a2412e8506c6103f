// The hex dump of image rows: every byte as two lower-case hex digits on a
// line of its own, no line break after the last byte. Shared by the
// infrared-mark image dump and the result-frame debug save.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>

// Writes rows rows of rowBytes bytes each to f, row y starting at y x pitch
// in data (size bytes), never past size: a row that reaches beyond it is
// cut and ends the dump. onRow (may be empty) runs after every row with its
// byte count; false from it stops the dump. False when writing failed.
bool QxWriteHexRows(FILE* f, const uint8_t* data, uint64_t size, uint64_t pitch, uint64_t rowBytes, uint64_t rows,
                    const std::function<bool(uint64_t)>& onRow = {});
