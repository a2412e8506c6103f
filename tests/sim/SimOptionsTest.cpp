// The options of qxlv-sim: the parser as a table of command lines, --help
// naming every option, and one group scenario run as a child process (its
// sensors on 127.3.65.x), and the swing motor switch of a running program.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/QxSimMotor.h"
#include "sim/QxSimOptions.h"

using namespace qxsim;

namespace {

// One row of the command line table. The test calls check just for rows that parse, so a row with
// ok set to true must carry one: calling an empty std::function throws. Refused rows pass nullptr.
struct OptionCase {
    const char* name;
    std::vector<const char*> args;
    bool ok;
    std::function<bool(const SimOptions&)> check;
};

// Puts a program name in front of args, because ParseSimOptions takes a count and an array in the
// shape main receives them, with the first option at index 1.
bool Parse(const std::vector<const char*>& args, SimOptions& o, std::string& error) {
    std::vector<const char*> argv = {"qxlv-sim"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ParseSimOptions(int(argv.size()), argv.data(), o, error);
}

// Row names become gtest test names, so each has to be unique and made of letters, digits or
// underscores.
std::vector<OptionCase> OptionCases() {
    return {
        {"Defaults",
         {"--ip", "127.0.0.2"},
         true,
         [](const SimOptions& o) {
             // Without --group the field stays 0, yet SimGroupConfigs still yields one config. The
             // motor tests below rely on that when they take element 0.
             return o.sensor.ip == "127.0.0.2" && o.sensor.rate == 1000 && o.sensor.erasedValue == 0xFF &&
                    o.group == 0 && o.frameFaults.empty() && SimGroupConfigs(o).size() == 1;
         }},
        {"StreamShape",
         {"--ip", "127.0.0.2", "--rate", "max", "--points", "512", "--scene", "flat", "--delta", "--single-eye",
          "--images", "--broadcast"},
         true,
         [](const SimOptions& o) {
             // The word max turns into a negative rate. A typed -5 is refused in the NegativeRate
             // row, so the sign can't be entered as a number.
             return o.sensor.rate < 0 && o.sensor.points == 512 && o.sensor.scene == SceneKind::Flat &&
                    o.sensor.delta && o.sensor.singleEye && o.sensor.images && o.sensor.udpBroadcast;
         }},
        {"ErasedZero",
         {"--ip", "127.0.0.2", "--erased", "0x00"},
         true,
         [](const SimOptions& o) { return o.sensor.erasedValue == 0; }},
        {"ErasedFF",
         {"--ip", "127.0.0.2", "--erased", "0xFF"},
         true,
         [](const SimOptions& o) { return o.sensor.erasedValue == 0xFF; }},
        {"ErasedOther", {"--ip", "127.0.0.2", "--erased", "0x5a"}, false, nullptr},
        {"ScanEnds",
         {"--ip", "127.0.0.2", "--scan-frames", "100", "--stop-after-scan"},
         true,
         [](const SimOptions& o) { return o.sensor.scanFrames == 100 && o.sensor.stopAfterScan; }},
        {"StopWithoutScan", {"--ip", "127.0.0.2", "--stop-after-scan"}, false, nullptr},
        {"Group",
         {"--ip", "127.0.0.254", "--group", "3", "--group-step", "50"},
         true,
         [](const SimOptions& o) {
             const auto c = SimGroupConfigs(o);
             // Member 2 at a step of 50 is shifted by 2 * 50 = 100, kept in matrix[7], the element
             // that the group test below reads as ty.
             const MulDevRecord r = SimGroupRecord(o, 2);
             return c.size() == 3 && c[0].ip == "127.0.0.254" && c[1].ip == "127.0.0.255" && c[2].ip == "127.0.1.0" &&
                    r.index == 2 && r.order == 2 && r.matrix[7] == 100.0 && r.matrix[0] == 1.0;
         }},
        {"GroupLeavesLoopback", {"--ip", "127.255.255.254", "--group", "3"}, false, nullptr},
        {"GroupTooLarge", {"--ip", "127.0.0.2", "--group", "65"}, false, nullptr},
        {"FrameFaults",
         {"--ip", "127.0.0.2", "--drop-frame", "5", "--lose-frame", "10-12", "--delay-frame", "20:3"},
         true,
         [](const SimOptions& o) {
             // A range becomes one fault per frame, in command line order: 5, then 10, 11 and 12,
             // then 20, five entries in all. For the delay, the number after the colon lands in
             // arg.
             const auto& f = o.frameFaults;
             return f.size() == 5 && f[0].frameId == 5 && f[0].kind == FrameFault::Drop && f[1].frameId == 10 &&
                    f[3].frameId == 12 && f[3].kind == FrameFault::Lose && f[4].frameId == 20 &&
                    f[4].kind == FrameFault::Hold && f[4].arg == 3;
         }},
        {"BackwardRange", {"--ip", "127.0.0.2", "--drop-frame", "9-3"}, false, nullptr},
        // flash write faults
        {"FlashFault",
         {"--ip", "127.0.0.2", "--flash-fault", "torn:3"},
         true,
         [](const SimOptions& o) {
             // The value splits at the colon into a kind and a step. Steps count from 1, as the
             // refused refuse:0 row shows.
             return o.flashFault && o.flashWriteFault.action == FlashWriteFault::Torn && o.flashWriteFault.step == 3;
         }},
        {"FlashFaultUnknownKind", {"--ip", "127.0.0.2", "--flash-fault", "melt:3"}, false, nullptr},
        {"FlashFaultStepZero", {"--ip", "127.0.0.2", "--flash-fault", "refuse:0"}, false, nullptr},
        {"Answers",
         {"--ip", "127.0.0.2", "--reply-delay", "250", "--silent-heartbeat", "--hang-after", "1.5"},
         true,
         [](const SimOptions& o) { return o.replyDelayMs == 250 && o.silentHeartbeat && o.hangAfterSeconds == 1.5; }},
        {"SwingMotor",
         {"--ip", "127.0.0.2", "--swing-motor"},
         true,
         [](const SimOptions& o) {
             // The switch alone sets both capability bits and leaves the faults at zero; a fault
             // has to be asked for by its own option.
             const SimMotorFaults& f = o.motorFaults;
             return o.swingMotor && (o.sensor.capabilityExtra & kCapSwingMotor) &&
                    (o.sensor.capabilityExtra & kCapSwingAngle) && !f.noAnswer && !f.wrongSequence && !f.badChunk &&
                    !f.wire && !f.stayBusy && !f.statusBits;
         }},
        {"MotorFaults",
         {"--ip", "127.0.0.2", "--swing-motor", "--motor-no-answer", "3", "--motor-fault-wire", "18",
          "--motor-wrong-sequence", "2", "--motor-bad-chunk", "1", "--motor-stay-busy", "--motor-status", "0x4"},
         true,
         [](const SimOptions& o) {
             // Decimal and hexadecimal values are both taken: 18 for the wire, 0x4 for the status
             // bits. The refused rows that follow show that these options need --swing-motor and
             // that a count or wire of 0 is an error.
             const SimMotorFaults& f = o.motorFaults;
             return f.noAnswer == 3 && f.wire == 18 && f.wrongSequence == 2 && f.badChunk == 1 && f.stayBusy &&
                    f.statusBits == 4;
         }},
        {"MotorFaultWithoutMotor", {"--ip", "127.0.0.2", "--motor-no-answer", "1"}, false, nullptr},
        {"MotorNoCount", {"--ip", "127.0.0.2", "--swing-motor", "--motor-no-answer", "0"}, false, nullptr},
        {"MotorWireZero", {"--ip", "127.0.0.2", "--swing-motor", "--motor-fault-wire", "0"}, false, nullptr},
        {"Help", {"--help"}, true, [](const SimOptions& o) { return o.help; }},
        {"NoIp", {"--rate", "10"}, false, nullptr},
        {"NotLoopback", {"--ip", "10.0.0.2"}, false, nullptr},
        {"Unknown", {"--ip", "127.0.0.2", "--colour"}, false, nullptr},
        {"MissingValue", {"--ip", "127.0.0.2", "--points"}, false, nullptr},
        {"PointsTooMany", {"--ip", "127.0.0.2", "--points", "65536"}, false, nullptr},
        {"NegativeRate", {"--ip", "127.0.0.2", "--rate", "-5"}, false, nullptr},
        {"TrailingJunk", {"--ip", "127.0.0.2", "--points", "12x"}, false, nullptr},
    };
}

class SimOptionsParse : public ::testing::TestWithParam<OptionCase> {};

// Runs once per row, with fresh options each time, so no row sees values left by another.
TEST_P(SimOptionsParse, Table) {
    const OptionCase& c = GetParam();
    SimOptions o;
    std::string error;
    const bool ok = Parse(c.args, o, error);
    // An ASSERT, so that check never runs on options from a parse that ended differently than
    // expected.
    ASSERT_EQ(ok, c.ok) << error;
    if (ok) {
        EXPECT_TRUE(c.check(o));
    } else {
        // A refusal must come with a message, otherwise the user would see a failed start and no
        // cause.
        EXPECT_FALSE(error.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(CommandLines, SimOptionsParse, ::testing::ValuesIn(OptionCases()),
                         [](const auto& i) { return std::string(i.param.name); });

// The motor options reach the controller of a sensor's model; without
// --swing-motor the controller keeps its defaults.
TEST(SimOptionsMotor, FaultsReachTheController) {
    SimOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--ip", "127.0.0.2", "--swing-motor", "--motor-no-answer", "2", "--motor-fault-wire", "18",
                       "--motor-stay-busy", "--motor-status", "0x10"},
                      o, error))
        << error;
    // The parser has already put the motor bits into the sensor's config, as the SwingMotor row
    // checks; the fault values wait in o.motorFaults for the next call.
    SimModel model(SimGroupConfigs(o)[0]);
    ApplySimMotorOptions(o, model);
    // Compared with the whole mask, since a plain non-zero test would pass with just one of the
    // two bits set.
    EXPECT_EQ(model.Capability() & (kCapSwingMotor | kCapSwingAngle), kCapSwingMotor | kCapSwingAngle);
    {
        // State hands out a reference into the model, so the lock is held for as long as s is
        // read. The braces release it before the second model is built.
        auto lock = model.Lock();
        const MotorState& s = model.State<MotorState>();
        EXPECT_EQ(s.noAnswer, 2u);
        EXPECT_EQ(s.faultWire, 18);
        EXPECT_TRUE(s.stayBusy);
        EXPECT_EQ(s.statusBits, 0x10u);
    }
    SimOptions plain;
    ASSERT_TRUE(Parse({"--ip", "127.0.0.2"}, plain, error)) << error;
    SimModel bare(SimGroupConfigs(plain)[0]);
    // The same call is made without the switch, to show that it adds no motor and no faults by
    // itself.
    ApplySimMotorOptions(plain, bare);
    EXPECT_EQ(bare.Capability() & kCapSwingMotor, 0u);
    auto lock = bare.Lock();
    EXPECT_EQ(bare.State<MotorState>().noAnswer, 0u);
    EXPECT_FALSE(bare.State<MotorState>().stayBusy);
}

// Output and exit status of the program run with these arguments.
int RunProgram(const std::string& args, std::string& output) {
    // The line goes through the shell, which splits args at spaces. Redirecting stderr into the
    // pipe lets the caller find error text in the output whichever stream it was written to.
    FILE* p = popen((std::string(QX_SIM_PROGRAM) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    const int status = pclose(p);
    // Death by a signal gives -1, which can't be mistaken for an exit status, as those run from 0
    // to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SimOptionsProgram, HelpDocumentsEveryOption) {
    std::string out;
    ASSERT_EQ(RunProgram("--help", out), 0);
    for (const SimOptionInfo& o : SimOptionTable()) {
        // The needle is two spaces, the name and, where the option takes a value, a space and its
        // placeholder. An option added to the table but not printed by --help in that form fails
        // here.
        EXPECT_NE(out.find(std::string("  ") + o.name + (o.arg ? std::string(" ") + o.arg : "")), std::string::npos)
            << o.name;
        EXPECT_GT(std::strlen(o.help), 8u) << o.name;
    }
    std::string bad;
    // A command line error ends the program with status 2, apart from the 0 of --help.
    EXPECT_EQ(RunProgram("--ip 127.3.65.9 --bogus", bad), 2);
    EXPECT_NE(bad.find("unknown option --bogus"), std::string::npos) << bad;
}

// A raw request over TCP and its reply payload (result word first).
std::optional<Bytes> Call(int fd, uint32_t command, const Bytes& payload, uint32_t seq) {
    const Bytes f = BuildTcpFrame(FrameType::Request, command, seq, payload.data(), payload.size());
    // MSG_NOSIGNAL turns a closed connection into an error return; without it SIGPIPE would end
    // the test process. A short send counts as failure too.
    if (send(fd, f.data(), f.size(), MSG_NOSIGNAL) != ssize_t(f.size())) return std::nullopt;
    // Kept across reads, because one reply may arrive in several pieces.
    FrameCutter cutter;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Waits in slices of 50 ms, so a time-out or an interrupted poll goes back to the check of
        // the 3 second limit.
        if (poll(&p, 1, 50) <= 0) continue;
        uint8_t buf[65536];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return std::nullopt;
        cutter.Feed(buf, size_t(n));
        TcpFrame r;
        // One read can hold several frames. Pushes and responses to other sequence numbers are
        // dropped here, unlike in a client that has to keep them.
        while (cutter.Next(r) == FrameCutter::Result::Frame)
            if (r.type == uint32_t(FrameType::Response) && r.sequence == seq) return r.payload;
    }
    return std::nullopt;
}

// Retries because the forked program needs time before it listens: 100 attempts with 30 ms pauses
// give it about 3 seconds. The caller owns the returned descriptor; -1 means that no attempt
// succeeded.
int Connect(const std::string& ip) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Each attempt takes a new socket, as the state of one whose connect failed is
        // unspecified.
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kTcpPort);
        inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return -1;
}

// A group of two with zeroed flash: the member's block 1023 holds its
// record, and the rest of the block reads 0x00.
// The program run as a child; ended with SIGTERM when the test leaves.
struct Child {
    pid_t pid = -1;
    int status = -1;
    ~Child() { End(); }
    // True only if the program handled SIGTERM and exited with 0; being killed by the signal
    // counts as a failure. The wait has no time limit.
    bool End() {
        // Kill with 0 or -1 would signal the whole process group or every process it may reach, so
        // a pid that names no child stops here.
        if (pid <= 0) return false;
        kill(pid, SIGTERM);
        const bool done = waitpid(pid, &status, 0) == pid;
        // Makes a second call harmless: after an explicit End the destructor finds no child to
        // end.
        pid = -1;
        return done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

TEST(SimOptionsProgram, GroupMembersHoldTheirRecord) {
    Child child;
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    // The child leaves through execl or _exit, never by returning, so it runs neither the
    // destructor of its copy of child nor the remaining tests.
    if (child.pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
        execl(QX_SIM_PROGRAM, "qxlv-sim", "--ip", "127.3.65.2", "--group", "2", "--erased", "0x00", "--rate", "0",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const int fd = Connect("127.3.65.3");
    ASSERT_GE(fd, 0);
    const uint32_t block = uint32_t(kMulDevBlockAddress);
    // Reading takes two steps: word 1 after the address opens the block with its size, word 2
    // fetches a chunk by offset and length. The open reply is a bare result word.
    auto open = Call(fd, cmd::ReadData, U32s({block, 1, 4096}), 1);
    ASSERT_TRUE(open && open->size() == 4 && LoadU32(open->data()) == 0);
    auto chunk = Call(fd, cmd::ReadData, U32s({block, 2, 0, 4096}), 2);
    ASSERT_TRUE(chunk);
    ASSERT_EQ(chunk->size(), 4u + 4096u);
    EXPECT_EQ(LoadU32(chunk->data()), 0u);
    const uint8_t* b = chunk->data() + 4;
    // The text has 38 characters and must end in a zero byte before offset 40, where the index
    // starts.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b)), "{96FEAE2B-C468-4B76-92FF-B81A0833D31D}");
    EXPECT_EQ(LoadU32(b + 40), 1u);  // index 1
    double ty;
    // The matrix of doubles starts at byte 44, so element 7 lies at 44 + 56 = 100. With no
    // --group-step given, member 1 shows the default step of 192.
    std::memcpy(&ty, b + 44 + 7 * 8, 8);
    EXPECT_EQ(ty, 192.0);
    // These two bytes lie past the record and show the value given with --erased.
    EXPECT_EQ(b[2047], 0x00);
    EXPECT_EQ(b[4095], 0x00);
    close(fd);
    // Ended by hand to check the exit status; the destructor serves the paths where an ASSERT
    // leaves early.
    EXPECT_TRUE(child.End()) << "exit status " << child.status;
}

}  // namespace

namespace {

// The program with --swing-motor: its sensor reports the swing motor and the
// angle in its capability word.
TEST(SimOptionsProgram, SwingMotorSwitchGivesTheCapability) {
    Child child;
    child.pid = fork();
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
        if (!std::freopen("/dev/null", "w", stdout)) _exit(126);
        // Uses an address apart from the group's .2 and .3, so both tests can run at the same
        // time.
        execl(QX_SIM_PROGRAM, "qxlv-sim", "--ip", "127.3.65.20", "--swing-motor", "--rate", "0",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const int fd = Connect("127.3.65.20");
    ASSERT_GE(fd, 0);
    auto cap = Call(fd, cmd::ReadRegister, U32s({reg::Capability}), 1);
    // A register reply is the result word followed by the 4-byte value.
    ASSERT_TRUE(cap && cap->size() == 8);
    EXPECT_EQ(LoadU32(cap->data()), 0u);
    EXPECT_EQ(LoadU32(cap->data() + 4) & (kCapSwingMotor | kCapSwingAngle), kCapSwingMotor | kCapSwingAngle);
    close(fd);
    EXPECT_TRUE(child.End()) << "exit status " << child.status;
}

}  // namespace
