// qxlv-sim: one simulated sensor on a loopback address, until SIGINT or SIGTERM.
//   qxlv-sim --ip 127.0.0.N [--rate HZ|max] [--points N] [--scene belt|flat]
//            [--delta] [--single-eye] [--images] [--broadcast]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "sim/QxSimSensor.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: qxlv-sim --ip 127.0.0.N [--rate HZ|max] [--points N] [--scene belt|flat]\n"
               "                [--delta] [--single-eye] [--images] [--broadcast]\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  qxsim::SimConfig cfg;
  bool haveIp = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--ip" && hasValue) {
      cfg.ip = argv[++i];
      uint8_t ip[4];
      if (!qxsim::ParseIp(cfg.ip, ip) || ip[0] != 127) {
        std::fprintf(stderr, "qxlv-sim: --ip must be a 127.0.0.0/8 address\n");
        return 2;
      }
      haveIp = true;
    } else if (a == "--rate" && hasValue) {
      const std::string v = argv[++i];
      cfg.rate = v == "max" ? -1.0 : std::atof(v.c_str());
    } else if (a == "--points" && hasValue) {
      const long n = std::atol(argv[++i]);
      if (n < 0 || n > 65535) return Usage();
      cfg.points = uint32_t(n);
    } else if (a == "--scene" && hasValue) {
      const std::string v = argv[++i];
      if (v != "belt" && v != "flat") return Usage();
      cfg.scene = v == "belt" ? qxsim::SceneKind::Belt : qxsim::SceneKind::Flat;
    } else if (a == "--delta") {
      cfg.delta = true;
    } else if (a == "--single-eye") {
      cfg.singleEye = true;
    } else if (a == "--images") {
      cfg.images = true;
    } else if (a == "--broadcast") {
      cfg.udpBroadcast = true;
    } else {
      return Usage();
    }
  }
  if (!haveIp) return Usage();
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  qxsim::SimSensor sim(cfg);
  if (!sim.Start()) {
    std::fprintf(stderr, "qxlv-sim: cannot bind %s (TCP %u, UDP %u)\n", cfg.ip.c_str(), qxsim::kTcpPort,
                 qxsim::kUdpPort);
    return 1;
  }
  std::printf("qxlv-sim: sensor on %s (TCP %u, UDP %u), %u points, %s scene\n", cfg.ip.c_str(), qxsim::kTcpPort,
              qxsim::kUdpPort, cfg.points, cfg.scene == qxsim::SceneKind::Belt ? "belt" : "flat");
  std::fflush(stdout);
  while (!g_stop) pause();
  sim.Stop();
  std::printf("qxlv-sim: stopped after %llu frames\n", static_cast<unsigned long long>(sim.FramesSent()));
  return 0;
}
