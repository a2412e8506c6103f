// Checks, text helpers, the memory file, files, the global setting, matrices.
#include <gtest/gtest.h>

#include "common/QxTestFiles.h"
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "QxLv/QxLvErrors.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxKernel.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxMatrixUtils.h"
#include "kernel/QxMemFile.h"
#include "kernel/QxStringUtils.h"
#include "kernel/QxVerifyUtils.h"

namespace {

TEST(VerifyUtils, Crc16ModbusKnownValues) {
    struct Case {
        // A std::string with its length given, because the MODBUS request holds zero bytes; a
        // plain literal would end after the first two of its six bytes.
        std::string bytes;
        uint16_t init, want;
    } cases[] = {
        {"123456789", 0xFFFF, 0x4B37},
        {"", 0xFFFF, 0xFFFF},
        {std::string("\x01\x03\x00\x00\x00\x01", 6), 0xFFFF, 0x0A84},  // MODBUS read request, sent as 84 0A
        {"123456789", 0x0000, 0xBB3D},                                 // CRC-16/ARC: same polynomial, start 0
    };
    // With no bytes the start value comes back unchanged, which is why the empty case expects
    // 0xFFFF.
    for (const auto& c : cases)
        EXPECT_EQ(QxVerifyUtils::CalcCRC16(c.bytes.data(), c.bytes.size(), c.init), c.want) << c.bytes;
}

TEST(VerifyUtils, Md5KnownValuesAndStreaming) {
    EXPECT_EQ(QxVerifyUtils::CalcMD5("", 0), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(QxVerifyUtils::CalcMD5("abc", 3), "900150983cd24fb0d6963f7d28e17f72");
    const std::string text = "The quick brown fox jumps over the lazy dog";
    // The streaming form is told the total length first. The text has 43 characters, so the loop
    // feeds six pieces of 7 and a last one of 1, and the digest must not depend on that split.
    auto* ctx = QxVerifyUtils::BeginCalcMD5(text.size());
    ASSERT_NE(ctx, nullptr);
    for (size_t i = 0; i < text.size(); i += 7)
        ASSERT_TRUE(QxVerifyUtils::CalcMD5(ctx, text.data() + i, std::min<size_t>(7, text.size() - i)));
    // 32 hex digits and the terminator.
    char out[33];
    ASSERT_TRUE(QxVerifyUtils::EndCalcMD5(ctx, out));
    EXPECT_STREQ(out, "9ed8c4b7f0fce179af2af2a292eaa124");
}

TEST(VerifyUtils, Md5ComparisonIgnoresCaseButNeedsFullDigest) {
    EXPECT_TRUE(QxVerifyUtils::IsSameMD5("9E107D9D372BB6826BD81D3542A419D6", "9ed8c4b7f0fce179af2af2a292eaa124"));
    EXPECT_FALSE(QxVerifyUtils::IsSameMD5("9e107d9d372bb6826bd81d3542a419d7", "9ed8c4b7f0fce179af2af2a292eaa124"));
    // The two texts are equal, yet 8 digits are not a digest, so equality alone is not enough.
    EXPECT_FALSE(QxVerifyUtils::IsSameMD5("9e107d9d", "9e107d9d"));  // too short
    EXPECT_FALSE(QxVerifyUtils::IsSameMD5(nullptr, "x"));
}

TEST(VerifyUtils, XorStartsAtZero) {
    const uint8_t bytes[] = {0x0F, 0xF0, 0x55};
    EXPECT_EQ(QxVerifyUtils::XORDataCheck(bytes, 0), 0);
    EXPECT_EQ(QxVerifyUtils::XORDataCheck(bytes, 2), 0xFF);
    // 0x0F ^ 0xF0 = 0xFF, and 0xFF ^ 0x55 = 0xAA.
    EXPECT_EQ(QxVerifyUtils::XORDataCheck(bytes, 3), 0xAA);
}

TEST(StringUtils, QxStrcpyFillsTheField) {
    struct Case {
        const char* src;
        size_t size;
        const char* want;  // exactly `size` bytes
    } cases[] = {
        {"ab", 4, "ab\0\0"},
        {"abcd", 4, "abcd"},    // full width: no terminator
        {"abcdef", 4, "abcd"},  // cut to the field
        {"", 3, "\0\0\0"},
    };
    for (const auto& c : cases) {
        char buf[8];
        // The fill makes both errors visible: an x inside the field means missing zero padding,
        // and a changed byte just behind it means an overrun.
        memset(buf, 'x', sizeof buf);
        _qxstrcpy(buf, c.size, c.src);
        EXPECT_EQ(memcmp(buf, c.want, c.size), 0) << c.src;
        EXPECT_EQ(buf[c.size], 'x') << "wrote past the field for " << c.src;
        // A full field has no terminator, so its text ends at the first zero or at the field's
        // width, whichever comes first.
        EXPECT_EQ(QxFieldText(buf, c.size), std::string(c.want, strnlen(c.want, c.size)));
    }
    char buf[4] = {'x', 'x', 'x', 'x'};
    _qxstrcpy(buf, 0, "a");
    _qxstrcpy(buf, 4, nullptr);
    _qxstrcpy(nullptr, 4, "a");
    // A size of 0, a null source and a null target each do nothing, so the four bytes are still
    // the fill.
    EXPECT_EQ(memcmp(buf, "xxxx", 4), 0);
}

TEST(StringUtils, QxSprintfIsBoundedAndGuidHasItsShape) {
    char buf[6];
    // The whole text, 12345-abc, needs 9 characters. The buffer holds 5 and the terminator, so the
    // output is cut there.
    _qxsprintf(buf, sizeof buf, "%d-%s", 12345, "abc");
    EXPECT_STREQ(buf, "12345");
    std::string g = QxStringUtils::CreateGUID();
    // 36 characters of GUID and two braces. The first dash sits at index 9, behind the opening
    // brace and eight digits.
    ASSERT_EQ(g.size(), 38u);
    EXPECT_EQ(g.front(), '{');
    EXPECT_EQ(g[9], '-');
    EXPECT_NE(g, QxStringUtils::CreateGUID());
}

TEST(MemFile, RoundTripOfValuesAndBytes) {
    CQxMemFile w;
    ASSERT_TRUE(w.Open(4));  // grows past its start size
    // The type of each operand sets how many bytes are written, so the casts are part of the
    // format: 1 + 2 + 4 + 4 + 8, and 4 more for the magic, make 23 bytes.
    w << uint8_t(0x11) << uint16_t(0x2233) << uint32_t(0x44556677) << int32_t(-5) << 2.5;
    ASSERT_TRUE(w.Write("QXDB", 4));
    ASSERT_TRUE(w.IsGood());
    ASSERT_EQ(w.GetPos(), 1u + 2 + 4 + 4 + 8 + 4);
    const uint8_t head[] = {0x11, 0x33, 0x22, 0x77, 0x66, 0x55, 0x44};  // little-endian
    EXPECT_EQ(memcmp(w.GetBuffer(), head, sizeof head), 0);

    CQxMemFile r;
    ASSERT_TRUE(r.Open(w.GetBuffer(), w.GetLength()));
    uint8_t a;
    uint16_t b;
    uint32_t c;
    int32_t d;
    double e;
    char magic[4];
    // The file holds no type marks, so reads must repeat the order and widths of the writes.
    r >> a >> b >> c >> d >> e;
    ASSERT_TRUE(r.Read(magic, 4));
    EXPECT_TRUE(r.IsGood());
    EXPECT_EQ(a, 0x11);
    EXPECT_EQ(b, 0x2233);
    EXPECT_EQ(c, 0x44556677u);
    EXPECT_EQ(d, -5);
    EXPECT_EQ(e, 2.5);
    EXPECT_EQ(memcmp(magic, "QXDB", 4), 0);
    EXPECT_EQ(r.GetRemaining(), 0u);
}

TEST(MemFile, ShortReadCopiesNothingAndFails) {
    const uint8_t bytes[] = {1, 2, 3};
    CQxMemFile r;
    ASSERT_TRUE(r.Open(bytes, sizeof bytes));
    uint32_t v = 0xDEADBEEF;
    // Four bytes are asked of three. The read is all or nothing: value and position stay, and the
    // file is marked bad until Clear.
    EXPECT_FALSE(r.ReadValue(v));
    EXPECT_EQ(v, 0xDEADBEEFu);
    EXPECT_FALSE(r.IsGood());
    EXPECT_EQ(r.GetPos(), 0u);
    EXPECT_FALSE(r.Seek(4));
    EXPECT_FALSE(r.Write(bytes, 1));  // a read view is not writable
    r.Clear();
    EXPECT_TRUE(r.IsGood());
    uint16_t s;
    EXPECT_TRUE(r.ReadValue(s));
    // Two of the three bytes are read, so a skip of 2 would pass the end. It fails without moving,
    // and the skip of 1 then still fits.
    EXPECT_FALSE(r.Skip(2));
    EXPECT_TRUE(r.Skip(1));
}

class FilesUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_work.path.empty()); }
    qxtest::CQxWorkDir m_work{"qxkernel"};
    // Refers to a member of m_work, so it has to be declared after it.
    const std::string& m_dir = m_work.path;
};

TEST_F(FilesUtilsTest, ExistenceReadWriteAndDirectories) {
    using namespace QxFilesUtils;
    // The name is built from the current path, so this holds only because the work directory is
    // the current one, as the last check of this test confirms.
    std::string f = MakeCurDirFileName("DeviceList", "ini");
    EXPECT_EQ(f, m_dir + "/DeviceList.ini");
    // The existence checks return 0 for yes and something else for no, so they must not be read as
    // booleans.
    EXPECT_NE(IsFileExist(f.c_str()), 0);
    EXPECT_EQ(GetFileSize(f.c_str()), -1);
    uint32_t len = 0;
    EXPECT_EQ(ReadFile(f.c_str(), nullptr, &len), keErrorCode_NameNotFound);

    // The last argument chooses between writing anew (false) and appending (true): 5 bytes and 1
    // more give the size of 6.
    ASSERT_EQ(WriteFile(f.c_str(), "hello", 5, false), 0);
    ASSERT_EQ(WriteFile(f.c_str(), "!", 1, true), 0);
    EXPECT_EQ(IsFileExist(f.c_str()), 0);
    EXPECT_EQ(GetFileSize(f.c_str()), 6);
    // With a null buffer only the length is reported, so a caller can size its buffer first.
    ASSERT_EQ(ReadFile(f.c_str(), nullptr, &len), 0);
    EXPECT_EQ(len, 6u);
    char buf[16] = {};
    len = 4;  // reads no more than the buffer
    // len goes in as the room in the buffer and comes out as the bytes read. No terminator is
    // counted; the comparison below relies on the zeroed buffer.
    ASSERT_EQ(ReadFile(f.c_str(), buf, &len), 0);
    EXPECT_EQ(len, 4u);
    EXPECT_STREQ(buf, "hell");

    std::string d = m_dir + "/a/b/c";
    EXPECT_NE(DoesDirExist(d.c_str()), 0);
    EXPECT_EQ(CreateDir(d.c_str()), 0);
    EXPECT_EQ(DoesDirExist(d.c_str(), 0), 0);
    EXPECT_EQ(CreateDir(d.c_str()), 0);           // already there
    EXPECT_NE(IsFileExist(d.c_str()), 0);         // a directory is not a file
    EXPECT_NE(CreateDir((f + "/x").c_str()), 0);  // below a file
    EXPECT_EQ(GetCurrentPath(), m_dir);
}

TEST(FilesUtils, PathParts) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
    } cases[] = {{"/a/b/c.txt", "/a/b", "c.txt"}, {"c.txt", "", "c.txt"}, {"/c", "/", "c"}, {"a/", "a", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(QxFilesUtils::GetPurePath(c.path), c.dir) << c.path;
        EXPECT_EQ(QxFilesUtils::GetPureName(c.path), c.name) << c.path;
    }
    char small[4];
    // The directory /long/dir needs 10 bytes with its terminator, so a buffer of 4 is refused.
    EXPECT_NE(QxFilesUtils::GetPurePath("/long/dir/x", small, sizeof small), 0);
    EXPECT_TRUE(QxFilesUtils::IsPlainFileName("libQxAlgo.so"));
    // Both kinds of slash are refused, and so are the dot names, so a plain name cannot lead out
    // of its directory.
    for (const char* bad : {"", "..", ".", "../x", "a/b", "a\\b"}) EXPECT_FALSE(QxFilesUtils::IsPlainFileName(bad));
}

TEST(GlobalSetting, SettersLandAtTheirOffsets) {
    QxGlobalSetting::Reset();
    auto* s = QxGlobalSetting::GetSetting();
    // Reads the setting as raw bytes, because its layout is fixed: the format at offset 0, the two
    // flags at bytes 7 and 10, the factory pointer at 40. Moving a field breaks code that goes by
    // offsets.
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(s);
    QxGlobalSetting::SetOutputImageFormat(7);
    uint32_t type;
    memcpy(&type, raw, 4);
    EXPECT_EQ(type, 7u);
    s->bOnlineCheck = 1;
    s->bStopStream = 1;
    EXPECT_EQ(raw[10], 1);
    EXPECT_EQ(raw[7], 1);
    EXPECT_EQ(raw[9], 0);
    // A made-up address that is only stored and compared, never followed.
    auto* factory = reinterpret_cast<IQxTestFactory*>(uintptr_t(0x1234));
    QxGlobalSetting::SetTestFactory(factory);
    void* at40;
    memcpy(&at40, raw + 40, sizeof at40);
    EXPECT_EQ(at40, static_cast<void*>(factory));
    QxGlobalSetting::Reset();
    EXPECT_EQ(QxGlobalSetting::GetTestFactory(), nullptr);
}

TEST(GlobalSetting, AddressListTakesUnterminatedFields) {
    char list[2][16];
    memcpy(list[0], "192.168.100.1234", 16);  // 16 characters, no terminator
    _qxstrcpy(list[1], 16, "10.0.0.1");
    // The fields lie back to back, so a reader that looked for a terminator in the first would run
    // on into the second address.
    QxGlobalSetting::SetDeviceIpList(2, reinterpret_cast<const SQxLvDeviceIp*>(list));
    auto ips = QxGlobalSetting::GetDeviceIpList();
    ASSERT_EQ(ips.size(), 2u);
    EXPECT_EQ(ips[0], "192.168.100.1234");
    EXPECT_EQ(ips[1], "10.0.0.1");
    // A null list empties the setting, whatever the count says.
    QxGlobalSetting::SetDeviceIpList(5, nullptr);
    EXPECT_TRUE(QxGlobalSetting::GetDeviceIpList().empty());
    QxGlobalSetting::SetDeviceList("/x/DeviceList.ini");
    EXPECT_EQ(QxGlobalSetting::GetDeviceList(), "/x/DeviceList.ini");
    QxGlobalSetting::SetDeviceList(nullptr);
    EXPECT_EQ(QxGlobalSetting::GetDeviceList(), "");
}

TEST(MatrixUtils, IdentityTestAndInverse) {
    double m[16];
    QxMatrixUtils::SetIdentity(m);
    EXPECT_TRUE(QxMatrixUtils::IsPositiveMatrix(m));
    m[3] = 1e-10;
    EXPECT_TRUE(QxMatrixUtils::IsPositiveMatrix(m));  // within 1e-9
    m[3] = 1e-8;
    EXPECT_FALSE(QxMatrixUtils::IsPositiveMatrix(m));
    EXPECT_FALSE(QxMatrixUtils::IsPositiveMatrix(nullptr));

    // Row by row: a quarter turn about z, z scaled by 2, and a shift of (10, -5, 3). The zero in
    // the first place means that plain elimination has to exchange rows before it can divide.
    const double rt[16] = {0, -1, 0, 10, 1, 0, 0, -5, 0, 0, 2, 3, 0, 0, 0, 1};
    double inv[16], prod[16];
    ASSERT_TRUE(QxMatrixUtils::Invert4x4(rt, inv));
    QxMatrixUtils::Multiply4x4(rt, inv, prod);
    EXPECT_TRUE(QxMatrixUtils::IsPositiveMatrix(prod));
    // The second row is twice the first, so there is no inverse. The call must say so and leave
    // the output alone, which the 42 shows.
    const double singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    double keep[16] = {42};
    EXPECT_FALSE(QxMatrixUtils::Invert4x4(singular, keep));
    EXPECT_EQ(keep[0], 42);
}

TEST(Logging, LevelIsTestedBeforeTheHookAndHookMayLog) {
    std::vector<std::string> lines;
    int old = QxLogUtils::g_nMaxLevel;
    QxLogUtils::SetLogParam(3);
    QxLogUtils::SetStderr(false);
    QxLogUtils::SetCaptureHook([&](int level, const std::string& text) {
        lines.push_back(std::to_string(level) + ":" + text);
        // Logging from inside the hook enters the hook again. The test for outer ends that after
        // one level, since inner does not log further.
        if (text == "outer") QxLogUtils::PrintLog(3, "inner");  // no deadlock
    });
    QxLogUtils::PrintLog(4, "dropped %d", 1);
    QxLogUtils::PrintLog(1, "kept %d %s", 2, "x");
    QxLogUtils::PrintLog(3, "outer");
    // The hook holds a reference to lines, so it is taken out before the list goes away.
    QxLogUtils::SetCaptureHook(nullptr);
    QxLogUtils::SetStderr(true);
    QxLogUtils::SetLogParam(old);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "1:kept 2 x");
    // Index 1 is outer, stored before its nested call, so inner comes last. The dropped level 4
    // line never reached the hook.
    EXPECT_EQ(lines[2], "3:inner");
}

TEST(Kernel, InitAndCloseCount) {
    // The count may already be above 0, so the checks are relative to it. From 0 it goes to 1,
    // back to 0 and stays there; from 2 it goes to 3, 2 and 1.
    int base = QxKernel::GetInitCount();
    EXPECT_EQ(QxKernel::Init(3), 0);
    EXPECT_EQ(QxKernel::GetInitCount(), base + 1);
    QxKernel::Close();
    QxKernel::Close();  // unmatched close is harmless
    EXPECT_EQ(QxKernel::GetInitCount(), base > 0 ? base - 1 : 0);
}

}  // namespace
