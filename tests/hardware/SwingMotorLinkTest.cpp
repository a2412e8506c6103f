// The swing motor of a real opened sensor against the simulated motor
// controller (127.42.1.0/24 belongs to these tests): the message bytes, the
// shared sequence byte, retries that resend the same bytes, replies of
// another request dropped, each fault of the link as a case, and the dust
// cover moving.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/QxTestDeviceInfo.h"
#include "device/QxDeviceTestFakes.h"
#include "device/QxXilinxLumoDevice.h"
#include "hardware/QxXilinxDevSwingMotorDevice.h"
#include "hardware/QxXilinxHardwareObjects.h"
#include "kernel/QxClock.h"
#include "sim/QxSimMotor.h"
#include "sim/QxSimSensor.h"

namespace {

using qxsim::MotorState;
using Bytes = std::vector<uint8_t>;

// The wire code goes to byte 6 and the value, low byte first, to bytes 10 to 13: 500 is 0x1F4 and
// so reads F4 01 00 00.
TEST(SwingMessage, BytesOfTheValueAndByteForms) {
    uint8_t m[QxSwingMessage::kiMessageSize];
    QxSwingMessage::Build(keSwingMotorCommand_SetLaserLight, 500, m);
    const uint8_t golden[] = {0, 0, 0, 0, 0x01, 0, 0x03, 0, 0x14, 0, 0xF4, 0x01, 0, 0};
    EXPECT_EQ(0, std::memcmp(m, golden, sizeof golden));
    QxSwingMessage::Build(keSwingMotorCommand_GetCurPos, QxSwingMessage::kiNoValue, m);
    // m still held the 500 of the call before, so these zeros show that Build overwrites the value
    // field even when there is no value.
    for (int i = 10; i < 14; ++i) EXPECT_EQ(m[i], 0) << i;
    EXPECT_EQ(m[6], 18);
    // The payload is rounded up to a multiple of four and ten bytes are added: 5 becomes 8 and
    // gives 18, 36 stays as it is and gives 46.
    EXPECT_EQ(QxSwingMessage::ByteFormSize(5), 18u);
    EXPECT_EQ(QxSwingMessage::ByteFormSize(36), 46u);
    EXPECT_EQ(QxSwingMessage::Next(7), 8);
    // After 254 comes 1, so neither 255 nor 0 is handed out.
    EXPECT_EQ(QxSwingMessage::Next(254), 1);
    // Wire code 76 does not occur; the last row carries 77.
    for (const auto& r : c_sSwingMotorCommand) EXPECT_NE(r.nWireCode, 76);
    EXPECT_EQ(c_sSwingMotorCommand[keSwingMotorCommand_QueryMotorZero].nWireCode, 77);
}

// A test calls Open first, with a host number of its own; until then sim, dev, pool and motor are
// null. The simulator's motor state is read and changed under the model's lock, which Motor and
// Messages take for the test.
class SwingMotorSim : public ::testing::Test {
protected:
    // host becomes the last part of the address: the plain tests use 1 to 5 and the fault cases 10
    // to 19, so no two share one. A failed ASSERT leaves Open early with some members still null,
    // which TearDown allows for.
    void Open(int host, const std::function<void(MotorState&)>& setup = {}) {
        qxsim::SimConfig cfg;
        cfg.ip = "127.42.1." + std::to_string(host);
        cfg.rate = 0;
        cfg.points = 16;
        cfg.capabilityExtra = qxsim::kCapSwingMotor;
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        // setup runs before Start, so the open sequence already meets the changed state. The lock
        // ends with this block.
        if (setup) {
            auto lk = sim->Model().Lock();
            setup(sim->Model().State<MotorState>());
        }
        ASSERT_TRUE(sim->Start());
        ASSERT_TRUE(QxCreateRandomMemPool(60.0, &pool));
        // Has to be in place before the device is created and opened. It is set through a static
        // call and would outlast the test, so TearDown takes it back.
        QxDeviceServices::SetHardwareFactory(QxGetXilinxHardwareFactory());
        blocks.Install();
        SQxLvEyeDeviceInfoEx info = qxtest::LumotrixInfo(cfg.ip.c_str());
        ASSERT_TRUE(CQxXilinxLumoDevice::CreateInstance(nullptr, pool, &info, &dev));
        ASSERT_EQ(dev->Open(nullptr), 0);
        ASSERT_TRUE(dev->QuerySwingDevice(&motor));
        ASSERT_NE(motor, nullptr);
        // The open sequence sends messages of its own; dropping them lets the tests count from
        // zero.
        Clear();
    }
    // gtest runs this after a failed Open too, hence the checks of dev and sim. The motor is
    // released before its device is closed, the pool after the device, and the simulator stops
    // once the device is gone.
    void TearDown() override {
        QxClock::SetSource(nullptr);
        QxClock::SetTimeScale(1.0);
        QxSafeRelease(&motor);
        if (dev) dev->Close();
        QxSafeRelease(&dev);
        QxSafeRelease(&pool);
        if (sim) sim->Stop();
        QxDeviceServices::SetHardwareFactory(nullptr);
        qxtest::CTestBlockFactory::Uninstall();
    }
    template <class F>
    auto Motor(F&& f) {
        // The lock is held while f runs and released on return. Plain auto as the return type
        // means that even a reference from f comes back as a copy, which can be read without the
        // lock.
        auto lk = sim->Model().Lock();
        return f(sim->Model().State<MotorState>());
    }
    void Clear() {
        Motor([](MotorState& s) { return s.messages.clear(), 0; });
    }
    std::vector<qxsim::MotorMessage> Messages(uint8_t wire) {
        // Copies the matching messages in the order the simulator keeps them, so the caller can go
        // through them without the lock.
        return Motor([wire](MotorState& s) {
            std::vector<qxsim::MotorMessage> out;
            for (const auto& m : s.messages)
                if (m.wire == wire) out.push_back(m);
            return out;
        });
    }
    // The cast adds no reference: the result lives as long as motor does and must not be released
    // on its own.
    IQxSwingMotorDebugInterface* Debug() { return dynamic_cast<IQxSwingMotorDebugInterface*>(motor); }
    IQxSwingMotorCoverInterface* Cover() { return dynamic_cast<IQxSwingMotorCoverInterface*>(motor); }

    std::unique_ptr<qxsim::SimSensor> sim;
    IQxRandomMemBlockPool* pool = nullptr;
    qxtest::CTestBlockFactory blocks;
    CQxXilinxLumoDevice* dev = nullptr;
    IQxSwingMotorDevice* motor = nullptr;
};

// What the open sequence learnt from the controller.
TEST_F(SwingMotorSim, OpenReadsTheControllerAndClosesTheCover) {
    // Starting with an open cover gives the check of coverOpen below its meaning: the open
    // sequence has to close it.
    Open(1, [](MotorState& s) { s.coverOpen = true; });
    SQxSwingMotorDevInfo info{};
    ASSERT_EQ(motor->GetSwingMotorInfo(info), 0);
    EXPECT_EQ(info.nSensorMaxAngle, 75);
    EXPECT_EQ(info.nMotorMaxAngle, 60);
    EXPECT_EQ(info.nStartAngle, 10);
    EXPECT_EQ(info.nEndAngle, 50);
    EXPECT_EQ(info.nMinAngleSpeed, 1);  // 14 pulses at factor 10, rounded
    EXPECT_EQ(info.nStopAngle, 30);     // half the motor's maximum without a stored one
    EXPECT_FLOAT_EQ(info.fEndAngleThres, 5.0f);
    EXPECT_EQ(motor->GetSwingVersionCode(), 320);
    EXPECT_EQ(Cover()->IsSupport(), 1);
    EXPECT_FALSE(Motor([](MotorState& s) { return s.coverOpen; }));
    // Resting at the stop angle: 300 tenths, hundredths on this firmware.
    int code = 1;
    EXPECT_EQ(motor->GetCurPos(&code), 300);
    EXPECT_EQ(code, 0);
    EXPECT_FLOAT_EQ(motor->GetCurAngle(&code), 30.0f);
}

// Every sender takes the next number of one counter; it runs 1..254.
TEST_F(SwingMotorSim, SequenceRunsOneTo254AcrossSenders) {
    Open(2);
    // 300 calls are more than the 254 numbers, so the counter wraps at least once wherever Open
    // left it.
    for (int i = 0; i < 300; ++i) {
        // Starts as a non-zero code, so a getter that does not write it fails the check below.
        int code = 1;
        if (i % 2)
            motor->GetLaserLight(&code);
        else
            code = motor->EnableFlash(1);
        ASSERT_EQ(code, 0) << i;
    }
    const auto all = Motor([](MotorState& s) { return s.messages; });
    // Exactly one message for each call: a retry would repeat its number and break the comparison
    // of neighbours.
    ASSERT_EQ(all.size(), 300u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_GE(all[i].sequence, 1);
        EXPECT_LE(all[i].sequence, 254);
        // Compared with the neighbour and not with i + 1, because the counter does not start
        // afresh after Open.
        if (i) {
            EXPECT_EQ(all[i].sequence, QxSwingMessage::Next(all[i - 1].sequence)) << i;
        }
    }
}

// The faults of the link, each as a case: what the operation answers and how
// many messages of its wire code the controller saw (a retry is the same
// bytes, sequence byte included).
struct SQxLinkCase {
    const char* name;
    // Applied after Open, so the open sequence itself runs without the fault.
    std::function<void(MotorState&)> fault;
    std::function<int(IQxSwingMotorDevice*)> op;
    // The code whose messages are counted. It need not be the one op sends first: the refused
    // update counts 50, the end of the transfer, to show that it is absent.
    uint8_t wire;
    int expected;
    // 0 means that the operation gave up before this command went out.
    size_t messages;
};

// The int is both the offset of the host address and the number in the test's name, so it has to
// be unique among the cases.
class SwingLinkFaults : public SwingMotorSim, public ::testing::WithParamInterface<std::pair<int, SQxLinkCase>> {};

TEST_P(SwingLinkFaults, AnswerAndMessages) {
    // Named members, not a structured binding: clang 14 cannot capture one in a lambda.
    const int host = GetParam().first;
    const SQxLinkCase& c = GetParam().second;
    Open(10 + host);
    // Shortens the waits for silent answers and for a busy motor. It is installed after Open,
    // which runs at normal speed.
    CQxScaledClock clock(200);
    QxClock::SetSource(&clock);
    QxClock::SetTimeScale(200);
    Motor([&](MotorState& s) { return c.fault(s), 0; });
    EXPECT_EQ(c.op(motor), c.expected) << c.name;
    const auto sent = Messages(c.wire);
    // 0 is a valid expectation; the loop below is then empty and sent[0] is not touched.
    ASSERT_EQ(sent.size(), c.messages) << c.name;
    const bool retried = c.wire != 49;  // chunks are messages of their own
    for (const auto& m : sent) {
        if (!retried) break;
        EXPECT_EQ(m.sequence, sent[0].sequence) << c.name << ": a retry resends the same bytes";
        EXPECT_EQ(m.value, sent[0].value) << c.name;
    }
}

// Folds the error code and the level into one int, so a case can expect either: 321 when the read
// works, the error code when it does not.
int LaserLevel(IQxSwingMotorDevice* m) {
    int code = 1;
    const uint32_t v = m->GetLaserLight(&code);
    return code != 0 ? code : int(v);
}
int UpdateFile(IQxSwingMotorDevice* m) {
    // Tests of this binary run side by side in one directory: each one writes a file of its own.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string("swing-link-update-") + test->test_suite_name() + "-" + test->name() + ".bin";
    std::string file;
    // Names of parameterised tests contain slashes, such as AnswerAndMessages/Case4, which a path
    // would take for directories; each becomes an underscore.
    for (char ch : name) file += (ch == '/') ? '_' : ch;
    const char* path = file.c_str();
    FILE* f = fopen(path, "wb");
    // Differs from 0, so a file that could not be created does not pass for a good update.
    if (!f) return -12345;
    // 65 bytes make two full chunks of 32 and one of a single byte, which brings in the padded
    // last chunk.
    const Bytes b(65, 0x5A);
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
    const int rc = dynamic_cast<IQxSwingMotorDebugInterface*>(m)->Update(path);
    // Removed before the result is judged, so a failing case leaves no file behind.
    std::remove(path);
    return rc;
}

// The count tells how far an operation got. One silent answer gives 2 messages, the second one
// answered; three silent answers give 3, after which the link gives up. A reply with a wrong
// sequence costs one attempt in the same way. A busy motor or an encoder error gives 0, because
// the command itself is not sent, while the status bit 0x40 lets it through once. A stop time of
// 499 is refused before sending; 600 passes that check and then meets the busy motor.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwingLinkFaults,
    ::testing::Values(
        std::pair{0, SQxLinkCase{"one silent answer is retried", [](MotorState& s) { s.noAnswer = 1, s.faultWire = 3; },
                                 [](IQxSwingMotorDevice* m) { return m->SetLaserLight(300); }, 3, 0, 2}},
        std::pair{1, SQxLinkCase{"three silent answers end it", [](MotorState& s) { s.noAnswer = 3, s.faultWire = 3; },
                                 [](IQxSwingMotorDevice* m) { return m->SetLaserLight(300); }, 3,
                                 qxsim::kSimMotorNoAnswer, 3}},
        std::pair{2,
                  SQxLinkCase{"a reply of another request is dropped",
                              [](MotorState& s) { s.laserLevel = 321, s.wrongSequence = 1; }, LaserLevel, 30, 321, 2}},
        std::pair{3, SQxLinkCase{"only replies of other requests", [](MotorState& s) { s.wrongSequence = 3; },
                                 LaserLevel, 30, keErrorCode_CommandTimeout, 3}},
        std::pair{4,
                  SQxLinkCase{"a refused chunk ends the update without its end", [](MotorState& s) { s.badChunk = 1; },
                              UpdateFile, 50, keErrorCode_DataVerifyFailed, 0}},
        std::pair{5, SQxLinkCase{"a whole update ends with its check", [](MotorState&) {}, UpdateFile, 49, 0, 3}},
        std::pair{6, SQxLinkCase{"a motor that stays busy", [](MotorState& s) { s.stayBusy = true; },
                                 [](IQxSwingMotorDevice* m) { return m->SetStopTime(600); }, 34,
                                 keErrorCode_SwingWaitTimeout, 0}},
        std::pair{7, SQxLinkCase{"an encoder error", [](MotorState& s) { s.statusBits = 0x4; },
                                 [](IQxSwingMotorDevice* m) { return m->SetZeroPos(); }, 10,
                                 keErrorCode_SwingEncoderError, 0}},
        std::pair{8, SQxLinkCase{"a motor error goes on without waiting", [](MotorState& s) { s.statusBits = 0x40; },
                                 [](IQxSwingMotorDevice* m) { return m->SetZeroPos(); }, 10, 0, 1}},
        std::pair{
            9, SQxLinkCase{"a short stop time sends nothing", [](MotorState&) {},
                           [](IQxSwingMotorDevice* m) { return m->SetStopTime(499); }, 34, keErrorCode_OutOfRange, 0}}),
    [](const auto& info) { return "Case" + std::to_string(info.param.first); });

TEST_F(SwingMotorSim, UpdateSendsChunksWithTheirChecks) {
    Open(3);
    ASSERT_EQ(UpdateFile(motor), 0);
    const auto chunks = Messages(49);
    ASSERT_EQ(chunks.size(), 3u);  // 32, 32 and 1 byte
    // 36 is 4 + 32: four bytes stand in front of the chunk's data.
    EXPECT_EQ(chunks[0].bytes.size(), 36u);
    EXPECT_EQ(chunks[2].bytes.size(), 8u);  // 4 + 1 padded to a multiple of four
    // Exactly 65 bytes arrive, so the padding of the last chunk is not taken for data.
    EXPECT_TRUE(Motor([](MotorState& s) { return s.transferEnded && s.transfer == Bytes(65, 0x5A); }));
}

TEST_F(SwingMotorSim, TestSelfReadsBackWhatItSent) {
    Open(4);
    Bytes b(150);
    // Steps of 7 modulo 256 repeat after 256 bytes, so all 150 differ and a block read back from
    // the wrong place would not match.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7);
    EXPECT_EQ(Debug()->TestSelf(b.data(), uint32_t(b.size())), 0);
    EXPECT_EQ(Messages(52).size(), 3u);  // 64 + 64 + 22 bytes read back
    EXPECT_EQ(Messages(50).size(), 0u);  // no end of transfer
    unsigned char log[8] = {};
    uint32_t n = sizeof log;
    Motor([](MotorState& s) { return s.transferSize = 0, 0; });
    ASSERT_EQ(Debug()->ReadSwingDevLog(log, &n), 0);
    EXPECT_EQ(n, 20u);  // the whole log's length; 8 bytes copied
    EXPECT_EQ(0, std::memcmp(log, "swing co", 8));
}

TEST_F(SwingMotorSim, DustCoverOpensAndCloses) {
    Open(5);
    ASSERT_EQ(Cover()->OpenCover(), 0);
    EXPECT_TRUE(Motor([](MotorState& s) { return s.coverOpen; }));
    ASSERT_EQ(Cover()->CloseCover(), 0);
    EXPECT_FALSE(Motor([](MotorState& s) { return s.coverOpen; }));
    bool on = true;
    EXPECT_EQ(Cover()->IsEnableCover(on), 0);
    EXPECT_FALSE(on);  // always written
    ASSERT_EQ(Cover()->EnableCover(1), 0);
    EXPECT_EQ(Cover()->IsEnableCover(on), 0);
    EXPECT_TRUE(on);
    // For the round, 0 and -101 are refused while -100 below still passes.
    EXPECT_EQ(Cover()->SetOpenCoverRound(0), keErrorCode_NullData);
    EXPECT_EQ(Cover()->SetOpenCoverRound(-101), keErrorCode_NullData);
    EXPECT_EQ(Cover()->SetDustOpenAngle(101), keErrorCode_NullData);
    ASSERT_EQ(Cover()->SetOpenCoverRound(-100), 0);
    // -100 travels as a 32-bit two's complement number: 4294967296 - 100 is 0xFFFFFF9C.
    EXPECT_EQ(Messages(67).back().value, 0xFFFFFF9Cu);
    char round = 0;
    ASSERT_EQ(Cover()->GetOpenCoverRound(round), 0);
    // Both sides are char, so the comparison holds whether or not char is signed on the platform.
    EXPECT_EQ(round, char(-100));
    // The cover's own answer on cover firmware.
    Motor([](MotorState& s) { return s.closeCoverOffset = 256, 0; });
    // 7 is a marker: with the error the output has to stay as it was.
    int16_t offset = 7;
    EXPECT_EQ(Cover()->GetCloseCoverOffset(offset), keErrorCode_CoverFault256);
    EXPECT_EQ(offset, 7);
}

}  // namespace
