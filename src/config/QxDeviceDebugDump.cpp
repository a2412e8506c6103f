/*
 * Writes the calibration data and settings of a laser sensor as text and XML files into a
 * directory named after the device. Run checks the paths and the resolution, then calls the savers
 * one after another; each fetches the interfaces it needs and passes over data it cannot get. A
 * saver returns false only when the progress interface asks to stop, so missing data does not end
 * the dump. Progress is counted in m_nDone by the size of the source data, not of the text
 * written, and _Step reports it against the total given at construction.
 */
#include "config/QxDeviceDebugDump.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "algo/QxEyeAlgoInterfaces.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"
#include "device/QxSwingPanelPacker.h"
#include "kernel/QxClock.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxLogUtils.h"

namespace {

// Sixteen doubles of 8 bytes each.
constexpr uint64_t kQMatrixBytes = 128;
// sizeof counts the closing zero, hence the -1, which leaves 28. Run checks the path length with
// this number, so a longer file name added to the dump must take its place here.
constexpr size_t kLongestName = sizeof("ForwardCModeMapDataRight.txt") - 1;
constexpr uint32_t kMaxPanelRecords = QxSwingPanelPacker::kSwingPanelMaxRecords;

// A file written with stdio, closed on every path.
class CQxTextFile {
public:
    explicit CQxTextFile(const std::string& path) : m_f(std::fopen(path.c_str(), "w")) {
        // A failed open is logged and nothing more; users test the object before they write, and
        // the dump goes on without that file.
        if (!m_f) QxLogUtils::PrintLog(2, "debug dump: cannot write %s", path.c_str());
    }
    ~CQxTextFile() {
        if (m_f) std::fclose(m_f);
    }
    // A copy would close the same FILE a second time.
    CQxTextFile(const CQxTextFile&) = delete;
    CQxTextFile& operator=(const CQxTextFile&) = delete;
    explicit operator bool() const { return m_f != nullptr; }
    FILE* get() const { return m_f; }

private:
    FILE* m_f;
};

void SaveQMatrix(const std::string& path, const double* q) {
    CQxTextFile f(path);
    if (!f) return;
    std::fprintf(f.get(),
                 "<?xml version=\"1.0\"?>\n<opencv_storage>\n<QMatrix type_id=\"opencv-matrix\">\n"
                 "  <rows>4</rows>\n  <cols>4</cols>\n  <dt>d</dt>\n  <data>\n");
    // The matrix lies row by row: row r, column c is q[4 * r + c]. Seventeen significant digits
    // bring a double back exactly when the text is read.
    for (int r = 0; r < 4; ++r)
        std::fprintf(f.get(), "    %.17g %.17g %.17g %.17g\n", q[4 * r], q[4 * r + 1], q[4 * r + 2], q[4 * r + 3]);
    std::fprintf(f.get(), "  </data></QMatrix>\n</opencv_storage>\n");
}

// A buffer of `bytes` within the dump's cap, zeroed; empty when too large.
std::vector<uint8_t> Buffer(uint64_t bytes, const char* what) {
    // A size of 0 also gives an empty vector, so callers need only test empty() before they use
    // the data.
    if (bytes == 0 || bytes > CQxDeviceDebugDump::kMaxBuffer) {
        QxLogUtils::PrintLog(2, "debug dump: %s of %llu bytes left out", what, static_cast<unsigned long long>(bytes));
        return {};
    }
    return std::vector<uint8_t>(size_t(bytes), 0);
}

}  // namespace

std::string CQxDeviceDebugDump::MapLine(int32_t x, int32_t y) {
    char text[2][48];
    const int32_t v[2] = {x, y};
    for (int i = 0; i < 2; ++i) {
        // A raw -1 is kept as a mark of its own; divided like the others it would print as
        // -0.000977. Other values are in units of 1/1024, so 1536 prints as 1.500000.
        if (v[i] == -1)
            std::snprintf(text[i], sizeof text[i], "-1");
        else
            std::snprintf(text[i], sizeof text[i], "%f", v[i] / 1024.0);
    }
    return std::string(text[0]) + ", " + text[1];
}

std::string CQxDeviceDebugDump::DirectoryName(const char* id, size_t size) {
    // strnlen stops at the end of the field, so an id that fills it without a closing zero is not
    // read past.
    std::string name = id ? std::string(id, strnlen(id, size)) : std::string();
    // This stays true for an empty name as well. Together with "." and "..", which would lead to
    // the parent directory itself or above it, such a name becomes "device"; "A/1 2" becomes
    // "A_1_2".
    bool dotsOnly = true;
    for (char& c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) c = '_';
        dotsOnly = dotsOnly && c == '.';
    }
    return dotsOnly ? std::string("device") : name;
}

uint64_t CQxDeviceDebugDump::QueryTotalSize(IQxLumotrixDevice* d) {
    if (!d) return 0;
    SQxVideoResolution res{};
    // Without a resolution the sizes count as 0 x 0, and the parts that depend on them fall back
    // to their constant share.
    if (d->GetOriResolution(res) != 0) res = {};
    const uint64_t w = res.nWidth, h = res.nHeight;
    uint64_t total = kQMatrixBytes;
    CQxRef<IQxRGBCamera> camera;
    // The colour map holds two 16-bit numbers per pixel, hence 4 bytes, and is counted only when
    // there is a camera.
    if (d->QueryRGBCamera(camera.put()) && camera) total += w * h * 4;
    // Both forward maps are taken at full resolution here, but _SaveForwardMaps counts the scaled
    // grid: at a scale of 2 x 2 it adds only a quarter of this.
    total += 2 * (w * h * 8);
    CQxRef<IQxDeviceCalibDataOpera> calib;
    if (d->QueryCalibDataOpera(calib.put()) && calib) {
        auto* side = dynamic_cast<IQxDeviceCalibInterface*>(d);
        // Two maps of half the width with 8 bytes per cell make w * h * 8.
        if (side && side->IsSupportCModeCalib()) total += w * h * 8;
        if (calib->IsSupportSparseMapData()) total += h * 64 + (h / 4 * 4 + 4) * 16;
    }
    return total;
}

// An interval that is negative, infinite or not a number becomes 0, which makes every step report.
// The clock starts at construction, so with a positive interval the first report waits for one
// full interval.
CQxDeviceDebugDump::CQxDeviceDebugDump(IQxDebugSaveProgress* progress, double intervalMs, uint64_t total)
    : m_pProgress(progress),
      m_dIntervalMs(std::isfinite(intervalMs) && intervalMs > 0 ? intervalMs : 0),
      m_nTotal(total),
      m_nLastReportUs(QxClock::NowUs()) {}

// The caller's interface may come from C code: the checker's type checks
// cannot match it.
QX_FOREIGN_CALL bool CQxDeviceDebugDump::_Step(bool final) {
    if (!m_pProgress) return true;
    const uint64_t now = QxClock::NowUs();
    // The clock runs in microseconds, so 200 ms means 200000. Steps inside the interval return
    // before IsContinueSave is asked, so a wish to stop is noticed only when the next report is
    // due.
    if (!final && double(now - m_nLastReportUs) < m_dIntervalMs * 1000.0) return true;
    if (!m_pProgress->IsContinueSave()) return false;
    // The counters have 64 bits and the interface takes 32; a larger count stays at 4294967295
    // instead of wrapping to a small number.
    const auto clamp = [](uint64_t v) { return uint32_t(v > UINT32_MAX ? UINT32_MAX : v); };
    m_pProgress->OnSaveProgress(clamp(m_nDone), clamp(m_nTotal));
    m_nLastReportUs = now;
    return true;
}

void CQxDeviceDebugDump::Final() {
    // Skipped parts leave the counter off the total, so it is set to the total for the last
    // report. That report ignores the interval, but is still withheld if IsContinueSave answers
    // no.
    m_nDone = m_nTotal;
    _Step(true);
}

bool CQxDeviceDebugDump::_SaveMapData(const char* name, const uint8_t* cells, const SQxGrid& grid) {
    CQxTextFile f(_Path(name));
    if (!f) return true;
    for (uint64_t r = 0; r < grid.height; ++r) {
        for (uint64_t c = 0; c < grid.width; ++c) {
            int32_t xy[2];
            // A cell is two 32-bit numbers in a byte buffer; memcpy reads them without relying on
            // alignment or breaking the aliasing rules.
            std::memcpy(xy, cells + (r * grid.width + c) * 8, 8);
            std::fprintf(f.get(), "%s\n", MapLine(xy[0], xy[1]).c_str());
        }
        // Progress moves once per row, so a stop also takes effect between rows and leaves the
        // file with whole rows.
        m_nDone += grid.width * 8;
        if (!_Step(false)) return false;
    }
    return true;
}

bool CQxDeviceDebugDump::_SaveRGBMapData(IQxLumotrixDevice* d, const SQxGrid& image) {
    CQxRef<IQxDeviceCalibDataOpera> calib;
    CQxTextFile f(_Path("ForwardMapDataCenter.txt"));
    // The file is opened before the map is read, so a map that cannot be read leaves an empty file
    // behind.
    if (!f || !d->QueryCalibDataOpera(calib.put()) || !calib) return true;
    std::vector<uint8_t> map = Buffer(image.Bytes(4), "colour map");
    if (map.empty() || calib->ReadRGBMap(map.data(), uint32_t(map.size())) != 0) return true;
    for (uint64_t r = 0; r < image.height; ++r) {
        for (uint64_t c = 0; c < image.width; ++c) {
            uint16_t uv[2];
            std::memcpy(uv, &map[size_t((r * image.width + c) * 4)], 4);
            std::fprintf(f.get(), "%u, %u\n", unsigned(uv[0]), unsigned(uv[1]));
        }
        m_nDone += image.width * 4;
        if (!_Step(false)) return false;
    }
    return true;
}

void CQxDeviceDebugDump::_SaveColour(IQxLumotrixDevice* d, const SQxGrid& image, int& result) {
    CQxRef<IQxRGBCamera> camera;
    if (!d->QueryRGBCamera(camera.put()) || !camera) return;
    _SaveRGBMapData(d, image);  // the dump goes on whether or not it was stopped
    CQxRef<IQxDeviceCalibDataOpera> calib;
    float info[4] = {}, rt[12] = {};
    // Both reads must succeed before the file is created, so it never holds one half without the
    // other.
    if (d->QueryCalibDataOpera(calib.put()) && calib && calib->GetRGBCalibCamInfo(info) == 0 &&
        calib->GetRGBCalibRTMatrixData(rt) == 0) {
        CQxTextFile f(_Path("RGBCalibParam.txt"));
        if (f) {
            std::fprintf(f.get(), "%.9g %.9g %.9g %.9g\n", info[0], info[1], info[2], info[3]);
            for (int r = 0; r < 3; ++r)
                std::fprintf(f.get(), "%.9g %.9g %.9g %.9g\n", rt[4 * r], rt[4 * r + 1], rt[4 * r + 2], rt[4 * r + 3]);
        }
    }
    float offset = 0, a[2] = {}, dd[2] = {};
    uint32_t count = 0;
    // This is the only saver whose error code reaches the return value of Run. Without a camera
    // the function has already returned and result stays 0.
    result = camera->GetRGBASyncParamData(offset, a, dd, count);
    if (result == 0) {
        CQxTextFile f(_Path("RGBASyncParam.txt"));
        if (f) std::fprintf(f.get(), "%.9g\n%.9g %.9g\n%.9g %.9g\n%u\n", offset, a[0], a[1], dd[0], dd[1], count);
    }
}

bool CQxDeviceDebugDump::_SaveForwardMaps(IQxLumotrixDevice* d, const SQxGrid& image) {
    int sx = 0, sy = 0;
    CQxRef<IQxDeviceCalibDataOpera> calib;
    // The scales are divisors below, so zero or less has to be turned away here. The log shows 0 x
    // 0 if the query did not fill them.
    if (d->GetScaleXY(sx, sy) != 0 || sx <= 0 || sy <= 0 || !d->QueryCalibDataOpera(calib.put()) || !calib) {
        QxLogUtils::PrintLog(2, "debug dump: no forward maps (scale %d x %d)", sx, sy);
        return true;
    }
    // The division drops a remainder: a width of 1000 at scale 3 gives 333 cells per row.
    const SQxGrid grid{image.width / uint64_t(sx), image.height / uint64_t(sy)};
    std::vector<uint8_t> left = Buffer(grid.Bytes(8), "forward map"), right = Buffer(grid.Bytes(8), "forward map");
    // Both buffers have the same size and so are empty together; testing one is enough.
    if (left.empty()) return true;
    const uint32_t n = uint32_t(left.size());
    // Each side stands alone: a map that cannot be read is left out and the other is still tried,
    // while a stop ends both.
    if (calib->FastGetMapData(true, left.data(), n) == 0 && !_SaveMapData("ForwardMapDataLeft.txt", left.data(), grid))
        return false;
    if (calib->FastGetMapData(false, right.data(), n) == 0 &&
        !_SaveMapData("ForwardMapDataRight.txt", right.data(), grid))
        return false;
    return true;
}

bool CQxDeviceDebugDump::_SaveCModeData(IQxLumotrixDevice* d, const SQxGrid& image) {
    CQxRef<IQxDeviceCalibDataOpera> calib;
    auto* side = dynamic_cast<IQxDeviceCalibInterface*>(d);
    if (!side || !d->QueryCalibDataOpera(calib.put()) || !calib || !side->IsSupportCModeCalib()) return true;
    double q[16] = {};
    if (side->GetCModeQMatrix(q) == 0) SaveQMatrix(_Path("ForeCModeQMatrix.xml"), q);
    // A C-mode map has half the cells per row at full height: a width of 1280 gives 640.
    const SQxGrid grid{image.width / 2, image.height};
    std::vector<uint8_t> left = Buffer(grid.Bytes(8), "C-mode map"), right = Buffer(grid.Bytes(8), "C-mode map");
    if (left.empty()) return true;
    // A map that cannot be read is written as it was zeroed.
    calib->ReadCMap(true, left.data(), uint32_t(left.size()));
    calib->ReadCMap(false, right.data(), uint32_t(right.size()));
    return _SaveMapData("ForwardCModeMapDataLeft.txt", left.data(), grid) &&
           _SaveMapData("ForwardCModeMapDataRight.txt", right.data(), grid);
}

bool CQxDeviceDebugDump::_SaveSparseData(IQxLumotrixDevice* d, const SQxGrid& image, bool interpolated, bool cmode) {
    CQxRef<IQxDeviceCalibDataOpera> calib;
    if (!d->QueryCalibDataOpera(calib.put()) || !calib || !calib->IsSupportSparseMapData()) return true;
    // A row is 16 floats, 64 bytes. The interpolated map has one row for every four image lines
    // and one more: a height of 1024 gives 257.
    const uint64_t rows = interpolated ? image.height / 4 + 1 : image.height;
    std::vector<uint8_t> left = Buffer(rows * 64, "sparse map"), right = Buffer(rows * 64, "sparse map");
    if (left.empty()) return true;
    const uint32_t n = uint32_t(left.size());
    // The two calls name the side differently: GetSparseMapReg takes 1 for left and 0 for right,
    // ReadSparseMapData takes the C-mode choice first and then true for left.
    const int rl = interpolated ? calib->GetSparseMapReg(1, left.data(), n)
                                : calib->ReadSparseMapData(cmode ? 1 : 0, true, left.data(), n);
    const int rr = interpolated ? calib->GetSparseMapReg(0, right.data(), n)
                                : calib->ReadSparseMapData(cmode ? 1 : 0, false, right.data(), n);
    // The two sides are written in step from one loop, so a failure of either drops the pair,
    // before any file is created.
    if (rl != 0 || rr != 0) return true;
    const char* names[3][2] = {{"fittingMapL_Intp.txt", "fittingMapR_Intp.txt"},
                               {"fittingMapL.txt", "fittingMapR.txt"},
                               {"fittingCModeMapL.txt", "fittingCModeMapR.txt"}};
    // interpolated wins over cmode: the three calls in Run give 0, 1 and 2, the row of names to
    // use.
    const int pass = interpolated ? 0 : cmode ? 2 : 1;
    CQxTextFile fl(_Path(names[pass][0])), fr(_Path(names[pass][1]));
    for (uint64_t r = 0; r < rows; ++r) {
        float vl[16], vr[16];
        std::memcpy(vl, &left[size_t(r * 64)], 64);
        std::memcpy(vr, &right[size_t(r * 64)], 64);
        for (int i = 0; i < 16; ++i) {
            if (fl) std::fprintf(fl.get(), "%.9g ", vl[i]);
            if (fr) std::fprintf(fr.get(), "%.9g ", vr[i]);
        }
        if (fl) std::fprintf(fl.get(), "\n");
        if (fr) std::fprintf(fr.get(), "\n");
        // One row of both sides, 64 bytes each, counted even if a file could not be opened.
        m_nDone += 128;
        if (!_Step(false)) return false;
    }
    return true;
}

void CQxDeviceDebugDump::_SaveOther(IQxLumotrixDevice*, IQxDetectLaser* tool, const SQxGrid& image) {
    // The tool's settings, with the defaults of a sensor without a tool.
    uint32_t mode = 1, direction = 0, encodeType = 0, resolution = 0;
    double speed = 0, step = 0, radius = 0, perPulse = 0;
    // tool may be null; the file is then written with the defaults above.
    if (tool) {
        mode = uint32_t(tool->GetPointCloudProcMode());
        direction = uint32_t(tool->GetRunDirection());
        speed = tool->GetRunSpeedValue();
        step = tool->GetFixedStep();
        encodeType = uint32_t(tool->GetEncodeParamType());
        radius = tool->GetRollerRadius();
        resolution = tool->GetEncoderResolution();
        perPulse = tool->GetEncoderDistancePerPulse();
    }
    CQxTextFile f(_Path("Other.txt"));
    if (!f) return;
    std::fprintf(f.get(),
                 "Width=%llu\nHeight=%llu\nRunDirection=%u\nPointCloudProcMode=%u\nRunSpeed=%.17g\nFixedStep=%.17g\n"
                 "EncodeParamType=%u\nRollerRadius=%.17g\nEncoderResolution=%u\nEncoderDistancePerPulse=%.17g\n",
                 static_cast<unsigned long long>(image.width), static_cast<unsigned long long>(image.height), direction,
                 mode, speed, step, encodeType, radius, resolution, perPulse);
}

int CQxDeviceDebugDump::Run(IQxLumotrixDevice* d, IQxDetectLaser* tool, const char* dir, bool& finalStep) {
    // Only a failed check of dir clears this flag; the other exits, a stop included, leave it
    // true.
    finalStep = true;
    // DoesDirExist answers 0 for a directory that exists. The given directory is not created here,
    // only the one for the device below it.
    if (int rc = QxFilesUtils::DoesDirExist(dir)) {
        QxLogUtils::PrintLog(1, "QxLv_SaveDeviceDebugInfo DoesDirExist %d", rc);
        finalStep = false;
        return rc;
    }
    const SQxLvEyeDeviceInfoEx* info = d->GetDeviceInfo();
    // sizeof does not evaluate its operand, so a null info does no harm there, and DirectoryName
    // then answers "device".
    m_dir = std::string(dir) + "/" + DirectoryName(info ? info->szDeviceID : nullptr, sizeof(info->szDeviceID));
    // The 1 is for the separator, and >= keeps room for the closing zero, so even the longest file
    // name fits into kMaxPath characters.
    if (m_dir.size() + 1 + kLongestName >= kMaxPath) {
        QxLogUtils::PrintLog(1, "QxLv_SaveDeviceDebugInfo path too long: %zu characters", m_dir.size());
        return keErrorCode_InvalidParam;
    }
    if (QxFilesUtils::DoesDirExist(m_dir.c_str()) != 0) {
        if (int rc = QxFilesUtils::CreateDir(m_dir.c_str())) return rc;
    }
    SQxVideoResolution res{};
    // An unusable resolution does not end the dump: with 0 x 0 the per-pixel maps get empty
    // buffers and drop out, while the matrix and the settings are still written.
    if (d->GetOriResolution(res) != 0 || res.nWidth > kMaxSide || res.nHeight > kMaxSide) {
        QxLogUtils::PrintLog(2, "debug dump: resolution %u x %u left out", res.nWidth, res.nHeight);
        res = {};
    }
    const SQxGrid image{res.nWidth, res.nHeight};
    int result = 0;

    double q[16] = {};
    if (d->GetQMatrix(q) == 0) SaveQMatrix(_Path("ForeQMatrix.xml"), q);
    m_nDone += kQMatrixBytes;
    // A stop returns result as it stands, so it is not reported as an error of its own.
    if (!_Step(false)) return result;

    CQxRef<IQxHardwareLaserAlgo> algo;
    // After a failed query the reference is cleared, so the later tests of algo need not know
    // about the failure.
    if (!d->QueryHardwareLaserAlgo(algo.put())) algo.reset();
    if (algo) algo->SaveAlgoParam(_Path("AlgoParamFile.txt").c_str());

    _SaveColour(d, image, result);
    if (!_SaveForwardMaps(d, image) || !_SaveCModeData(d, image)) return result;
    if (!_SaveSparseData(d, image, true, false) || !_SaveSparseData(d, image, false, false) ||
        !_SaveSparseData(d, image, false, true))
        return result;

    if (algo && algo->IsSupportStaticCalibParam()) {
        uint32_t count = 0;
        int err = 0;
        float value = 0;
        const SQxPanelCalibData* table = algo->ReadSwingPanelParam(count, &err, value);
        // The count comes from the device and bounds the loop over table, so a number above the
        // record limit drops the whole table instead of being cut down.
        if (table && err == 0 && count <= kMaxPanelRecords) {
            CQxTextFile f(_Path("AlgoSwingPlaneTable.txt"));
            if (f) {
                std::fprintf(f.get(), "%.9g\n", value);
                for (uint32_t i = 0; i < count; ++i)
                    std::fprintf(f.get(), "%.9g %.9g %.9g %.9g %.9g\n", table[i].fAngle, table[i].fPlane[0],
                                 table[i].fPlane[1], table[i].fPlane[2], table[i].fPlane[3]);
            }
        }
    }
    _SaveOther(d, tool, image);
    return result;
}
