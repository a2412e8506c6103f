// qxlv-sim: simulated sensors on loopback addresses, until SIGINT or SIGTERM.
// qxlv-sim --help lists every option.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/QxSimOptions.h"
#include "sim/QxSimSensor.h"

namespace {
// A handler may portably write only such a flag, so the printing and stopping is left to main's
// loop.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

// Configures and starts the sensors, waits for a signal, then stops them. Returns 2 for bad
// options, 1 when a sensor can't start and 0 otherwise.
int main(int argc, char** argv) {
    qxsim::SimOptions opt;
    std::string error;
    if (!qxsim::ParseSimOptions(argc, argv, opt, error)) {
        std::fprintf(stderr, "qxlv-sim: %s\n%s", error.c_str(), qxsim::SimUsage().c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(qxsim::SimUsage().c_str(), stdout);
        return 0;
    }
    // Installed before any sensor starts, so a signal during start-up sets the flag and the wait
    // loop ends at once, with the normal stop below.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const std::vector<qxsim::SimConfig> configs = qxsim::SimGroupConfigs(opt);
    // Held by pointer, so a sensor keeps its address when the vector grows.
    std::vector<std::unique_ptr<qxsim::SimSensor>> sims;
    for (size_t i = 0; i < configs.size(); ++i) {
        const qxsim::SimConfig& cfg = configs[i];
        auto sim = std::make_unique<qxsim::SimSensor>(cfg);
        if (opt.group) sim->SetMulDevRecord(qxsim::SimGroupRecord(opt, uint32_t(i)));
        // Faults, delays and motor options are set before Start, so they already apply to the
        // first command.
        for (const qxsim::FrameFault& f : opt.frameFaults) sim->AddFrameFault(f);
        if (opt.replyDelayMs)
            sim->SetFault(qxsim::kAnyCommand, qxsim::kAnyAddress,
                          qxsim::Fault{qxsim::Fault::Delay, 0, opt.replyDelayMs});
        sim->SetHeartbeatSilent(opt.silentHeartbeat);
        qxsim::ApplySimMotorOptions(opt, sim->Model());
        if (opt.flashFault) qxsim::ArmFlashWriteFault(sim->Model(), opt.flashWriteFault);  // flash write faults
        // One failed start ends the program; sensors started earlier are destroyed as sims goes
        // out of scope.
        if (!sim->Start()) {
            std::fprintf(stderr, "qxlv-sim: cannot bind %s (TCP %u, UDP %u)\n", cfg.ip.c_str(), qxsim::kTcpPort,
                         qxsim::kUdpPort);
            return 1;
        }
        std::printf("qxlv-sim: sensor on %s (TCP %u, UDP %u), %u points, %s scene%s%s\n", cfg.ip.c_str(),
                    qxsim::kTcpPort, qxsim::kUdpPort, cfg.points, cfg.scene == qxsim::SceneKind::Belt ? "belt" : "flat",
                    opt.swingMotor ? ", swing motor" : "",
                    !opt.group ? ""
                    : i == 0   ? ", group master"
                               : ", group member");
        sims.push_back(std::move(sim));
    }
    if (opt.group) {
        std::printf("qxlv-sim: a DeviceList.ini for this group:\n[Global]\nDeviceCount=%zu\n", configs.size());
        for (size_t i = 0; i < configs.size(); ++i) std::printf("Device%zu=%s\n", i, configs[i].ip.c_str());
    }
    // Piped output is usually block-buffered, so without this a waiting script would not see the
    // start-up lines.
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    bool hung = false;
    while (!g_stop) {
        // Sets how soon a signal or the hang time is noticed: about 20 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A negative time turns the hang off, and 0 triggers it on the first pass. The flag makes
        // it happen once; the sensors keep running silently until the signal.
        if (!hung && opt.hangAfterSeconds >= 0 && elapsed >= opt.hangAfterSeconds) {
            hung = true;
            for (auto& s : sims) s->SetSilent(true);
            std::printf("qxlv-sim: hung: nothing is answered or pushed from now on\n");
            std::fflush(stdout);
        }
    }
    unsigned long long frames = 0;
    for (auto& s : sims) {
        // Stopped before its count is read, so the total is taken after the sensor has ended its
        // work.
        s->Stop();
        frames += s->FramesSent();
    }
    std::printf("qxlv-sim: stopped after %llu frames\n", frames);
    return 0;
}
