// Image files: every writer round-trips with the loader, the loader reads the
// sample layouts it names, and a table of malformed files is refused with
// the right code, without handing out an image.
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "QxLv/QxLvErrors.h"
#include "common/QxTestFiles.h"
#include "kernel/QxImageFiles.h"
#include "kernel/QxImageUtils.h"
#include "kernel/QxMemBlock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The common form in which images are compared. pixels holds width * height * bytes per pixel, so
// two images with different row pitch in memory still compare equal.
struct SImage {
    uint32_t width = 0, height = 0, type = 0;
    Bytes pixels;  // tight rows
};

// A surface of the image's pixels (plain block).
CQxRef<IQxSurface> SurfaceOf(const SImage& im) {
    CQxRef<IQxMemBlock> block;
    // EXPECT and not ASSERT: gtest's ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(QxCreateCustomMemBlock(uint32_t(im.pixels.size()), block.put()));
    SQxLockMemory mem;
    EXPECT_TRUE(block->LockMemory(mem));
    std::memcpy(mem.data, im.pixels.data(), im.pixels.size());
    block->UnLockMemory();
    CQxRef<IQxSurface> s;
    EXPECT_TRUE(QxCreateCustomSurface(block.get(), nullptr, im.width, im.height, im.type, 0, s.put()));
    return s;
}

SImage ImageOf(IQxSurface* s) {
    SImage im;
    SQxSurfaceDesc d;
    s->GetDesc(d);
    im.width = d.nWidth, im.height = d.nHeight, im.type = d.eImageType;
    // The bytes of a row that carry pixels; the pitch may be larger. 37 pixels of RGB24 are 111
    // bytes, and whatever follows them up to the pitch is skipped.
    const uint32_t row = d.nWidth * QxImageBytesPerPixel(d.eImageType);
    SQxLockMemory mem;
    EXPECT_TRUE(s->LockSurface(mem));
    // Rows are found by the pitch but copied by their own length, which drops the padding.
    for (uint32_t y = 0; y < d.nHeight; ++y)
        im.pixels.insert(im.pixels.end(), mem.data + size_t(y) * d.nPitch, mem.data + size_t(y) * d.nPitch + row);
    s->UnLockSurface();
    return im;
}

SImage Pattern(uint32_t w, uint32_t h, uint32_t type) {
    SImage im{w, h, type, Bytes(size_t(w) * h * QxImageBytesPerPixel(type))};
    // The same input gives the same bytes on each run. 37 alone would repeat every 256 bytes; i /
    // 7 shifts the later ones: byte 0 is 0, byte 256 is 36. Rows that were swapped or moved
    // therefore show up.
    for (size_t i = 0; i < im.pixels.size(); ++i) im.pixels[i] = uint8_t(i * 37 + i / 7);
    return im;
}

Bytes ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty vector, not an error of its own.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns the loader's code and checks on the way that an image exists exactly when the code is 0.
// out is left alone on failure, so a caller has to look at the code before using it.
int Load(const Bytes& b, SImage* out = nullptr) {
    CQxRef<IQxSurface> s;
    const int rc = QxImageUtils::LoadImageFromMemory(b.data(), b.size(), nullptr, s.put());
    EXPECT_EQ(rc == 0, bool(s)) << "an image goes out exactly on success";
    if (rc == 0 && out) *out = ImageOf(s.get());
    return rc;
}

// ---- writers of the test (libpng, libtiff, a hand-made BMP) ----

Bytes Png(uint32_t w, uint32_t h, int colour, int depth, const Bytes& rows, bool palette = false) {
    // rows must already be in the layout that PNG stores, as no transformation is set: 16-bit
    // samples with the high byte first, 1-bit samples packed from the top bit, palette images as
    // indices.
    qxtest::CQxTempDir dir("qxpng");
    const std::string path = dir.File("a.png");
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    // libpng wants the depth before the colour type, the other way round from this function's own
    // parameters.
    png_set_IHDR(png, info, w, h, depth, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The palette test builds its expected pixels from a table with these same four colours;
    // change both together.
    png_color pal[4] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {255, 0, 128}};
    // The palette has to be set before png_write_info, which writes the chunks that precede the
    // pixels.
    if (palette) png_set_PLTE(png, info, pal, 4);
    png_write_info(png, info);
    // Derived from the data, so it fits each depth: 24 one-bit pixels in 4 rows come as 4 bytes, 1
    // a row; with 16 bits they are 48 bytes, 12 a row.
    const size_t rowBytes = rows.size() / h;
    for (uint32_t y = 0; y < h; ++y) png_write_row(png, const_cast<uint8_t*>(rows.data() + y * rowBytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    // The file is closed by now, so all buffered bytes are in it, and it is read before dir goes
    // out of scope.
    return ReadFile(path);
}

Bytes Tiff(uint32_t w, uint32_t h, uint16_t bits, uint16_t samples, uint16_t format, uint16_t photometric,
           const Bytes& rows, uint16_t compression = COMPRESSION_NONE, bool tiled = false) {
    qxtest::CQxTempDir dir("qxtiff");
    const std::string path = dir.File("a.tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // RGB accounts for three samples, so the fourth has to be declared: here as alpha that is not
    // multiplied into the colours.
    if (samples == 4) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    const size_t rowBytes = rows.size() / h;
    if (tiled) {
        // TIFF asks for tile sides that are multiples of 16. One tile covers the 16 x 16 image of
        // the tiled case; its content is a constant 7 and rows is not used.
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        Bytes tile(16 * 16 * samples * bits / 8, 7);
        TIFFWriteTile(t, tile.data(), 0, 0, 0, 0);
    } else {
        // Two rows a strip, so an image of 4 rows has two strips and the loader has to carry on
        // from one to the next.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
        for (uint32_t y = 0; y < h; ++y) TIFFWriteScanline(t, const_cast<uint8_t*>(rows.data() + y * rowBytes), y, 0);
    }
    // Closing writes the directory; before that the file cannot be read as a TIFF.
    TIFFClose(t);
    return ReadFile(path);
}

// Low byte first, whatever the host's own order. at is not checked, so the field has to lie inside
// b.
void Put16(Bytes& b, size_t at, uint16_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); }
// 1078, the data offset with a full palette, is 0x436 and becomes 36 04 00 00.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A BMP of w x h pixels of `bits` bits from rows given top to bottom in the
// file's own sample order (B G R [A], or palette indices).
Bytes Bmp(int32_t w, int32_t h, uint16_t bits, const Bytes& rows, uint32_t colours = 0, bool greyRamp = false) {
    // Only 8-bit images have a palette, of four bytes an entry. colours 0 stands for the full 256
    // entries, 1024 bytes; 200 gives 800 bytes.
    const uint32_t paletteBytes = bits == 8 ? 4 * (colours ? colours : 256) : 0;
    // BMP rows are filled up to a multiple of 4 bytes: 6 pixels of 24 bits are 144 bits, (144 +
    // 31) / 32 is 5, so the stride is 20 for 18 bytes of pixels. A negative h marks rows stored
    // from the top, so its size is taken without the sign.
    const uint32_t stride = (uint32_t(w) * bits + 31) / 32 * 4, height = uint32_t(h < 0 ? -h : h);
    // 54 is the file header of 14 bytes plus the info header of 40.
    const uint32_t offset = 54 + paletteBytes;
    // Everything starts as zero, which already is the right value for the row padding and for the
    // fields not set below, among them the compression at 30: none.
    Bytes b(offset + size_t(stride) * height, 0);
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, uint32_t(b.size()));
    Put32(b, 10, offset);
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(w));
    // Written with its sign: as a two's complement number, -4 tells the loader that the rows run
    // from top to bottom.
    Put32(b, 22, uint32_t(h));
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    Put32(b, 46, colours);
    // Entries are stored as blue, green, red and an unused byte. The ramp makes entry i the grey
    // i, so indices equal grey values; otherwise entry 5 is blue 15, green 16, red 17, a real
    // colour.
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
        const uint8_t c = greyRamp ? uint8_t(i) : uint8_t(i * 3);
        b[54 + 4 * i] = c, b[55 + 4 * i] = greyRamp ? c : uint8_t(c + 1), b[56 + 4 * i] = greyRamp ? c : uint8_t(c + 2);
    }
    const size_t rowBytes = size_t(w) * bits / 8;
    for (uint32_t y = 0; y < height; ++y) {
        // Without a negative height the bottom row comes first: of 4 rows, row 0 of the input goes
        // to row 3 of the file.
        const uint32_t fileRow = h < 0 ? y : height - 1 - y;
        std::memcpy(b.data() + offset + size_t(fileRow) * stride, rows.data() + y * rowBytes, rowBytes);
    }
    return b;
}

// ---- round trips ----

TEST(ImageFiles, PngWrittenByTheLibraryLoadsBackEqual) {
    qxtest::CQxTempDir dir("qximg");
    for (uint32_t type : {uint32_t(keLvImageType_Mono8), uint32_t(keLvImageType_RGB24)}) {
        const SImage im = Pattern(37, 11, type);  // odd width: no row padding may leak in
        const std::string path = dir.File("rt.png");
        ASSERT_EQ(QxImageUtils::SaveImage(SurfaceOf(im).get(), path.c_str(), {4096, 4096}), 0);
        CQxRef<IQxSurface> back;
        ASSERT_EQ(QxImageUtils::LoadImage(path.c_str(), nullptr, back.put()), 0);
        const SImage got = ImageOf(back.get());
        EXPECT_EQ(got.width, im.width);
        EXPECT_EQ(got.height, im.height);
        // The type has to survive as well: a grey image must not come back as RGB.
        EXPECT_EQ(got.type, type);
        EXPECT_EQ(got.pixels, im.pixels) << type;
    }
}

TEST(ImageFiles, DepthMapSavedLoadsBackEqual) {
    qxtest::CQxTempDir dir("qxdepth");
    const uint32_t w = 5, h = 3;
    std::vector<SQxLv3DPointF> f(w * h);
    std::vector<SQxLv3DPosition> d(w * h);
    for (uint32_t i = 0; i < w * h; ++i) {
        // Every fourth z is 0, so points of zero depth have to survive too. The first y is -1.25 *
        // 0, a negative zero, whose sign the byte comparison below also sees.
        f[i] = {i * 0.5f, -1.25f * i, i % 4 == 0 ? 0.0f : 100.0f + i / 3.0f};
        // The doubles are made from the floats of f, so narrowing them back to float is exact and
        // both sources must give the same result.
        d[i] = {int32_t(i), double(f[i].x), double(f[i].y), double(f[i].z)};
    }
    const std::string path = dir.File("d.tif");
    for (int type : {int(keResultDataType_PointF), int(keResultDataType_Position)}) {
        const void* src = type == keResultDataType_PointF ? static_cast<const void*>(f.data()) : d.data();
        ASSERT_EQ(QxImageUtils::SaveDepthMapTiffImage(path.c_str(), w, h, type, src), 0);
        // Goes in as the capacity in points, here exactly enough, and comes back as the number of
        // points.
        uint32_t gw = 0, gh = 0, count = w * h;
        std::vector<SQxLv3DPointF> back(w * h);
        ASSERT_EQ(QxImageUtils::LoadDepthMapTiffImage(path.c_str(), &gw, &gh, back.data(), &count), 0);
        EXPECT_EQ(gw, w);
        EXPECT_EQ(gh, h);
        EXPECT_EQ(count, w * h);
        // Compares bits, not values, so even a last-digit rounding on the way through the file
        // would fail.
        EXPECT_EQ(std::memcmp(back.data(), f.data(), f.size() * sizeof(f[0])), 0) << type;
    }
    // count is the capacity: too small or no buffer copies nothing and tells the size.
    uint32_t gw = 0, gh = 0, count = w * h - 1;
    // 9 is a marker: it must still be there after the refused call.
    std::vector<SQxLv3DPointF> small(w * h, SQxLv3DPointF{9, 9, 9});
    EXPECT_EQ(QxImageUtils::LoadDepthMapTiffImage(path.c_str(), &gw, &gh, small.data(), &count),
              keErrorCode_BufferTooSmall);
    EXPECT_EQ(count, w * h);
    EXPECT_EQ(small[0].x, 9.0f);
    count = 100;
    // A capacity of 100 would do for 15 points, but without a buffer the call just tells the size.
    EXPECT_EQ(QxImageUtils::LoadDepthMapTiffImage(path.c_str(), &gw, &gh, nullptr, &count), keErrorCode_BufferTooSmall);
    EXPECT_EQ(gw, w);
    EXPECT_EQ(count, w * h);
}

// ---- the sample layouts read ----

TEST(ImageFiles, ReadsTheNamedSampleLayouts) {
    const Bytes grey = Pattern(6, 4, keLvImageType_Mono8).pixels;
    const Bytes rgb = Pattern(6, 4, keLvImageType_RGB24).pixels;
    const Bytes rgba = Pattern(6, 4, keLvImageType_RGBA32).pixels;
    Bytes grey16(6 * 4 * 2), grey16be(grey16.size());
    // The largest value is 23 * 2711 + 3 = 62356, so nothing wraps. Value 1 is 2714, 0x0A9A: 9A 0A
    // in grey16, the layout expected in memory, and 0A 9A in grey16be, the order PNG stores.
    for (size_t i = 0; i < grey16.size() / 2; ++i) {
        const uint16_t v = uint16_t(i * 2711 + 3);
        Put16(grey16, 2 * i, v);
        grey16be[2 * i] = uint8_t(v >> 8), grey16be[2 * i + 1] = uint8_t(v);
    }
    Bytes bgr = rgb, bgra = rgba;  // the BMP's own order
    // Exchanges the first and third byte of each pixel, turning R G B into B G R.
    for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
    for (size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    Bytes bits1(4, 0xA5);  // 6 pixels of 1 bit per row in one byte: 1 0 1 0 0 1
    Bytes grey1(6 * 4);
    // The width is 6, so i % 6 is the column, and each row begins again at the top bit. A set bit
    // must come back as 255, not 1.
    for (size_t i = 0; i < grey1.size(); ++i) grey1[i] = ((0xA5 >> (7 - i % 6)) & 1) ? 255 : 0;
    Bytes indices(6 * 4), expanded;
    for (size_t i = 0; i < indices.size(); ++i) {
        indices[i] = uint8_t(i % 4);
        // Has to match the palette that Png writes.
        const uint8_t pal[4][3] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {255, 0, 128}};
        expanded.insert(expanded.end(), pal[i % 4], pal[i % 4] + 3);
    }
    Bytes bmpIndices(6 * 4), bmpExpanded;
    for (size_t i = 0; i < bmpIndices.size(); ++i) {
        bmpIndices[i] = uint8_t(i * 5);
        // Repeats Bmp's palette formula for index i * 5: for i = 1 entry 5 holds 15, 16, 17 as
        // blue, green, red, so the RGB result is 17, 16, 15. The largest index, 115, stays inside
        // the 200 entries.
        const uint8_t c = uint8_t(i * 5 * 3);
        bmpExpanded.insert(bmpExpanded.end(), {uint8_t(c + 2), uint8_t(c + 1), c});
    }
    // pixels is what the loader must deliver, not what the file holds. The two 8-bit BMPs differ
    // in their palette: a plain grey ramp has to load as Mono8, a coloured one as RGB24.
    struct {
        const char* what;
        Bytes file;
        uint32_t type;
        Bytes pixels;
    } cases[] = {
        {"png grey 8", Png(6, 4, PNG_COLOR_TYPE_GRAY, 8, grey), keLvImageType_Mono8, grey},
        {"png grey 1", Png(6, 4, PNG_COLOR_TYPE_GRAY, 1, bits1), keLvImageType_Mono8, grey1},
        {"png grey 16", Png(6, 4, PNG_COLOR_TYPE_GRAY, 16, grey16be), keLvImageType_Mono16, grey16},
        {"png rgb", Png(6, 4, PNG_COLOR_TYPE_RGB, 8, rgb), keLvImageType_RGB24, rgb},
        {"png rgba", Png(6, 4, PNG_COLOR_TYPE_RGBA, 8, rgba), keLvImageType_RGBA32, rgba},
        {"png palette", Png(6, 4, PNG_COLOR_TYPE_PALETTE, 8, indices, true), keLvImageType_RGB24, expanded},
        {"bmp 24 bottom-up", Bmp(6, 4, 24, bgr), keLvImageType_RGB24, rgb},
        {"bmp 32 top-down", Bmp(6, -4, 32, bgra), keLvImageType_RGBA32, rgba},
        {"bmp 8 grey ramp", Bmp(6, 4, 8, grey, 0, true), keLvImageType_Mono8, grey},
        {"bmp 8 palette", Bmp(6, 4, 8, bmpIndices, 200), keLvImageType_RGB24, bmpExpanded},
        {"tiff grey 8", Tiff(6, 4, 8, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, grey), keLvImageType_Mono8, grey},
        {"tiff grey 16", Tiff(6, 4, 16, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, grey16), keLvImageType_Mono16,
         grey16},
        {"tiff rgb packbits", Tiff(6, 4, 8, 3, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, rgb, COMPRESSION_PACKBITS),
         keLvImageType_RGB24, rgb},
        {"tiff rgba lzw", Tiff(6, 4, 8, 4, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, rgba, COMPRESSION_LZW),
         keLvImageType_RGBA32, rgba},
    };
    for (const auto& c : cases) {
        SImage got;
        // ASSERT, because after a failed load got is empty and the comparisons below would say
        // nothing.
        ASSERT_EQ(Load(c.file, &got), 0) << c.what;
        EXPECT_EQ(got.width, 6u) << c.what;
        EXPECT_EQ(got.height, 4u) << c.what;
        EXPECT_EQ(got.type, c.type) << c.what;
        EXPECT_EQ(got.pixels, c.pixels) << c.what;
    }
}

// ---- malformed files ----

Bytes With(Bytes b, const std::function<void(Bytes&)>& change) {
    // b is a copy, so the valid file it came from can serve the next case unchanged.
    change(b);
    return b;
}

// The damaged files start from small valid ones and change one thing, so the expected code belongs
// to that change. Broken structure, a layout that is not read and a size beyond the cap each have
// a code of their own.
TEST(ImageFiles, MalformedFilesAreRefused) {
    const Bytes grey = Pattern(16, 16, keLvImageType_Mono8).pixels;
    const Bytes png = Png(16, 16, PNG_COLOR_TYPE_GRAY, 8, grey);
    const Bytes bmp = Bmp(16, 16, 8, grey, 0, true);
    const Bytes tif = Tiff(16, 16, 8, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, grey);
    // Three 32-bit floats a pixel make 12 bytes.
    const Bytes floats(16 * 16 * 12, 0);
    const Bytes depth = Tiff(16, 16, 32, 3, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, floats);
    // A well-formed PNG, refused for its width alone; one row keeps it small.
    const Bytes wide = Png(16385, 1, PNG_COLOR_TYPE_GRAY, 8, Bytes(16385, 1));
    // The first IFD entry of our TIFF writer is the width (tag 256, type LONG or SHORT).
    auto tiffWidth = [](Bytes& b, uint32_t w) {
        // Bytes 4 to 7 of a TIFF header give the offset of the first directory. They are put
        // together low byte first, as libtiff writes them on a little-endian host.
        const uint32_t ifd = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
        // A directory starts with a 2-byte entry count; the first entry then has its tag at +2,
        // type at +4, count at +6 and value at +10. The check stops the patch if the width is not
        // the first entry.
        ASSERT_EQ(b[ifd + 2] | b[ifd + 3] << 8, 256);
        // A SHORT would use just two of the four value bytes; as a LONG all four that Put32 writes
        // count.
        b[ifd + 4] = 4, b[ifd + 5] = 0;  // LONG
        Put32(b, ifd + 10, w);
    };
    // Where the patches land: in a PNG the width is at 16 and the header's checksum at 29; in a
    // BMP the data offset is at 10, the info size at 14, width at 18, height at 22, planes at 26,
    // bits at 28, compression at 30 and colours at 46. The height 0x80000000 has no positive
    // counterpart in 32 bits and counts as a bad record, while 0x7FFFFFFF is a proper number and
    // just too large.
    struct {
        const char* what;
        Bytes file;
        int code;
    } cases[] = {
        {"empty", {}, keErrorCode_BadDataType},
        {"unknown format", Bytes(64, 'x'), keErrorCode_BadDataType},
        {"png cut in the header", Bytes(png.begin(), png.begin() + 20), keErrorCode_BadRecord},
        {"png cut in the pixels", Bytes(png.begin(), png.end() - 30), keErrorCode_BadRecord},
        {"png header checksum", With(png, [](Bytes& b) { b[29] ^= 0xFF; }), keErrorCode_BadRecord},
        {"png zero width", With(png, [](Bytes& b) { b[16] = b[17] = b[18] = b[19] = 0; }), keErrorCode_BadRecord},
        {"png wider than the cap", wide, keErrorCode_ImageSizeOutOfRange},
        {"bmp cut in the header", Bytes(bmp.begin(), bmp.begin() + 40), keErrorCode_BadRecord},
        {"bmp cut in the pixels", Bytes(bmp.begin(), bmp.end() - 1), keErrorCode_BadRecord},
        {"bmp info size past the end", With(bmp, [](Bytes& b) { Put32(b, 14, 0xFFFFFFF0u); }), keErrorCode_BadRecord},
        {"bmp data offset past the end", With(bmp, [](Bytes& b) { Put32(b, 10, 0xFFFFFFFFu); }), keErrorCode_BadRecord},
        {"bmp zero width", With(bmp, [](Bytes& b) { Put32(b, 18, 0); }), keErrorCode_BadRecord},
        {"bmp negative width", With(bmp, [](Bytes& b) { Put32(b, 18, 0x80000000u); }), keErrorCode_BadRecord},
        {"bmp smallest height", With(bmp, [](Bytes& b) { Put32(b, 22, 0x80000000u); }), keErrorCode_BadRecord},
        {"bmp huge height", With(bmp, [](Bytes& b) { Put32(b, 22, 0x7FFFFFFFu); }), keErrorCode_ImageSizeOutOfRange},
        {"bmp two planes", With(bmp, [](Bytes& b) { Put16(b, 26, 2); }), keErrorCode_BadRecord},
        {"bmp 16 bits", With(bmp, [](Bytes& b) { Put16(b, 28, 16); }), keErrorCode_BadDataType},
        {"bmp run-length coded", With(bmp, [](Bytes& b) { Put32(b, 30, 1); }), keErrorCode_BadDataType},
        {"bmp palette of 300", With(bmp, [](Bytes& b) { Put32(b, 46, 300); }), keErrorCode_BadRecord},
        {"tiff cut in half", Bytes(tif.begin(), tif.begin() + long(tif.size() / 2)), keErrorCode_BadRecord},
        {"tiff without directory", Bytes(tif.begin(), tif.begin() + 8), keErrorCode_BadRecord},
        {"tiff width past the cap", With(tif, [&](Bytes& b) { tiffWidth(b, 20000); }), keErrorCode_ImageSizeOutOfRange},
        {"tiff float samples", depth, keErrorCode_BadDataType},
        {"tiff tiled", Tiff(16, 16, 8, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, grey, COMPRESSION_NONE, true),
         keErrorCode_BadDataType},
        {"tiff two samples", Tiff(16, 16, 8, 2, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, Bytes(512, 3)),
         keErrorCode_BadDataType},
    };
    // EXPECT lets the remaining rows run after a failure; Load also checks that no image came out.
    for (const auto& c : cases) EXPECT_EQ(Load(c.file), c.code) << c.what;

    // Depth maps: only the depth-map layout is read.
    struct {
        const char* what;
        Bytes file;
        int code;
    } depthCases[] = {
        {"grey tiff", tif, keErrorCode_BadDataType},
        {"png", png, keErrorCode_BadDataType},
        {"cut", Bytes(depth.begin(), depth.end() - 100), keErrorCode_BadRecord},
        {"width past the cap", With(depth, [&](Bytes& b) { tiffWidth(b, 16385); }), keErrorCode_ImageSizeOutOfRange},
    };
    for (const auto& c : depthCases) {
        // Width, height and points start non-empty, so the checks below show that a refusal resets
        // the width and clears the points.
        uint32_t w = 1, h = 1;
        std::vector<SQxLv3DPointF> points(1);
        EXPECT_EQ(QxImageUtils::LoadDepthMapFromMemory(c.file.data(), c.file.size(), w, h, points), c.code) << c.what;
        EXPECT_TRUE(points.empty()) << c.what;
        EXPECT_EQ(w, 0u) << c.what;
    }
    uint32_t w = 0, h = 0, count = 0;
    EXPECT_EQ(QxImageUtils::LoadDepthMapTiffImage("/nonexistent/d.tif", &w, &h, nullptr, &count),
              keErrorCode_FileOpenFailed);
    CQxRef<IQxSurface> s;
    EXPECT_EQ(QxImageUtils::LoadImage("/nonexistent/a.png", nullptr, s.put()), keErrorCode_FileOpenFailed);
    // A null path has a code of its own, apart from a path that cannot be opened.
    EXPECT_EQ(QxImageUtils::LoadImage(nullptr, nullptr, s.put()), keErrorCode_NullParam);
}

}  // namespace
