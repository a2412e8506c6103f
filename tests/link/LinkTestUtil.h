// Helpers of the link tests: log capture, a memory pool, simulated sensors
// started on loopback addresses, and a scripted peer for cases the simulator
// cannot produce (wrong sequence, pushes while a command waits).
// Addresses: 127.25.<case>.1, one per test case.
#pragma once
#include "common/QxTestLog.h"
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/QxLogUtils.h"
#include "kernel/QxMemBlock.h"
#include "sim/QxSimSensor.h"

using CLinkLog = qxtest::CQxLogCapture;

inline CQxRef<IQxRandomMemBlockPool> MakePool() {
    CQxRef<IQxRandomMemBlockPool> pool;
    QxCreateRandomMemPool(60.0, pool.put());
    return pool;
}

// Starts a simulated sensor, retrying while another test process holds the address.
inline std::unique_ptr<qxsim::SimSensor> StartSim(const std::string& ip, double rate = 0) {
    qxsim::SimConfig cfg;
    cfg.ip = ip;
    cfg.rate = rate;
    // The deadline is checked only after a failed start, so at least one attempt is made. Past it
    // the result is null, which callers must test before using the sensor.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        auto sim = std::make_unique<qxsim::SimSensor>(cfg);
        if (sim->Start()) return sim;
        if (std::chrono::steady_clock::now() > end) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Shifts put the low byte first whatever the host's byte order: 0x1234 gives 34 12 00 00.
inline std::vector<uint8_t> U32Bytes(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// One TCP frame of the sensor protocol, built here independently.
inline std::vector<uint8_t> Frame(uint32_t type, uint32_t command, uint32_t seq, const std::vector<uint8_t>& payload) {
    // The length word counts the whole frame: 4 head bytes, four words of 4, the payload and 4
    // tail bytes. A 16-byte payload gives 16 + 24 = 40.
    std::vector<uint8_t> f = {'Q', 'X', 'E', 'B'};
    for (uint32_t w : {uint32_t(payload.size() + 24), type, command, seq}) {
        auto b = U32Bytes(w);
        f.insert(f.end(), b.begin(), b.end());
    }
    f.insert(f.end(), payload.begin(), payload.end());
    f.insert(f.end(), {'Q', 'X', 'E', 'E'});
    return f;
}

// A scripted peer on ip:port: for every request frame it reads, the script
// returns the bytes to send back.
class CScriptPeer {
public:
    struct SRequest {
        uint32_t type, command, sequence;
        std::vector<uint8_t> payload;
    };
    using Script = std::function<std::vector<uint8_t>(const SRequest&)>;

    // The thread starts only when bind and listen succeed, so check Ok() before connecting.
    CScriptPeer(const std::string& ip, uint16_t port, Script script) : m_script(std::move(script)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        m_ok = ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_listen, 4) == 0;
        if (m_ok) m_thread = std::thread([this] { Loop(); });
    }
    // Loop sees m_stop after at most one 20 ms poll once it is idle. Joining before the sockets
    // are closed keeps it from using a closed descriptor.
    ~CScriptPeer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listen);
        CloseClient();
    }
    bool Ok() const { return m_ok; }
    // Sends bytes to the connected client now.
    void Send(const std::vector<uint8_t>& b) {
        // The lock keeps the client from being closed during a send and keeps pushes from the test
        // apart from replies sent by Loop.
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_client >= 0) ::send(m_client, b.data(), b.size(), MSG_NOSIGNAL);
    }
    void CloseClient() {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_client >= 0) ::shutdown(m_client, SHUT_RDWR), ::close(m_client);
        // With -1 Loop polls the listening socket again, and a second CloseClient does nothing.
        m_client = -1;
    }

private:
    // Serves one client at a time: while one is connected the listening socket is not polled, and
    // further connections wait in the backlog.
    void Loop() {
        std::vector<uint8_t> buf;
        while (!m_stop) {
            int client;
            {
                std::lock_guard<std::mutex> lk(m_mutex);
                // Working on a copy leaves the mutex free during poll, so the test can push bytes
                // meanwhile.
                client = m_client;
            }
            pollfd p{client >= 0 ? client : m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            if (client < 0) {
                int c = ::accept(m_listen, nullptr, nullptr);
                std::lock_guard<std::mutex> lk(m_mutex);
                m_client = c;
                // Half a frame from the previous client must not be joined to the new client's
                // bytes.
                buf.clear();
                continue;
            }
            uint8_t tmp[65536];
            ssize_t n = ::recv(client, tmp, sizeof tmp, 0);
            if (n <= 0) {
                CloseClient();
                continue;
            }
            buf.insert(buf.end(), tmp, tmp + n);
            // TCP may split or join frames, so every complete frame in the buffer is answered and
            // a partial one stays for the next read. 24 bytes is a frame without payload.
            while (buf.size() >= 24) {
                uint32_t len =
                    uint32_t(buf[4]) | uint32_t(buf[5]) << 8 | uint32_t(buf[6]) << 16 | uint32_t(buf[7]) << 24;
                if (buf.size() < len || len < 24) break;
                auto w = [&](size_t o) {
                    return uint32_t(buf[o]) | uint32_t(buf[o + 1]) << 8 | uint32_t(buf[o + 2]) << 16 |
                           uint32_t(buf[o + 3]) << 24;
                };
                // The payload runs from byte 20 to 4 before the end: length 40 gives bytes 20 to
                // 35. It is copied out because the erase below removes the frame from the buffer.
                SRequest r{w(8), w(12), w(16), std::vector<uint8_t>(buf.begin() + 20, buf.begin() + len - 4)};
                buf.erase(buf.begin(), buf.begin() + len);
                // The script runs on this thread without the mutex held, so it may call Send or
                // CloseClient itself. An empty result sends nothing.
                Send(m_script(r));
            }
        }
    }

    Script m_script;
    int m_listen = -1;
    int m_client = -1;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::thread m_thread;
};
