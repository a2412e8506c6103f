/*
 * Serialises callers per pair of handle and type. Start, Stop and StopTool all go through Run,
 * which enters the pair in g_held, runs the given function with g_lock released and takes the pair
 * out again. Threads that find the pair taken sleep on g_free, which is signalled after each
 * removal. Different pairs run side by side.
 */
#include "capi/QxLvStartStopGate.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "QxLvDetect.h"
#include "detect/QxDetectInterfaces.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxThread.h"

namespace {
// A stop waits for the delivering thread to leave the caller's callback; a
// start for the sensor's replies. Both are bounded far below this.
constexpr auto kGateWait = std::chrono::seconds(30);

struct SHolder {
    std::thread::id owner;
    bool stop = false;
};

std::mutex g_lock;
std::condition_variable g_free;
std::map<std::pair<void*, uint32_t>, SHolder> g_held;  // pairs in a start or stop, under g_lock

int Run(void* handle, uint32_t type, bool stop, const std::function<int()>& fn) {
    const auto key = std::make_pair(handle, type);
    const auto self = std::this_thread::get_id();
    const bool library = QxKernel::IsLibraryThread();
    {
        std::unique_lock<std::mutex> lk(g_lock);
        auto it = g_held.find(key);
        // The owner passes without a new entry or an SRelease, so the pair stays held until its
        // outer call ends.
        if (it != g_held.end() && it->second.owner == self) {
            lk.unlock();
            return fn();
        }
        const auto until = std::chrono::steady_clock::now() + kGateWait;
        while ((it = g_held.find(key)) != g_held.end()) {
            // A stop held elsewhere may wait for this very thread's delivery.
            if (library && it->second.stop) return stop ? 0 : int(keErrorCode_Busy);
            // A timeout counts only while the pair is still held; if it was freed at that moment,
            // the loop ends normally.
            if (g_free.wait_until(lk, until) == std::cv_status::timeout && g_held.count(key)) {
                QxLogUtils::PrintLog(2, "%s Waits Too Long For A Start Or Stop In Progress", stop ? "Stop" : "Start");
                return keErrorCode_Busy;
            }
        }
        g_held.emplace(key, SHolder{self, stop});
    }
    // Releasing in a destructor frees the pair even when fn throws; otherwise later callers would
    // wait in vain.
    struct SRelease {
        std::pair<void*, uint32_t> key;
        ~SRelease() {
            {
                std::lock_guard<std::mutex> lk(g_lock);
                g_held.erase(key);
            }
            g_free.notify_all();
        }
    } release{key};
    return fn();
}
}  // namespace

int QxLvGate::Start(void* handle, uint32_t type, const std::function<int()>& fn) {
    return Run(handle, type, false, fn);
}

int QxLvGate::Stop(void* handle, uint32_t type, const std::function<int()>& fn) { return Run(handle, type, true, fn); }

int QxLvGate::StopTool(void* handle, uint32_t type, IQxDetect* tool) {
    return Stop(handle, type, [&] {
        const int rc = tool->EnableAutoDetect(false);
        tool->UnRegisterResultSink();
        return rc;
    });
}
