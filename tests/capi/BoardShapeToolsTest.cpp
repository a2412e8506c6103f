// The control board's shape and object tools (detection types 4 to 10), made
// by the detect factory and attached to the stand-in board (boards cannot run
// here) loaded by the library's own plug-in loader and opened through the C
// interface: the commands and payloads the board is told (its journal), the
// board's answers decoded by the factory's results, silent and refusing
// boards, and cut answers refused.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QxLvDetect.h"
#include "common/QxTestFiles.h"
#include "common/QxTestWait.h"
#include "core/QxSDKAppHelper.h"
#include "detect/QxDetectFactory.h"
#include "detect/QxDetectObjectTools.h"
#include "e2e/BoardUtil.h"
#include "kernel/QxMemBlock.h"

namespace {

using qxboard::Journal;

// The journal line of a command: code, length and the payload in hex.
std::string Hex(const void* data, size_t n) {
    // Two digits per byte in memory order, so the int32 value 3 reads 03000000 on a little-endian
    // machine.
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02x", static_cast<const uint8_t*>(data)[i]);
        s += b;
    }
    return s;
}
// Expected journal text of a command whose payload is a run of int32 values, with raw bytes after
// them if given: Line(62, {1}) is code 62, length 4 and 01000000. The length counts both parts, so
// three values and 32 extra bytes give 44.
std::string Line(uint32_t code, std::vector<int32_t> values, const void* extra = nullptr, size_t extraBytes = 0) {
    std::string payload = Hex(values.data(), values.size() * 4) + Hex(extra, extraBytes);
    return std::to_string(code) + " " + std::to_string(values.size() * 4 + extraBytes) + " " + payload + "\n";
}

// Receives the board's answers (code and bytes) on the caller's thread.
class CQxAnswers final : public IQxNubraDeviceCallBack {
public:
    // Copies the bytes, so they can be decoded after the callback has returned. The codes pile up
    // until a test clears them, while last holds only the newest answer.
    int OnCommandProc(uint32_t code, unsigned char* data, uint32_t length) override {
        codes.push_back(code);
        last.assign(data, data + length);
        return 0;
    }
    std::vector<uint32_t> codes;
    std::vector<uint8_t> last;
};

// Opens the board around each test and keeps the device, the board interface and the factory. Stop
// and Start are separate so that a test can close the board and open it again with another scene;
// TearDown then closes whichever one is open.
class BoardShapeTools : public ::testing::Test {
protected:
    void SetUp() override { Start(""); }
    void TearDown() override { Stop(); }
    // Both variables are set before the library is initialised and the board opened, so the board
    // comes up with the given scene.
    void Start(const char* scene) {
        setenv("QXLV_PLUGIN_DIR", qxboard::PluginDir().c_str(), 1);
        setenv("QX_NUBRA_STUB_SCENE", scene, 1);
        int init = 3;
        ASSERT_EQ(QxLv_Init(&init), 0);
        m_handle = qxboard::OpenBoard();
        ASSERT_NE(m_handle, nullptr);
        ASSERT_TRUE(QxSDKAppHelper::QueryDevice(m_handle, m_device.put()));
        // A plain pointer into the object m_device refers to; it is valid as long as that
        // reference is held.
        m_board = dynamic_cast<IQxNubraDevice*>(m_device.get());
        ASSERT_NE(m_board, nullptr);
        IQxDetectFactory* f = nullptr;
        ASSERT_TRUE(QxCreateDetectFactory(&f));
        m_factory = CQxRef<CQxDetectFactory>(static_cast<CQxDetectFactory*>(f));
        // Reading the journal empties it. What the opening has left there is dropped, so the first
        // comparison of a test sees just its own commands.
        Journal();
    }
    // Undoes Start in reverse: the receiver is taken off the board, then the factory and the
    // device reference go, and only then is the handle closed. The null checks let it run after a
    // Start that failed halfway.
    void Stop() {
        if (m_board) m_board->RegisterCallBack(nullptr);
        m_factory.reset();
        m_board = nullptr;
        m_device.reset();
        if (m_handle) {
            EXPECT_EQ(QxLv_CloseDevice(m_handle), 0);
        }
        m_handle = nullptr;
        QxLv_Destroy();
        unsetenv("QX_NUBRA_STUB_SCENE");
        unsetenv("QXLV_PLUGIN_DIR");
    }
    // A new tool of the type as its class T (null with a failure otherwise).
    template <class T>
    CQxRef<T> Make(uint32_t type) {
        CQxRef<IQxDetect> d;
        EXPECT_TRUE(m_factory->CreateDetectObj(type, m_device.get(), d.put())) << type;
        T* t = dynamic_cast<T*>(d.get());
        EXPECT_NE(t, nullptr) << type;
        // The cast is checked before the reference moves: detach hands it to the returned CQxRef
        // without changing the count, and if the type is wrong d keeps the object and releases it.
        return CQxRef<T>(t ? static_cast<T*>(d.detach()) : nullptr);
    }
    // The last answer decoded by a result of the factory's pool (C its class).
    template <class C, class I>
    CQxRef<C> Decode(IQxPool<I>* pool, const std::vector<uint8_t>& bytes, int expect = 0,
                     IQxSurfacePool* surfaces = nullptr) {
        CQxRef<I> r;
        // A missing pool leaves r null; the cast below then yields null too, and an empty
        // reference is returned after the failures.
        EXPECT_TRUE(pool && pool->QueryPoolElement(0, nullptr, r.put()));
        C* c = dynamic_cast<C*>(r.get());
        EXPECT_NE(c, nullptr);
        if (!c) return {};
        // The result is returned whatever the code, so that a test can also look at what a refused
        // answer left in it.
        EXPECT_EQ(c->SetResultData(bytes.data(), bytes.size(), surfaces), expect);
        return CQxRef<C>(static_cast<C*>(r.detach()));
    }

    void* m_handle = nullptr;
    CQxRef<IQxDevice> m_device;
    IQxNubraDevice* m_board = nullptr;
    CQxRef<CQxDetectFactory> m_factory;
};

TEST_F(BoardShapeTools, FactoryMakesTypesFourToTenUnattached) {
    // Numbers on both sides of the range 4 to 10. A refused type must leave d null.
    for (uint32_t type : {0u, 1u, 3u, 11u, 24u}) {
        IQxDetect* d = nullptr;
        EXPECT_FALSE(m_factory->CreateDetectObj(type, m_device.get(), &d)) << type;
        EXPECT_EQ(d, nullptr);
    }
    EXPECT_FALSE(m_factory->CreateDetectObj(keDetectType_Line, m_device.get(), nullptr));
    // The number of references before a tool exists. The tools made in the loop are released again
    // by the time it is compared, and none may have left a reference behind.
    const uint32_t before = m_device->GetRefCount();
    for (uint32_t type = keDetectType_Line; type <= keDetectType_Asparagus; ++type) {
        CQxRef<IQxDetect> d;
        ASSERT_TRUE(m_factory->CreateDetectObj(type, m_device.get(), d.put())) << type;
        EXPECT_EQ(d->GetDetectType(), type);
        EXPECT_EQ(d->Detect(), -1) << type << ": no board attached";
        EXPECT_EQ(d->EnableAutoDetect(true), keErrorCode_NotSupported);
        EXPECT_EQ(d->EnableAutoDetect(false), keErrorCode_NotSupported);
        EXPECT_FALSE(d->IsAutoDetecting());
        IQxDetectResult* r = nullptr;
        EXPECT_EQ(d->GetDetectResult(&r), -1);
        EXPECT_EQ(r, nullptr);
        IQxEyeAlgo* algo = nullptr;
        EXPECT_EQ(d->QueryAlgo(&algo), keErrorCode_NoAlgo);
        // Set to 7 by 9 beforehand, so the checks show that GetResolution leaves the caller's
        // values alone while there is no board.
        SQxVideoResolution res{7, 9};
        d->GetResolution(res);
        EXPECT_EQ(res.nWidth, 7u);
        EXPECT_EQ(res.nHeight, 9u);
        d->RegisterResultSink(nullptr);
        d->UnRegisterResultSink();
        if (auto* s = dynamic_cast<IQxDetectShape*>(d.get())) {
            EXPECT_EQ(s->SetDetectDistance(10, 100), -1) << type;
            // Both start at 1, so a sum of 0 shows that they were overwritten with zeros.
            int a = 1, b = 1;
            s->GetDetectDistance(a, b);
            EXPECT_EQ(a + b, 0) << type << ": nothing stored without a board";
            s->SetCheckShapeCount(6);  // stored only
            EXPECT_EQ(s->GetCheckShapeCount(), 6);
        }
    }
    // The board's own threads hold the device for moments too, so the count
    // is read until it is back at (or below) where it was.
    EXPECT_TRUE(qxtest::WaitUntil([&] { return m_device->GetRefCount() <= before; }, 2000, 1))
        << "the factory does not attach its tools: " << m_device->GetRefCount() << " references, " << before
        << " before";
    auto rect = Make<CQxDetectRect>(keDetectType_Rect);
    EXPECT_EQ(rect->SetDetectRectParam({{1, 2}}), -1);
    auto tri = Make<CQxDetectTriangle>(keDetectType_Triangle);
    EXPECT_EQ(tri->SetDetectTriangleParam({{{3, 4, 5}}}), -1);
    auto cow = Make<CQxDetectCowNipple>(keDetectType_CowNipple);
    EXPECT_EQ(cow->SetDetectCowNippleParam(0, 0), 0) << "unchanged";
    // This is a change and would have to be sent, which fails without a board; the pair 0, 0
    // equals the stored values and needs no sending.
    EXPECT_EQ(cow->SetDetectCowNippleParam(1, 2), -1);
    EXPECT_EQ(Journal(), "");
}

TEST_F(BoardShapeTools, CommandsCarryTheirPayloads) {
    qxtest::CQxTempDir dir("qxshapes");
    const std::string empty = dir.Write("empty.bin", ""), standard = dir.Write("std.bin", "abc");
    const SQxLvSizeD sizes[2] = {{10, 20}, {30, 40}};
    const SQxLvTriangleInfo tris[1] = {{{3, 4, 5}}};
    // The text the slot tool sends for the window 10 to 100: the maximum and the minimum stand in
    // it as strings.
    std::string text(
        "{\"configList\":[{\"id\":\"0\",\"itemList\":[{\"id\":\"0\",\"isOpen\":1,\"itemList\":[{\"id\":\"0300\","
        "\"name\":\"Max Distance\",\"value\":\"100\"},{\"id\":\"1\",\"name\":\"Min Distance\",\"value\":\"10\"}],"
        "\"name\":\"Detect Distance\",\"value\":\"0\"}],\"name\":\"Detect Distance\",\"value\":\"0\"}]}");
    // The text goes out with its terminating zero, which counts in the payload length.
    text.push_back('\0');
    auto line = Make<CQxDetectLine>(keDetectType_Line);
    auto rect = Make<CQxDetectRect>(keDetectType_Rect);
    auto tri = Make<CQxDetectTriangle>(keDetectType_Triangle);
    auto slot = Make<CQxDetectWorkpieceSlot>(keDetectType_WorkpieceSlot);
    auto cow = Make<CQxDetectCowNipple>(keDetectType_CowNipple);
    auto dates = Make<CQxDetectRedDates>(keDetectType_RedDates);
    auto asparagus = Make<CQxDetectAsparagus>(keDetectType_Asparagus);
    ASSERT_TRUE(line && rect && tri && slot && cow && dates && asparagus);
    // Steps run in this order on a single board, and many depend on what earlier ones stored.
    // Setting the same window twice sends nothing, but line answers 0 where rect and slot answer
    // -1; an equal window is refused by line and rect and sent by triangle.
    struct {
        const char* what;
        std::function<int()> step;
        // What the step returns. Calls without a result are followed by a comma and a value to
        // compare, such as the catch direction just set, or 0.
        int code;
        // The exact journal text the step adds; empty means the board was told nothing, for
        // instance because the call was refused or because the value is only stored.
        std::string told;
    } steps[] = {
        {"line attach", [&] { return line->AttachDevice(m_device.get()); }, 0, ""},
        {"line attach twice", [&] { return line->AttachDevice(m_device.get()); }, -1, ""},
        {"line equal window", [&] { return line->SetDetectDistance(10, 10); }, -1, ""},
        {"line window", [&] { return line->SetDetectDistance(10, 100); }, 0, "19 0 \n" + Line(70, {1, 0, 10, 100})},
        {"line same window", [&] { return line->SetDetectDistance(10, 100); }, 0, ""},
        {"line detect", [&] { return line->Detect(); }, 0, Line(62, {1})},
        {"rect attach", [&] { return rect->AttachDevice(m_device.get()); }, 0, ""},
        {"rect equal window", [&] { return rect->SetDetectDistance(10, 10); }, -1, ""},
        {"rect window", [&] { return rect->SetDetectDistance(10, 100); }, 0, Line(71, {4, 0, 10, 100})},
        {"rect same window", [&] { return rect->SetDetectDistance(10, 100); }, -1, ""},
        {"rect sizes",
         [&] {
             // The list is only stored here. Detect sends it behind three int32 values, the last
             // of which is the number of entries: two sizes of 16 bytes make 12 + 32 = 44 bytes.
             return rect->SetDetectRectParam({sizes[0], sizes[1]});
         },
         0, ""},
        {"rect 64 sizes", [&] { return rect->SetDetectRectParam(std::vector<SQxLvSizeD>(64)); },
         keErrorCode_InvalidParam, ""},
        {"rect detect", [&] { return rect->Detect(); }, 0, Line(65, {4, 1, 2}, sizes, sizeof sizes)},
        {"triangle attach", [&] { return tri->AttachDevice(m_device.get()); }, 0, ""},
        {"triangle equal window", [&] { return tri->SetDetectDistance(10, 10); }, 0, Line(84, {3, 0, 10, 10})},
        {"triangle list", [&] { return tri->SetDetectTriangleParam({tris[0]}); }, 0, ""},
        {"triangle 43", [&] { return tri->SetDetectTriangleParam(std::vector<SQxLvTriangleInfo>(43)); },
         keErrorCode_InvalidParam, ""},
        {"triangle detect", [&] { return tri->Detect(); }, 0, Line(66, {3, 1, 1}, tris, sizeof tris)},
        {"slot attach", [&] { return slot->AttachDevice(m_device.get()); }, 0, "80 0 \n"},
        {"slot inverted window", [&] { return slot->SetDetectDistance(100, 10); }, -1, ""},
        {"slot window", [&] { return slot->SetDetectDistance(10, 100); }, 0,
         "76 " + std::to_string(text.size()) + " " + Hex(text.data(), text.size()) + "\n"},
        {"slot same window", [&] { return slot->SetDetectDistance(10, 100); }, -1, ""},
        {"slot direction", [&] { return slot->SetCatchDirect(2), int(slot->GetCatchDirect()); }, 2, "78 1 02\n"},
        {"slot same direction", [&] { return slot->SetCatchDirect(2), 0; }, 0, ""},
        {"slot direction kept only", [&] { return slot->UpdateCatchDirect(5), int(slot->GetCatchDirect()); }, 5, ""},
        {"slot empty machine file", [&] { return slot->SendMachineDataFile(empty.c_str()), 0; }, 0, ""},
        {"slot missing file", [&] { return slot->SendMachineDataFile(dir.File("none").c_str()), 0; }, 0, ""},
        {"slot standard file", [&] { return slot->SendWorkpieceStandardFile(standard.c_str()), 0; }, 0, "82 3 abc\n"},
        {"slot detect", [&] { return slot->Detect(); }, 0, "67 0 \n"},
        {"cow attach", [&] { return cow->AttachDevice(m_device.get()); }, 0, ""},
        {"cow inverted", [&] { return cow->SetDetectCowNippleParam(5, 3); }, -1, ""},
        {"cow param", [&] { return cow->SetDetectCowNippleParam(3, 5); }, 0, Line(77, {0, 3, 5})},
        {"cow same param", [&] { return cow->SetDetectCowNippleParam(3, 5); }, 0, ""},
        {"cow detect", [&] { return cow->Detect(); }, 0, "91 0 \n"},
        {"dates attach", [&] { return dates->AttachDevice(m_device.get()); }, 0, ""},
        {"dates width", [&] { return dates->SetTargetWidth(2.5); }, 0, ""},
        {"asparagus attach", [&] { return asparagus->AttachDevice(m_device.get()); }, 0, ""},
        {"asparagus width", [&] { return asparagus->SetTargetWidth(7.5); }, 0, ""},
    };
    for (auto& s : steps) {
        EXPECT_EQ(s.step(), s.code) << s.what;
        EXPECT_EQ(Journal(), s.told) << s.what;
    }
    int a = 0, b = 0;
    line->GetDetectDistance(a, b);
    // Packs both values into one comparison: 10 and 100 give 10 * 1000 + 100 = 10100.
    EXPECT_EQ(a * 1000 + b, 10100);
    tri->GetDetectDistance(a, b);
    EXPECT_EQ(a * 1000 + b, 10010);
    std::vector<SQxLvSizeD> keptSizes;
    rect->GetDetectRectParam(keptSizes);
    ASSERT_EQ(keptSizes.size(), 2u) << "a list that does not fit leaves the stored one";
    EXPECT_EQ(keptSizes[1].dHeight, 40.0);
    std::vector<SQxLvTriangleInfo> keptTris;
    tri->GetDetectTriangleParam(keptTris);
    ASSERT_EQ(keptTris.size(), 1u);
    EXPECT_EQ(cow->GetDetectCowNippleParam(a, b), 0);
    EXPECT_EQ(a * 1000 + b, 3005);
    EXPECT_EQ(dates->TargetWidth(), 2.5);
    // The largest lists fill the 1024-byte buffer up to 1020 bytes.
    ASSERT_EQ(rect->SetDetectRectParam(std::vector<SQxLvSizeD>(63, SQxLvSizeD{1, 1})), 0);
    // Three int32 values and the list: 12 + 63 * 16 and 12 + 42 * 24 both come to 1020. One more
    // entry would give 1036 or 1044 bytes, which is why 64 sizes and 43 triangles are refused
    // above.
    ASSERT_EQ(tri->SetDetectTriangleParam(std::vector<SQxLvTriangleInfo>(42)), 0);
    EXPECT_EQ(rect->Detect(), 0);
    EXPECT_EQ(tri->Detect(), 0);
    const std::string big = Journal();
    // With position 0, rfind matches at the very start only, so the rectangle command is the first
    // line; the leading newline in the next check ties the triangle command to the start of a
    // line.
    EXPECT_EQ(big.rfind("65 1020 ", 0), 0u) << big.substr(0, 16);
    EXPECT_NE(big.find("\n66 1020 "), std::string::npos);
    // Detached, re-attached: the tools start over on the same board. The
    // board's own threads hold the device for moments, so counts are read
    // once they settle.
    auto refs = [&] { return m_device->GetRefCount(); };
    const uint32_t held = qxtest::SettledCount(refs);
    line->DetachDevice();
    // Detaching gives back exactly the one reference the tool held.
    EXPECT_EQ(qxtest::SettledCount(refs, held - 1), held - 1);
    EXPECT_EQ(line->Detect(), -1);
    EXPECT_EQ(line->AttachDevice(m_device.get()), 0);
    // Nothing but the search is sent after attaching again; the window is not repeated.
    EXPECT_EQ(line->Detect(), 0);
    EXPECT_EQ(Journal(), Line(62, {1}));
    // A released tool lets its board go.
    line.reset();
    rect.reset();
    // The line tool was attached again, which brought the count back to held; two released tools
    // make it held - 2.
    EXPECT_EQ(qxtest::SettledCount(refs, held - 2), held - 2);
}

TEST_F(BoardShapeTools, BoardAnswersDecodeIntoResults) {
    CQxAnswers answers;
    ASSERT_EQ(m_board->RegisterCallBack(&answers), 0);
    // Sends one search and hands back a copy of its answer. No waiting is needed, because the
    // answer comes in on this thread before Detect returns.
    auto run = [&](IQxDetect* tool, uint32_t code) {
        answers.codes.clear();
        EXPECT_EQ(tool->Detect(), 0) << code;
        EXPECT_EQ(answers.codes, std::vector<uint32_t>{code}) << "one answer under the command's code";
        return answers.last;
    };
    std::vector<std::vector<uint8_t>> blocks;  // every kind's answer, for the cut ones below

    auto line = Make<CQxDetectLine>(keDetectType_Line);
    ASSERT_EQ(line->AttachDevice(m_device.get()), 0);
    // The line checked below lies in the middle of this window: (200 + 400) / 2 = 300 is its z.
    ASSERT_EQ(line->SetDetectDistance(200, 400), 0);
    blocks.push_back(run(line.get(), keNubraDeviceCmd_DetectLine));
    auto lines = Decode<CQxDetectLineResult>(m_factory->LinePool(), blocks.back());
    int n = 0;
    const SQxLv3DLineResult* l3 = lines->Get3DResult(n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(l3[1].sPoint[0].x, -50.0);
    EXPECT_EQ(l3[1].sPoint[1].y, 10.0);
    EXPECT_EQ(l3[1].sPoint[1].z, 300.0) << "the middle of the window sent";
    EXPECT_EQ(l3[1].dValue, 100.0);
    const SQxLv2DLineResult* l2 = lines->Get2DResult(n);
    EXPECT_EQ(l2[1].sLeft[0].x, 440);
    EXPECT_EQ(l2[1].sRight[1].x, 790);
    EXPECT_EQ(l2[1].sLeft[1].y, 520);

    auto rect = Make<CQxDetectRect>(keDetectType_Rect);
    ASSERT_EQ(rect->AttachDevice(m_device.get()), 0);
    // The second size comes back as a rectangle 30 wide and 40 high between the opposite corners 0
    // and 2, with 30 * 40 = 1200 as its third value.
    ASSERT_EQ(rect->SetDetectRectParam({{10, 20}, {30, 40}}), 0);
    blocks.push_back(run(rect.get(), keNubraDeviceCmd_DetectRect));
    auto rects = Decode<CQxDetectRectResult>(m_factory->RectPool(), blocks.back());
    const SQxLv3DRectResult* r3 = rects->Get3DResult(n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(r3[1].sPoint[2].x - r3[1].sPoint[0].x, 30.0);
    EXPECT_EQ(r3[1].sPoint[2].y - r3[1].sPoint[0].y, 40.0);
    EXPECT_EQ(r3[1].dValues[2], 1200.0);
    EXPECT_EQ(r3[0].sPoint[0].z, 300.0) << "the default window";

    auto tri = Make<CQxDetectTriangle>(keDetectType_Triangle);
    ASSERT_EQ(tri->AttachDevice(m_device.get()), 0);
    ASSERT_EQ(tri->SetDetectDistance(0, 50), 0);
    // 1 + 1 is less than 5, so the first entry yields nothing. For 3, 4, 5 the side of 5 runs
    // along x from point 0 to point 1; point 2 is 4 * 4 / 5 = 3.2 along it and 3 * 4 / 5 = 2.4
    // high. The window 0 to 50 gives z 25.
    ASSERT_EQ(tri->SetDetectTriangleParam({{{1, 1, 5}}, {{3, 4, 5}}}), 0);
    blocks.push_back(run(tri.get(), keNubraDeviceCmd_DetectTriangle));
    auto tris = Decode<CQxDetectTriangleResult>(m_factory->TrianglePool(), blocks.back());
    const SQxLv3DTriangleResult* t3 = tris->Get3DResult(n);
    ASSERT_EQ(n, 1) << "1, 1, 5 makes no triangle";
    EXPECT_EQ(t3[0].sPoint[1].x - t3[0].sPoint[0].x, 5.0);
    EXPECT_NEAR(t3[0].sPoint[2].x - t3[0].sPoint[0].x, 3.2, 1e-9);
    EXPECT_NEAR(t3[0].sPoint[2].y, 2.4, 1e-9);
    EXPECT_EQ(t3[0].sPoint[2].z, 25.0);
    EXPECT_EQ(t3[0].dValues[0], 3.0);

    auto slot = Make<CQxDetectWorkpieceSlot>(keDetectType_WorkpieceSlot);
    ASSERT_EQ(slot->AttachDevice(m_device.get()), 0);
    // This window reaches the board as the distance text; its middle is 200. It is also the last
    // one sent here, and the asparagus length further down is derived from it, so a window set in
    // between would change that value.
    ASSERT_EQ(slot->SetDetectDistance(100, 300), 0);
    blocks.push_back(run(slot.get(), keNubraDeviceCmd_DetectWorkpieceSlot));
    auto slots = Decode<CQxDetectWorkPieceSlotResult>(m_factory->WorkPieceSlotPool(), blocks.back());
    const SQxLv3DLineResult* s3 = slots->Get3DLineResult(n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(s3[1].sPoint[1].x, 40.0);
    EXPECT_EQ(s3[1].sPoint[1].z, 200.0) << "the window of the distance text";
    EXPECT_EQ(s3[1].dValue, 80.0);
    const SQxLv2DPosition* c2 = slots->Get2DConnerPointResult(n);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(c2[3].nIndex, 3u);
    EXPECT_EQ(c2[3].left.x, 800);

    auto cow = Make<CQxDetectCowNipple>(keDetectType_CowNipple);
    auto dates = Make<CQxDetectRedDates>(keDetectType_RedDates);
    auto asparagus = Make<CQxDetectAsparagus>(keDetectType_Asparagus);
    ASSERT_EQ(cow->AttachDevice(m_device.get()) + dates->AttachDevice(m_device.get()) +
                  asparagus->AttachDevice(m_device.get()),
              0);
    ASSERT_EQ(asparagus->SetTargetWidth(3), 0);
    // The three object tools use one and the same command. The answer depends on the algorithm the
    // board is running, so each entry pairs its tool with the decoding of the matching result
    // class.
    struct {
        IQxDetect* tool;
        std::function<void(const std::vector<uint8_t>&)> check;
    } objects[] = {
        {cow.get(),
         [&](const std::vector<uint8_t>& b) {
             auto r = Decode<CQxDetectCowNippleResult>(m_factory->CowNipplePool(), b);
             const SQxLv3DPosition* p = r->Get3DResult(n);
             ASSERT_EQ(n, 3);
             EXPECT_EQ(p[2].nIndex, 3u);
             EXPECT_EQ(p[2].x, 30.0);
             EXPECT_EQ(r->Get2DResult(n)[0].left.x, 520);
         }},
        {dates.get(),
         [&](const std::vector<uint8_t>& b) {
             auto r = Decode<CQxDetectRedDatesResult>(m_factory->RedDatesPool(), b);
             EXPECT_EQ(r->GetRedDatesAcreage(), 1234.5);
             SQxLvROIRect box{};
             r->GetRedDateObjBox(box);
             EXPECT_EQ(box.nRight, 720);
         }},
        {asparagus.get(),
         [&](const std::vector<uint8_t>& b) {
             auto r = Decode<CQxDetectAsparagusResult>(m_factory->AsparagusPool(), b);
             int first = 0, second = 0;
             r->GetObjectPos(first, second);
             EXPECT_EQ(first * 1000 + second, 640480);
             EXPECT_EQ(r->GetObjectLength(), 100.0) << "half the middle of the last window (the slot's)";
         }},
    };
    for (auto& o : objects) {
        const uint32_t type = o.tool->GetDetectType();
        ASSERT_EQ(m_board->SwitchAlgorithm(type, nullptr, 0), 0) << "the board runs the object's algorithm";
        blocks.push_back(run(o.tool, keNubraDeviceCmd_DetectObject));
        o.check(blocks.back());
    }

    // Every answer cut short is refused whole: nothing of it is handed out.
    ASSERT_EQ(blocks.size(), 7u);
    for (size_t k = 0; k < blocks.size(); ++k) {
        std::vector<uint8_t> cut(blocks[k].begin(), blocks[k].end() - 1);
        // Starts at -1, so the final check for 0 fails if the result does not write the count.
        int count = -1;
        // Follows the order in which the answers were added: line, rectangle, triangle, slot, cow
        // nipple, red dates, asparagus. The first three report keErrorCode_ParseFailed for a cut
        // answer, the other four -1.
        switch (k) {
            case 0:
                Decode<CQxDetectLineResult>(m_factory->LinePool(), cut, keErrorCode_ParseFailed)->Get2DResult(count);
                break;
            case 1:
                Decode<CQxDetectRectResult>(m_factory->RectPool(), cut, keErrorCode_ParseFailed)->Get2DResult(count);
                break;
            case 2:
                Decode<CQxDetectTriangleResult>(m_factory->TrianglePool(), cut, keErrorCode_ParseFailed)
                    ->Get3DResult(count);
                break;
            case 3:
                Decode<CQxDetectWorkPieceSlotResult>(m_factory->WorkPieceSlotPool(), cut, -1)->Get3DLineResult(count);
                break;
            case 4:
                Decode<CQxDetectCowNippleResult>(m_factory->CowNipplePool(), cut, -1)->Get3DResult(count);
                break;
            case 5:
                // There is no count to read here, so a remaining area sets it to 1; the asparagus
                // length below is treated alike.
                count = Decode<CQxDetectRedDatesResult>(m_factory->RedDatesPool(), cut, -1)->GetRedDatesAcreage() != 0;
                break;
            case 6:
                count = Decode<CQxDetectAsparagusResult>(m_factory->AsparagusPool(), cut, -1)->GetObjectLength() != 0;
                break;
        }
        EXPECT_EQ(count, 0) << "kind " << k;
    }
}

TEST_F(BoardShapeTools, AnswersCarryTheBoardsImage) {
    // SetUp has opened the board without a scene, so it is closed and opened again with one that
    // adds an image to the answers.
    Stop();
    Start("shape_image=90");
    CQxRef<IQxRandomMemBlockPool> mem;
    ASSERT_TRUE(QxCreateRandomMemPool(5.0, mem.put()));
    CQxRef<IQxSurfacePool> surfaces;
    ASSERT_TRUE(QxCreateSurfacePool(mem.get(), surfaces.put()));
    CQxAnswers answers;
    ASSERT_EQ(m_board->RegisterCallBack(&answers), 0);
    auto* s = surfaces.get();
    using FnDecode = std::function<CQxRef<IQxDetectResult>(const std::vector<uint8_t>&)>;
    // Moves the reference of a typed result into one of the common interface, so that the table
    // can hold one function type.
    auto as = [](auto r) { return CQxRef<IQxDetectResult>(r.detach()); };
    struct {
        uint32_t type;
        FnDecode decode;
    } kinds[] = {
        {keDetectType_Line, [&](auto& b) { return as(Decode<CQxDetectLineResult>(m_factory->LinePool(), b, 0, s)); }},
        {keDetectType_Rect, [&](auto& b) { return as(Decode<CQxDetectRectResult>(m_factory->RectPool(), b, 0, s)); }},
        {keDetectType_Triangle,
         [&](auto& b) { return as(Decode<CQxDetectTriangleResult>(m_factory->TrianglePool(), b, 0, s)); }},
        {keDetectType_WorkpieceSlot,
         [&](auto& b) { return as(Decode<CQxDetectWorkPieceSlotResult>(m_factory->WorkPieceSlotPool(), b, 0, s)); }},
        {keDetectType_CowNipple,
         [&](auto& b) { return as(Decode<CQxDetectCowNippleResult>(m_factory->CowNipplePool(), b, 0, s)); }},
        {keDetectType_RedDates,
         [&](auto& b) { return as(Decode<CQxDetectRedDatesResult>(m_factory->RedDatesPool(), b, 0, s)); }},
        {keDetectType_Asparagus,
         [&](auto& b) { return as(Decode<CQxDetectAsparagusResult>(m_factory->AsparagusPool(), b, 0, s)); }},
    };
    for (auto& k : kinds) {
        CQxRef<IQxDetect> tool;
        ASSERT_TRUE(m_factory->CreateDetectObj(k.type, m_device.get(), tool.put()));
        auto* attach = dynamic_cast<IQxBoardToolAttach*>(tool.get());
        ASSERT_NE(attach, nullptr);
        ASSERT_EQ(attach->AttachDevice(m_device.get()), 0);
        ASSERT_EQ(m_board->SwitchAlgorithm(k.type, nullptr, 0), 0);
        // The rectangle and triangle tools search for listed sizes, so each gets a single entry.
        if (auto* rect = dynamic_cast<IQxDetectRect*>(tool.get())) {
            ASSERT_EQ(rect->SetDetectRectParam({{4, 2}}), 0);
        }
        if (auto* tri = dynamic_cast<IQxDetectTriangle*>(tool.get())) {
            ASSERT_EQ(tri->SetDetectTriangleParam({{{3, 4, 5}}}), 0);
        }
        answers.codes.clear();
        ASSERT_EQ(tool->Detect(), 0) << k.type;
        ASSERT_EQ(answers.codes.size(), 1u) << k.type;
        CQxRef<IQxDetectResult> r = k.decode(answers.last);
        ASSERT_TRUE(r);
        CQxRef<IQxSurface> left, right;
        ASSERT_TRUE(r->GetSurface(left.put(), right.put())) << k.type;
        EXPECT_FALSE(right) << "the board's image is the left one";
        SQxSurfaceDesc desc;
        left->GetDesc(desc);
        // 64 * 1000 + 48, so the image is 64 by 48.
        EXPECT_EQ(desc.nWidth * 1000 + desc.nHeight, 64048u) << k.type;
        SQxLockMemory m;
        ASSERT_TRUE(left->LockSurface(m));
        // The last byte has the scene's value 90, which shows that the image was filled to its
        // end.
        EXPECT_EQ(m.data[m.size - 1], 90) << k.type;
        left->UnLockSurface();
        r->ClearResource();  // the cow nipples' clearing keeps the image
        EXPECT_EQ(r->GetSurface(left.put(), right.put()), k.type == keDetectType_CowNipple) << k.type;
    }
}

TEST_F(BoardShapeTools, SilentAndRefusingBoards) {
    struct {
        const char* scene;
        // Detect reports whether the board took the command, not whether an answer followed: hence
        // 0 for the silent board.
        int code;
    } cases[] = {
        {"shape_silent=1", 0},                               // takes the command, answers nothing
        {"refuse_cmd=62", keErrorCode_NotSupportedByBoard},  // refuses the line search
        {"refuse_cmd=19", keErrorCode_NotSupportedByBoard},  // refuses to clear the window
    };
    for (auto& c : cases) {
        Stop();
        Start(c.scene);
        CQxAnswers answers;
        ASSERT_EQ(m_board->RegisterCallBack(&answers), 0);
        auto line = Make<CQxDetectLine>(keDetectType_Line);
        ASSERT_EQ(line->AttachDevice(m_device.get()), 0);
        // Picks the step by the refused command: 19 belongs to setting a window, the other two
        // scenes are tried with a search.
        const bool window = strstr(c.scene, "=19") != nullptr;
        EXPECT_EQ(window ? line->SetDetectDistance(1, 2) : line->Detect(), c.code) << c.scene;
        EXPECT_TRUE(answers.codes.empty()) << c.scene;
        // The refused command itself is in the journal. After a refused 19 the window command 70
        // that normally follows it is missing.
        EXPECT_EQ(Journal(), window ? "19 0 \n" : Line(62, {1})) << c.scene << ": nothing after a refusal";
        // The receiver lives in this pass of the loop, so the board must let go of it before the
        // pass ends.
        ASSERT_EQ(m_board->RegisterCallBack(nullptr), 0);
    }
}

}  // namespace
