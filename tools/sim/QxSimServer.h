// The server of the simulated sensor: the TCP listener on port 6679 with one
// reader per connection, the UDP responder on 6789, faults on the wire and
// the command log. Requests go to the model; replies and pushes go out
// through the connection's SimPeer.
//
// Locking: the faults, the connections and the log each have a lock of
// their own; none is held while the model handles a request.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/QxSimModel.h"
#include "sim/QxSimStream.h"

namespace qxsim {

// One received message, in arrival order.
struct LogEntry {
    uint64_t timeUs = 0;      // steady clock, since Start
    uint32_t connection = 0;  // TCP connection number from 1; 0 for UDP
    bool udp = false;
    uint32_t type = 0;     // TCP frame type; UDP: outer command
    uint32_t command = 0;  // TCP command; UDP: inner command
    uint32_t sequence = 0;
    Bytes payload;
    uint32_t Word(size_t i) const { return payload.size() >= 4 * i + 4 ? LoadU32(&payload[4 * i]) : 0; }
};

constexpr uint32_t kAnyAddress = 0xFFFFFFFF;
// SetFault(kUdpCommand | 2, kAnyAddress, {}) silences discovery replies
// (| 1: IP configuration); any fault on these means no reply.
constexpr uint32_t kUdpCommand = 0x10000;
// SetFault(kAnyCommand, kAnyAddress, ...) affects every TCP request that has
// no fault of its own (NoReply: a sensor that stops answering).
constexpr uint32_t kAnyCommand = 0xFFFFFFFF;

// Fault on requests, matched by command and (for register, data and storage
// commands) address. NoReply, Delay and WrongLength let the request take
// effect; Error and CloseSocket refuse it.
struct Fault {
    enum Action { NoReply, Delay, WrongLength, Error, CloseSocket };
    Action action = NoReply;
    int32_t code = -1;        // Error: the result word
    uint32_t delayMs = 0;     // Delay
    int32_t lengthDelta = 1;  // WrongLength: bytes added (or removed) to the reply data
    int count = -1;           // matching requests affected; -1 for ever
    int skip = 0;             // matching requests let through before the fault acts
};

class SimServer {
public:
    SimServer(SimModel& model, SimStream& stream, const SimConfig& cfg);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    bool Start();  // false when an address or port cannot be bound
    void Stop();   // closes every socket and joins every thread
    bool Running() const { return m_running; }

    void SetFault(uint32_t command, uint32_t address, const Fault& fault);
    void ClearFault(uint32_t command, uint32_t address);
    void ClearFaults();
    // Silent: requests are logged but neither handled nor answered (UDP too).
    void SetSilent(bool silent) { m_silent = silent; }
    bool Silent() const { return m_silent; }

    // Unsolicited message to the stream connection (or the newest connection).
    bool Push(uint32_t command, const Bytes& payload);
    void DropConnections();  // closes every TCP connection, as a sensor reboot would
    size_t Connections() const;

    std::vector<LogEntry> Log() const;
    std::vector<LogEntry> Log(uint32_t command) const;
    void ClearLog();
    size_t CountCommand(uint32_t command) const;
    bool WaitForCommand(uint32_t command, size_t count, uint32_t timeoutMs) const;

private:
    class Conn;

    void AcceptLoop();
    void ReaderLoop(std::shared_ptr<Conn> c);
    void UdpLoop();
    void HandleUdp(int fd, const uint8_t* p, size_t n, const void* from, unsigned fromLen);
    void HandleRequest(const std::shared_ptr<Conn>& c, const TcpFrame& f);
    bool TakeFault(uint32_t command, uint32_t address, Fault& out);
    size_t CountLocked(uint32_t command) const;
    void Record(uint32_t conn, bool udp, uint32_t type, uint32_t command, uint32_t seq, const uint8_t* p, size_t n);

    SimModel& m_model;
    SimStream& m_stream;
    const std::string m_ip;
    const bool m_udpBroadcast;

    mutable std::mutex m_faultMu;
    std::map<std::pair<uint32_t, uint32_t>, Fault> m_faults;

    mutable std::mutex m_connMu;
    std::vector<std::shared_ptr<Conn>> m_conns;
    uint32_t m_nextConnId = 1;

    mutable std::mutex m_logMu;
    mutable std::condition_variable m_logCv;
    std::vector<LogEntry> m_log;

    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    int m_listenFd = -1;
    int m_udpFd = -1;
    int m_udpAnyFd = -1;
    int m_wakeFd = -1;
    uint64_t m_startNs = 0;
    std::thread m_acceptThread, m_udpThread;
};

}  // namespace qxsim
