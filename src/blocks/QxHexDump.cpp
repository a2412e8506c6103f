/*
 * Prints rows byte by byte as hex text and reports stream errors at the end.
 */
#include "blocks/QxHexDump.h"

bool QxWriteHexRows(FILE* f, const uint8_t* data, uint64_t size, uint64_t pitch, uint64_t rowBytes, uint64_t rows,
                    const std::function<bool(uint64_t)>& onRow) {
    if (!f) return false;
    bool first = true;
    for (uint64_t y = 0; y < rows && data; ++y) {
        const uint64_t start = y * pitch;
        if (start >= size) break;
        // With size 10, start 8 and rowBytes 4, n is 2; the short row is still written and
        // reported.
        const uint64_t n = rowBytes < size - start ? rowBytes : size - start;
        for (uint64_t i = 0; i < n; ++i, first = false) std::fprintf(f, first ? "%02x" : "\n%02x", data[start + i]);
        if ((onRow && !onRow(n)) || n < rowBytes) break;
    }
    return std::ferror(f) == 0;
}
