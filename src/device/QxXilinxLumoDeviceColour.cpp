// Colour and stereo image settings of the sensor device: the left and right
// sensors of colour stereo heads, the colour image's rotation, the camera
// feature word, the sensor's colour map and the dumps of the left/right
// image caches. No operation here takes the device lock or checks the
// capture state.
#include <cstdio>
#include <cstring>

#include "device/QxFeatureRecord.h"
#include "device/QxRegisterFamily.h"
#include "device/QxXilinxLumoDevice.h"
#include "kernel/QxLogUtils.h"

namespace {
using namespace QxDevReg;
using K = IQxDeviceAppDataStore;

constexpr uint32_t kLRSensorColour = 1;        // colour left/right sensors
constexpr uint16_t kFeatureColourLR = 0x0008;  // feature flag: colour left/right sensors
constexpr uint16_t kFeatureFixedExpose = 0x0010;
constexpr uint32_t kFeatureBuffer = 255;

// Writes bytes to a file, truncating it; nothing is reported.
void SaveDataToFile(const char* path, const std::vector<uint8_t>& bytes) {
    // A null or empty path writes nothing, so a caller of SaveLRImageCacheData() can leave out
    // either image. An empty image with a valid path still creates or truncates the file.
    if (!path || !*path) return;
    if (FILE* f = std::fopen(path, "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fflush(f);
        std::fclose(f);
    }
}
}  // namespace

// Takes the image types from the device's own register, not from what was last requested. If the
// read fails, both types stay as they were.
void CQxXilinxLumoDevice::_UpdateLRPixelFormat() {
    uint32_t type = 0;
    if (!m_pCmdExecuter || QxReg::GetInto(*m_pCmdExecuter, kLRSensorType, type) != 0) return;
    if (type == kLRSensorColour) {
        m_eLeftImageType = keLvImageType_BayerRG;
        // BG is the RG pattern turned by 180 degrees; decoding one image with the other's type
        // would swap red and blue.
        m_eRightImageType = keLvImageType_BayerBG;
    } else {
        m_eLeftImageType = keLvImageType_Mono8;
    }
    QxLogUtils::PrintLog(3, "L Sensor Image Type %d", int(m_eLeftImageType));
}

// Open: a colour output channel of 3 is written 0 and 3 again; then the
// left/right image types.
void CQxXilinxLumoDevice::_ReadColorOutput(IQxDeviceCmdChannel& ch) {
    uint32_t channel = 0;
    if (QxReg::GetInto(ch, kRGBOutputChannel, channel) == 0 && channel == 3) {
        QxReg::SetValue(ch, kRGBOutputChannel, uint32_t(0));
        QxReg::SetValue(ch, kRGBOutputChannel, uint32_t(3));
    }
    _UpdateLRPixelFormat();
}

int CQxXilinxLumoDevice::EnableTrans3DRGBImage(uint8_t on) {
    return _Checked([&] { return QxReg::SetBool(*m_pCmdExecuter, kTrans3DRGBImage, on); });
}
uint8_t CQxXilinxLumoDevice::IsEnableTrans3DRGBImage(int* code) {
    if (int rc = _IsValidDevice()) {
        // The return value has no room for an error, so a device that isn't valid gives 0 here and
        // the reason goes to code.
        if (code) *code = rc;
        return 0;
    }
    return QxReg::GetFlag(*m_pCmdExecuter, kTrans3DRGBImage, code) ? 1 : 0;
}

bool CQxXilinxLumoDevice::GetLaserResultSurface(IQxSurface** out) {
    if (!out) return false;
    // The surface has its own lock. The reference is added while it is held, so the surface can't
    // be released between the test and the hand-over. Without a surface, out is not written.
    std::lock_guard<std::mutex> g(m_SurfaceLock);
    if (!m_pColorSurface) return false;
    *out = QxSafeAddRef(m_pColorSurface.get());
    return true;
}

int CQxXilinxLumoDevice::IsRgbImageRotate180(uint8_t& on) {
    return _Checked([&] {
        uint32_t v = 0;
        const int rc = QxReg::GetInto(*m_pCmdExecuter, kRGBRotate180, v);
        if (rc == 0) on = v != 0;
        return rc;
    });
}
int CQxXilinxLumoDevice::SetRgbImageRotate180(uint8_t on) {
    return _Checked([&] { return QxReg::SetBool(*m_pCmdExecuter, kRGBRotate180, on); });
}
int CQxXilinxLumoDevice::EnableRotateRGBImage(uint8_t on) {
    // This switch is kept in memory only, while SetRgbImageRotate180() writes a device register.
    m_bRotateRGBImage = on;
    return 0;
}
int CQxXilinxLumoDevice::IsEnableRotateRGBImage(uint8_t& on) {
    on = m_bRotateRGBImage;
    return 0;
}
int CQxXilinxLumoDevice::SetRGBImageRotateType(EQxImageRotateType type) {
    return _Checked([&] {
        const int rc = QxReg::SetValue(*m_pCmdExecuter, kRGBRotateType, int32_t(type));
        // GetRGBImageRotateType() answers from this member without asking the device, so it
        // changes only after an accepted write.
        if (rc == 0) m_eRGBRotateType = int32_t(type);
        return rc;
    });
}
int CQxXilinxLumoDevice::GetRGBImageRotateType(EQxImageRotateType& type) {
    if (!m_bRGBRotateTypeRead) return keErrorCode_NotSupported;
    type = EQxImageRotateType(m_eRGBRotateType);
    return 0;
}

int CQxXilinxLumoDevice::SetLRSensorImageType(EQxLvImageType left, EQxLvImageType right) {
    // Nothing is sent to the device. The types hold until _UpdateLRPixelFormat() next reads the
    // sensor type and sets them from it.
    m_eLeftImageType = left;
    m_eRightImageType = right;
    return 0;
}
int CQxXilinxLumoDevice::SetLRSensorType(EQxLRSensorType type) {
    return _Checked([&] { return QxReg::SetValue(*m_pCmdExecuter, kLRSensorType, uint32_t(type)); });
}
int CQxXilinxLumoDevice::GetLRSensorType(EQxLRSensorType& type) {
    return _Checked([&] { return QxReg::GetInto(*m_pCmdExecuter, kLRSensorType, type); });
}
int CQxXilinxLumoDevice::SetRGBOutputChannel(EQxRGBOutputChannelType channel) {
    return _Checked([&] { return QxReg::SetValue(*m_pCmdExecuter, kRGBOutputChannel, uint32_t(channel)); });
}
int CQxXilinxLumoDevice::GetRGBOutputChannel(EQxRGBOutputChannelType& channel) {
    return _Checked([&] { return QxReg::GetInto(*m_pCmdExecuter, kRGBOutputChannel, channel); });
}
int CQxXilinxLumoDevice::SetLRRGBExpose(uint32_t expose) {
    m_nLRRGBExpose = expose;  // kept whatever the store answers
    // Without a store the new exposure still holds in memory, and GetLRRGBExpose() returns it
    // despite the error given here.
    if (!m_pAppDataStore) return keErrorCode_NotSupported;
    return m_pAppDataStore->WriteAppParam(K::keDeviceAppDataParam_LRRGBExpose, &expose, sizeof(expose));
}
int CQxXilinxLumoDevice::GetLRRGBExpose(uint32_t& expose) {
    expose = m_nLRRGBExpose;
    return 0;
}

int CQxXilinxLumoDevice::SetSensorColorMapData(const unsigned char* data) {
    if (!data) return keErrorCode_NullParam;
    // No length is passed, so data must cover the full size of the kSensorColorMap register block.
    return _Checked([&] { return QxReg::SetBytes(*m_pCmdExecuter, kSensorColorMap, data); });
}
int CQxXilinxLumoDevice::GetSensorColorMapData(unsigned char* data) {
    if (!data) return keErrorCode_NullParam;
    return _Checked([&] { return QxReg::GetBytes(*m_pCmdExecuter, kSensorColorMap, data); });
}

int CQxXilinxLumoDevice::SaveLRImageCacheData(const char* leftPath, const char* rightPath) {
    std::vector<uint8_t> bytes;
    // One vector serves both images, so the left one must be written out before the second copy
    // replaces it.
    CopyLRImageCache(true, bytes);
    SaveDataToFile(leftPath, bytes);
    CopyLRImageCache(false, bytes);
    SaveDataToFile(rightPath, bytes);
    return 0;
}

int CQxXilinxLumoDevice::IsSupportCamFeatureData(uint8_t& on) {
    on = m_bSupportFeatureData;
    return 0;
}
int CQxXilinxLumoDevice::GetCamFeatureData(SQxFeatureData* feature) {
    if (!feature) return keErrorCode_NullParam;
    feature->nFlags = m_nFeatureFlags;
    feature->nPupilDistance = m_nPupilDistance;
    return 0;
}

int CQxXilinxLumoDevice::SetCamFeatureData(SQxFeatureData feature) {
    if (int rc = _IsValidDevice()) return rc;
    // Zero-filled, so the bytes that the record does not use go to the device as zeros.
    uint8_t buffer[kFeatureBuffer] = {};
    const FeatureData rec{1, int16_t(feature.nFlags), int16_t(feature.nPupilDistance)};
    QxFeatureRecord::SerializeFeature(rec, buffer);
    const int rc = QxReg::SetBytes(*m_pCmdExecuter, kFeatureData, buffer);
    // A refused record stops here: the remembered flags, the sensor type and the output channel
    // all stay unchanged.
    if (rc != 0) return rc;
    m_nFeatureFlags = feature.nFlags;
    m_nPupilDistance = feature.nPupilDistance;
    // The results of the steps below are not reported.
    if (feature.nFlags & kFeatureColourLR) {
        SetLRSensorType(EQxLRSensorType(kLRSensorColour));
        SetRGBOutputChannel(EQxRGBOutputChannelType(1));
    } else {
        SetLRSensorType(EQxLRSensorType(0));
        // Channel 3 is written after a 0, the same sequence that _ReadColorOutput() uses at open.
        SetRGBOutputChannel(EQxRGBOutputChannelType(0));
        SetRGBOutputChannel(EQxRGBOutputChannelType(3));
    }
    // Must follow the change of sensor type, because it reads that register back; run earlier, it
    // would set the image types of the former sensor type.
    _UpdateLRPixelFormat();
    // Independent of the colour flag: flags of 0x0018 select colour sensors and the fixed
    // exposure, while 0x0010 selects the fixed exposure alone.
    if (feature.nFlags & kFeatureFixedExpose) {
        SetExpose(EQxLvExposeMode(0), 100);
        SetCameraGain(1, 1);
        SetCameraGain(2, 1);
    }
    return 0;
}
