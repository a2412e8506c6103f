// Two network namespaces joined by a veth pair, made and removed by a test
// (host 10.213.7.1/24, sensor 10.213.7.2/24 with the MAC the simulated
// sensor announces). Needs root and ip(8); CanCreateNamespaces finds out by
// trying one, since root inside a user namespace cannot mount /run/netns.
#pragma once
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <string>

#include "sim/QxSimSensor.h"

namespace qxtest {

inline bool Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

class CNamespacePair {
public:
    CNamespacePair() {
        std::string id = std::to_string(getpid() % 100000);
        host = "qxlh" + id, sensor = "qxls" + id;
        std::string va = "qxva" + id, vb = "qxvb" + id;
        m_ok = Shell("ip netns add " + host) && Shell("ip netns add " + sensor) &&
               Shell("ip link add " + va + " type veth peer name " + vb) &&
               Shell("ip link set " + va + " netns " + host) && Shell("ip link set " + vb + " netns " + sensor) &&
               // The sensor's card carries the MAC the simulated sensor announces.
               Shell("ip -n " + sensor + " link set " + vb + " address 02:51:58:d5:07:02") &&
               Shell("ip -n " + host + " addr add 10.213.7.1/24 dev " + va) &&
               Shell("ip -n " + sensor + " addr add 10.213.7.2/24 dev " + vb) &&
               Shell("ip -n " + host + " link set lo up") && Shell("ip -n " + sensor + " link set lo up") &&
               Shell("ip -n " + host + " link set " + va + " up") &&
               Shell("ip -n " + sensor + " link set " + vb + " up");
    }
    ~CNamespacePair() {
        Shell("ip netns del " + host);  // removes the veth pair too
        Shell("ip netns del " + sensor);
    }
    bool Ok() const { return m_ok; }
    // Runs fn on a thread inside the namespace; sockets made there stay in it.
    template <class Fn>
    auto In(const std::string& ns, Fn fn) {
        return std::async(std::launch::async,
                          [ns, fn]() mutable {
                              int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
                              bool entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
                              if (fd >= 0) close(fd);
                              return fn(entered);
                          })
            .get();
    }
    // A simulated sensor at 10.213.7.2 in the sensor's namespace, taking
    // broadcasts; null when it cannot start there.
    std::unique_ptr<qxsim::SimSensor> StartSensor() {
        return In(sensor, [](bool entered) {
            std::unique_ptr<qxsim::SimSensor> s;
            if (!entered) return s;
            qxsim::SimConfig cfg;
            cfg.ip = "10.213.7.2";
            cfg.rate = 0;
            cfg.udpBroadcast = true;
            s = std::make_unique<qxsim::SimSensor>(cfg);
            if (!s->Start()) s.reset();
            return s;
        });
    }
    std::string host, sensor;

private:
    bool m_ok = false;
};

inline bool CanCreateNamespaces() {
    const std::string probe = "qxlp" + std::to_string(getpid() % 100000);
    const bool can = geteuid() == 0 && Shell("ip netns add " + probe);
    if (can) Shell("ip netns del " + probe);
    return can;
}

}  // namespace qxtest
