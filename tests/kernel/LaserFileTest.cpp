// The binary laser file of the base layer: lines written and read back equal
// in every point layout; truncated, damaged and foreign files refused with a
// code and nothing of the bad line handed out.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/QxTestFiles.h"
#include "kernel/QxLaserFile.h"
#include "kernel/QxVerifyUtils.h"

namespace {
using namespace QxLaserFileFormat;

// Holds a line together with the storage of its points: data.p3DPoints and data.p2DPoints point
// into p3 and p2. A move carries the buffers along and keeps these pointers right; a copy gets new
// buffers while its data still points into the source's.
struct SQxLine {
    std::vector<uint8_t> p3, p2;
    SQxLaserLineData data{};
};

// A line of n points of the layout whose bytes follow from seed.
SQxLine MakeLine(uint32_t layout, uint32_t n, uint8_t seed) {
    SQxLine l;
    l.p3.resize(size_t(n) * PointSize3D(layout));
    l.p2.resize(size_t(n) * PointSize2D(layout));
    // 7 and 13 are odd, so the low byte runs through 256 different values before it repeats; a
    // shifted or swapped block of points therefore shows up in the comparison. The two formulas
    // differ so that 3D and 2D bytes cannot pass for each other.
    for (size_t i = 0; i < l.p3.size(); ++i) l.p3[i] = uint8_t(seed + i * 7);
    for (size_t i = 0; i < l.p2.size(); ++i) l.p2[i] = uint8_t(seed ^ (i * 13));
    l.data.p3DPoints = l.p3.data();
    l.data.p2DPoints = l.p2.data();
    l.data.nPointCount = n;
    l.data.dXOffset = 1.25 * seed;
    l.data.dFrameOffset = -0.5;
    l.data.nFrameIndex = 1000u + seed;
    // The factor needs more than 32 bits, so a time stamp cut to 32 bits on its way through the
    // file would not compare equal.
    l.data.nTimeStamp = 0x123456789ull * seed;
    l.data.nEncoderNo = 77u * seed;
    l.data.fSwingAngle = 3.5f;
    // Odd seeds set the flag and even ones clear it; the round trip with seeds 1, 2 and 3 covers
    // both values.
    l.data.bEndOnceScan = seed & 1;
    return l;
}

// Compares the points by content, since a holds the reader's pointers and b its own vectors. The
// ASSERT on the count leaves just this helper, before memcmp could run over a buffer of another
// length; the calling test goes on.
void ExpectEqual(const SQxLaserLineData& a, const SQxLine& b, uint32_t layout) {
    ASSERT_EQ(a.nPointCount, b.data.nPointCount);
    // A line of no points has empty vectors, whose data() may be null, and memcmp must not be
    // given null even for zero bytes.
    if (!b.p3.empty()) EXPECT_EQ(0, std::memcmp(a.p3DPoints, b.p3.data(), b.p3.size()));
    if (!b.p2.empty()) EXPECT_EQ(0, std::memcmp(a.p2DPoints, b.p2.data(), b.p2.size()));
    EXPECT_EQ(a.dXOffset, b.data.dXOffset);
    EXPECT_EQ(a.dFrameOffset, b.data.dFrameOffset);
    EXPECT_EQ(a.nFrameIndex, b.data.nFrameIndex);
    EXPECT_EQ(a.nTimeStamp, b.data.nTimeStamp);
    EXPECT_EQ(a.nEncoderNo, b.data.nEncoderNo);
    EXPECT_EQ(a.fSwingAngle, b.data.fSwingAngle);
    EXPECT_EQ(a.bEndOnceScan, b.data.bEndOnceScan) << layout;
}

CQxRef<IQxLaserFile> NewFile() {
    IQxLaserFile* f = nullptr;
    EXPECT_TRUE(QxCreateLaserFile(keLaserFileType_Binary, &f));
    // The CQxRef takes over the reference that the create call returned, so the file object is
    // released when the last CQxRef to it goes.
    return CQxRef<IQxLaserFile>(f);
}

// Writes the lines into path with the layout.
void WriteFile(const std::string& path, uint32_t layout, const std::vector<SQxLine>& lines) {
    auto f = NewFile();
    // The description is part of the file's head, ahead of the lines, so it is set before Open.
    // Its 6 characters, without a terminator, are the 6 in the head size that the damage test
    // computes.
    ASSERT_EQ(f->SetParam(keLaserFileParam_Description, "belt 3", 6), 0);
    ASSERT_EQ(f->Open(path.c_str(), keLaserFileMode_Write, int(layout)), 0);
    for (const auto& l : lines) {
        SQxLaserLineData d = l.data;  // the points of this copy
        // Building the vector from a braced list copies each SQxLine, so the pointers in l.data
        // still refer to the temporaries that are gone by now. They are set anew from the vectors
        // of this element.
        d.p3DPoints = l.p3.data();
        d.p2DPoints = l.p2.data();
        ASSERT_EQ(f->Write(&d), 0);
    }
    ASSERT_EQ(f->Close(), 0);
}

std::vector<uint8_t> Bytes(const std::string& path) {
    // The stream iterators read raw characters and skip no whitespace, so the result matches the
    // file byte for byte. A file that cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void Store(const std::string& path, const std::vector<uint8_t>& b) {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a reader opens it. An existing file is replaced, which lets the tests below reuse one
    // name for each case.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(LaserFile, LinesRoundTripInEveryLayout) {
    qxtest::CQxTempDir dir("qx-laserfile");
    for (uint32_t layout = 0; layout <= 6; ++layout) {
        const std::string path = dir.File("lines" + std::to_string(layout) + ".qxl");
        // The line without points sits in the middle, so reading the third one also proves that
        // the reader steps over an empty line by the right number of bytes.
        const std::vector<SQxLine> lines = {MakeLine(layout, 5, 1), MakeLine(layout, 0, 2), MakeLine(layout, 3072, 3)};
        WriteFile(path, layout, lines);
        auto f = NewFile();  // a new object reads what the other wrote
        // 99 is no valid layout, yet the open succeeds: when reading, the layout comes from the
        // file's head and the argument is not used. Write mode refuses 7.
        ASSERT_EQ(f->Open(path.c_str(), keLaserFileMode_Read, 99), 0) << layout;
        for (const auto& l : lines) {
            SQxLaserLineData got{};
            ASSERT_EQ(f->Read(&got), 0) << layout;
            ExpectEqual(got, l, layout);
        }
        SQxLaserLineData end{};
        // A file that ends right after a whole line reports NoData, which keeps a normal end apart
        // from FileReadIncomplete for a line cut short.
        EXPECT_EQ(f->Read(&end), keErrorCode_NoData);
        // A null record gives 0 even after the last line, whereas Write answers null with an error
        // code.
        EXPECT_EQ(f->Read(nullptr), 0);
    }
}

TEST(LaserFile, TruncatedOrDamagedLinesAreRefusedWithNothingHandedOut) {
    qxtest::CQxTempDir dir("qx-laserfile");
    const std::string good = dir.File("good.qxl");
    const std::vector<SQxLine> lines = {MakeLine(0, 4, 9), MakeLine(0, 6, 10)};
    WriteFile(good, 0, lines);
    const std::vector<uint8_t> bytes = Bytes(good);
    // The head is 16 fixed bytes, 6 of description and a 2-byte check, 24 in all. The first line
    // is 52 bytes of line head, 4 points of 52 bytes (3D and 2D together in layout 0) and a 2-byte
    // check, 262 in all. The second line thus starts at byte 286, and the cuts and flips below
    // count from there; +60, for example, is byte 8 of its first point.
    const size_t head = 16 + 6 + 2, line0 = 52 + 4 * 52 + 2;
    struct Case {
        const char* what;
        size_t cut;   // keep this many bytes (0: all)
        size_t flip;  // xor 0x40 into this byte (0: none)
        int code;     // of the second line's read
    } cases[] = {
        {"ends inside the line head", head + line0 + 30, 0, keErrorCode_FileReadIncomplete},
        {"ends inside the points", head + line0 + 100, 0, keErrorCode_FileReadIncomplete},
        {"ends before the check", bytes.size() - 1, 0, keErrorCode_FileReadIncomplete},
        {"line mark damaged", 0, head + line0 + 1, keErrorCode_BadRecord},
        {"count beyond the bound", 0, head + line0 + 7, keErrorCode_BadRecord},
        {"a point byte damaged", 0, head + line0 + 60, keErrorCode_ChecksumMismatch},
        {"a field damaged", 0, head + line0 + 20, keErrorCode_ChecksumMismatch},
    };
    // Mark and count are judged before the checksum, so damage there gives BadRecord, while a
    // flipped field or point byte is found by the check over the line and gives ChecksumMismatch.
    for (const auto& c : cases) {
        std::vector<uint8_t> b = bytes;
        if (c.cut) b.resize(c.cut);
        if (c.flip) b[c.flip] ^= 0x40;
        const std::string path = dir.File("bad.qxl");
        Store(path, b);
        auto f = NewFile();
        // The damage lies behind the first line, so opening and the first read must still succeed.
        ASSERT_EQ(f->Open(path.c_str(), keLaserFileMode_Read, 0), 0) << c.what;
        SQxLaserLineData first{};
        ASSERT_EQ(f->Read(&first), 0) << c.what;
        ExpectEqual(first, lines[0], 0);
        // Starting from a copy of the first record makes a partial write by the failing read
        // visible: any field it touched would differ from first.
        SQxLaserLineData second = first;
        EXPECT_EQ(f->Read(&second), c.code) << c.what;
        EXPECT_EQ(0, std::memcmp(&second, &first, sizeof first)) << c.what << ": the record changed";
        ExpectEqual(first, lines[0], 0);  // the first line's points stay valid
        EXPECT_EQ(f->Read(&second), c.code) << c.what << ": the file stays at the bad line";
    }
}

TEST(LaserFile, ForeignOrDamagedHeadsAreRefused) {
    qxtest::CQxTempDir dir("qx-laserfile");
    const std::string good = dir.File("good.qxl");
    WriteFile(good, 2, {MakeLine(2, 1, 1)});
    const std::vector<uint8_t> bytes = Bytes(good);
    // Overwrites four bytes of the good head: the version is at offset 4, the layout at 8 and the
    // description length at 12.
    auto patched = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = bytes;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> b;
        int code;
    } cases[] = {
        {"empty file", {}, keErrorCode_FileReadIncomplete},
        {"shorter than its head", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20),
         keErrorCode_FileReadIncomplete},
        {"erased storage (0xFF)", std::vector<uint8_t>(64, 0xFF), keErrorCode_BadRecord},
        {"zeroes", std::vector<uint8_t>(64, 0x00), keErrorCode_BadRecord},
        {"another version", patched(4, 2), keErrorCode_BadRecord},
        {"unknown layout", patched(8, 7), keErrorCode_BadRecord},
        {"description beyond the bound", patched(12, 257), keErrorCode_BadRecord},
        {"description longer than the file", patched(12, 200), keErrorCode_FileReadIncomplete},
        {"damaged description",
         [&] {
             auto b = bytes;
             b[17] ^= 1;
             return b;
         }(),
         keErrorCode_ChecksumMismatch},
    };
    // The 64-byte cases are longer than the fixed head, so they fail for their content and not
    // their length. A length of 257 is refused by the bound alone; 200 passes it and then runs out
    // of file. Byte 17 is the second character of the description, which the head's check covers.
    for (const auto& c : cases) {
        const std::string path = dir.File("head.qxl");
        Store(path, c.b);
        auto f = NewFile();
        EXPECT_EQ(f->Open(path.c_str(), keLaserFileMode_Read, 0), c.code) << c.what;
        SQxLaserLineData l{};
        // The same code as from an object that was not opened at all.
        EXPECT_EQ(f->Read(&l), keErrorCode_InvalidParam) << c.what << ": a refused file is not open";
    }
}

TEST(LaserFile, ArgumentsAndModesAreChecked) {
    qxtest::CQxTempDir dir("qx-laserfile");
    auto f = NewFile();
    const SQxLine l = MakeLine(0, 2, 1);
    SQxLaserLineData r{};
    EXPECT_EQ(f->Write(&l.data), keErrorCode_InvalidParam);  // not open
    EXPECT_EQ(f->Read(&r), keErrorCode_InvalidParam);
    // The refused opens from here on must leave the object closed and usable, because the same one
    // is opened successfully further down.
    EXPECT_EQ(f->Open(nullptr, keLaserFileMode_Write, 0), keErrorCode_NullParam);
    EXPECT_EQ(f->Open(dir.File("a").c_str(), 2, 0), keErrorCode_InvalidParam);
    EXPECT_EQ(f->Open(dir.File("a").c_str(), keLaserFileMode_Write, 7), keErrorCode_InvalidParam);
    EXPECT_EQ(f->Open(dir.File("a").c_str(), keLaserFileMode_Write, -1), keErrorCode_InvalidParam);
    // The folder "none" does not exist, and Open does not create it.
    EXPECT_EQ(f->Open(dir.File("none/a").c_str(), keLaserFileMode_Write, 0), keErrorCode_FileOpenFailed);
    EXPECT_EQ(f->Open(dir.File("missing").c_str(), keLaserFileMode_Read, 0), keErrorCode_FileOpenFailed);
    EXPECT_EQ(f->SetParam(2, "x", 1), keErrorCode_InvalidParam);
    EXPECT_EQ(f->SetParam(keLaserFileParam_Description, nullptr, 1), keErrorCode_InvalidParam);
    EXPECT_EQ(f->SetParam(keLaserFileParam_Description, std::string(257, 'a').c_str(), 257), keErrorCode_InvalidParam);
    ASSERT_EQ(f->Open(dir.File("a").c_str(), keLaserFileMode_Write, 0), 0);
    EXPECT_EQ(f->Write(nullptr), keErrorCode_NullLaserFileData);
    EXPECT_EQ(f->Read(&r), keErrorCode_InvalidParam);  // open for writing
    SQxLaserLineData bad = l.data;
    bad.p3DPoints = nullptr;
    EXPECT_EQ(f->Write(&bad), keErrorCode_InvalidParam);
    // Restored from the good line first, so that the count is the one thing wrong with the record.
    // Just two points of storage stand behind it, so the count has to be refused before any point
    // is read.
    bad = l.data;
    bad.nPointCount = kMaxPoints + 1;
    EXPECT_EQ(f->Write(&bad), keErrorCode_InvalidParam);
    EXPECT_EQ(f->Close(), 0);
    // Closing a file that is already closed succeeds too.
    EXPECT_EQ(f->Close(), 0);
    // Types.
    IQxLaserFile* none = nullptr;
    EXPECT_FALSE(QxCreateLaserFile(EQxLaserFileType(0), &none));
    EXPECT_FALSE(QxCreateLaserFile(keLaserFileType_Binary, nullptr));
    EXPECT_EQ(none, nullptr);
    // The extension matches in any case, with or without one leading dot, but must match as a
    // whole: a trailing space or a second dot is refused.
    for (const char* t : {"qxl", ".qxl", "QXL", ".QxL"}) EXPECT_EQ(QxIsSupportLaserType(t), 1) << t;
    for (const char* t : {"", ".", "txt", "qxl ", "qx", "..qxl"}) EXPECT_EQ(QxIsSupportLaserType(t), 0) << t;
    EXPECT_EQ(QxIsSupportLaserType(nullptr), 0);
}
}  // namespace
