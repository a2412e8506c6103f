// Emulation mode: the sensor processes image pairs that the host uploads
// instead of exposing its image sensors. The switch (with the trigger mode
// kept while emulating), the emulated resolution, the calibration and
// parameter files loaded from the host's disk, and the upload of one image
// pair; the sensor's lines come back over the normal receive path.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "device/QxEmulationFiles.h"
#include "device/QxLumoBytes.h"
#include "device/QxXilinxLumoDevice.h"
#include "device/QxXilinxLumoDeviceRegOps.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxLogUtils.h"

namespace {
using namespace QxDevReg;
namespace F = QxEmulationFiles;

constexpr uint32_t kEmulationTriggerMode = 6;
// Sixteen 32-bit words: the four written first in PushDetectImageData, two windows of four words
// and two image sizes of two. A field added there must change this value too, since it is both
// sent to the sensor and counted in the upload size.
constexpr uint32_t kImageHeaderSize = 64;
// The largest upload record (header and both images).
constexpr uint64_t kMaxUploadBytes = 32ull << 20;

// "<format with one %s>" into a 256-byte path; false when it would be cut.
bool MakePath(char (&out)[256], const char* format, const char* part) {
    // snprintf returns the length the whole text needs, without the terminator, so 255 still fits
    // and 256 would already be cut.
    const int n = std::snprintf(out, sizeof(out), format, part);
    if (n < 0 || size_t(n) >= sizeof(out)) {
        QxLogUtils::PrintLog(1, "Emulation path longer than %d bytes refused", int(sizeof(out) - 1));
        return false;
    }
    return true;
}

// Appends v low byte first whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The first six int32 values of a map (0 where the map is shorter).
void LogMap(const char* format, const std::vector<uint8_t>& map) {
    int32_t v[6] = {};
    // Only complete words are read: a 10-byte map gives v[0] and v[1], and the last two bytes are
    // ignored.
    for (size_t i = 0; i < 6 && 4 * i + 4 <= map.size(); ++i) v[i] = int32_t(QxLumoBytes::U32(&map[4 * i]));
    QxLogUtils::PrintLog(3, format, int(map.size()), v[0], v[1], v[2], v[3], v[4], v[5]);
}
}  // namespace

// The answer is the result code of the request, not a boolean: 0 means the sensor accepted it. No
// reply data is asked for.
int CQxXilinxLumoDevice::IsSupportEmulationMode() {
    QX_REG(m_pCmdExecuter->GetRegister(kEmulationSupport.nAddress, nullptr, 0));
}

int CQxXilinxLumoDevice::EnableEmulationMode(uint8_t on) {
    if (int rc = _IsValidDevice()) return rc;
    // The switch goes first, so a sensor that refuses it keeps its trigger mode.
    if (int rc = QxReg::SetFlag(*m_pCmdExecuter, kEmulationMode, on)) return rc;
    if (on) {
        // Read into a local, so that a failed read leaves the previously saved mode in place and
        // emulation still goes on.
        uint32_t mode = 0;
        if (GetTriggerMode(mode) == 0) m_nSavedTriggerMode = mode;
        return SetTriggerMode(kEmulationTriggerMode);
    }
    return SetTriggerMode(m_nSavedTriggerMode);
}

int CQxXilinxLumoDevice::IsEnableEmulationMode(uint8_t& on) {
    if (int rc = _IsValidDevice()) return rc;
    int rc = 0;
    // The byte is assigned even when the read fails, so callers must look at the result before
    // they use it.
    on = QxReg::GetLowByte(*m_pCmdExecuter, kEmulationMode, &rc);
    return rc;
}

int CQxXilinxLumoDevice::ConfigEmulationResolution(uint32_t* wh) {
    if (!wh) return keErrorCode_NullParam;
    QX_REG(QxReg::SetBytes(*m_pCmdExecuter, kEmulationResolution, wh));
}
int CQxXilinxLumoDevice::GetEmulationResolution(uint32_t* wh) {
    if (!wh) return keErrorCode_NullParam;
    QX_REG(QxReg::GetBytes(*m_pCmdExecuter, kEmulationResolution, wh));
}

int CQxXilinxLumoDevice::_SetDetectFullROI(const SQxLvROIRect rects[4]) {
    QX_REG(QxReg::SetBytes(*m_pCmdExecuter, kROIBlock, rects));
}

// Wraps the real work so that each of its many return paths ends in one log line with the result.
int CQxXilinxLumoDevice::ConfigEmulationParam(const char* dataDir, const char* paramDir, const char* prefix,
                                              OtherParam& other) {
    const int rc = _ConfigEmulationParam(dataDir, paramDir, prefix, other);
    QxLogUtils::PrintLog(3, "ConfigEmulationParam End %d", rc);
    return rc;
}

// Stops at the first failure and does not roll back, so what was already sent to the sensor stays
// there. Files looked up through the file lambda are optional: a missing one skips its step.
int CQxXilinxLumoDevice::_ConfigEmulationParam(const char* dataDir, const char* paramDir, const char* prefix,
                                               OtherParam& other) {
    if (!dataDir || !paramDir || !prefix) return keErrorCode_NullParam;
    uint8_t on = 0;
    if (int rc = IsEnableEmulationMode(on)) return rc;
    if (!on) return -1;
    if (int rc = QxFilesUtils::DoesDirExist(dataDir)) return rc;
    if (int rc = QxFilesUtils::DoesDirExist(paramDir)) return rc;
    char path[256];
    // Leaves the tested name in the shared path buffer for the loader that follows. The next call
    // overwrites it, so each path has to be used before another file is looked up.
    auto file = [&](const char* format) { return MakePath(path, format, paramDir) && F::FileExists(path); };
    auto fail = [](const char* format, int rc) {
        QxLogUtils::PrintLog(1, format, rc);
        return rc;
    };
    if (!MakePath(path, "%s/Other.txt", paramDir)) return keErrorCode_InvalidParam;
    uint32_t wh[2] = {0, 0};
    // A missing or unreadable file, or a zero width or height, skips the resolution step and
    // loading goes on with the sensor's current resolution.
    if (F::FileExists(path) && F::LoadOtherParam(path, wh, other) && wh[0] && wh[1]) {
        uint32_t cur[2] = {0, 0};
        if (int rc = GetEmulationResolution(cur)) return fail("获取分辨率失败 %d", rc);
        if (cur[0] != wh[0] || cur[1] != wh[1]) {
            if (int rc = ConfigEmulationResolution(wh)) return fail("设置分辨率失败 %d", rc);
            // Nothing after this point is loaded in this call. The caller restarts the sensor and
            // calls again; once the sensor reports the new resolution, the comparison above lets
            // the rest run.
            QxLogUtils::PrintLog(3, "设置分辨率成功，需要重启相机");
            return keErrorCode_RestartRequired;
        }
    }
    SQxVerilogPara para;
    // The prefix is not joined to either directory, so it has to carry its own path.
    if (!MakePath(path, "%s_para_verilog.txt", prefix)) return keErrorCode_InvalidParam;
    if (int rc = F::LoadVerilogPara(path, para)) return fail("加载数据文件失败 %d", rc);
    m_FrameParam.SetRefPoint(int(para.nRefX), int(para.nRefY), int(para.nRefZ));
    // The file's coordinates are in 1/1024 units: 1536 becomes 1.5. The third coordinate is
    // written as 0; nRefZ goes only to the frame parameters above.
    const SQxLv3DPoint ref{double(float(para.nRefX)) / 1024.0, double(float(para.nRefY)) / 1024.0, 0};
    if (int rc = m_pCalibDataOpera ? m_pCalibDataOpera->WriteRef3D(ref) : keErrorCode_NotSupported)
        return fail("设置Ref3D失败 %d", rc);
    SQxLvROIRect rects[4];
    for (int i = 0; i < 4; ++i) {
        const uint32_t* w = para.nWindow[i];
        // Windows hold a start and an extent per axis, rectangles hold both edges: {100, 200, 640,
        // 480} becomes {100, 740, 200, 680}. The sums are 64-bit so that a large extent cannot
        // wrap past the check below.
        const uint64_t right = uint64_t(w[0]) + w[2], bottom = uint64_t(w[1]) + w[3];
        if (right > INT32_MAX || bottom > INT32_MAX) return fail("设置ROI失败 %d", keErrorCode_InvalidParam);
        rects[i] = {int32_t(w[0]), int32_t(right), int32_t(w[1]), int32_t(bottom)};
    }
    if (int rc = _SetDetectFullROI(rects)) return fail("设置ROI失败 %d", rc);
    if (m_pLaserAlgo && file("%s/AlgoParamFile.txt")) m_pLaserAlgo->LoadAlgoParam(path);
    double q[16];
    if (file("%s/ForeQMatrix.xml") && F::LoadQMatrix(path, q)) {
        if (int rc = SetQMatrix(q)) return fail("设置Q矩阵失败 %d", rc);
    }
    struct SQxMapFile {
        const char* format;
        bool sparse, first;
        const char* logFormat;
        const char* failure;
    };
    // Table order is write order. Sparse maps have no log format and go through their own loader
    // and writer.
    static const SQxMapFile kMaps[] = {
        {"%s/ForwardMapDataLeft.txt", false, true, "LeftMap[%d]%d,%d,%d,%d,%d,%d", "存储左前项MAP失败 %d"},
        {"%s/ForwardMapDataRight.txt", false, false, "RightMap[%d]%d,%d,%d,%d,%d,%d", "存储右前项MAP失败 %d"},
        {"%s/fittingMapL.txt", true, true, nullptr, "存储左Map系数表数据失败 %d"},
        {"%s/fittingMapR.txt", true, false, nullptr, "存储右Map系数表数据失败 %d"},
    };
    std::vector<uint8_t> map;
    for (const SQxMapFile& m : kMaps) {
        if (!file(m.format)) continue;
        const int64_t n = m.sparse ? F::LoadSparseMapData(path, map) : F::LoadMapData(path, map);
        // A map file that yields no data is skipped like a missing one, not reported as a failure.
        if (n <= 0) continue;
        if (m.logFormat) LogMap(m.logFormat, map);
        // The writers take a 32-bit length, so this must come before the narrowing casts below.
        if (n > int64_t(UINT32_MAX)) return fail(m.failure, keErrorCode_InvalidParam);
        const int rc = !m_pCalibDataOpera ? keErrorCode_NotSupported
                       : m.sparse         ? m_pCalibDataOpera->WriteSparseMapData(0, m.first, map.data(), uint32_t(n))
                                          : m_pCalibDataOpera->WriteMap(m.first, map.data(), uint32_t(n));
        if (rc) return fail(m.failure, rc);
    }
    if (m_pLaserAlgo && file("%s/AlgoSwingPlaneTable.txt")) {
        float value = 0;
        std::vector<SQxPanelCalibData> panels;
        if (!F::LoadStaticPanelParam(path, value, panels))
            return fail("存储静态面标定数据失败 %d", keErrorCode_BadRecord);
        // A readable file without panels is no error; nothing is written then.
        if (!panels.empty()) {
            if (int rc = m_pLaserAlgo->WriteSwingPanelParam(panels.data(), uint32_t(panels.size()), value))
                return fail("存储静态面标定数据失败 %d", rc);
        }
    }
    if (file("%s/RGBCalibParam.txt")) {
        float v[16];
        if (!F::LoadFloats(path, v, 16)) return fail("写入RGB 标定数据失败 %d", keErrorCode_BadRecord);
        int rc = m_pCalibDataOpera ? m_pCalibDataOpera->SetRGBCalibCamInfo(v) : keErrorCode_NotSupported;
        if (rc) return fail("写入RGB 标定数据失败 %d", rc);
        // The matrix starts at the fifth value, leaving it 12 of the 16. The pointer needs no new
        // test: without the object, rc was already an error above.
        if ((rc = m_pCalibDataOpera->SetRGBCalibRTMatrixData(v + 4))) return fail("写入RGB矩阵数据数据失败 %d", rc);
    }
    if (m_pRGBCamera && file("%s/RGBASyncParam.txt")) {
        float v[6];
        // The range test is negated so that NaN, which fails both comparisons, is refused as well
        // as a negative value.
        if (!F::LoadFloats(path, v, 6) || !(v[5] >= 0 && v[5] <= float(UINT32_MAX)))
            return fail("写入RGB异步参数数据失败 %d", keErrorCode_BadRecord);
        if (int rc = m_pRGBCamera->SetRGBASyncParamData(v[0], v + 1, v + 3, uint32_t(v[5])))
            return fail("写入RGB异步参数数据失败 %d", rc);
    }
    return 0;
}

// Reads and checks all the files before anything is uploaded, so a bad file leaves the sensor
// without a partial pair. Returns -1 when emulation is off or an input file is missing.
int CQxXilinxLumoDevice::PushDetectImageData(const char* prefix, uint32_t noTrigger) {
    if (!prefix) return keErrorCode_NullParam;
    uint8_t on = 0;
    if (int rc = IsEnableEmulationMode(on)) return rc;
    if (!on) return -1;
    char path[256], left[256], right[256];
    SQxVerilogPara para;
    if (!MakePath(path, "%s_para_verilog.txt", prefix) || F::LoadVerilogPara(path, para) != 0) return -1;
    if (!MakePath(left, "%s_L.bmp", prefix) || !MakePath(right, "%s_R.bmp", prefix) || !F::FileExists(left) ||
        !F::FileExists(right))
        return -1;
    std::vector<uint8_t> images[2];
    uint32_t size[2][2] = {};
    const char* files[2] = {left, right};
    for (int i = 0; i < 2; ++i) {
        if (!F::LoadBmpGrey(files[i], images[i], size[i][0], size[i][1])) {
            QxLogUtils::PrintLog(1, "Emulation image %s is not a bitmap that can be read", files[i]);
            return keErrorCode_BadRecord;
        }
        F::RotateHalfTurn(images[i]);
    }
    // The header counts towards the limit: two images of 16 MiB each exceed it by 64 bytes and are
    // refused.
    const uint64_t total = kImageHeaderSize + uint64_t(images[0].size()) + images[1].size();
    if (total > kMaxUploadBytes) {
        QxLogUtils::PrintLog(1, "Emulation images of %" PRIu64 " bytes, more than %" PRIu64 ", refused", total,
                             kMaxUploadBytes);
        return keErrorCode_InvalidParam;
    }
    // Layout: header words, then the left image, then the right one. The order of the Put32 calls
    // is the format the sensor receives.
    std::vector<uint8_t> record;
    record.reserve(size_t(total));
    Put32(record, kImageHeaderSize);
    Put32(record, noTrigger);
    Put32(record, para.nImageValueA);
    Put32(record, para.nImageValueB);
    for (int eye = 0; eye < 2; ++eye)
        for (uint32_t v : para.nWindow[eye]) Put32(record, v);
    for (auto& wh : size) {
        Put32(record, wh[0]);
        Put32(record, wh[1]);
    }
    for (auto& img : images) record.insert(record.end(), img.begin(), img.end());
    if (int rc = _IsValidDevice()) return rc;
    const int rc = m_pCmdExecuter->SetRegister(kEmulationImage.nAddress, record.data(), uint32_t(record.size()));
    // Triggers only after a successful upload, and then the trigger's result is returned. With a
    // non-zero noTrigger the pair is uploaded and starting it is left to the caller.
    if (rc == 0 && noTrigger == 0) return Trigger();
    return rc;
}
