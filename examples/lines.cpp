// lines: the smallest C++ program over the public header: scans lines of
// float points (layout 2) from the first sensor of "DeviceList.ini" into a
// vector and prints the height range it saw.
//
//   lines [count]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "QxLvDetect.h"
#include "example_util.h"

namespace {
struct Scan {
    std::mutex lock;
    std::vector<SQxLvPointXYZ> points;
    std::atomic<int> lines{0};
};

// Runs on a library thread; the points are valid only until it returns.
int OnLine(EQxResultDataType type, SQxLaserLineData* line, void* user) {
    auto* scan = static_cast<Scan*>(user);
    if (type != keResultDataType_PointXYZ) return 0;
    const auto* p = static_cast<const SQxLvPointXYZ*>(line->p3DPoints);
    std::lock_guard<std::mutex> lk(scan->lock);
    if (p) scan->points.insert(scan->points.end(), p, p + line->nPointCount);
    ++scan->lines;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int wanted = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    g_program = "lines";
    std::vector<SQxLvNubraInfo> found(8);
    int count = int(found.size()), err = 0;
    if (FindSensors(found.data(), &count, 1)) return 1;
    QxLvDeviceHandle h = QxLv_OpenDevice(&found[0], nullptr, &err);
    if (!h) return Fail("QxLv_OpenDevice", err);

    Scan scan;
    if (int r = QxLv_BeginDetectLaser(h)) return Fail("QxLv_BeginDetectLaser", r);
    if (int r = QxLv_StartAutoDetectEx(h, keResultDataType_PointXYZ, 0, OnLine, &scan))
        return Fail("QxLv_StartAutoDetectEx", r);
    for (int waited = 0; scan.lines < wanted && waited < 60000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QxLv_StopAutoDetect(h);
    QxLv_EndDetectLaser(h);
    QxLv_CloseDevice(h);
    QxLv_Destroy();

    if (scan.points.empty()) return Fail("scanning", keErrorCode_NoResult);
    auto [lo, hi] = std::minmax_element(scan.points.begin(), scan.points.end(),
                                        [](const SQxLvPointXYZ& a, const SQxLvPointXYZ& b) { return a.z < b.z; });
    std::printf("lines: %d lines, %zu points, z from %.3f to %.3f\n", scan.lines.load(), scan.points.size(), lo->z,
                hi->z);
    return 0;
}
