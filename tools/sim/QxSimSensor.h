// The simulated sensor: one per loopback address, speaking the sensor's TCP
// command protocol on port 6679 and answering discovery and IP configuration
// on UDP port 6789. Used by end-to-end tests, benchmarks and the program
// qxlv-sim.
//
//   qxsim::SimConfig cfg;  cfg.ip = "127.3.0.1";  cfg.rate = 500;
//   qxsim::SimSensor sim(cfg);
//   ASSERT_TRUE(sim.Start());
//   ... library opens 127.3.0.1, starts a stream, receives belt-scene lines ...
//   EXPECT_EQ(sim.CountCommand(qxsim::cmd::StartCapture), 1u);
//
// Every request gets a reply; an unknown command, register or sub-operation
// gets kSimUnsupported. Behaviour lives in two tables in QxSimSensor.cpp: the
// register table (address, read width, access, default) and the command
// table (id -> handler); adding a register or command is one line there, or
// DefineRegister / SetCommandHandler at run time.
//
// Stream: StartCapture (5) starts pushing laser frames (command 15) to the
// connection that sent it, frame ids from 0, at `rate` frames per second
// (rate < 0: as fast as the socket takes them; rate 0: only on SendFrames or a
// soft trigger). Frames follow the registers that steer decoding: project
// type 0x700000 (1..4: 40-byte header), frame-id mode 0x100078 (16-bit ids),
// capability 0x100034 (single eye, delta capability) and delta stream 0x100120.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/QxSimFrames.h"
#include "sim/QxSimMulDevRecord.h"
#include "sim/QxSimStore.h"
#include "sim/QxSimWire.h"

namespace qxsim {

// Capability bits the simulator reports.
constexpr uint32_t kCapSingleEye = 0x00200000;
constexpr uint32_t kCapDelta = 0x00400000;

// Registers the simulator gives behaviour to.
namespace reg {
constexpr uint32_t ImageDataMode = 0x10002c, Capability = 0x100034, FrameIdMode = 0x100078,
                   DeltaStream = 0x100120, StreamRunning = 0x200018, FrameRate = 0x400014,
                   BinMode = 0x400140, ProjectType = 0x700000, HeadSize = 0x700004, HeadTail = 0x700008,
                   FeatureData = 0x120018, DeviceName = 0x1000B4, QMatrix = 0x300000,
                   ROIBlock = 0x40006c, ROIExtended = 0x400214, ROIBasic = 0x400000,
                   AutoRegCount = 0x700064, AutoRegName = 0x700060, AutoRegType = 0x700058,
                   AutoRegValues = 0x800000, SwingLog = 0x50003C, GaussDenoise = 0x100054;
}

// Sub-commands of the debug command (200) the simulator answers.
namespace dbg {
constexpr uint32_t SetOutputLaserDataType = 7, ClearProgramInfo = 8, SetAlgoMask = 9, SetDebugCap = 10,
                   ToggleLight = 14, SetTestPattern = 18, Reboot = 22, EnablePrintLog = 25,
                   ShowCModeImage = 26, ReadSwingRegVal = 27, OutputTestData = 29, SwingCalibROI = 30,
                   DebugAddr = 32, SwingLogCount = 34, EmmcLogSize = 36, EmmcLogChunk = 37,
                   CurrentCalibParam = 38, TestSwingTime = 39;
}

struct SimConfig {
  std::string ip = "127.0.0.2";
  double rate = 1000;          // frames per second; < 0 full speed; 0 manual
  uint32_t points = 3072;
  SceneKind scene = SceneKind::Belt;
  bool delta = false;          // delta-stream register on at start
  bool singleEye = false;      // single-eye capability and frames
  bool images = false;         // left and right images in every frame
  uint16_t imageWidth = 64, imageHeight = 32;
  uint32_t projectType = 0;    // 1..4 select the 40-byte 3D header
  uint32_t capabilityExtra = 0;  // further capability bits
  uint32_t scanFrames = 0;     // > 0: every scanFrames-th frame carries the last-line flag
  bool stopAfterScan = false;  // ... and the stream then ends on its own
  uint16_t encoderStep = 1;
  size_t historyFrames = 1024; // frames kept for resend requests
  bool udpBroadcast = false;   // also receive broadcasts on 0.0.0.0:6789 (network-namespace tests)
  uint8_t erasedValue = 0xFF;  // what unwritten flash reads as (0xFF or 0x00)
};

// One received message, in arrival order.
struct LogEntry {
  uint64_t timeUs = 0;         // steady clock, since Start
  uint32_t connection = 0;     // TCP connection number from 1; 0 for UDP
  bool udp = false;
  uint32_t type = 0;           // TCP frame type; UDP: outer command
  uint32_t command = 0;        // TCP command; UDP: inner command
  uint32_t sequence = 0;
  Bytes payload;
  uint32_t Word(size_t i) const { return payload.size() >= 4 * i + 4 ? LoadU32(&payload[4 * i]) : 0; }
};

constexpr uint32_t kAnyAddress = 0xFFFFFFFF;
// SetFault(kUdpCommand | 2, kAnyAddress, {}) silences discovery replies
// (| 1: IP configuration); any fault on these means no reply.
constexpr uint32_t kUdpCommand = 0x10000;

// Fault on requests, matched by command and (for register, data and storage
// commands) address. NoReply, Delay and WrongLength let the request take
// effect; Error and CloseSocket refuse it.
struct Fault {
  enum Action { NoReply, Delay, WrongLength, Error, CloseSocket };
  Action action = NoReply;
  int32_t code = -1;           // Error: the result word
  uint32_t delayMs = 0;        // Delay
  int32_t lengthDelta = 1;     // WrongLength: bytes added (or removed) to the reply data
  int count = -1;              // matching requests affected; -1 for ever
};

// Fault on one pushed laser frame (by the frame id the library reads).
struct FrameFault {
  enum Kind {
    Drop,         // not sent; resent on request 209
    Lose,         // not sent; reported as gone by request 209
    Hold,         // sent after `arg` later frames (reordering)
    Truncate,     // laser frame cut to `arg` bytes, correctly framed
    CorruptTail,  // tail "QXEX"
    BadLength,    // length field one less than the frame
    BadKind,      // 3D header kind 5
  };
  uint32_t frameId = 0;
  Kind kind = Drop;
  uint32_t arg = 0;
};

struct Reply {
  int32_t result = 0;
  Bytes data;
};

// A register the sensor lists by itself (the automatic registers): name read
// at 0x700060 and type at 0x700058 with its index j as argument, value at
// 0x800000 + 4 j, count at 0x700064. Type 1 integer, 2 float.
struct AutoReg {
  std::string name;
  uint32_t type = 1;
  uint32_t value = 0;  // raw 32 bits
};
using CommandHandler = std::function<Reply(const TcpFrame& request)>;

class SimSensor {
 public:
  explicit SimSensor(SimConfig cfg = {});
  ~SimSensor();
  SimSensor(const SimSensor&) = delete;
  SimSensor& operator=(const SimSensor&) = delete;

  bool Start();  // false when an address or port cannot be bound
  void Stop();
  bool Running() const { return m_running; }
  std::string Ip() const;

  // Registers and storage.
  void DefineRegister(const RegisterDef& def);
  void RemoveRegister(uint32_t address);
  bool SetRegister(uint32_t address, const Bytes& value);
  bool SetRegisterU32(uint32_t address, uint32_t value);
  std::optional<Bytes> GetRegister(uint32_t address) const;
  std::optional<RegisterDef> RegisterDefinition(uint32_t address) const;  // none when not defined
  void WriteStorage(uint64_t address, const Bytes& data);
  Bytes ReadStorage(uint64_t address, size_t n) const;
  void CorruptStorage(uint64_t address, size_t n);
  // Application-parameter record of a key, in the primary and/or backup slot.
  void WriteAppParam(uint32_t key, const Bytes& data, bool primary = true, bool backup = true);
  // Multi-device data in block 1023 of the custom data area (QxSimMulDevRecord.cpp).
  void SetMulDevRecord(const MulDevRecord& rec);

  // Sensor-listed registers (replaces the list; values go to 0x800000 + 4 j).
  void SetAutoRegisters(const std::vector<AutoReg>& regs);
  // Debug command 200: the eMMC log of a kind and the swing log lines.
  void SetEmmcLog(uint32_t kind, const Bytes& log);
  void SetSwingLog(const std::vector<std::string>& lines);
  // Memory behind the chunked debug transfers (sub-commands 1-4, 12, 13).
  Bytes ReadDebugArea(uint32_t sub, uint32_t offset, size_t n) const;
  void WriteDebugArea(uint32_t sub, uint32_t offset, const Bytes& data);
  // Last value sent with a simple debug sub-command (7, 9, 10, 18, 25, 26, 29).
  std::optional<uint32_t> DebugValue(uint32_t sub) const;

  // Commands and faults.
  void SetCommandHandler(uint32_t command, CommandHandler handler);
  void SetFault(uint32_t command, uint32_t address, const Fault& fault);
  void ClearFaults();
  void SetHeartbeatSilent(bool silent);
  void AddFrameFault(const FrameFault& fault);

  // Stream and frames.
  void SetRate(double rate);
  void SetScene(SceneKind kind, uint32_t points);
  void SetDelta(bool on);
  void SetSingleEye(bool on);
  void SetImages(bool on);
  void SetScan(uint32_t scanFrames, bool stopAfterScan);
  bool Streaming() const;
  uint64_t FramesSent() const { return m_framesSent; }
  void SendFrames(uint32_t n);  // pushes n frames now (any rate) while streaming
  // The frame the stream would send as frame number `frame`, and its true points.
  LaserFrameSpec FrameSpec(uint32_t frame) const;
  std::vector<Point> ScenePoints(uint32_t frame) const;

  // Unsolicited messages to the stream connection (or the newest connection).
  bool Push(uint32_t command, const Bytes& payload);
  bool PushKind(uint32_t kind, const Bytes& body) { return Push(cmd::PushData, BuildPushPayload(kind, body.data(), body.size())); }
  void DropConnections();  // closes every TCP connection, as a sensor reboot would

  // Command log.
  std::vector<LogEntry> Log() const;
  std::vector<LogEntry> Log(uint32_t command) const;
  void ClearLog();
  size_t CountCommand(uint32_t command) const;
  bool WaitForCommand(uint32_t command, size_t count, uint32_t timeoutMs) const;
  size_t Connections() const;

  DeviceIdentity Identity() const;
  IpSettings AddressSettings() const;

 private:
  struct Conn;
  struct Shape;
  struct FrameCache;
  struct HistoryRec {
    uint32_t frame;
    bool lastLine;
  };

  void InstallRegisters();
  void InstallCommands();
  void AcceptLoop();
  void ReaderLoop(std::shared_ptr<Conn> c);
  void PushLoop();
  void UdpLoop();
  void HandleUdp(int fd, const uint8_t* p, size_t n, const void* from, unsigned fromLen);
  void HandleRequest(const std::shared_ptr<Conn>& c, const TcpFrame& f);
  bool SendBytes(const std::shared_ptr<Conn>& c, const uint8_t* p, size_t n);
  bool SendFrame(const std::shared_ptr<Conn>& c, uint32_t frame, bool lastLine, const FrameFault* fault,
                 bool more = false);
  void CloseConn(const std::shared_ptr<Conn>& c);
  void Record(uint32_t conn, bool udp, uint32_t type, uint32_t command, uint32_t seq, const uint8_t* p, size_t n);
  uint32_t FrameWord(uint32_t frame) const;
  Shape CurrentShape() const;
  std::shared_ptr<const FrameCache> Cache();
  LaserFrameSpec SpecFor(const Shape& s, uint32_t frame) const;
  void PushOneFrame(bool more);

  Reply OnReadRegister(const TcpFrame& f);
  Reply OnWriteRegister(const TcpFrame& f);
  Reply OnStart(const TcpFrame& f, const std::shared_ptr<Conn>& c);
  Reply OnStop(const TcpFrame& f);
  Reply OnOutputData(const TcpFrame& f);
  Reply OnNetConfig(const TcpFrame& f);
  Reply OnTransfer(const TcpFrame& f);
  Reply OnResend(const TcpFrame& f, std::vector<uint32_t>& resend);
  Reply OnIndexedRead(uint32_t address, uint32_t index);
  Reply OnDebug(const TcpFrame& f);
  Reply OnPSChannel(const TcpFrame& f);
  void InstallAutoRegisters();

  SimConfig m_cfg;
  DeviceIdentity m_identity;
  IpSettings m_ipSettings;

  mutable std::mutex m_mu;  // registers, storage, transfers, stream state, faults, handlers
  RegisterFile m_regs;
  SparseMemory m_flash;
  struct Transfer {
    uint64_t base;
    uint64_t size;
  };
  std::map<uint64_t, Transfer> m_transfers;
  std::map<uint32_t, CommandHandler> m_handlers;
  std::map<std::pair<uint32_t, uint32_t>, Fault> m_faults;
  std::vector<FrameFault> m_frameFaults;
  std::vector<std::pair<uint32_t, HistoryRec>> m_held;  // (frames left, frame)
  std::map<uint32_t, HistoryRec> m_history;             // by frame id
  std::vector<uint32_t> m_historyOrder;
  size_t m_historyHead = 0;
  std::map<uint32_t, bool> m_lost;
  std::vector<AutoReg> m_autoRegs;
  std::map<uint32_t, Bytes> m_emmcLogs;
  std::vector<std::string> m_swingLog;
  std::map<uint32_t, uint32_t> m_debugValues;
  std::map<uint32_t, uint64_t> m_debugTransfers;  // sub-command -> announced length
  uint64_t m_psTransfer = 0, m_psReceived = 0;
  bool m_psOpen = false;

  bool m_streaming = false;
  uint32_t m_frameCounter = 0;
  uint32_t m_manual = 0;
  std::weak_ptr<Conn> m_streamConn;
  std::shared_ptr<const FrameCache> m_cache;
  uint64_t m_rateEpoch = 0;  // bumped when the pacing must restart
  std::condition_variable m_pushCv;

  mutable std::mutex m_connMu;
  std::vector<std::shared_ptr<Conn>> m_conns;
  uint32_t m_nextConnId = 1;

  mutable std::mutex m_logMu;
  mutable std::condition_variable m_logCv;
  std::vector<LogEntry> m_log;

  std::atomic<bool> m_running{false};
  std::atomic<bool> m_stop{false};
  std::atomic<uint64_t> m_framesSent{0};
  int m_listenFd = -1;
  int m_udpFd = -1;
  int m_udpAnyFd = -1;
  int m_wakeFd = -1;
  uint64_t m_startNs = 0;
  std::thread m_acceptThread, m_pushThread, m_udpThread;
};

}  // namespace qxsim
