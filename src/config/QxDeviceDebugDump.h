// The device debug dump: a sensor's calibration and parameter data written
// as text and XML files into a directory named after the sensor's id, with
// progress reports to the caller's IQxDebugSaveProgress.
//
// Sizes come from the sensor (its resolution and scale): every size is
// computed in 64 bits, a resolution above kMaxSide pixels a side is not
// dumped and no buffer exceeds kMaxBuffer bytes; a map that would is left
// out with a log line. Paths are at most kMaxPath - 1 characters.
#pragma once
#include <cstdint>
#include <string>

#include "QxLvDetect.h"

class IQxLumotrixDevice;
class IQxDetectLaser;

class CQxDeviceDebugDump {
public:
    static constexpr uint32_t kMaxSide = 16384;
    static constexpr uint64_t kMaxBuffer = 256ull << 20;
    static constexpr uint32_t kMaxPath = 256;

    // The estimated bytes a dump processes (the progress total), in 64 bits.
    static uint64_t QueryTotalSize(IQxLumotrixDevice* device);
    // One line of a map file: the cell's x and y (1/1024 pixel) as pixels
    // with "%f", "-1" for an invalid value, joined by ", ".
    static std::string MapLine(int32_t x, int32_t y);
    // The directory name a sensor id gives: [A-Za-z0-9._-] kept, others '_',
    // and "device" for an empty id or one of dots only.
    static std::string DirectoryName(const char* id, size_t size);

    // progress may be null; intervalMs below 0 or not a number counts as 0.
    CQxDeviceDebugDump(IQxDebugSaveProgress* progress, double intervalMs, uint64_t total);

    // Writes the dump of device (tool may be null) under dir. finalStep is
    // false when the dump must end without the final report (a missing dir).
    int Run(IQxLumotrixDevice* device, IQxDetectLaser* tool, const char* dir, bool& finalStep);
    // The final step: done becomes the total and a last report is made.
    void Final();

private:
    struct SQxGrid {
        uint64_t width = 0, height = 0;
        uint64_t Bytes(uint64_t cell) const { return width * height * cell; }
    };
    // One progress step; false when the caller stops the dump.
    bool _Step(bool final);
    std::string _Path(const char* name) const { return m_dir + "/" + name; }
    bool _SaveMapData(const char* name, const uint8_t* cells, const SQxGrid& grid);
    bool _SaveRGBMapData(IQxLumotrixDevice* device, const SQxGrid& image);
    bool _SaveForwardMaps(IQxLumotrixDevice* device, const SQxGrid& image);
    bool _SaveCModeData(IQxLumotrixDevice* device, const SQxGrid& image);
    bool _SaveSparseData(IQxLumotrixDevice* device, const SQxGrid& image, bool interpolated, bool cmode);
    void _SaveColour(IQxLumotrixDevice* device, const SQxGrid& image, int& result);
    void _SaveOther(IQxLumotrixDevice* device, IQxDetectLaser* tool, const SQxGrid& image);

    IQxDebugSaveProgress* m_pProgress;
    double m_dIntervalMs;
    uint64_t m_nTotal;
    uint64_t m_nDone = 0;
    uint64_t m_nLastReportUs;
    std::string m_dir;
};
