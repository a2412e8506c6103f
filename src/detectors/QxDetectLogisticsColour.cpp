// Colour clips and code reading of the logistics tool: the colour data read
// at initialisation, the code reader's configuration record on the sensor,
// and per complete object its clip of the colour image and the codes read
// in it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "QxLvDetect.h"
#include "algo/QxEyeAlgoInterfaces.h"
#include "blocks/QxLogisticsAdditionData.h"
#include "device/QxLogisticsDataBlocks.h"
#include "detectors/QxDetectLogistics.h"
#include "kernel/QxFilesUtils.h"
#include "kernel/QxGlobalSetting.h"
#include "kernel/QxImageUtils.h"
#include "kernel/QxLogUtils.h"
#include "kernel/QxParcelGeometry.h"

namespace {
// The code reader's configuration record in the application-parameter area.
constexpr uint32_t kConfigHeader = 20, kConfigDataOffset = 512;
// The payload starts at byte 512 of the area, so at most 1048064 bytes fit behind it.
// _ReadConfigData holds the stored length against this before it allocates.
constexpr uint32_t kConfigMaxData = 1024 * 1024 - kConfigDataOffset;  // the area is 1 MiB
// Matches the four pointer and size pairs that LoadConfig takes.
constexpr uint32_t kConfigEntries = 4;

// The record of a surface; pData points into it, valid while it is held.
void Describe(IQxSurface* s, SQxLvImageData& rec) {
    // Zeroing first means that a failed lock leaves a record with null data and zero sizes instead
    // of stale values.
    std::memset(&rec, 0, sizeof rec);
    SQxSurfaceDesc d;
    s->GetDesc(d);
    SQxLockMemory m;
    if (!s->LockSurface(m)) return;
    rec.pData = m.data;
    // The product is formed in 64 bits and capped at the locked size, so nSize never claims more
    // than the surface has mapped.
    rec.nSize = uint32_t(std::min<uint64_t>(uint64_t(d.nPitch) * d.nHeight, m.size));
    s->UnLockSurface();
    rec.nWidth = d.nWidth;
    rec.nHeight = d.nHeight;
    rec.eImageType = d.eImageType;
    rec.nBitsPerChannel = d.nBitsPerChannel;
    rec.nChannels = d.nChannels;
}

// Zero means the layout is unknown, and both copy helpers below refuse such a surface. Types not
// listed count as one byte per pixel.
uint32_t BytesPerPixel(uint32_t type) {
    switch (type) {
        case keLvImageType_RGB24:
        case keLvImageType_BGR24:
            return 3;
        case keLvImageType_RGBA32:
            return 4;
        case keLvImageType_YUV422:
        case keLvImageType_Mono16:
            return 2;
        case keLvImageType_Unknown:
            return 0;
        default:
            return 1;
    }
}

// A new surface with the window w of src (inside src), same type.
bool ClipSurface(IQxSurface* src, IQxSurfacePool* pool, const SQxLvROIRect& w, IQxSurface** out) {
    SQxSurfaceDesc d;
    src->GetDesc(d);
    const uint32_t bpp = BytesPerPixel(d.eImageType);
    // The right and bottom edges are exclusive: nLeft 10 and nRight 50 give 40 columns. The window
    // must already lie inside src, which _ClipObject ensures by going through FitClipWindow first.
    const uint32_t width = uint32_t(w.nRight - w.nLeft), height = uint32_t(w.nBottom - w.nTop);
    if (!bpp || !pool || !pool->QuerySurface(width, height, d.eImageType, out) || !*out) return false;
    SQxSurfaceDesc o;
    (*out)->GetDesc(o);
    SQxLockMemory a, b;
    bool ok = false;
    if (src->LockSurface(a)) {
        if ((*out)->LockSurface(b)) {
            const uint64_t row = uint64_t(width) * bpp;
            // Both surfaces must hold all the rows their pitch implies, and a clipped row must fit
            // the new pitch; otherwise nothing is copied. Rows are copied one by one because the
            // two pitches may differ.
            ok = uint64_t(d.nPitch) * d.nHeight <= a.size && uint64_t(o.nPitch) * height <= b.size && row <= o.nPitch;
            for (uint32_t y = 0; ok && y < height; ++y)
                std::memcpy(b.data + uint64_t(y) * o.nPitch,
                            a.data + uint64_t(w.nTop + y) * d.nPitch + uint64_t(w.nLeft) * bpp, row);
            (*out)->UnLockSurface();
        }
        src->UnLockSurface();
    }
    (*out)->SetTimeStamp(src->GetTimeStamp());
    // A failed lock or size check gives the pooled surface back, so the caller is not left with a
    // half-filled clip.
    if (!ok) QxSafeRelease(out);
    return ok;
}

// A one-byte grey copy of src (Mono8, RGB24, BGR24, RGBA32, YUV422 sources).
bool GreySurface(IQxSurface* src, IQxSurfacePool* pool, IQxSurface** out) {
    SQxSurfaceDesc d;
    src->GetDesc(d);
    const uint32_t bpp = BytesPerPixel(d.eImageType);
    // Mono16 is refused because the loop below takes single bytes as grey values, which would be
    // just half of a 16-bit sample.
    if (!bpp || d.eImageType == keLvImageType_Mono16 || !pool ||
        !pool->QuerySurface(d.nWidth, d.nHeight, keLvImageType_Mono8, out) || !*out)
        return false;
    SQxSurfaceDesc o;
    (*out)->GetDesc(o);
    SQxLockMemory a, b;
    bool ok = false;
    if (src->LockSurface(a)) {
        if ((*out)->LockSurface(b)) {
            ok = uint64_t(d.nPitch) * d.nHeight <= a.size && uint64_t(o.nPitch) * d.nHeight <= b.size;
            for (uint32_t y = 0; ok && y < d.nHeight; ++y) {
                const uint8_t* s = a.data + uint64_t(y) * d.nPitch;
                uint8_t* t = b.data + uint64_t(y) * o.nPitch;
                // The source moves on by bpp bytes per pixel and the target by one; for YUV422
                // this takes the first byte of each two-byte pixel.
                for (uint32_t x = 0; x < d.nWidth; ++x, s += bpp) {
                    switch (d.eImageType) {
                        case keLvImageType_RGB24:
                        case keLvImageType_RGBA32:
                            // The weights add up to 256, so the shift by 8 brings the sum back to
                            // a byte: white stays 255 and pure red becomes 255 * 77 >> 8 = 76.
                            t[x] = uint8_t((s[0] * 77 + s[1] * 150 + s[2] * 29) >> 8);
                            break;
                        case keLvImageType_BGR24:
                            t[x] = uint8_t((s[2] * 77 + s[1] * 150 + s[0] * 29) >> 8);
                            break;
                        default:  // the luma (YUV) or the grey value
                            t[x] = s[0];
                    }
                }
            }
            (*out)->UnLockSurface();
        }
        src->UnLockSurface();
    }
    if (!ok) QxSafeRelease(out);
    return ok;
}

// A map read from storage that holds nothing (erased flash: every entry
// outside the image, or every entry the same) would take every point away.
bool UsableMap(const std::vector<uint8_t>& map, const SQxVideoResolution& res) {
    // Counts the entries that point into the image and notes whether any entry differs from the
    // first. A map of zeros passes the first test, since (0, 0) is inside, but fails the second.
    uint64_t inside = 0;
    bool varied = false;
    for (uint64_t at = 0; at + 4 <= map.size(); at += 4) {
        SQxLv2DPointShortU e;
        std::memcpy(&e, map.data() + at, 4);
        if (e.x < res.nWidth && e.y < res.nHeight) ++inside;
        // The test on at skips comparing the first entry with itself, and once a difference is
        // found no more comparisons are made.
        if (!varied && at && std::memcmp(map.data() + at, map.data(), 4) != 0) varied = true;
    }
    if (inside && varied) return true;
    QxLogUtils::PrintLog(2, "Logistics: Colour Map Without Entries Ignored");
    return false;
}

}  // namespace

// Runs in order of dependence: without a colour camera nothing is set up and ClipObjImage refuses;
// without a factory the map and projection are still ready, but there is no code reader.
QX_FOREIGN_CALL void CQxDetectLogistics::_InitColour(IQxEyeAlgoFactory* factory) {
    CQxRef<IQxRGBCamera> camera;
    if (!m_pDevice->QueryRGBCamera(camera.put()) || !camera) return;
    m_bHasRGB = true;
    CQxRef<IQxDeviceCalibDataOpera> calib;
    m_pDevice->QueryCalibDataOpera(calib.put());
    SQxVideoResolution res{};
    m_pDevice->GetOriResolution(res);
    const uint64_t bytes = uint64_t(res.nWidth) * res.nHeight * 4;
    // Four bytes per pixel with a 64 MiB ceiling, so 4096 x 4096 just passes. The ceiling also
    // keeps the cast of bytes to 32 bits below lossless.
    if (calib && bytes && bytes <= 64ull * 1024 * 1024) {
        m_vecColorMap.assign(bytes, 0);
        if (calib->ReadRGBMap(m_vecColorMap.data(), uint32_t(bytes)) == 0 && UsableMap(m_vecColorMap, res)) {
            // The size is set only together with a usable map, so QueryColorMap reports 0 x 0
            // whenever it returns null.
            m_nMapHeight = res.nHeight;
            m_nMapWidth = res.nWidth;
        } else {
            m_vecColorMap.clear();  // no map: the projection is used as it is
        }
    }
    m_pDevice->GetQMatrix(m_dRGBMatrix);
    float t[3] = {0, 0, 0};
    if (calib && calib->ReadRGBTuTvTk(t) == 0) {
        m_fTu = t[0];
        m_fTv = t[1];
        m_fTk = t[2];
    }
    // Tu and Tv are kept divided by matrix entry 11, and entry 14 is divided by Tk. The zero tests
    // leave a value unscaled where the division has no result. QueryRGBInfo and _ClipObject both
    // see these scaled values.
    const float f = float(m_dRGBMatrix[11]);
    if (f != 0) {
        m_fTu /= f;
        m_fTv /= f;
    }
    if (m_fTk != 0) m_dRGBMatrix[14] /= m_fTk;
    if (!factory) return;
    void* reader = nullptr;
    char params[64] = {};
    factory->LoadAlgoPackage("codereader", m_pDevice.get(), &reader, params);
    m_pCodeReader = static_cast<IQxCodeReader*>(reader);
    if (!m_pCodeReader) return;
    // Entries missing from the record stay null with size 0. The others point into m_vecConfig, a
    // member, so the bytes outlive this call.
    const uint8_t* data[kConfigEntries] = {};
    int32_t sizes[kConfigEntries] = {};
    // A missing or refused configuration is only logged; the reader stays set and _ClipObjects
    // still counts it as available.
    if (_ReadConfigData(data, sizes) == 0) {
        m_bConfigLoaded =
            m_pCodeReader->LoadConfig(data[0], sizes[0], data[1], sizes[1], data[2], sizes[2], data[3], sizes[3]);
        QxLogUtils::PrintLog(3, "Read Data %s\r\n", m_bConfigLoaded ? "Success" : "Failed");
    } else {
        QxLogUtils::PrintLog(1, "Read Data Failed\r\n");
    }
    char version[64] = {};
    m_pCodeReader->GetVersion(version);
    version[63] = 0;
    QxLogUtils::PrintLog(3, "Read QR Version %s \r\n", version);
}

// The header holds the magic at byte 0, the version at 8 and the payload length at 12; the payload
// itself starts at 512. Returns 0, the device's error code, or -1 for a malformed record.
int CQxDetectLogistics::_ReadConfigData(const uint8_t** data, int32_t* sizes) {
    uint8_t head[kConfigHeader];
    if (int rc = m_pDevice->ReadAppData(0, head, sizeof head)) return rc;
    uint32_t version = 0, length = 0;
    std::memcpy(&version, head + 8, 4);
    std::memcpy(&length, head + 12, 4);
    if (std::memcmp(head, "QXDB", 4) != 0 || version != 1 || length > kConfigMaxData) {
        QxLogUtils::PrintLog(2, "Code Reader Config: Record Refused (Version %u, Length %u)", version, length);
        return -1;
    }
    // The returned pointers refer to this vector, so resizing it later would leave them dangling.
    m_vecConfig.assign(length, 0);
    if (length)
        if (int rc = m_pDevice->ReadAppData(kConfigDataOffset, m_vecConfig.data(), length)) return rc;
    // u32 n, then n entries {u32 size; size bytes}, all inside the L bytes.
    uint64_t at = 0;
    uint32_t n = 0;
    // An empty payload leaves n at 0, so the call succeeds without entries.
    if (length >= 4) std::memcpy(&n, m_vecConfig.data(), 4), at = 4;
    // Entries beyond the fourth are ignored, because the caller's arrays have four places.
    for (uint32_t i = 0; i < std::min(n, kConfigEntries); ++i) {
        uint32_t size = 0;
        if (at + 4 > length) return -1;
        std::memcpy(&size, m_vecConfig.data() + at, 4);
        at += 4;
        // The check above keeps at within length, so the subtraction cannot wrap. With length 20
        // and a first entry of 4 bytes, the second entry's data starts at 16; a size of 5 exceeds
        // the 4 bytes left and is refused.
        if (size > length - at || size > uint32_t(INT32_MAX)) {
            QxLogUtils::PrintLog(2, "Code Reader Config: Entry %u Beyond The Record", i);
            return -1;
        }
        data[i] = m_vecConfig.data() + at;
        sizes[i] = int32_t(size);
        at += size;
    }
    return 0;
}

// Gives the values as _InitColour left them, after its divisions. The matrix pointer may be null
// when just the three factors are wanted.
int CQxDetectLogistics::QueryRGBInfo(double* matrix16, float& tu, float& tv, float& tk) {
    if (matrix16) std::memcpy(matrix16, m_dRGBMatrix, sizeof m_dRGBMatrix);
    tu = m_fTu;
    tv = m_fTv;
    tk = m_fTk;
    return 0;
}

const uint8_t* CQxDetectLogistics::QueryColorMap(uint32_t& height, uint32_t& width) {
    height = m_nMapHeight;
    width = m_nMapWidth;
    return m_vecColorMap.empty() ? nullptr : m_vecColorMap.data();
}

int CQxDetectLogistics::ClipObjImage(uint32_t flags) {
    if (!m_bHasRGB) return keErrorCode_NotSupported;
    // Bit 1 attaches the object's clip; bits 2 and 4 attach the image of each code from the first
    // and second list. The line thread picks the value up from the atomic.
    m_nClipFlags = flags;
    return 0;
}

void CQxDetectLogistics::_ClipObjects(IQxDetectLaserResult* line, IQxUnknown* extra) {
    CQxRef<IQxSurface> colour;
    line->QueryColorSurface(colour.put());
    // Kept before the early return below, because a colour image may come with an earlier line
    // than the one that completes the object; a line without an image leaves the last one in
    // place.
    if (colour) m_pLastColour = std::move(colour);
    // The cast gives null both for a missing extra and for one of another kind, and the test below
    // then skips the line.
    auto* add = dynamic_cast<IQxLogisticsAdditionData*>(extra);
    const bool reading = m_pCodeReader && m_nDetectDataType != 0;
    if (!m_pLastColour || !add || add->GetWorkStatus() != IQxLogisticsAdditionData::keLogisticsStatus_ObjResult ||
        (!reading && m_nClipFlags == 0))
        return;
    int count = 0;
    SQxLogisticsObjInfo* objs = add->GetLogisticsResult(&count);
    for (int i = 0; objs && i < count; ++i) _ClipObject(m_pLastColour.get(), objs[i]);
}

void CQxDetectLogistics::_ClipObject(IQxSurface* colour, SQxLogisticsObjInfo& obj) {
    double d = 0;
    // Distance the belt moved between the object's start and the colour image. A time difference
    // of 20000 at speed 500 gives 20000 * 500 * 1e-6 = 10. The subtraction is signed, so an image
    // older than the start gives a negative distance.
    if (m_nStepSource == 1)
        d = double(int64_t(colour->GetTimeStamp()) - m_nObjStartTimeStamp) * m_dSpeed * 1e-6;
    else
        d = m_pEncoderSuite->ConvertEncodeData(uint32_t(colour->GetEncoder())) - double(m_nObjStartEncoder);
    QxMatrixUtils::SQxColourView view;
    view.q = m_dRGBMatrix;
    view.tu = m_fTu;
    view.tv = m_fTv;
    view.map = m_vecColorMap.empty() ? nullptr : m_vecColorMap.data();
    view.mapHeight = m_nMapHeight;
    view.mapWidth = m_nMapWidth;
    double inverse[16];
    {
        // The inverse is copied under the lock and used outside it, so a calibration result
        // arriving meanwhile cannot change it halfway through the projection and does not wait for
        // it.
        std::lock_guard<std::mutex> lk(m_mutexCalib);
        std::memcpy(inverse, m_dInverseCalib, sizeof inverse);
    }
    const SQxLvROIRect r = QxMatrixUtils::GetRectFromPoints(obj.pPoints, obj.nPointCount, d, inverse, view, true);
    SQxSurfaceDesc desc;
    colour->GetDesc(desc);
    SQxLvROIRect window;
    // An object whose rectangle yields no window gets neither a clip nor codes.
    if (!QxMatrixUtils::FitClipWindow(r, desc.nWidth, desc.nHeight, window)) return;
    CQxRef<IQxSurface> clip, grey;
    if (!ClipSurface(colour, m_pSurfacePool.get(), window, clip.put())) return;
    // Grey is made only when codes are to be read, and before the clip is handed over, since the
    // output below may use it as well.
    const uint32_t type = m_nDetectDataType;
    if (type != 0 && m_pCodeReader && GreySurface(clip.get(), m_pSurfacePool.get(), grey.put()))
        _ReadCodes(grey.get(), obj);
    if (m_nClipFlags & 1) {
        CQxRef<IQxSurface> shown = clip;
        if (QxGlobalSetting::GetSetting()->eOutputImageType == keLvImageType_Mono8 && grey) shown = grey;
        // The record's data pointer leads into the surface, so the reference is detached into the
        // object to keep that memory held after this method returns.
        Describe(shown.get(), obj.sClipImage);
        obj.pClipSurface = shown.detach();
        obj.bHasClipImage = 1;
    }
}

QX_FOREIGN_CALL void CQxDetectLogistics::_ReadCodes(IQxSurface* grey, SQxLogisticsObjInfo& obj) {
    SQxLvImageData image;
    Describe(grey, image);
    IQxDebugProfile* prof = QxQueryDebugProfile();
    if (prof && prof->IsSaveLogisticsInfo()) {
        // Debug output goes under the program's directory, '/'-separated.
        const std::string dir = QxFilesUtils::GetCurrentPath() + "/Result";
        if (QxFilesUtils::DoesDirExist(dir.c_str()) != 0) QxFilesUtils::CreateDir(dir.c_str());
        QxImageUtils::SaveImage(grey, (dir + "/test.bmp").c_str(), {0, 0});
    }
    // Both settings are read once, so a change from another thread cannot make the two lists
    // follow different values.
    const uint32_t type = m_nDetectDataType, flags = m_nClipFlags;
    for (int list = 0; list < 2; ++list) {
        // Bit 1 of the type asks for the first list and bit 2 for the second, so a type of 3 reads
        // both.
        if (!(type & (1u << list))) continue;
        const SQxCodeList codes = list == 0 ? m_pCodeReader->ReadCodeList1(image) : m_pCodeReader->ReadCodeList2(image);
        // An empty list, or one with a count above 4096, leaves the object's fields for that list
        // untouched.
        if (codes.nCount == 0 || !codes.pEntries || codes.nCount > 4096) continue;
        SQxLogisticsCodeInfo* out = QxNewLogisticsCodes(codes.nCount);
        if (!out) continue;
        for (uint32_t j = 0; j < codes.nCount; ++j) {
            SQxLogisticsCodeInfo& c = out[j];
            int32_t w = 0, h = 0;
            // The first call passes no buffer and just asks for the size; the image is fetched by
            // a second call, once the size is found to be positive and at most 64 MiB.
            if ((flags & (2u << list)) && m_pCodeReader->GetCodeImage(j, &w, &h, nullptr) && w > 0 && h > 0 &&
                int64_t(w) * h <= 64ll * 1024 * 1024) {
                CQxRef<IQxSurface> s;
                SQxLockMemory m;
                if (m_pSurfacePool->QuerySurface(uint32_t(w), uint32_t(h), keLvImageType_Mono8, s.put()) && s &&
                    s->LockSurface(m)) {
                    const bool filled = m.size >= uint64_t(w) * h && m_pCodeReader->GetCodeImage(j, &w, &h, m.data);
                    s->UnLockSurface();
                    // If the image cannot be fetched, s drops the surface and the code is still
                    // reported with its text.
                    if (filled) {
                        Describe(s.get(), c.sImage);
                        c.pImageSurface = s.detach();
                        c.bHasImage = 1;
                    }
                }
            }
            const char* text = nullptr;
            // Each entry takes 16 bytes with the text pointer at offset 8, so the pointer of entry
            // 2 is read at byte 40. Copying it with memcpy avoids relying on the alignment of
            // pEntries.
            std::memcpy(&text, codes.pEntries + uint64_t(j) * 16 + 8, sizeof text);
            if (text) std::strncpy(c.szCode, text, sizeof c.szCode - 1);
        }
        // The array passes to the object together with its count, which covers every code,
        // including those without text or image.
        if (list == 0) {
            obj.pCodeInfo1 = out;
            obj.nCodeCount1 = codes.nCount;
        } else {
            obj.pCodeInfo2 = out;
            obj.nCodeCount2 = codes.nCount;
        }
    }
}
