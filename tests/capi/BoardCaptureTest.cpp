// The captures of a control board and of a smart camera over the stand-in
// plug-ins (boards and smart cameras cannot run here), loaded by the
// library's own plug-in loader and opened through the C interface.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "QxLvDetect.h"
#include "core/QxSDKAppHelper.h"
#include "detect/QxNubraDataCapture.h"
#include "kernel/QxSurfaceCollection.h"

namespace {

// Opens the first device of a plug-in search whose key is `key`.
struct SQxOpened {
    // Stays null when no key matched or the opening failed; otherwise the caller closes it with
    // QxLv_CloseDevice.
    void* handle = nullptr;
    CQxRef<IQxDevice> device;
};
// Searches, asks for the number of devices with a null array, then fetches the list and opens by
// key. Failures here are non-fatal checks, because gtest's fatal ones need a function that returns
// void; callers therefore assert on device before they go on.
SQxOpened OpenByKey(uint32_t flags, const char* key) {
    SQxOpened o;
    EXPECT_EQ(QxLv_ResearchDevice(flags), 0);
    int count = 0;
    EXPECT_EQ(QxLv_GetNubraDeviceInfo(nullptr, &count), 0);
    std::vector<SQxLvNubraInfo> found(size_t(count > 0 ? count : 1));
    EXPECT_EQ(QxLv_GetNubraDeviceInfo(found.data(), &count), 0);
    for (int i = 0; i < count; ++i) {
        if (strcmp(found[size_t(i)].szKey, key) != 0) continue;
        SQxLvOpenDeviceParam open;
        open.nResolutionIndex = 1;
        int err = 1;
        o.handle = QxLv_OpenDevice(&found[size_t(i)], &open, &err);
        EXPECT_NE(o.handle, nullptr) << err;
        if (o.handle) QxSDKAppHelper::QueryDevice(o.handle, o.device.put());
    }
    return o;
}

// Receiver that counts what a capture delivers. The capture's thread raises the atomic counters
// and the test's thread polls them through WaitFor; onPair, onStop and stopAt are plain members,
// so they are set while no stream is running.
class CQxCounting final : public IQxDataCaptureCallBack {
public:
    void OnCaptureSurface(IQxUnknown*, IQxSurfaceCollection* s, const SQxOutputFrameProps& props) override {
        if (s->GetCount() == 2 && s->GetSurface(0) && s->GetSurface(1)) {
            // Runs before the count goes up, so a test that has seen the count knows the check of
            // that pair is finished.
            if (onPair) onPair(s->GetSurface(0), s->GetSurface(1), props);
            ++pairs;
        }
        _Maybe();
    }
    void OnCaptureResultData(IQxUnknown*, IQxDetectResult* r) override {
        if (r) {
            // Stored before results is raised: whoever sees the tenth result also sees the frame
            // index of the tenth or a later one.
            last = r->GetFrameIndex();
            ++results;
        }
        _Maybe();
    }
    void OnOutputUnknownData(IQxUnknown*, IQxDataBlock*) override {}
    // Polls every 2 ms until n reaches at least `at` or ms have passed. The count is read once
    // more at the end, so a delivery just at the deadline still counts, and n may already be past
    // `at`.
    bool WaitFor(const std::atomic<int>& n, int at, int ms = 5000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (n.load() < at && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return n.load() >= at;
    }
    std::atomic<int> pairs{0}, results{0};
    std::atomic<uint64_t> last{0};
    std::function<void(IQxSurface*, IQxSurface*, const SQxOutputFrameProps&)> onPair;
    // Called once on the capture's thread after `stopAt` deliveries.
    int stopAt = -1;
    std::function<void()> onStop;
    // Remains set after onStop has run, so a later stream to the same receiver is not stopped
    // again.
    std::atomic<bool> stopped{false};

private:
    // Called at the end of both counting callbacks, with pairs and results added together. The
    // exchange comes last in the chain: it is reached only when a stop is due, and it lets onStop
    // through a single time.
    void _Maybe() {
        if (stopAt >= 0 && pairs + results >= stopAt && onStop && !stopped.exchange(true)) onStop();
    }
};

// Initialises the library around each test. The plug-in folder is set before QxLv_Init, and both
// scene variables are cleared so that nothing from the surroundings or from an earlier test shapes
// the devices; a test that wants a scene sets it before it opens the device.
class BoardCapture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QXLV_PLUGIN_DIR", QX_PLUGIN_DIR, 1);
        unsetenv("QX_NUBRA_STUB_SCENE");
        unsetenv("QX_TAVIX_STUB_SCENE");
        int init = 3;
        ASSERT_EQ(QxLv_Init(&init), 0);
    }
    void TearDown() override {
        QxLv_Destroy();
        unsetenv("QX_NUBRA_STUB_SCENE");
        unsetenv("QX_TAVIX_STUB_SCENE");
        unsetenv("QXLV_PLUGIN_DIR");
    }
};

TEST_F(BoardCapture, RequestsByDetectionType) {
    SQxOpened board = OpenByKey(0x1, "NUBRA-STUB");
    ASSERT_TRUE(board.device);
    CQxRef<IQxDataCapture> cap;
    ASSERT_TRUE(QxCreateNubraDataCapture(board.device.get(), cap.put()));
    struct {
        uint32_t type;
        int code;
    } cases[] = {
        {keDetectType_Laser, 0},                                 // {10, 1}: a laser line of the belt
        {keDetectType_Rebar, keErrorCode_NotSupported},          // not a request type
        {keDetectType_Circle, keErrorCode_NotSupportedByBoard},  // the board does not run it yet
        {keDetectType_Gangue, keErrorCode_NotSupportedByBoard},
    };
    for (auto& c : cases) {
        CQxRef<IQxDetectResult> r;
        EXPECT_EQ(cap->RequestData(c.type, r.put()), c.code) << c.type;
        // A result is handed out exactly when the call succeeded, so a refused request must leave
        // r null.
        EXPECT_EQ(r != nullptr, c.code == 0) << c.type;
        if (auto* line = dynamic_cast<IQxDetectLaserResult*>(r.get())) {
            int n = 0;
            EXPECT_NE(line->Get3DResult(keResultDataType_Position, n), nullptr);
            EXPECT_EQ(n, 201);
        }
    }
    EXPECT_EQ(cap->RequestData(0, nullptr), keErrorCode_NullParam);
    CQxRef<IQxSurfaceCollection> col;
    ASSERT_EQ(cap->RequestSurface(col.put()), 0);
    SQxSurfaceDesc d;
    col->GetSurface(0)->GetDesc(d);
    EXPECT_EQ(d.nWidth, 1280u);
    EXPECT_EQ(d.nHeight, 960u);
    // A device that is no board makes no board capture.
    EXPECT_FALSE(QxCreateNubraDataCapture(nullptr, cap.put()));
    EXPECT_EQ(QxLv_CloseDevice(board.handle), 0);
}

TEST_F(BoardCapture, ConcurrencyResultAndImageStreamsStartStopRestart) {
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=2", 1);
    SQxOpened board = OpenByKey(0x1, "NUBRA-STUB");
    ASSERT_TRUE(board.device);
    CQxRef<IQxDataCapture> cap;
    ASSERT_TRUE(QxCreateNubraDataCapture(board.device.get(), cap.put()));
    // Borrowed from board.device, which keeps the device alive after cap has been reset.
    auto* nubra = dynamic_cast<IQxNubraDevice*>(board.device.get());
    for (int round = 0; round < 3; ++round) {
        // A new receiver per round starts its counts at zero, so the waits for 20 results and 3
        // pairs refer to this round.
        CQxRef<CQxCounting> cb(new CQxCounting());
        ASSERT_EQ(cap->StartDetect(keDetectType_Rebar, cb.get(), nullptr), 0);
        EXPECT_EQ(cap->StartCapture(cb.get()), keErrorCode_Busy);  // the board is streaming
        EXPECT_TRUE(cb->WaitFor(cb->results, 20));
        EXPECT_EQ(cap->StopDetect(), 0);
        EXPECT_FALSE(nubra->IsCapturing());
        // Read after StopDetect has returned. The board sends about every 2 ms, so the 30 ms pause
        // would let some 15 more results in if the stream were still running.
        const int after = cb->results;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(cb->results.load(), after);  // nothing after the stop
        ASSERT_EQ(cap->StartCapture(cb.get()), 0);
        EXPECT_TRUE(cb->WaitFor(cb->pairs, 3));
        EXPECT_EQ(cap->StopCapture(), 0);
    }
    // A receiver that stops the stream from inside its callback.
    CQxRef<CQxCounting> cb(new CQxCounting());
    cb->stopAt = 5;
    cb->onStop = [&] { EXPECT_EQ(cap->StopDetect(), 0); };
    ASSERT_EQ(cap->StartDetect(keDetectType_Rebar, cb.get(), nullptr), 0);
    EXPECT_TRUE(cb->WaitFor(cb->results, 5));
    // The fifth result is counted before onStop is called, so the wait above can return while the
    // stop is still under way; this gives it up to 500 times 2 ms, one second.
    for (int i = 0; i < 500 && nubra->IsCapturing(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(nubra->IsCapturing());
    // Released while streaming: the capture ends the stream.
    ASSERT_EQ(cap->StartDetect(keDetectType_Rebar, cb.get(), nullptr), 0);
    cap.reset();
    EXPECT_FALSE(nubra->IsCapturing());
    EXPECT_EQ(QxLv_CloseDevice(board.handle), 0);
}

TEST_F(BoardCapture, SilentBoardEndsItsStream) {
    // Ten results at 1 ms each, numbered 0 to 9, and then silence: hence the count of 10 and the
    // last index 9 below.
    setenv("QX_NUBRA_STUB_SCENE", "period_ms=1;silent_after=10", 1);
    SQxOpened board = OpenByKey(0x1, "NUBRA-STUB");
    ASSERT_TRUE(board.device);
    CQxRef<IQxDataCapture> cap;
    ASSERT_TRUE(QxCreateNubraDataCapture(board.device.get(), cap.put()));
    CQxRef<CQxCounting> cb(new CQxCounting());
    ASSERT_EQ(cap->StartDetect(keDetectType_Rebar, cb.get(), nullptr), 0);
    EXPECT_TRUE(cb->WaitFor(cb->results, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(cb->results.load(), 10);
    EXPECT_EQ(cb->last.load(), 9u);
    EXPECT_FALSE(dynamic_cast<IQxNubraDevice*>(board.device.get())->IsCapturing());
    // Stopping a stream that has already ended by itself still reports success.
    EXPECT_EQ(cap->StopDetect(), 0);
    EXPECT_EQ(QxLv_CloseDevice(board.handle), 0);
}

// The camera's pairs: the red square of frame f at rows (f * 6) % 480 in
// column 100 (left) and 100 - disparity (right).
TEST_F(BoardCapture, ConcurrencySmartCameraPairsPulledAndPushed) {
    for (const char* scene : {"callback=0;period_ms=2", "callback=1;period_ms=2"}) {
        SCOPED_TRACE(scene);
        setenv("QX_TAVIX_STUB_SCENE", scene, 1);
        SQxOpened cam = OpenByKey(0x8, "SMART-STUB");
        ASSERT_TRUE(cam.device);
        CQxRef<IQxDataCapture> cap;
        ASSERT_TRUE(QxCreateTavixDataCapture(cam.device.get(), cap.put()));
        EXPECT_EQ(cap->StartDetect(0, nullptr, nullptr), keErrorCode_NotSupported);
        EXPECT_EQ(cap->RequestData(0, nullptr), keErrorCode_NotSupported);
        CQxRef<CQxCounting> cb(new CQxCounting());
        std::atomic<int> bad{0};
        cb->onPair = [&](IQxSurface* l, IQxSurface* r, const SQxOutputFrameProps&) {
            SQxLockMemory a, b;
            SQxSurfaceDesc d;
            l->GetDesc(d);
            if (d.eImageType != keLvImageType_BGR24 || !l->LockSurface(a)) return void(++bad);
            // The left surface is already locked here, so it is released before the pair is
            // counted as bad.
            if (!r->LockSurface(b)) return l->UnLockSurface(), void(++bad);
            // One row below the top edge of the square: frame 79 gives 474 + 1 = 475, and frame 80
            // wraps round to 0 + 1 = 1. The left surface's pitch serves both images.
            const uint64_t row = (l->GetFrameIndex() * 6) % 480 + 1, pitch = d.nPitch;
            // Column 110 lies ten columns inside the left square. Column 90 on the right is left
            // of column 100, so it is red only if the square was shifted by the disparity. Three
            // bytes per pixel in BGR order put red at index 2.
            const uint8_t* pl = a.data + row * pitch + 110 * 3;
            const uint8_t* pr = b.data + row * pitch + 90 * 3;
            if (!(pl[2] == 255 && pl[1] == 0 && pr[2] == 255 && pr[0] == 0)) ++bad;  // red on both eyes
            l->UnLockSurface();
            r->UnLockSurface();
        };
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(cap->StartCapture(cb.get()), 0);
            EXPECT_EQ(cap->StartCapture(cb.get()), keErrorCode_Busy);
            // The receiver keeps its counts between the rounds, so the target goes from 5 to 10.
            EXPECT_TRUE(cb->WaitFor(cb->pairs, 5 * (round + 1)));
            EXPECT_EQ(cap->StopCapture(), 0);
        }
        EXPECT_EQ(bad.load(), 0);
        // Stopped from inside the callback.
        cb->stopAt = cb->pairs + 2;
        cb->onStop = [&] { EXPECT_EQ(cap->StopCapture(), 0); };
        ASSERT_EQ(cap->StartCapture(cb.get()), 0);
        EXPECT_TRUE(cb->WaitFor(cb->pairs, cb->stopAt));
        auto* camera = dynamic_cast<IQxTavixDevice*>(cam.device.get());
        for (int i = 0; i < 500 && camera->IsCapturing(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(camera->IsCapturing());
        cap.reset();
        EXPECT_EQ(QxLv_CloseDevice(cam.handle), 0);
    }
}

// Each receiver stops its stream from inside its first delivery while this
// thread restarts the capture with the next receiver as soon as the device
// lets it (the device's stop returns 10 ms after the stream has ended, so the
// restart always comes in before the rest of the stop): the rest of the stop
// leaves the new stream alone (it delivers, and the last stop ends it).
TEST_F(BoardCapture, ConcurrencyRestartWhileTheReceiverStopsFromInside) {
    struct SCase {
        const char* what;
        uint32_t flags;
        const char* key;
        const char* env;
        const char* scene;
        bool pairs;  // image pairs (camera), else the board's results
    };
    const SCase cases[] = {
        {"board results", 0x1, "NUBRA-STUB", "QX_NUBRA_STUB_SCENE", "period_ms=1;stop_delay_ms=10", false},
        {"camera pairs pulled", 0x8, "SMART-STUB", "QX_TAVIX_STUB_SCENE", "callback=0;period_ms=1;stop_delay_ms=10",
         true},
        {"camera pairs pushed", 0x8, "SMART-STUB", "QX_TAVIX_STUB_SCENE", "callback=1;period_ms=1;stop_delay_ms=10",
         true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        setenv(c.env, c.scene, 1);
        SQxOpened opened = OpenByKey(c.flags, c.key);
        ASSERT_TRUE(opened.device);
        CQxRef<IQxDataCapture> cap;
        ASSERT_TRUE(c.pairs ? QxCreateTavixDataCapture(opened.device.get(), cap.put())
                            : QxCreateNubraDataCapture(opened.device.get(), cap.put()));
        auto start = [&](CQxCounting* cb) {
            return c.pairs ? cap->StartCapture(cb) : cap->StartDetect(keDetectType_Rebar, cb, nullptr);
        };
        auto stop = [&] { return c.pairs ? cap->StopCapture() : cap->StopDetect(); };
        // Makes a receiver that stops the stream at its first delivery. Its onStop refers to stop,
        // and through it to cap, which both outlive the loop over the rounds.
        auto receiver = [&] {
            CQxRef<CQxCounting> cb(new CQxCounting());
            cb->stopAt = 1;
            cb->onStop = [&] { EXPECT_EQ(stop(), 0); };
            return cb;
        };
        CQxRef<CQxCounting> cb = receiver();
        ASSERT_EQ(start(cb.get()), 0);
        for (int round = 0; round < 40; ++round) {
            CQxRef<CQxCounting> next = receiver();
            // Until the previous receiver's stop has let the device go, start is refused; it is
            // tried again at once, for up to 10 seconds, so that the restart falls into the stop
            // that is still running.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int rc = -1;
            while ((rc = start(next.get())) != 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            ASSERT_EQ(rc, 0) << round;
            ASSERT_TRUE(next->WaitFor(c.pairs ? next->pairs : next->results, 1, 10000)) << round;
            cb = next;
        }
        // The last receiver stopped its stream; the device streams no more.
        const bool idle = [&] {
            // Up to 5000 times 2 ms, ten seconds: the last WaitFor returns at the first delivery,
            // before the stop made from it need have finished.
            for (int i = 0; i < 5000; ++i) {
                const bool busy = c.pairs ? dynamic_cast<IQxTavixDevice*>(opened.device.get())->IsCapturing()
                                          : dynamic_cast<IQxNubraDevice*>(opened.device.get())->IsCapturing();
                if (!busy) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return false;
        }();
        EXPECT_TRUE(idle);
        cap.reset();
        EXPECT_EQ(QxLv_CloseDevice(opened.handle), 0);
    }
}

}  // namespace
