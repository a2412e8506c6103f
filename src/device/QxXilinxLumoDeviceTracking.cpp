// Tracking scan: a small fixed acquisition window at a high frame rate, its
// parameter set kept on the sensor (application parameter 55), the switch of
// every related setting to it and back, and the down-sampling of the laser
// lines to the output rate.
#include <cstdlib>
#include <cstring>

#include "device/QxLumoBytes.h"
#include "device/QxRegisterFamily.h"
#include "device/QxXilinxLumoDevice.h"
#include "kernel/QxLogUtils.h"

namespace {
using K = IQxDeviceAppDataStore;

// The fields end at byte 35, and bytes 36 to 59 are written as 0. Pack, Unpack and both transfers
// of the application parameter share this size and layout, so a moved field would misread the
// records already kept on a sensor.
constexpr uint32_t kRecordSize = 60;
constexpr char kFltrRgnTh[] = "FltrRgnTh";

using QxLumoBytes::U16;
using QxLumoBytes::U32;
// Least significant byte first, and only the low 16 bits are kept: 0x1234 becomes 34 12.
void Store16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// The stored form of a parameter set (the enable flags are not stored).
void Pack(const SQxTrackingScanPara& p, uint8_t (&r)[kRecordSize]) {
    std::memset(r, 0, sizeof(r));
    // Marks the record as filled. _readTrackingScanParaFromCamera takes a 0 here as "no set
    // stored" and does not unpack the rest.
    r[0] = 1;
    r[1] = p.bIsEnableCalibROI;
    Store16(r + 2, p.eExposeMode);
    Store32(r + 4, p.nExposeTime);
    Store16(r + 8, p.nLeftCameraGain);
    Store16(r + 10, p.nRightCameraGain);
    Store16(r + 12, p.nDynamicScanAngle);
    Store16(r + 14, p.nFltrRgnTh);
    const SQxLvROIRect* rois[2] = {&p.sLeftROI, &p.sRightROI};
    // Each window takes 8 bytes in the order left, right, top, bottom: the left one fills bytes 16
    // to 23, the right one 24 to 31, so the top of the right window sits at 20 + 8 = 28. Unpack
    // has to follow the same order.
    for (int i = 0; i < 2; ++i) {
        Store16(r + 16 + 8 * i, uint32_t(rois[i]->nLeft));
        Store16(r + 18 + 8 * i, uint32_t(rois[i]->nRight));
        Store16(r + 20 + 8 * i, uint32_t(rois[i]->nTop));
        Store16(r + 22 + 8 * i, uint32_t(rois[i]->nBottom));
    }
    Store16(r + 32, p.nFrameRate);
    Store16(r + 34, p.nOutputFrameRate);
}
// Reads the fields at the offsets Pack uses. It does not look at byte 0, so the caller tests that
// first, and it leaves the enable flags alone, so SetFlags has to follow.
void Unpack(const uint8_t (&r)[kRecordSize], SQxTrackingScanPara& p) {
    p.bIsEnableCalibROI = r[1];
    p.eExposeMode = U16(r + 2);
    p.nExposeTime = U32(r + 4);
    p.nLeftCameraGain = U16(r + 8);
    p.nRightCameraGain = U16(r + 10);
    p.nDynamicScanAngle = U16(r + 12);
    p.nFltrRgnTh = U16(r + 14);
    SQxLvROIRect* rois[2] = {&p.sLeftROI, &p.sRightROI};
    for (int i = 0; i < 2; ++i) {
        rois[i]->nLeft = U16(r + 16 + 8 * i);
        rois[i]->nRight = U16(r + 18 + 8 * i);
        rois[i]->nTop = U16(r + 20 + 8 * i);
        rois[i]->nBottom = U16(r + 22 + 8 * i);
    }
    p.nFrameRate = U16(r + 32);
    p.nOutputFrameRate = U16(r + 34);
}
// Tracking scan runs with fixed switches: swing and RGB off, strobe and anti-reflect gain on.
// Whatever the caller had in these four fields is overwritten.
void SetFlags(SQxTrackingScanPara& p) {
    p.bIsSwingEnable = 0;
    p.bIsRGBEnable = 0;
    p.bIsStrobeEnable = 1;
    p.bIsAntiReflectGainEnable = 1;
}

void LogPara(const char* title, const SQxTrackingScanPara& p) {
    QxLogUtils::PrintLog(3, "%s", title);
    QxLogUtils::PrintLog(3, "  bIsEnableCalibROI: %d", int(p.bIsEnableCalibROI));
    QxLogUtils::PrintLog(3, "  eExposeMode: %d", int(p.eExposeMode));
    QxLogUtils::PrintLog(3, "  nExposeTime: %d", int(p.nExposeTime));
    QxLogUtils::PrintLog(3, "  nLeftCameraGain: %d", int(p.nLeftCameraGain));
    QxLogUtils::PrintLog(3, "  nRightCameraGain: %d", int(p.nRightCameraGain));
    QxLogUtils::PrintLog(3, "  nDynamicScanAngle: %d", int(p.nDynamicScanAngle));
    QxLogUtils::PrintLog(3, "  nFltrRgnTh: %d", int(p.nFltrRgnTh));
    QxLogUtils::PrintLog(3, "  sLeftROI: {%d, %d, %d, %d}", int(p.sLeftROI.nLeft), int(p.sLeftROI.nRight),
                         int(p.sLeftROI.nTop), int(p.sLeftROI.nBottom));
    QxLogUtils::PrintLog(3, "  sRightROI: {%d, %d, %d, %d}", int(p.sRightROI.nLeft), int(p.sRightROI.nRight),
                         int(p.sRightROI.nTop), int(p.sRightROI.nBottom));
    QxLogUtils::PrintLog(3, "  nFrameRate: %d", int(p.nFrameRate));
    QxLogUtils::PrintLog(3, "  nOutputFrameRate: %d", int(p.nOutputFrameRate));
    QxLogUtils::PrintLog(3, "  bIsSwingEnable: %d", int(p.bIsSwingEnable));
    QxLogUtils::PrintLog(3, "  bIsRGBEnable: %d", int(p.bIsRGBEnable));
    QxLogUtils::PrintLog(3, "  bIsStrobeEnable: %d", int(p.bIsStrobeEnable));
    QxLogUtils::PrintLog(3, "  bIsAntiReflectGainEnable: %d", int(p.bIsAntiReflectGainEnable));
}

// Right and bottom are exclusive: left 100 and right 740 make a width of 640. The subtraction is
// done in 64 bits so that extreme coordinates cannot overflow, and swapped edges give a negative
// size that does not match.
bool RoiSizeIs(const SQxLvROIRect& r, int64_t w, int64_t h) {
    return int64_t(r.nRight) - r.nLeft == w && int64_t(r.nBottom) - r.nTop == h;
}
}  // namespace

// Stops at the first rule broken and returns its code, 0 when the set is usable. It reads only the
// set passed in, so it serves for a set from the caller, one from the sensor's store and one whose
// frame rate was just replaced.
int CQxXilinxLumoDevice::_checkTrackingScanPara(const SQxTrackingScanPara& p) {
    if (p.bIsEnableCalibROI) {
        QxLogUtils::PrintLog(1, "CQxXilinxLumoDevice::_checkTrackingScanPara: bIsEnableCalibROI is enable");
        return keErrorCode_TrackingScanCalibROI;
    }
    if (!RoiSizeIs(p.sLeftROI, kiTrackingROIWidth, kiTrackingROIHeight)) {
        QxLogUtils::PrintLog(1, "CQxXilinxLumoDevice::_checkTrackingScanPara: Left ROI Size ni not %d*%d",
                             kiTrackingROIWidth, kiTrackingROIHeight);
        return keErrorCode_TrackingScanROISize;
    }
    if (!RoiSizeIs(p.sRightROI, kiTrackingROIWidth, kiTrackingROIHeight)) {
        QxLogUtils::PrintLog(1, "CQxXilinxLumoDevice::_checkTrackingScanPara: Right ROI Size ni not %d*%d",
                             kiTrackingROIWidth, kiTrackingROIHeight);
        return keErrorCode_TrackingScanROISize;
    }
    if (p.nFrameRate < uint32_t(kiTrackingMinFrameRate)) {
        QxLogUtils::PrintLog(1, "CQxXilinxLumoDevice::_checkTrackingScanPara: nFrameRate is less than %d: %d",
                             kiTrackingMinFrameRate, int(p.nFrameRate));
        return keErrorCode_TrackingScanFrameRate;
    }
    // Down-sampling can only drop lines, so the output rate may equal the frame rate but not
    // exceed it: 800 in and 1000 out is refused.
    if (p.nFrameRate < p.nOutputFrameRate) {
        QxLogUtils::PrintLog(1,
                             "CQxXilinxLumoDevice::_checkTrackingScanPara: nFrameRate(%d) is less than "
                             "nOutPutFrameRate(%d)",
                             int(p.nFrameRate), int(p.nOutputFrameRate));
        return keErrorCode_TrackingScanOutputRate;
    }
    return 0;
}

// The index of the laser algorithm's "FltrRgnTh" register, or -1.
int32_t CQxXilinxLumoDevice::_findFltrRgnTh() {
    // The -1 given here also shields the callers, which use m_pLaserAlgo without a test of their
    // own once the index is 0 or more.
    if (!m_pLaserAlgo) return -1;
    int err = 0;
    const int32_t count = m_pLaserAlgo->GetAutoRegCount(&err);
    if (err != 0) return -1;
    for (int32_t i = 0; i < count; ++i) {
        char name[64] = {};
        if (m_pLaserAlgo->GetAutoRegName(i, name) != 0) break;
        name[63] = 0;
        // Compares only the first 9 characters, so a longer name that starts the same way matches
        // too, and the lowest such index wins.
        if (std::strncmp(name, kFltrRgnTh, sizeof(kFltrRgnTh) - 1) == 0) return i;
    }
    return -1;
}

// Collects the settings now in force, as a backup or as the base of a new set. Parts that are not
// fitted read as 0. nOutputFrameRate is not touched, because it belongs to the down-sampling here
// and is not a setting of the sensor; the caller fills it in if it needs one.
void CQxXilinxLumoDevice::_getCurTrackingScanRelatedPara(SQxTrackingScanPara& p) {
    p.bIsEnableCalibROI = m_bEnableCalibROI;
    EQxLvExposeMode mode = EQxLvExposeMode(p.eExposeMode);
    GetExpose(mode, p.nExposeTime);
    p.eExposeMode = uint32_t(mode);
    GetCameraGain(1, p.nLeftCameraGain);
    GetCameraGain(2, p.nRightCameraGain);
    p.nDynamicScanAngle = m_pSwingMotor ? uint16_t(m_pSwingMotor->GetStopAngle()) : 0;
    p.nFltrRgnTh = 0;
    const int32_t index = _findFltrRgnTh();
    if (index >= 0) {
        unsigned char v[4] = {};
        if (m_pLaserAlgo->GetAutoRegVal(index, v) == 0) p.nFltrRgnTh = U16(v);
    }
    GetDetectROI(p.sLeftROI, p.sRightROI);
    p.nFrameRate = m_nFrameRate;
    p.bIsSwingEnable = m_pSwingMotor ? m_pSwingMotor->IsEnable() : 0;
    p.bIsRGBEnable = m_pRGBCamera ? m_pRGBCamera->IsEnable() : 0;
    p.bIsStrobeEnable = 0;
    if (m_pStrobeLaser) m_pStrobeLaser->IsEnableStrobe(p.bIsStrobeEnable);
    EQxAntiReflectGainType gain = EQxAntiReflectGainType(1);
    GetAntiReflectGainType(gain);
    // Type 1 counts as off and every other type as on. _setToTrackingScanRelatedPara maps the flag
    // back to type 1 or 2.
    p.bIsAntiReflectGainEnable = uint32_t(gain) != 1;
}

// Used in both directions: with queryRate to enter tracking scan, without it to put a backup in
// force at exactly the rate it was saved with. The set is not const because the queried rate is
// written back into it, and the caller has to check it again afterwards.
void CQxXilinxLumoDevice::_setToTrackingScanRelatedPara(SQxTrackingScanPara& p, bool queryRate) {
    EnableCalibROI(p.bIsEnableCalibROI);
    SetExpose(EQxLvExposeMode(p.eExposeMode), p.nExposeTime);
    SetCameraGain(1, p.nLeftCameraGain);
    SetCameraGain(2, p.nRightCameraGain);
    if (m_pSwingMotor) m_pSwingMotor->SetStopAngle(p.nDynamicScanAngle);
    const int32_t index = _findFltrRgnTh();
    if (index >= 0) {
        unsigned char v[4];
        // The register is written as 4 bytes, least significant first: 300 goes out as 2C 01 00
        // 00. _getCurTrackingScanRelatedPara uses just the first two of them when reading.
        Store32(v, p.nFltrRgnTh);
        m_pLaserAlgo->SetAutoRegVal(index, v, 4);
    }
    SetDetectROI(p.sLeftROI, p.sRightROI);
    if (m_pSwingMotor) m_pSwingMotor->Enable(p.bIsSwingEnable, 1);
    if (m_pRGBCamera) m_pRGBCamera->Enable(p.bIsRGBEnable);
    if (m_pStrobeLaser) m_pStrobeLaser->EnableStrobe(p.bIsStrobeEnable);
    SetAntiReflectGainType(EQxAntiReflectGainType(p.bIsAntiReflectGainEnable ? 2 : 1));
    // The range is asked for after the exposure and the window have been set, and its upper end
    // becomes the frame rate. If the query fails, the rate already in the set is used.
    if (queryRate) {
        uint32_t lo = 0, hi = 0;
        if (QueryParamRange(keDeviceParamType_FrameRate, lo, hi) == 0) p.nFrameRate = hi;
    }
    SetFrameRate(uint16_t(p.nFrameRate));
}

// Stores a set without putting it in force; SetToTrackingScanMode does that. With a null para the
// set is built from the current settings and outputRate; otherwise outputRate is ignored and the
// rate inside para counts. The work is done on a copy, so the fixed flags do not show up in the
// caller's struct.
int CQxXilinxLumoDevice::SetTrackingScanPara(SQxTrackingScanPara* para, uint32_t outputRate) {
    SQxTrackingScanPara p{};
    if (para) {
        p = *para;
    } else {
        _getCurTrackingScanRelatedPara(p);
        p.nOutputFrameRate = outputRate;
    }
    if (int rc = _checkTrackingScanPara(p)) return rc;
    SetFlags(p);
    LogPara("**** SetTrackingScanPara: sParaTmp: ", p);
    if (!m_pAppDataStore) return keErrorCode_NotSupported;
    uint8_t record[kRecordSize];
    Pack(p, record);
    const int rc = m_pAppDataStore->WriteAppParam(K::keDeviceAppDataParam_TrackingScanPara, record, kRecordSize);
    // The cached set changes only after the sensor has taken the record, so a failed write leaves
    // the earlier set and its valid mark as they were.
    if (rc == 0) {
        std::lock_guard<std::mutex> g(m_TrackingLock);
        m_sTrackingScanPara = p;
        m_bTrackingScanParaValid = true;
    }
    return rc;
}

int CQxXilinxLumoDevice::GetTrackingScanPara(SQxTrackingScanPara* para) {
    std::lock_guard<std::mutex> g(m_TrackingLock);
    // A null pointer and the lack of a valid set give the same code.
    if (!para || !m_bTrackingScanParaValid) return keErrorCode_NullParam;
    *para = m_sTrackingScanPara;
    return 0;
}

// Saves the current settings, applies the cached set at the highest frame rate the sensor reports,
// checks the result and goes back to the backup if it does not pass. Each call replaces the
// backup, so RestoreToNonTrackingScanMode belongs between two calls. The down-sampling is switched
// separately by EnableTrackingScan.
int CQxXilinxLumoDevice::SetToTrackingScanMode(SQxTrackingScanPara* out) {
    SQxTrackingScanPara backup{};
    // Has to come before any setting is changed, or the backup would hold tracking values. The
    // lock is not held while the settings are read or applied, only while the shared members are
    // copied.
    _getCurTrackingScanRelatedPara(backup);
    LogPara("**** SetToTrackingScanMode: m_sTrackingScanParaBackUp: ", backup);
    SQxTrackingScanPara p{};
    {
        std::lock_guard<std::mutex> g(m_TrackingLock);
        m_sTrackingScanParaBackUp = backup;
        if (!m_bTrackingScanParaValid) return keErrorCode_NullParam;
        p = m_sTrackingScanPara;
    }
    _setToTrackingScanRelatedPara(p, true);
    LogPara("**** SetToTrackingScanMode: m_sTrackingScanPara: ", p);
    {
        std::lock_guard<std::mutex> g(m_TrackingLock);
        m_sTrackingScanPara = p;
    }
    // The set is checked again because its frame rate may now be the queried one: with a stored
    // output rate of 1000 and an upper limit of 800 it no longer passes.
    if (_checkTrackingScanPara(p) == 0) {
        if (out) *out = p;
        return 0;
    }
    _setToTrackingScanRelatedPara(backup, false);
    return keErrorCode_NullParam;
}

// Needs an earlier SetToTrackingScanMode, which fills the backup. The set handed out has an output
// rate of 0, since the backup never receives one.
int CQxXilinxLumoDevice::RestoreToNonTrackingScanMode(SQxTrackingScanPara* out) {
    SQxTrackingScanPara backup{};
    {
        std::lock_guard<std::mutex> g(m_TrackingLock);
        if (!m_bTrackingScanParaValid) return keErrorCode_NullParam;
        backup = m_sTrackingScanParaBackUp;
    }
    LogPara("**** RestoreToNonTrackingScanMode: m_sTrackingScanParaBackUp: ", backup);
    _setToTrackingScanRelatedPara(backup, false);
    if (out) *out = backup;
    return 0;
}

int CQxXilinxLumoDevice::EnableTrackingScan(uint8_t on) {
    std::lock_guard<std::mutex> g(m_TrackingLock);
    m_bTrackingScan = on != 0;
    // Clears the count, the times and the held line on switching on as well as off, so the next
    // line in tracking scan is handed on at once and starts a new time base.
    m_sDownSampling = {};
    return 0;
}

int CQxXilinxLumoDevice::_readTrackingScanParaFromCamera(SQxTrackingScanPara* out) {
    uint8_t record[kRecordSize] = {};
    SQxTrackingScanPara p{};
    int rc = m_pAppDataStore
                 ? m_pAppDataStore->ReadAppParam(K::keDeviceAppDataParam_TrackingScanPara, record, kRecordSize)
                 : keErrorCode_NotSupported;
    // A sensor without a stored set is no error: the result is 0, the cached set stays as it is,
    // and the caller gets an empty set with just the fixed flags.
    if (rc == 0 && record[0] != 0) {
        Unpack(record, p);
        rc = _checkTrackingScanPara(p);
        std::lock_guard<std::mutex> g(m_TrackingLock);
        // A stored set that breaks a rule is still cached and handed out, but it is marked as not
        // valid, so GetTrackingScanPara and SetToTrackingScanMode refuse it.
        m_bTrackingScanParaValid = rc == 0;
        SetFlags(p);
        m_sTrackingScanPara = p;
    }
    SetFlags(p);
    if (out) *out = p;
    return rc;
}

// One laser line of the stream while tracking scan is on: the line to hand
// on now, or null. The held line is the one nearest the next target time
// seen so far; a line that was handed on already is never handed on again.
CQxRef<IQxLumoResultBlock> CQxXilinxLumoDevice::_laserLineDownSamplingProcess(IQxLumoResultBlock* block) {
    CQxRef<IQxLumoResultBlock> in = CQxRef<IQxLumoResultBlock>::Share(block);
    if (!in) return {};
    std::lock_guard<std::mutex> g(m_TrackingLock);
    SQxDownSampling& s = m_sDownSampling;
    const uint32_t rate = m_sTrackingScanPara.nOutputFrameRate;
    // Passes every line through when there is nothing to thin out. The test for 0 also protects
    // the division by the rate below.
    if (!m_bTrackingScan || rate == 0) return in;
    const uint64_t t = in->GetTimeStamp();
    CQxRef<IQxLumoResultBlock> out;
    // The first line sets the time base and goes out at once. It is held as already delivered, so
    // it cannot be sent a second time.
    if (s.nCount == 0) {
        s.nFirstTime = t;
        out = in;
        s.pHeld = in;
        s.bHeldDelivered = true;
    } else if (t < s.nTargetTime) {
        // With rising time stamps, each line before the target is nearer to it than the one held,
        // so it replaces that one without a comparison.
        s.pHeld = in;
        s.bHeldDelivered = false;
        return {};
    } else {
        // The first line at or past the target decides. At rate 100 with lines every 3000 from
        // time 0, the target is 10000 and 9000 is held when 12000 arrives: distances 1000 and
        // 2000, so 9000 goes out and 12000 is held for target 20000. There 18000 meets 21000, 2000
        // against 1000, and 21000 goes out itself. A tie goes to the new line.
        const uint64_t target = s.nTargetTime;
        const uint64_t held = s.pHeld ? s.pHeld->GetTimeStamp() : 0;
        const uint64_t d1 = target > held ? target - held : held - target;
        const uint64_t d2 = t - target;
        if (s.pHeld && !s.bHeldDelivered && d1 < d2) {
            out = s.pHeld;
            s.pHeld = in;
            s.bHeldDelivered = false;
        } else {
            out = in;
            s.pHeld = in;
            s.bHeldDelivered = true;
        }
    }
    s.nCount++;
    // Counted from the first time rather than from the last target, so rounding does not add up:
    // at rate 300 the targets lie 3333, 6666 and 10000 after the first line.
    s.nTargetTime = s.nFirstTime + uint64_t(s.nCount) * 1000000ull / rate;
    return out;
}

void CQxXilinxLumoDevice::_DeliverDownSampled(IQxLumoResultBlock* block) {
    bool on = false;
    {
        // The lock is released before the down-sampling, which takes the same non-recursive mutex.
        // If tracking scan is switched off in between, the line simply passes through there.
        std::lock_guard<std::mutex> g(m_TrackingLock);
        on = m_bTrackingScan && m_sTrackingScanPara.nOutputFrameRate != 0;
    }
    if (!on) {
        _OnNormalModeOutputData(block);
        m_bAheadKnown = block->QueryDecodeRequest(m_nAheadType, m_sAheadParam);
        return;
    }
    CQxRef<IQxLumoResultBlock> out = _laserLineDownSamplingProcess(block);
    if (!out) return;
    _OnNormalModeOutputData(out.get());
    // Taken from the line handed on, which may be an earlier one than block. When no line goes
    // out, the values of the last delivered line stay.
    m_bAheadKnown = out->QueryDecodeRequest(m_nAheadType, m_sAheadParam);
}
