// The binary laser file: a checked head, then lines each closed by its own
// CRC-16, read whole before anything of them is handed out.
#include "kernel/QxLaserFile.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/QxLogUtils.h"
#include "kernel/QxVerifyUtils.h"

namespace QxLaserFileFormat {
// The zero for an unknown layout doubles as the validity test in Open and _ReadHead, so a new
// layout must be added here before files can use it.
uint32_t PointSize3D(uint32_t layout) {
    switch (layout) {
        case 0:
        case 5:
        case 6:
            return 32;
        case 1:
            return 12;
        case 2:
        case 3:
        case 4:
            return 16;
        default:
            return 0;
    }
}
// Must know the same layouts as PointSize3D, since only the 3D size is tested when a file is
// opened.
uint32_t PointSize2D(uint32_t layout) {
    if (layout == 0) return 20;
    return layout <= 6 ? 16 : 0;
}
}  // namespace QxLaserFileFormat

namespace {
using namespace QxLaserFileFormat;

constexpr char kFileMagic[4] = {'Q', 'X', 'L', 'F'};
constexpr char kLineMagic[4] = {'L', 'I', 'N', 'E'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeadFixed = 16;  // magic, version, layout, description length
// 4 magic + 4 count + 4 x 8 for the offsets, frame index and time stamp + 4 encoder + 4 angle + 1
// flag + 3 padding = 52.
constexpr size_t kLineFixed = 52;  // magic .. padding, before the points

// Little-endian field access (the host is little-endian x86-64).
template <class T>
void Put(std::vector<uint8_t>& b, T v) {
    const size_t at = b.size();
    b.resize(at + sizeof(T));
    std::memcpy(b.data() + at, &v, sizeof(T));
}
template <class T>
T Take(const uint8_t* p) {
    T v;
    // Copying the bytes lets p point at any offset, aligned or not.
    std::memcpy(&v, p, sizeof(T));
    return v;
}

class CQxBinaryLaserFile final : public IQxLaserFile {
public:
    ~CQxBinaryLaserFile() override { Close(); }

    int Close() override {
        int rc = 0;
        if (m_pFile) {
            // Buffered data may fail to reach the disk only now, so a full disk can show up here
            // after every Write returned 0. The destructor drops this code; a writer that needs it
            // must call Close itself.
            if (m_bWrite && fflush(m_pFile) != 0) rc = keErrorCode_WriteFailed;
            if (fclose(m_pFile) != 0 && m_bWrite) rc = keErrorCode_WriteFailed;
            m_pFile = nullptr;
        }
        return rc;
    }

    int SetParam(uint32_t id, const void* data, uint32_t size) override {
        if (id != keLaserFileParam_Description || size > kMaxDescription || (!data && size != 0))
            return keErrorCode_InvalidParam;
        const auto* p = static_cast<const uint8_t*>(data);
        // Size 0 clears the description. The text is stored in the head, so it has to be set
        // before Open in write mode; a later change does not reach the file already open. Opening
        // a file for reading replaces it with that file's text.
        m_desc.assign(p, p + size);
        return 0;
    }

    int Open(const char* path, int mode, int layout) override {
        if (!path) return keErrorCode_NullParam;
        if (mode != keLaserFileMode_Read && mode != keLaserFileMode_Write) return keErrorCode_InvalidParam;
        if (mode == keLaserFileMode_Write && (layout < 0 || PointSize3D(uint32_t(layout)) == 0))
            return keErrorCode_InvalidParam;
        // Comes after the argument checks: a bad argument leaves the current file open, while any
        // later failure leaves the object closed.
        Close();
        FILE* f = fopen(path, mode == keLaserFileMode_Write ? "wb" : "rb");
        if (!f) return keErrorCode_FileOpenFailed;
        const int rc = mode == keLaserFileMode_Write ? _WriteHead(f, uint32_t(layout)) : _ReadHead(f);
        if (rc != 0) {
            fclose(f);
            QxLogUtils::PrintLog(2, "Laser File: %s refused (%d)", path, rc);
            return rc;
        }
        // The handle is kept only once the head has been written or verified, so Read and Write
        // never work on a file with a refused head.
        m_pFile = f;
        m_bWrite = mode == keLaserFileMode_Write;
        return 0;
    }

    int Write(const SQxLaserLineData* line) override {
        if (!line) return keErrorCode_NullLaserFileData;
        if (!m_pFile || !m_bWrite || line->nPointCount > kMaxPoints) return keErrorCode_InvalidParam;
        const uint64_t n = line->nPointCount;
        if (n != 0 && (!line->p3DPoints || !line->p2DPoints)) return keErrorCode_InvalidParam;
        std::vector<uint8_t> b;
        // The final 2 bytes are the CRC. For example, 100 points of layout 1 take 52 + 100 x (12 +
        // 16) + 2 = 2854 bytes.
        b.reserve(kLineFixed + n * (PointSize3D(m_layout) + PointSize2D(m_layout)) + 2);
        b.insert(b.end(), kLineMagic, kLineMagic + 4);
        Put<uint32_t>(b, line->nPointCount);
        Put<double>(b, line->dXOffset);
        Put<double>(b, line->dFrameOffset);
        Put<uint64_t>(b, line->nFrameIndex);
        Put<uint64_t>(b, line->nTimeStamp);
        Put<uint32_t>(b, line->nEncoderNo);
        Put<float>(b, line->fSwingAngle);
        Put<uint8_t>(b, line->bEndOnceScan);
        // Padding that brings the fixed part from 49 to kLineFixed bytes; _ReadLine finds the
        // points at that offset.
        b.insert(b.end(), 3, 0);
        const auto* p3 = static_cast<const uint8_t*>(line->p3DPoints);
        const auto* p2 = static_cast<const uint8_t*>(line->p2DPoints);
        if (n) {
            b.insert(b.end(), p3, p3 + n * PointSize3D(m_layout));
            b.insert(b.end(), p2, p2 + n * PointSize2D(m_layout));
        }
        // The CRC covers everything gathered so far, magic and padding included, and is computed
        // before its own two bytes are appended.
        Put<uint16_t>(b, QxVerifyUtils::CalcCRC16(b.data(), b.size()));
        return fwrite(b.data(), 1, b.size(), m_pFile) == b.size() ? 0 : int(keErrorCode_WriteFailed);
    }

    int Read(SQxLaserLineData* line) override {
        if (!line) return 0;
        if (!m_pFile || m_bWrite) return keErrorCode_InvalidParam;
        const long start = ftell(m_pFile);
        const int rc = _ReadLine(*line);
        if (rc != 0) {
            // Seeking back also clears the end-of-file mark, so a Read at the end can be tried
            // again after the file has grown. A damaged line is not skipped: the next Read meets
            // it again.
            fseek(m_pFile, start, SEEK_SET);  // stays at the bad line
            if (rc != keErrorCode_NoData) QxLogUtils::PrintLog(2, "Laser File: line at %ld refused (%d)", start, rc);
        }
        return rc;
    }

private:
    int _WriteHead(FILE* f, uint32_t layout) {
        std::vector<uint8_t> b(kFileMagic, kFileMagic + 4);
        Put<uint32_t>(b, kVersion);
        Put<uint32_t>(b, layout);
        Put<uint32_t>(b, uint32_t(m_desc.size()));
        b.insert(b.end(), m_desc.begin(), m_desc.end());
        Put<uint16_t>(b, QxVerifyUtils::CalcCRC16(b.data(), b.size()));
        if (fwrite(b.data(), 1, b.size(), f) != b.size()) return keErrorCode_WriteFailed;
        m_layout = layout;
        return 0;
    }

    int _ReadHead(FILE* f) {
        uint8_t fixed[kHeadFixed];
        if (fread(fixed, 1, sizeof fixed, f) != sizeof fixed) return keErrorCode_FileReadIncomplete;
        const uint32_t version = Take<uint32_t>(fixed + 4), layout = Take<uint32_t>(fixed + 8);
        const uint32_t descLength = Take<uint32_t>(fixed + 12);
        if (std::memcmp(fixed, kFileMagic, 4) != 0 || version != kVersion || PointSize3D(layout) == 0 ||
            descLength > kMaxDescription)
            return keErrorCode_BadRecord;
        // The fixed part goes back in front of the description because the CRC runs over both.
        // With a description of 5 bytes the buffer holds 23, of which the first 21 are summed.
        std::vector<uint8_t> b(fixed, fixed + kHeadFixed);
        b.resize(kHeadFixed + descLength + 2);
        if (fread(b.data() + kHeadFixed, 1, descLength + 2, f) != descLength + 2) return keErrorCode_FileReadIncomplete;
        if (QxVerifyUtils::CalcCRC16(b.data(), kHeadFixed + descLength) != Take<uint16_t>(b.data() + b.size() - 2))
            return keErrorCode_ChecksumMismatch;
        m_layout = layout;
        m_desc.assign(b.begin() + kHeadFixed, b.end() - 2);
        return 0;
    }

    int _ReadLine(SQxLaserLineData& line) {
        uint8_t fixed[kLineFixed];
        const size_t got = fread(fixed, 1, sizeof fixed, m_pFile);
        // No bytes at all is the regular end of the file; 1 to 51 bytes mean a line that was cut
        // short.
        if (got == 0 && feof(m_pFile)) return keErrorCode_NoData;
        if (got != sizeof fixed) return keErrorCode_FileReadIncomplete;
        const uint64_t n = Take<uint32_t>(fixed + 4);
        // The count is bounded before it sizes the buffer, as the CRC cannot be checked until the
        // points are read. At the limit, layout 0 needs 1048576 x 52 bytes of points, about 54.5
        // million.
        if (std::memcmp(fixed, kLineMagic, 4) != 0 || n > kMaxPoints) return keErrorCode_BadRecord;
        const uint64_t bytes3 = n * PointSize3D(m_layout), bytes2 = n * PointSize2D(m_layout);
        std::vector<uint8_t> b(kLineFixed + bytes3 + bytes2 + 2);
        std::memcpy(b.data(), fixed, kLineFixed);
        const size_t rest = b.size() - kLineFixed;
        if (fread(b.data() + kLineFixed, 1, rest, m_pFile) != rest) return keErrorCode_FileReadIncomplete;
        if (QxVerifyUtils::CalcCRC16(b.data(), b.size() - 2) != Take<uint16_t>(b.data() + b.size() - 2))
            return keErrorCode_ChecksumMismatch;
        // Replaced only after the CRC has matched, so a refused line leaves the points of the
        // previous one in place. A successful read overwrites them, which ends the life of the
        // pointers handed out before.
        m_points3.assign(b.begin() + kLineFixed, b.begin() + kLineFixed + bytes3);
        m_points2.assign(b.begin() + kLineFixed + bytes3, b.end() - 2);
        SQxLaserLineData out{};
        out.nPointCount = uint32_t(n);
        out.p3DPoints = m_points3.data();
        out.p2DPoints = m_points2.data();
        // These offsets mirror the order of the Put calls in Write; a field moved in one place
        // must move in the other, together with kLineFixed.
        out.dXOffset = Take<double>(fixed + 8);
        out.dFrameOffset = Take<double>(fixed + 16);
        out.nFrameIndex = Take<uint64_t>(fixed + 24);
        out.nTimeStamp = Take<uint64_t>(fixed + 32);
        out.nEncoderNo = Take<uint32_t>(fixed + 40);
        out.fSwingAngle = Take<float>(fixed + 44);
        out.bEndOnceScan = fixed[48];
        line = out;
        return 0;
    }

    FILE* m_pFile = nullptr;
    bool m_bWrite = false;
    // Set by a successful head and used for every line after it, as lines do not carry a layout of
    // their own.
    uint32_t m_layout = 0;
    std::vector<uint8_t> m_desc;
    std::vector<uint8_t> m_points3, m_points2;  // the last line read
};
}  // namespace

int QxIsSupportLaserType(const char* type) {
    if (!type) return 0;
    // Skips one leading dot, so a file extension can be passed as it is: ".QXL" and "qxl" give 1,
    // "..qxl" gives 0.
    if (*type == '.') ++type;
    return strcasecmp(type, "qxl") == 0 ? 1 : 0;
}

bool QxCreateLaserFile(EQxLaserFileType type, IQxLaserFile** out) {
    if (!out || type != keLaserFileType_Binary) return false;
    auto* f = new (std::nothrow) CQxBinaryLaserFile();
    if (!f) return false;
    *out = f;
    return true;
}
