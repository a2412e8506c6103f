// Program uploads and program management of the real sensor class against
// the simulator's program store: what goes over the wire for each kind of
// file, progress reports, refusals before the first byte, a connection lost
// in the middle, and the list, switch and delete of installed programs.
#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "common/QxTestPackage.h"
#include "device/QxProgressNotify.h"
#include "sim/QxSimFeatures.h"

namespace {

using namespace qxsettings;
using qxsim::cmd::Program;

class CProgress : public IQxProgressNotify {
public:
    std::vector<float> seen;
    std::function<void()> during;
    void OnProgress(float p, float total) override {
        EXPECT_EQ(total, 100.0f);
        seen.push_back(p);
        if (during) during();
    }
};

// The program messages of the host, in order.
std::vector<qxsim::LogEntry> ProgramMessages(const SimDevice& d) {
    std::vector<qxsim::LogEntry> out;
    for (auto& e : d.Requests())
        if (e.command == Program) out.push_back(e);
    return out;
}
std::vector<uint32_t> ChunkLengths(const std::vector<qxsim::LogEntry>& msgs) {
    std::vector<uint32_t> n;
    for (auto& e : msgs)
        if (e.Word(0) == 1) n.push_back(e.Word(2));
    return n;
}
std::string Text32(const uint8_t* p) {
    return std::string(reinterpret_cast<const char*>(p), strnlen((const char*)p, 32));
}

class FirmwareUpdate : public SettingsTest {};

// Plain files go whole in chunks of 0x8000 bytes (512 for kind 1), the last
// one shorter; progress 0, a step per chunk, and the last value again at the end.
TEST_F(FirmwareUpdate, PlainFilesGoInChunksWithProgress) {
    struct Case {
        uint32_t kind;
        size_t size;
        std::vector<uint32_t> chunks;
    };
    const Case cases[] = {
        {0, 0x8000, {0x8000}},
        {0, 32769, {0x8000, 1}},
        {1, 1000, {512, 488}},
        {2, 2 * 0x8000, {0x8000, 0x8000}},
    };
    TempDir dir;
    auto d = Make();
    for (const Case& c : cases) {
        const std::string bin = qxtest::Binary(c.size, uint32_t(c.size));
        const std::string path = dir.Write("plain.bin", bin);
        d->sim->ClearLog();
        CProgress progress;
        ASSERT_EQ(d->dev->UpdateFile(EQxXilinxUpdateType(c.kind), "MyProject", "9.9", path.c_str(), &progress), 0)
            << c.size;
        const auto msgs = ProgramMessages(*d);
        ASSERT_GE(msgs.size(), 4u);
        EXPECT_EQ(msgs[0].payload, LE32({8, 0, 0, 0}));  // prelude: no mask
        EXPECT_EQ(msgs[1].payload, LE32({3, c.kind}));
        EXPECT_EQ(msgs[2].payload.size(), 76u);
        EXPECT_EQ(msgs[2].Word(1), c.size);
        EXPECT_EQ(msgs[2].Word(2), 0u);  // plain file
        EXPECT_EQ(Text32(&msgs[2].payload[12]), "MyProject");
        EXPECT_EQ(Text32(&msgs[2].payload[44]), "9.9");
        EXPECT_EQ(ChunkLengths(msgs), c.chunks);
        EXPECT_EQ(msgs.back().Word(0), 2u);
        EXPECT_EQ(std::string(msgs.back().payload.begin() + 4, msgs.back().payload.end()), qxtest::Md5Text(bin));
        if (c.chunks.size() == 2) {
            EXPECT_EQ(progress.seen, (std::vector<float>{0, 50, 100, 100}));
        }
        EXPECT_EQ(progress.seen.size(), c.chunks.size() + 2);
    }
    EXPECT_EQ(qxsim::SimPrograms(d->sim->Model()).size(), 2u + std::size(cases));
}

// An update package sends only its payload, still masked, with its mask in
// the prelude, its type as the kind word and its own MD5 text at the end; it
// is then listed and can be made the current program.
TEST_F(FirmwareUpdate, UpdatePackageUploadedListedAndSwitched) {
    TempDir dir;
    auto d = Make();
    const std::string bin = qxtest::Binary(40000, 3);
    qxtest::SPackageSpec spec;
    spec.update = true;
    spec.type = 6;
    spec.project = "QxLine";
    spec.version = "5.0.2";
    const std::string path = dir.Write("fw.upd", qxtest::MakePackage(bin, spec));
    CProgress progress;
    // The notify may call the device while the upload runs.
    progress.during = [&] { EXPECT_EQ(d->dev->GetCurPgm(), 0); };
    ASSERT_EQ(d->dev->UpdateFile(EQxXilinxUpdateType(0), "ignored", "ignored", path.c_str(), &progress), 0);
    std::vector<qxsim::LogEntry> msgs;  // the upload's messages, without the notify's reads
    for (auto& e : ProgramMessages(*d))
        if (e.Word(0) != 6) msgs.push_back(e);
    ASSERT_GE(msgs.size(), 4u);
    EXPECT_EQ(msgs[0].payload, Cat(LE32({8, 1}), Raw(spec.mask, 8)));
    EXPECT_EQ(msgs[2].Word(1), 40000u);
    EXPECT_EQ(msgs[2].Word(2), 6u);
    EXPECT_EQ(Text32(&msgs[2].payload[12]), "QxLine");
    EXPECT_EQ(Text32(&msgs[2].payload[44]), "5.0.2");
    EXPECT_EQ(ChunkLengths(msgs), (std::vector<uint32_t>{0x8000, 40000 - 0x8000}));
    const auto& first = msgs[3].payload;  // masked bytes from the payload's first byte
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(uint8_t(first[12 + i]), uint8_t(bin[i]) ^ spec.mask[i % 8]);
    EXPECT_EQ(std::string(msgs.back().payload.begin() + 4, msgs.back().payload.end()), qxtest::Md5Text(bin));
    EXPECT_EQ(progress.seen, (std::vector<float>{0, 50, 100, 100}));

    int count = 0;
    SQxSystemProjectInfo* list = d->dev->QueryPgmList(count);
    ASSERT_EQ(count, 3);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Text32(list[2].data), "QxLine");
    EXPECT_EQ(Text32(list[2].data + 32), "5.0.2");
    EXPECT_EQ(d->dev->GetCurPgm(), 0);
    EXPECT_EQ(d->dev->SetCurPgm(2), 0);
    EXPECT_EQ(d->dev->GetCurPgm(), 2);
    EXPECT_NE(d->dev->SetCurPgm(7), 0);  // the sensor refuses an index it does not have
    EXPECT_EQ(d->dev->DeleteSysPgm(0), 0);
    EXPECT_EQ(d->dev->GetCurPgm(), 1);
    d->dev->QueryPgmList(count);
    EXPECT_EQ(count, 2);

    // An image package goes whole, kind word 1, described by itself.
    const std::string image = qxtest::MakePackage(bin.substr(0, 1000), {});
    const std::string imagePath = dir.Write("fw.img", image);
    d->sim->ClearLog();
    ASSERT_EQ(d->dev->UpdateFile(EQxXilinxUpdateType(0), "x", "y", imagePath.c_str(), nullptr), 0);
    const auto img = ProgramMessages(*d);
    EXPECT_EQ(img[0].payload, LE32({8, 0, 0, 0}));
    EXPECT_EQ(img[2].Word(1), image.size());
    EXPECT_EQ(img[2].Word(2), 1u);
    EXPECT_EQ(Text32(&img[2].payload[12]), "QxLine");
    EXPECT_EQ(std::string(img.back().payload.begin() + 4, img.back().payload.end()), qxtest::Md5Text(image));
}

// A package that is damaged or fails its MD5 is refused before any message.
TEST_F(FirmwareUpdate, CorruptedPackagesAreRefusedBeforeAnyByteIsSent) {
    TempDir dir;
    auto d = Make();
    const std::string bin = qxtest::Binary(5000, 9);
    struct Case {
        const char* what;
        bool update;
        std::function<void(std::string&)> spoil;
        int code;
    };
    const Case cases[] = {
        {"update payload byte flipped", true, [](std::string& s) { s[155 + 100] ^= 4; }, keErrorCode_MD5Mismatch},
        {"image data byte flipped", false, [](std::string& s) { s[159 + 4999] ^= 1; }, keErrorCode_MD5Mismatch},
        {"MD5 text not hex", true, [](std::string& s) { s[43] = 'z'; }, keErrorCode_MD5Mismatch},
        {"length field one too large", true, [](std::string& s) { s[38] += 1; }, keErrorCode_BadRecord},
        {"cut short", false, [](std::string& s) { s.resize(s.size() - 38); }, keErrorCode_BadRecord},
    };
    for (const Case& c : cases) {
        qxtest::SPackageSpec spec;
        spec.update = c.update;
        std::string pkg = qxtest::MakePackage(bin, spec);
        c.spoil(pkg);
        const std::string path = dir.Write("bad.pkg", pkg);
        d->sim->ClearLog();
        CProgress progress;
        EXPECT_EQ(d->dev->UpdateFile(EQxXilinxUpdateType(0), "p", "v", path.c_str(), &progress), c.code) << c.what;
        EXPECT_TRUE(ProgramMessages(*d).empty()) << c.what;
    }
    EXPECT_EQ(d->dev->UpdateFile(EQxXilinxUpdateType(0), "p", "v", dir.File("missing").c_str(), nullptr),
              keErrorCode_NameNotFound);
    EXPECT_EQ(qxsim::SimPrograms(d->sim->Model()).size(), 2u);
}

// The connection drops after the first chunk: the upload fails with the
// channel's code, no end message is sent, and the sensor keeps its list and
// its current program.
TEST_F(FirmwareUpdate, UploadCutByADroppedConnectionFails) {
    TempDir dir;
    auto d = Make();
    ASSERT_EQ(d->dev->SetCurPgm(1), 0);
    const std::string path = dir.Write("big.bin", qxtest::Binary(5 * 0x8000));
    // prelude, begin, file information and one chunk pass; the second chunk closes the socket
    d->sim->SetFault(Program, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::CloseSocket, 0, 0, 0, 1, 4});
    CProgress progress;
    const int rc = d->dev->UpdateFile(EQxXilinxUpdateType(0), "p", "v", path.c_str(), &progress);
    EXPECT_LT(rc, 0);
    EXPECT_EQ(progress.seen, (std::vector<float>{0, 20}));
    for (auto& e : ProgramMessages(*d)) EXPECT_NE(e.Word(0), 2u) << "end sent";
    EXPECT_EQ(qxsim::SimPrograms(d->sim->Model()).size(), 2u);
    EXPECT_EQ(qxsim::SimCurrentProgram(d->sim->Model()), 1);
}

TEST_F(FirmwareUpdate, FailuresGiveMinusOneAndAnEmptyList) {
    auto d = Make();
    d->sim->SetFault(Program, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, -5});
    int count = 9;
    EXPECT_EQ(d->dev->QueryPgmList(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(d->dev->GetCurPgm(), -1);
    EXPECT_EQ(d->dev->SetCurPgm(0), -5);
    d->sim->ClearFaults();
    // A reply that announces more records than it holds gives the ones it holds.
    d->sim->SetCommandHandler(Program, [](const qxsim::TcpFrame&) {
        qxsim::Reply r;
        r.data = Cat(LE32({5}), Bytes(64 * 2 + 10, 'a'));
        return r;
    });
    EXPECT_NE(d->dev->QueryPgmList(count), nullptr);
    EXPECT_EQ(count, 2);
}

TEST_F(FirmwareUpdate, EraseFlagUserNumberAndBootLoaderVersion) {
    auto d = Make();
    EXPECT_EQ(d->dev->EraseEMMC(3, 4), 0);
    EXPECT_EQ(d->dev->SetNewPgmFlag(1), 0);
    const auto msgs = ProgramMessages(*d);
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].payload, LE32({10, 3, 4}));
    EXPECT_EQ(msgs[1].payload, LE32({4, 1}));
    EXPECT_EQ(d->dev->QueryFSBLVersion(), 0x00010203u);
    EXPECT_EQ(d->dev->WriteUserNumber("A-17"), 0);  // a short text goes zero-filled to 16 bytes
    EXPECT_EQ(*d->sim->GetRegister(0x100040), Cat(Raw("A-17", 4), Bytes(12, 0)));
    char number[16] = {};
    EXPECT_EQ(d->dev->ReadUserNumber(number), 0);
    EXPECT_STREQ(number, "A-17");
    d->sim->SetFault(qxsim::cmd::ReadRegister, 0x700020, qxsim::Fault{qxsim::Fault::Error, -3});
    EXPECT_EQ(d->dev->QueryFSBLVersion(), uint32_t(-1));
}

}  // namespace
