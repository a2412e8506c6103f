// The sensor's file system through the real hardware object against the
// simulator's in-memory file system: message layouts, a file copied,
// listed, renamed, compared and deleted, and the refusals that send nothing.
#include <string>
#include <vector>

#include "SettingsFixture.h"
#include "common/QxTestPackage.h"
#include "hardware/QxXilinxFileSystemOpera.h"
#include "sim/QxSimFeatures.h"

namespace {

using namespace qxsettings;
using qxsim::cmd::FileSystem;
using FS = CQxXilinxFileSystemOpera;

// The fixture gives each test its own simulated sensor in d and the file system interface queried
// from it in fs. Tests drive fs, then check both ends: Messages shows what reached the simulator,
// and the simulator's model shows what was stored. The log accumulates between calls, so a test
// that counts messages clears it right before the call it measures.
class FileSystemTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        d = Make();
        ASSERT_TRUE(d->dev->QueryFileSystemOpera(fs.put()));
        // Whatever Make and the query may have logged is dropped, so message counts start from
        // zero.
        d->sim->ClearLog();
    }
    std::vector<qxsim::LogEntry> Messages() const { return d->sim->Log(FileSystem); }
    // Every entry of a sensor directory: name -> size.
    std::map<std::string, uint64_t> List(const char* dir) {
        std::map<std::string, uint64_t> out;
        // ReadDir takes no path: it continues the listing that OpenDir began, so the calls must
        // run in the order open, read, close.
        EXPECT_EQ(fs->OpenDir(dir), 0);
        SQxFileDesc e;
        while (fs->ReadDir(e) == 0) {
            uint64_t size = 0;
            // An entry holds its name in the first 256 bytes and its 64-bit size at offset 264.
            // memcpy avoids a misaligned read, and strnlen stops at 256 if the name has no
            // terminator.
            memcpy(&size, e.data + 264, 8);
            out[std::string(reinterpret_cast<char*>(e.data), strnlen(reinterpret_cast<char*>(e.data), 256))] = size;
        }
        EXPECT_EQ(fs->CloseDir(), 0);
        return out;
    }

    std::unique_ptr<SimDevice> d;
    // Declared after d and therefore destroyed before it, while the device that handed out the
    // interface still exists.
    CQxRef<IQxInnerFileSystemOpera> fs;
};

TEST_F(FileSystemTest, CommonMessagesAreWholeAndRenameHasItsOwnCode) {
    EXPECT_EQ(fs->MakeDir("/data1"), 0);
    EXPECT_EQ(fs->CloseDir(), 0);
    TempDir dir;
    EXPECT_EQ(fs->TransFile(dir.Write("x", "abc").c_str(), "/data1/x"), 0);
    // The setup messages go, leaving the rename as the one message expected below.
    d->sim->ClearLog();
    EXPECT_EQ(fs->RenameFile("/data1/x", "/data1/yy"), 0);
    const auto m = Messages();
    ASSERT_EQ(m.size(), 1u);
    // Each length counts the terminator: "/data1/x" is 8 characters, so 9, and "/data1/yy" gives
    // 10. The used part is 8 + 9 + 4 + 10 = 31 bytes, and 993 zeros fill the message to 1024.
    EXPECT_EQ(m[0].payload, Cat(Cat(Cat(LE32({5, 9}), Raw("/data1/x", 9)), Cat(LE32({10}), Raw("/data1/yy", 10))),
                                Bytes(1024 - 8 - 9 - 4 - 10, 0)));
    EXPECT_EQ(qxsim::SimFiles(d->sim->Model()).count("/data1/yy"), 1u);
}

TEST_F(FileSystemTest, MakeDirAndCloseDirLayouts) {
    EXPECT_EQ(fs->MakeDir("/abcde"), 0);
    EXPECT_EQ(fs->CloseDir(), 0);
    const auto m = Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].payload, Cat(Cat(LE32({1, 7}), Raw("/abcde", 7)), Bytes(1024 - 15, 0)));
    // Closing carries no path, just its code word, yet the message is still filled to 1024 bytes.
    EXPECT_EQ(m[1].payload, Cat(LE32({9}), Bytes(1020, 0)));
}

// Files go as begin, data chunks of at most 4096 bytes, end.
TEST_F(FileSystemTest, TransfersInChunks) {
    // 10000 splits into 4096 + 4096 + 1808. A size of exactly 4096 must give one chunk, with no
    // empty one after it.
    struct Case {
        size_t size;
        std::vector<uint32_t> chunks;
    } const cases[] = {{10000, {4096, 4096, 1808}}, {4096, {4096}}, {1, {1}}};
    TempDir dir;
    for (const auto& c : cases) {
        d->sim->ClearLog();
        // The size doubles as the seed. All cases write the same name, so the content check at the
        // end also shows that a later transfer replaces the earlier file.
        const std::string bytes = qxtest::Binary(c.size, uint32_t(c.size));
        ASSERT_EQ(fs->TransFile(dir.Write("f.bin", bytes).c_str(), "f.bin"), 0);
        const auto m = Messages();
        ASSERT_EQ(m.size(), c.chunks.size() + 2);
        // The begin message announces the total size and the name length with terminator, and
        // unlike the path messages it is not padded: 16 + 6 = 22 bytes.
        EXPECT_EQ(m[0].payload, Cat(LE32({3, 1, uint32_t(c.size), 6}), Raw("f.bin", 6)));
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            EXPECT_EQ(m[1 + i].Word(1), 2u);
            EXPECT_EQ(m[1 + i].Word(2), c.chunks[i]);
            // Three words precede the data, so the last chunk of the 10000-byte file is 12 + 1808
            // = 1820 bytes long.
            EXPECT_EQ(m[1 + i].payload.size(), 12 + c.chunks[i]);
        }
        EXPECT_EQ(m.back().payload, LE32({3, 3}));
        const auto files = qxsim::SimFiles(d->sim->Model());
        // The name was sent without a slash; the simulator stores it under the root.
        ASSERT_EQ(files.count("/f.bin"), 1u);
        EXPECT_EQ(std::string(files.at("/f.bin").begin(), files.at("/f.bin").end()), bytes);
    }
}

TEST_F(FileSystemTest, FileCopiedListedRenamedComparedAndDeleted) {
    TempDir dir;
    const std::string bytes = qxtest::Binary(9000, 77);
    const std::string local = dir.Write("calib.dat", bytes);
    ASSERT_EQ(fs->MakeDir("/opt/cfg"), qxsim::kSimNoEntry);  // no parent
    ASSERT_EQ(fs->MakeDir("/opt"), 0);
    ASSERT_EQ(fs->MakeDir("/opt/cfg"), 0);
    ASSERT_EQ(fs->TransFile(local.c_str(), "/opt/cfg/calib.dat"), 0);
    // Listings give bare names, not full paths, and a directory shows size 0.
    EXPECT_EQ(List("/opt"), (std::map<std::string, uint64_t>{{"cfg", 0}}));
    EXPECT_EQ(List("/opt/cfg"), (std::map<std::string, uint64_t>{{"calib.dat", 9000}}));
    ASSERT_EQ(fs->RenameFile("/opt/cfg/calib.dat", "/opt/cfg/calib.old"), 0);
    EXPECT_EQ(List("/opt/cfg"), (std::map<std::string, uint64_t>{{"calib.old", 9000}}));
    const auto files = qxsim::SimFiles(d->sim->Model());
    ASSERT_EQ(files.count("/opt/cfg/calib.old"), 1u);
    EXPECT_EQ(std::string(files.at("/opt/cfg/calib.old").begin(), files.at("/opt/cfg/calib.old").end()), bytes);
    EXPECT_EQ(fs->DelDir("/opt/cfg"), qxsim::kSimNoEntry);  // not empty
    // Deletion has to go from the inside out: the file, then its directory, then the parent.
    EXPECT_EQ(fs->DelFile("/opt/cfg/calib.old"), 0);
    EXPECT_TRUE(List("/opt/cfg").empty());
    EXPECT_EQ(fs->DelDir("/opt/cfg"), 0);
    EXPECT_EQ(fs->DelDir("/opt"), 0);
    EXPECT_TRUE(qxsim::SimFiles(d->sim->Model()).empty());
    EXPECT_EQ(qxsim::SimDirectories(d->sim->Model()).size(), 1u);

    char path[256];
    // With no zero byte in the buffer beforehand, the string comparison below depends on
    // GetAutoRunFile writing the terminator itself.
    memset(path, 'x', sizeof path);
    EXPECT_EQ(fs->SetAutoRunFile("/opt/run.sh"), 0);
    EXPECT_EQ(fs->GetAutoRunFile(path), 0);
    EXPECT_STREQ(path, "/opt/run.sh");
}

// Bad paths, names and local files are refused before any message.
TEST_F(FileSystemTest, RefusalsSendNothing) {
    TempDir dir;
    const std::string local = dir.Write("a", "abc");
    const std::string empty = dir.Write("e", "");
    const std::string longPath = "/" + std::string(1100, 'p');
    // One such path would fit, at 8 + 602 = 610 bytes, but a rename needs 8 + 602 + 4 + 602 =
    // 1216, more than 1024.
    const std::string half = "/" + std::string(600, 'h');
    struct Case {
        const char* what;
        // Wrapping the call delays it until the loop has cleared the log.
        std::function<int()> call;
        int code;
    } const cases[] = {
        {"null path", [&] { return fs->MakeDir(nullptr); }, keErrorCode_NullParam},
        {"empty path", [&] { return fs->DelFile(""); }, keErrorCode_InvalidParam},
        {"path longer than the message", [&] { return fs->OpenDir(longPath.c_str()); }, keErrorCode_InvalidParam},
        {"path of exactly 1016 characters", [&] { return fs->MakeDir(std::string(1016, 'q').c_str()); },
         keErrorCode_InvalidParam},
        {"two texts that do not fit together", [&] { return fs->RenameFile(half.c_str(), half.c_str()); },
         keErrorCode_InvalidParam},
        {"null new name", [&] { return fs->RenameFile("/a", nullptr); }, keErrorCode_NullParam},
        {"transfer name too long", [&] { return fs->TransFile(local.c_str(), std::string(4336, 'n').c_str()); },
         keErrorCode_InvalidParam},
        {"empty transfer name", [&] { return fs->TransFile(local.c_str(), ""); }, keErrorCode_InvalidParam},
        {"missing local file", [&] { return fs->TransFile(dir.File("none").c_str(), "x"); }, keErrorCode_BadRecord},
        {"empty local file", [&] { return fs->TransFile(empty.c_str(), "x"); }, keErrorCode_BadRecord},
        {"null autorun buffer", [&] { return fs->GetAutoRunFile(nullptr); }, keErrorCode_NullParam},
    };
    for (const auto& c : cases) {
        d->sim->ClearLog();
        EXPECT_EQ(c.call(), c.code) << c.what;
        EXPECT_TRUE(Messages().empty()) << c.what;
    }
    // The longest single text that fits: 1015 characters and the terminator behind two words.
    EXPECT_EQ(fs->MakeDir(("/" + std::string(1014, 'q')).c_str()), 0);
}

// Replies that do not fit leave the caller's memory as it was.
TEST_F(FileSystemTest, OddRepliesAreRefused) {
    SQxFileDesc entry;
    memset(entry.data, 0x5a, sizeof entry.data);
    char path[256];
    memset(path, 'k', sizeof path);
    struct Case {
        // An autorun path needs room for its terminator in 256 bytes: 255 fits, 256 does not. An
        // empty reply succeeds but leaves the buffer alone. The 255 case must stay last, because
        // it overwrites path and the other cases expect the fill byte.
        size_t size;
        int readDir;
        int autoRun;
    } const cases[] = {{287, keErrorCode_BadDirEntry, keErrorCode_ResponseLengthMismatch},
                       {289, keErrorCode_BadDirEntry, keErrorCode_ResponseLengthMismatch},
                       {256, keErrorCode_BadDirEntry, keErrorCode_ResponseLengthMismatch},
                       {0, keErrorCode_BadDirEntry, 0},
                       {255, keErrorCode_BadDirEntry, 0}};  // last: fits with its terminator
    for (const auto& c : cases) {
        // The handler answers in place of the simulated file system, so both calls below get the
        // same reply of c.size bytes.
        d->sim->SetCommandHandler(FileSystem, [&c](const qxsim::TcpFrame&) {
            qxsim::Reply r;
            r.data.assign(c.size, 'z');  // no terminator
            return r;
        });
        EXPECT_EQ(fs->ReadDir(entry), c.readDir) << c.size;
        EXPECT_EQ(entry.data[0], 0x5a);
        EXPECT_EQ(fs->GetAutoRunFile(path), c.autoRun) << c.size;
        if (c.autoRun || c.size == 0) {
            EXPECT_EQ(path[0], 'k') << c.size;
        }
    }
    EXPECT_EQ(std::string(path), std::string(255, 'z'));
    d->sim->SetCommandHandler(FileSystem, [](const qxsim::TcpFrame&) { return qxsim::Reply{-4, {}}; });
    // The 255-byte case filled path with 'z', so the marker is restored before checking that an
    // error reply leaves it alone.
    memset(path, 'k', sizeof path);
    EXPECT_EQ(fs->GetAutoRunFile(path), -4);
    EXPECT_EQ(path[0], 'k');
}

// A data message refused by the sensor ends the transfer without its end.
TEST_F(FileSystemTest, FailedChunkStopsTheTransfer) {
    TempDir dir;
    const std::string local = dir.Write("big", qxtest::Binary(3 * 4096));
    // The last number lets two messages pass, begin and the first chunk; the second chunk is
    // answered with -9, which TransFile returns. The third chunk is never sent.
    d->sim->SetFault(FileSystem, qxsim::kAnyAddress, qxsim::Fault{qxsim::Fault::Error, -9, 0, 0, 1, 2});
    EXPECT_EQ(fs->TransFile(local.c_str(), "big"), -9);
    const auto m = Messages();
    ASSERT_EQ(m.size(), 3u);  // begin, two chunks, no end
    EXPECT_EQ(m.back().Word(1), 2u);
    // The chunk already accepted leaves no partial file in the simulator's store.
    EXPECT_TRUE(qxsim::SimFiles(d->sim->Model()).empty());
}

}  // namespace
