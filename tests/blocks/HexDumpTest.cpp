// The one hex-dump writer of image rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "blocks/QxHexDump.h"

namespace {

// Returns what the writer put into a temporary file. The default stopAfter of -1 never equals the
// rising row count, so such a dump runs to its end.
std::string Dump(const std::vector<uint8_t>& data, uint64_t pitch, uint64_t rowBytes, uint64_t rows,
                 int stopAfter = -1) {
    FILE* f = std::tmpfile();
    if (!f) return "no file";
    int done = 0;
    // The callback answers false on call number stopAfter. A dump stopped this way must still
    // return true.
    EXPECT_TRUE(QxWriteHexRows(f, data.data(), data.size(), pitch, rowBytes, rows,
                               [&](uint64_t) { return ++done != stopAfter; }));
    // The write position is the text length, so it has to be read before the rewind.
    std::string text(size_t(std::ftell(f)), '\0');
    std::rewind(f);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

TEST(HexDump, RowsAtTheirPitchCutAtTheEnd) {
    // With pitch 3 and 2 bytes per row, both 0xee bytes are padding and must not appear; 0x7f is
    // alone in the third row.
    const std::vector<uint8_t> data = {0x0a, 0xb0, 0xee, 0x01, 0xff, 0xee, 0x7f};
    const struct {
        const char* what;
        uint64_t pitch, rowBytes, rows;
        int stopAfter;
        const char* text;
    } cases[] = {
        {"padding skipped", 3, 2, 2, -1, "0a\nb0\n01\nff"},
        {"last row cut at the data's end", 3, 2, 3, -1, "0a\nb0\n01\nff\n7f"},
        {"rows beyond the data", 3, 2, 9, -1, "0a\nb0\n01\nff\n7f"},
        {"stopped after one row", 3, 2, 2, 1, "0a\nb0"},
        {"no rows", 3, 2, 0, -1, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Dump(data, c.pitch, c.rowBytes, c.rows, c.stopAfter), c.text) << c.what;
    EXPECT_FALSE(QxWriteHexRows(nullptr, data.data(), data.size(), 1, 1, 1));
}

}  // namespace
