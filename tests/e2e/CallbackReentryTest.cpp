// Calls back into the library from inside its callbacks: stop, close,
// end-detect and destroy, each from the line, image, status and multi-device
// line callbacks, through the public header against simulated sensors
// (127.93.N.x, N per case). Every call returns, the callback's own stream
// delivers nothing once the call has returned, and the caller's thread can
// then tear everything down without hanging.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "E2EUtil.h"
#include "common/QxTestFiles.h"
#include "common/QxTestWait.h"
#include "QxLvDetect.h"
#include "sim/QxSimSensor.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class ECb { Line, Image, Status, MulDevLine };
enum class EOp { Stop, Close, EndDetect, Destroy };
struct SCase {
    ECb cb;
    EOp op;
};

struct SState {
    SCase c{};
    void* handle = nullptr;
    QxLvMulDevHandle mul = nullptr;
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    std::atomic<int> rc{1};
    std::atomic<int> after{0};  // callbacks of the same kind begun after the call returned
};

int DoOp(SState* s) {
    switch (s->c.op) {
        case EOp::Stop:
            if (s->c.cb == ECb::Image) return QxLv_StopCapture(s->handle);
            if (s->c.cb == ECb::MulDevLine) return QxLv_StopMulDeviceAutoDetect(s->mul);
            return QxLv_StopAutoDetect(s->handle);
        case EOp::Close:
            return QxLv_CloseDevice(s->handle);
        case EOp::EndDetect:
            if (s->c.cb == ECb::MulDevLine) {
                QxLvMulDevHandle h = s->mul;
                return QxLv_EndMultiDeviceDetectLaser(&h);
            }
            QxLv_EndDetectLaser(s->handle);
            return 0;
        case EOp::Destroy:
            QxLv_Destroy();
            return 0;
    }
    return -1;
}

void OnAny(SState* s) {
    if (s->calls++ == 0) {
        s->rc = DoOp(s);
        s->done = true;
    } else if (s->done) {
        ++s->after;
    }
}

int OnLine(EQxResultDataType, SQxLaserLineData*, void* user) {
    auto* s = static_cast<SState*>(user);
    if (s->c.cb == ECb::Line || s->c.cb == ECb::MulDevLine) OnAny(s);
    return 0;
}
int OnFrame(SQxLvImageData*, SQxLvImageData*, SQxLvImageData*, const SQxOutputFrameProps*, void* user) {
    OnAny(static_cast<SState*>(user));
    return 0;
}
int OnStatus(EQxDeviceWorkStatus status, void* user) {
    if (status == keDeviceWorkStatus_CheckError) OnAny(static_cast<SState*>(user));
    return 0;
}

class CallbackReentry : public ::testing::TestWithParam<SCase> {
protected:
    void SetUp() override {
        m_work = std::make_unique<qxtest::CQxWorkDir>("qxlv-reentry");
        alarm(120);  // a hang fails the case instead of the whole run
    }
    void TearDown() override {
        // The caller's own thread tears down whatever is left; none of it may hang.
        if (m_state.mul) QxLv_EndMultiDeviceDetectLaser(&m_state.mul);
        for (void* h : m_handles) {
            QxLv_StopAutoDetect(h);
            QxLv_EndDetectLaser(h);
            QxLv_CloseDevice(h);
        }
        QxLv_Destroy();
        for (auto& s : m_sims) s->Stop();
        alarm(0);
        m_work.reset();
    }
    // Starts `count` simulated sensors and opens them.
    void OpenSensors(int net, int count, bool images) {
        FILE* f = fopen("DeviceList.ini", "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "[Global]\nDeviceCount=%d\n", count);
        for (int i = 0; i < count; ++i) {
            qxsim::SimConfig cfg;
            cfg.ip = "127.93." + std::to_string(net) + "." + std::to_string(i + 2);
            cfg.rate = 300;
            cfg.points = 64;
            cfg.images = images;
            m_sims.push_back(std::make_unique<qxsim::SimSensor>(cfg));
            ASSERT_TRUE(m_sims.back()->Start()) << cfg.ip;
            if (count > 1) {  // a group: sensor i at place i, the first the master
                qxsim::MulDevRecord rec;
                rec.index = i;
                rec.order = i;
                m_sims.back()->SetMulDevRecord(rec);
            }
            fprintf(f, "Device%d=%s\n", i, cfg.ip.c_str());
        }
        fclose(f);
        SQxLvNubraInfo found[8]{};
        qxe2e::InitAndFind(count, found);
        if (HasFatalFailure()) return;
        for (int i = 0; i < count; ++i) {
            int err = 0;
            m_handles.push_back(QxLv_OpenDevice(&found[i], nullptr, &err));
            ASSERT_NE(m_handles.back(), nullptr) << err;
        }
    }

    std::unique_ptr<qxtest::CQxWorkDir> m_work;
    std::vector<std::unique_ptr<qxsim::SimSensor>> m_sims;
    std::vector<void*> m_handles;
    SState m_state;
};

TEST_P(CallbackReentry, ConcurrencyCallFromInsideACallbackReturnsAndNeverHangs) {
    const SCase c = GetParam();
    m_state.c = c;
    const int net = int(c.cb) * 4 + int(c.op) + 1;
    OpenSensors(net, c.cb == ECb::MulDevLine ? 2 : 1, c.cb == ECb::Image);
    if (HasFatalFailure()) return;
    m_state.handle = m_handles[0];
    switch (c.cb) {
        case ECb::Line:
        case ECb::Status:
            ASSERT_EQ(QxLv_BeginDetectLaser(m_state.handle), 0);
            if (c.cb == ECb::Status) {
                ASSERT_EQ(QxLv_SetDeviceStatusNotify(m_state.handle, OnStatus, &m_state), 0);
            }
            ASSERT_EQ(QxLv_StartAutoDetectEx(m_state.handle, keResultDataType_Position, 0, OnLine, &m_state), 0);
            if (c.cb == ECb::Status) {
                ASSERT_TRUE(qxtest::WaitUntil([&] { return m_sims[0]->FramesSent() > 5; }));
                // A check-error push: the status arrives on the thread that reads the sensor.
                ASSERT_TRUE(m_sims[0]->PushKind(10003, qxsim::Bytes(8, 0)));
            }
            break;
        case ECb::Image:
            ASSERT_EQ(QxLv_StartCapture(m_state.handle, OnFrame, &m_state), 0);
            break;
        case ECb::MulDevLine: {
            int code = 1;
            m_state.mul = QxLv_BeginMultiDeviceDetectLaser(m_handles.data(), 2, &code);
            ASSERT_NE(m_state.mul, nullptr) << code;
            ASSERT_EQ(QxLv_StartMulDeviceAutoDetectEx(m_state.mul, keResultDataType_Position, OnLine, &m_state), 0);
            break;
        }
    }
    ASSERT_TRUE(qxtest::WaitUntil([&] { return m_state.done.load(); }, 10000)) << "the callback's call never returned";
    const int rc = m_state.rc;
    // What each call answers from a callback (see the header).
    if (c.op == EOp::Stop && c.cb == ECb::Status) {
        EXPECT_TRUE(rc == 0 || rc == keErrorCode_Busy) << rc;  // unconfirmed by the sensor
    } else {
        EXPECT_EQ(rc, 0);
    }
    // Stop, close and end-detect end the callback's own stream when it
    // returns. Destroy, and closing one sensor of a group, end the rest once
    // the deferred teardown has run. End-detect leaves an image capture be.
    if (c.cb != ECb::Status && !(c.cb == ECb::Image && c.op == EOp::EndDetect)) {
        const bool eventually = c.op == EOp::Destroy || (c.cb == ECb::MulDevLine && c.op == EOp::Close);
        if (eventually) {
            EXPECT_TRUE(qxtest::WaitUntil([&] {
                const int before = m_state.after;
                std::this_thread::sleep_for(100ms);
                return m_state.after.load() == before;
            })) << "callbacks go on";
        } else {
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(m_state.after.load(), 0) << "callbacks after the call returned";
        }
    }
    // The handle is stale after close and destroy.
    if (c.op == EOp::Close || c.op == EOp::Destroy) {
        EXPECT_NE(QxLv_BeginDetectLaser(m_state.handle), 0);
        if (c.op == EOp::Destroy) m_state.mul = nullptr;  // gone with the library
        if (c.op == EOp::Close) m_handles.erase(m_handles.begin());
    }
    if (c.op == EOp::Destroy) m_handles.clear();
    if (c.op == EOp::EndDetect && c.cb == ECb::MulDevLine) m_state.mul = nullptr;
}

std::vector<SCase> AllCases() {
    std::vector<SCase> v;
    for (ECb cb : {ECb::Line, ECb::Image, ECb::Status, ECb::MulDevLine})
        for (EOp op : {EOp::Stop, EOp::Close, EOp::EndDetect, EOp::Destroy}) v.push_back({cb, op});
    return v;
}

std::string CaseName(const ::testing::TestParamInfo<SCase>& i) {
    static const char* cbs[] = {"Line", "Image", "Status", "MulDevLine"};
    static const char* ops[] = {"Stop", "Close", "EndDetect", "Destroy"};
    return std::string(ops[int(i.param.op)]) + "From" + cbs[int(i.param.cb)];
}

INSTANTIATE_TEST_SUITE_P(Table, CallbackReentry, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
