// Image and update package files: recognised only when every field fits the
// bytes present, unpacked exactly, and written so that the reader and an
// independent writer agree.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "QxLvDetect.h"
#include "common/QxTestFiles.h"
#include "common/QxTestPackage.h"
#include "device/QxUpdatePackageSuite.h"

namespace {

using qxtest::MakePackage;
using qxtest::SPackageSpec;

// Checks package recognition, unpacking and creation by setting the suite under test against a
// separate test writer, MakePackage. Packages from that writer are stored in a temporary directory
// and read back through the suite, either intact or with single fields damaged. In the other
// direction, files the suite creates are checked byte by byte, against fixed offsets or against
// the test writer's output. Both directions rest on one layout: 38 bytes of sign, a 4-byte length,
// the fields and data that length counts, and 38 closing bytes.
std::unique_ptr<IQxUpdatePackageSuite> Suite() {
    IQxUpdatePackageSuite* s = nullptr;
    EXPECT_TRUE(QxCreateUpdatePackageCreator(&s));
    return std::unique_ptr<IQxUpdatePackageSuite>(s);
}

std::string ReadAll(const std::string& path) {
    // Binary mode keeps line-end translation from changing the bytes. A file that cannot be opened
    // reads as an empty string.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(PackageFile, ImageAndUpdatePackagesAreRecognisedWithTheirDescription) {
    qxtest::CQxTempDir dir;
    auto suite = Suite();
    const std::string bin = qxtest::Binary(1000);
    SPackageSpec image;
    SPackageSpec update;
    update.update = true;
    update.type = 7;
    const std::string imagePath = dir.Write("a.img", MakePackage(bin, image));
    const std::string updatePath = dir.Write("a.upd", MakePackage(bin, update));
    // 80 bytes of signs and length, 117 bytes of image fields and 1000 bytes of data make 1197.
    EXPECT_EQ(ReadAll(imagePath).size(), 80u + 117 + bin.size());

    IQxUpdatePackageSuite::SQxPackageInfo info{};
    ASSERT_TRUE(suite->IsValidPackage(imagePath.c_str(), &info));
    EXPECT_STREQ(info.szMD5, qxtest::Md5Text(bin).c_str());
    // The read is bounded to the field's 32 bytes, so the check does not depend on a terminator.
    EXPECT_EQ(std::string(info.szProject, strnlen(info.szProject, 32)), "QxLine");
    EXPECT_STREQ(info.szVersion, "2.0.1");
    EXPECT_EQ(info.nType, 3u);
    // The two kinds exclude each other, and the info pointer may be null when only the answer is
    // wanted.
    EXPECT_FALSE(suite->IsUpdatePackage(imagePath.c_str(), nullptr));

    ASSERT_TRUE(suite->IsUpdatePackage(updatePath.c_str(), &info));
    EXPECT_EQ(info.nType, 7u);
    EXPECT_FALSE(suite->IsValidPackage(updatePath.c_str(), nullptr));
    uint8_t mask[8] = {};
    int pos = 0, size = 0;
    ASSERT_TRUE(suite->QueryUpdatePackageDataPos(updatePath.c_str(), mask, pos, size));
    // The 42 bytes of sign and length plus 113 bytes of update fields put the payload at 155. An
    // image has four more field bytes, so its data starts at 159.
    EXPECT_EQ(pos, 155);
    EXPECT_EQ(size, 1000);
    EXPECT_EQ(0, memcmp(mask, update.mask, 8));

    // Unpacking restores the binary; a smaller buffer takes its size and learns the full one.
    std::string out(1000, '\0');
    // Goes in as the buffer's capacity and comes back as the full payload size.
    uint32_t n = 1000;
    ASSERT_TRUE(suite->UnpackUpdatePackage(updatePath.c_str(), info, reinterpret_cast<uint8_t*>(out.data()), n));
    EXPECT_EQ(out, bin);
    std::string part(10, '\0');
    n = 10;
    ASSERT_TRUE(suite->UnpackUpdatePackage(updatePath.c_str(), info, reinterpret_cast<uint8_t*>(part.data()), n));
    EXPECT_EQ(n, 1000u);
    EXPECT_EQ(part, bin.substr(0, 10));
    // A null buffer with capacity 0 is a pure size query and still succeeds.
    n = 0;
    ASSERT_TRUE(suite->UnpackUpdatePackage(updatePath.c_str(), info, nullptr, n));
    EXPECT_EQ(n, 1000u);
    EXPECT_EQ(suite->QueryPetaVersion(updatePath.c_str(), &info), 0);
}

// Files that are not (or no longer) well-formed packages of their sign.
TEST(PackageFile, MalformedPackagesAreRefused) {
    qxtest::CQxTempDir dir;
    auto suite = Suite();
    const std::string bin = qxtest::Binary(300);
    struct Case {
        const char* what;
        bool update;
        // Receives a well-formed package by value and returns the damaged copy.
        std::function<std::string(std::string)> spoil;
    };
    // Writes the value low byte first whatever the host's byte order: 418 becomes A2 01 00 00.
    const auto patch32 = [](std::string s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = char(uint8_t(v >> (8 * i)));
        return s;
    };
    // Offsets are file positions. 38 holds the length; an update has its payload size at 151,
    // while an image has its data offset at 151 and its data size at 155. Several rows miss by
    // one, such as 301 for 300 bytes or offset 160 for 159. The huge length targets 32-bit
    // wrap-around: 0xFFFFFFF0 plus 80 would come out as 64.
    const Case cases[] = {
        {"length one too large", false, [&](std::string s) { return patch32(s, 38, 117 + 300 + 1); }},
        {"length one too small", true, [&](std::string s) { return patch32(s, 38, 113 + 300 - 1); }},
        {"length huge", true, [&](std::string s) { return patch32(s, 38, 0xFFFFFFF0u); }},
        {"length below the header", true, [&](std::string s) { return patch32(s, 38, 20); }},
        {"image data size larger than the file", false, [&](std::string s) { return patch32(s, 155, 301); }},
        {"update payload size larger", true, [&](std::string s) { return patch32(s, 151, 0x7FFFFFFF); }},
        {"image data offset moved", false, [&](std::string s) { return patch32(s, 151, 160); }},
        {"trailing sign broken", true, [](std::string s) { return s[s.size() - 5] ^= 1, s; }},
        {"truncated", false, [](std::string s) { return s.substr(0, s.size() - 1); }},
        {"one byte appended", true, [](std::string s) { return s + 'x'; }},
        {"sign only", true, [](std::string s) { return s.substr(0, 40); }},
    };
    for (const Case& c : cases) {
        SPackageSpec spec;
        spec.update = c.update;
        const std::string path = dir.Write("bad", c.spoil(MakePackage(bin, spec)));
        IQxUpdatePackageSuite::SQxPackageInfo info{};
        uint8_t mask[8];
        int pos = -1, size = -1;
        // With a null buffer and capacity 0 an intact update package would unpack successfully, so
        // a refusal here comes from the package and not from the buffer.
        uint32_t n = 0;
        EXPECT_FALSE(suite->IsValidPackage(path.c_str(), &info)) << c.what;
        EXPECT_FALSE(suite->IsUpdatePackage(path.c_str(), &info)) << c.what;
        EXPECT_FALSE(suite->QueryUpdatePackageDataPos(path.c_str(), mask, pos, size)) << c.what;
        EXPECT_FALSE(suite->UnpackUpdatePackage(path.c_str(), info, nullptr, n)) << c.what;
        // Asks the layout reader directly as well: the file opens, and the error must be the one
        // for a bad record rather than a read failure.
        auto file = QxFileUtils::OpenRead(path.c_str());
        ASSERT_TRUE(file);
        QxPackage::SQxLayout layout;
        EXPECT_EQ(QxPackage::ReadLayout(*file, layout), keErrorCode_BadRecord) << c.what;
    }
    EXPECT_FALSE(suite->IsValidPackage(dir.File("missing").c_str(), nullptr));
    // The cast gives the null argument the type const char*, so the choice of overload does not
    // hang on a bare nullptr.
    EXPECT_FALSE(suite->IsValidPackage(static_cast<const char*>(nullptr), nullptr));
}

TEST(PackageFile, CreatedUpdatePackageRoundTripsAndReusesTheMask) {
    qxtest::CQxTempDir dir;
    auto suite = Suite();
    IQxUpdatePackageSuite::SQxPackageInfo info{};
    // Copies the six letters without a terminator; the zero-initialised struct supplies the zeros
    // after them.
    memcpy(info.szProject, "QxLine", 6);
    snprintf(info.szVersion, sizeof info.szVersion, "3.1");
    snprintf(info.szMD5, sizeof info.szMD5, "%s", qxtest::Md5Text("0123456789abcdef").c_str());
    info.nType = 9;
    const std::string bin = "0123456789abcdef";  // 16 bytes: the mask serves twice
    const std::string path = dir.File("c.upd");
    ASSERT_TRUE(suite->CreateUpdatePackage(info, reinterpret_cast<const uint8_t*>(bin.data()), 16, path.c_str()));
    const std::string file = ReadAll(path);
    ASSERT_EQ(file.size(), 80u + 113 + 16);
    // The mask is stored at 143 and the payload at 155, so XOR of the two gives the plain byte.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(uint8_t(file[155 + i]) ^ uint8_t(file[143 + i]), uint8_t(bin[i]));
    // The mask starts over after 8 bytes: payload byte 8, at 163, pairs with mask byte 0 at 143.
    for (size_t i = 8; i < 16; ++i) EXPECT_EQ(uint8_t(file[155 + i]) ^ uint8_t(file[143 + i - 8]), uint8_t(bin[i]));
    IQxUpdatePackageSuite::SQxPackageInfo back{};
    std::string out(16, '\0');
    uint32_t n = 16;
    ASSERT_TRUE(suite->UnpackUpdatePackage(path.c_str(), back, reinterpret_cast<uint8_t*>(out.data()), n));
    EXPECT_EQ(out, bin);
    EXPECT_EQ(back.nType, 9u);
    EXPECT_STREQ(back.szMD5, info.szMD5);
    // Null data and a zero length are both refused, even with a valid description.
    EXPECT_FALSE(suite->CreateUpdatePackage(info, nullptr, 16, path.c_str()));
    EXPECT_FALSE(suite->CreateUpdatePackage(info, reinterpret_cast<const uint8_t*>(bin.data()), 0, path.c_str()));
}

// CreateImagePackage reads its description from INI text; only a complete
// [Global] description whose MD5 matches the binary makes a package.
TEST(PackageFile, ImagePackageFromDescription) {
    qxtest::CQxTempDir dir;
    auto suite = Suite();
    const std::string bin = qxtest::Binary(700, 5);
    const std::string md5 = qxtest::Md5Text(bin);
    const std::string binPath = dir.Write("p.bin", bin);
    struct Case {
        const char* what;
        std::string ini;
        bool made;
    };
    // The rows fix how tolerant the reader is. Spaces around '=' are dropped, and keys after a
    // later, well-formed section header still count. A carriage return at the line end is not
    // dropped and spoils the description. Cutting the first character of the MD5 leaves 31, which
    // is refused before any question of a match.
    const Case cases[] = {
        {"complete", "[Global]\nProject = QxLine\nVersion=4.2\nMD5=" + md5 + "\nType=2\n", true},
        {"other section after Global still reads",
         "[Global]\nProject=QxLine\n[More]\nVersion=4.2\nMD5=" + md5 + "\nType=2\n", true},
        {"MD5 of 31 characters", "[Global]\nProject=QxLine\nVersion=4.2\nMD5=" + md5.substr(1) + "\nType=2\n", false},
        {"carriage-return line ends", "[Global]\r\nProject=QxLine\r\nVersion=4.2\r\nMD5=" + md5 + "\r\nType=2\r\n",
         false},
        {"open bracket stops key reading", "[Global]\nProject=QxLine\n[Bro\nVersion=4.2\nMD5=" + md5 + "\nType=2\n",
         false},
        {"type 0", "[Global]\nProject=QxLine\nVersion=4.2\nMD5=" + md5 + "\nType=0\n", false},
        {"MD5 of another binary", "[Global]\nProject=QxLine\nVersion=4.2\nMD5=" + qxtest::Md5Text("x") + "\nType=2\n",
         false},
        {"no Global section", "Project=QxLine\nVersion=4.2\nMD5=" + md5 + "\nType=2\n", false},
    };
    for (const Case& c : cases) {
        const std::string ini = dir.Write("d.ini", c.ini);
        const std::string out = dir.File("out.img");
        // The rows share one output name, so the file of an earlier row is removed and cannot pass
        // for the result of this one.
        std::remove(out.c_str());
        EXPECT_EQ(suite->CreateImagePackage(ini.c_str(), binPath.c_str(), out.c_str()), c.made) << c.what;
        if (!c.made) continue;
        IQxUpdatePackageSuite::SQxPackageInfo info{};
        ASSERT_TRUE(suite->IsValidPackage(out.c_str(), &info)) << c.what;
        EXPECT_STREQ(info.szVersion, "4.2");
        EXPECT_EQ(info.nType, 2u);
        // Only the fields named in the INI text are set; the other defaults of the spec already
        // describe an image package.
        SPackageSpec spec;
        spec.project = "QxLine";
        spec.version = "4.2";
        spec.type = 2;
        EXPECT_EQ(ReadAll(out), MakePackage(bin, spec)) << c.what;  // byte for byte as the layout says
    }
    // A null description and a missing description file are both refused.
    EXPECT_FALSE(suite->CreateImagePackage(nullptr, binPath.c_str(), "x"));
    EXPECT_FALSE(suite->CreateImagePackage(dir.File("none.ini").c_str(), binPath.c_str(), dir.File("o").c_str()));
}

}  // namespace
