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
// Three parts behind this face: the device model (QxSimModel.h: registers,
// commands, storage, debug areas; one request in, one reply out), the stream
// (QxSimStream.h: pacing, history, frame faults) and the server
// (QxSimServer.h: sockets, UDP, wire faults, the command log). Each part has
// its own lock.
//
// Every request gets a reply; an unknown command, register or sub-operation
// gets kSimUnsupported. The register table (address, read width, access,
// default) is in QxSimRegisters.cpp; each feature adds its commands in its
// own file (QxSimFeatures.h); DefineRegister / SetCommandHandler change them
// at run time.
//
// Stream: StartCapture (5) starts pushing laser frames (command 15) to the
// connection that sent it, frame ids from 0, at `rate` frames per second
// (rate < 0: as fast as the socket takes them; rate 0: only on SendFrames or a
// soft trigger). Frames follow the registers that steer decoding: project
// type 0x700000 (1..4: 40-byte header), frame-id mode 0x100078 (16-bit ids),
// capability 0x100034 (single eye, delta capability) and delta stream 0x100120;
// a disabled stream (0x110000) sends nothing, and the output interval
// (0x100200) sends one frame per that many captures.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/QxSimFrames.h"
#include "sim/QxSimModel.h"
#include "sim/QxSimMulDevRecord.h"
#include "sim/QxSimServer.h"
#include "sim/QxSimStore.h"
#include "sim/QxSimStream.h"
#include "sim/QxSimWire.h"

namespace qxsim {

class SimSensor {
public:
    explicit SimSensor(SimConfig cfg = {});
    ~SimSensor();
    SimSensor(const SimSensor&) = delete;
    SimSensor& operator=(const SimSensor&) = delete;

    bool Start();  // false when an address or port cannot be bound
    void Stop();
    bool Running() const;
    std::string Ip() const;

    // Registers and storage.
    void DefineRegister(const RegisterDef& def);
    void RemoveRegister(uint32_t address);
    bool SetRegister(uint32_t address, const Bytes& value);
    bool SetRegisterU32(uint32_t address, uint32_t value);
    std::optional<Bytes> GetRegister(uint32_t address) const;
    std::optional<RegisterDef> RegisterDefinition(uint32_t address) const;  // none when not defined
    std::vector<RegisterDef> RegisterTable() const;                         // every register the sensor has, by address
    void WriteStorage(uint64_t address, const Bytes& data);
    Bytes ReadStorage(uint64_t address, size_t n) const;
    void CorruptStorage(uint64_t address, size_t n);
    uint8_t ErasedValue() const;  // what unwritten flash reads as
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

    // Calibration (QxSimCalib.cpp): the flags command 207 answers with sub-operation 0.
    void SetCommonFunctionFlags(uint32_t flags);
    // Commands and faults.
    void SetCommandHandler(uint32_t command, CommandHandler handler);
    void SetFault(uint32_t command, uint32_t address, const Fault& fault);
    void ClearFaults();  // wire faults and frame faults
    void SetHeartbeatSilent(bool silent);
    // Every request unanswered (heartbeat included) and no frames pushed, as
    // a hung sensor; false answers again and the stream goes on.
    void SetSilent(bool silent);
    void AddFrameFault(const FrameFault& fault);

    // Stream and frames.
    void SetRate(double rate);
    void SetScene(SceneKind kind, uint32_t points);
    void SetDelta(bool on);
    void SetSingleEye(bool on);
    void SetImages(bool on);
    void SetScan(uint32_t scanFrames, bool stopAfterScan);
    bool Streaming() const;
    uint64_t FramesSent() const;
    void SendFrames(uint32_t n);  // pushes n frames now (any rate) while streaming
    // The frame the stream would send as frame number `frame`, and its true points.
    LaserFrameSpec FrameSpec(uint32_t frame) const;
    std::vector<Point> ScenePoints(uint32_t frame) const;

    // Unsolicited messages to the stream connection (or the newest connection).
    bool Push(uint32_t command, const Bytes& payload);
    bool PushKind(uint32_t kind, const Bytes& body) {
        return Push(cmd::PushData, BuildPushPayload(kind, body.data(), body.size()));
    }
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

    // The three parts, for tests that need more than this face.
    SimModel& Model() { return *m_model; }
    SimStream& Stream() { return *m_stream; }
    SimServer& Server() { return *m_server; }

private:
    std::unique_ptr<SimModel> m_model;
    std::unique_ptr<SimStream> m_stream;
    std::unique_ptr<SimServer> m_server;
};

}  // namespace qxsim
