// Loopback addresses of the integrator tests: 127.61.N.host, with N taken from
// the process id, so that test runs in parallel (also of other checkouts) do
// not meet.
#pragma once
#include <unistd.h>

#include <string>

namespace qxtest {

inline std::string TestIp(int net, int host) {
    return "127.61." + std::to_string(int(getpid() % 50) * 5 + net) + "." + std::to_string(host);
}

}  // namespace qxtest
