/*
 * Turns a sensor's settings into a record of tagged items and applies such a record back to a
 * sensor. Write queries the sensor's parts, runs one writer per section over a shared item writer,
 * then appends the caller's bytes, a section table and the end of the record. Check walks the item
 * headers and lists tags, lengths and offsets without touching a sensor. Restore runs Check first
 * and hands the list to CQxConfigApplier, which goes forward through it once and sends known
 * values of the expected length to the matching setters. Both directions depend on the same tag
 * numbers, value lengths and item order, so the writers, ValueLength and the applier have to
 * change together.
 */
#include "config/QxParamConfigRecord.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "QxLv/QxLvErrors.h"
#include "config/QxStoredRecord.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"
#include "device/QxHardwareInterfaces.h"

namespace {

using namespace QxParamConfigRecord;

// Names of the automatic algorithm registers a record keeps: entry j under tag 6003 + j.
constexpr const char* kszRegisterNames[] = {
    "SupportSS",
    "LineDispatchWinSize",
    "LineDispatchWinMinThres",
    "LinePDMinGap",
    "LinePDRecordEdgePkgFlagIn",
    "PkInfoPnsrMinCheckLen",
    "PkInfoPixelBoundary",
    "PkInfoMaxLineWidth",
    "PkInfoPkWpkSameRng",
    "PkInfoMax3DWidth",
    "PkInfoStaureateValTh",
    "PkInfoGaussLineWidth",
    "PkInfoGaussMaxDeviation",
    "RgnMacroRemoveWeakEnd",
    "RgnMacroWeakEndChkLen",
    "RgnMacroMinEnergyK",
    "RgnMacroValidRgnMinLen",
    "CalibPtSnrTh",
    "CalibBetterPtValTh",
    "CalibBetterPtRunLenTh",
    "CalibBetterRgnPtNumTh",
    "CalibBetterRgnPtNumRatio",
    "CalibBetterIterateWinTh",
    "LrPtGenDistVrTh",
    "LrPtGenWeakEnhangceFlag",
    "LrPtGenStrongSSFlag",
    "LrPtGenValidSSLenTh",
    "LrPtGenSupportMultiMatch",
    "LrPtGenNoisyLenTh",
    "LrPtGenSsMaxParallaxDeviTh",
    "LrPtGenLargeDepthOfField",
    "LrPtGenMultiChkRunLenTh",
    "SmoothingWinSize",
    "SmoothingDigiGain",
    "CalibParallaxOffset",
    "DegenerationTh",
    "DeGenerationNoiseTh",
    "PlaneFlag",
    "MinStgTh",
    "LazerWMinTh",
    "LazerWMaxTh",
    "RflctPixTh",
    "RflctPixOutEna",
    "OverlapPixTh",
    "MaxPreLen",
    "EnhanceStep",
    "PkDistFCenter",
    "ValidPlaneMinTh",
    "DataYLenRatioTh",
    "YDirSmoothingTh",
    "selfPlaneVarTh",
    "PickRgnEna",
    "SwnPlaneDistTh",
    "RmvWkEndEna",
    "RmvWkEndTh",
    "FltrRgnTh",
    "RmvWkEndMinLen",
    "RmvWkEndMultCoe",
    "MLineMode",
    "RefMaxFps",
    "RefWinNum",
    "PickBFEna",
    "PickBkGrnd",
    "PickRLenTh",
    "LR_I_FltrRh",
    "PickEnergyEna",
    "PickEnergyType",
    "RgnEnergyPLen",
    "MeanRgnETh_L",
    "MeanRgnETh_R",
};
// A register's tag is 6003 plus its place in the table, so 70 names take tags 6003 to 6072. The
// order of the names is therefore part of the record format: inserting or moving one would make
// stored values go to another register. The assertion stops the build when the count changes, as
// ValueLength derives its range of register tags from it.
constexpr int32_t kiRegisterNameCount = int32_t(sizeof(kszRegisterNames) / sizeof(kszRegisterNames[0]));
static_assert(kiRegisterNameCount == 70);
// Tag of table entry 0. Tag 6002, just below it, holds the sensor's register count and is not a
// register value.
constexpr int32_t kiRegisterTag = 6003;
// Registers asked of a sensor at most (each costs three commands).
constexpr int32_t kiMaxAutoRegisters = 1024;

// The value length of each tag the record knows (0: an item of no value or unknown).
uint32_t ValueLength(int32_t tag) {
    // Register values are 4 raw bytes whatever they mean to the sensor.
    if (tag >= kiRegisterTag && tag < kiRegisterTag + kiRegisterNameCount) return 4;
    // The exact cases have to come before the range test below, which would otherwise give 4 for
    // tags such as 7 (64 bytes) or 3022 (16 bytes).
    switch (tag) {
        case 3:
        case 4:
        case 5:
            return 2;
        case 6:
        case 13:
        case 14:
        case 15:
        case 16:
        case 24:
        case 25:
        case 26:
        case 31:
            return 1;
        case 7:
            return 64;
        case 18:
        case 33:
            return 8;
        case 20:
            return 16;
        case 21:
            return 52;
        case 1002:
        case 1003:
        case 1004:
        case 1013:
            return 1;
        case 1007:
        case 1009:
        case 1011:
            return 8;
        case 2002:
        case 2003:
        case 2011:
            return 1;
        case 2004:
            return 16;
        case 2006:
            return 8;
        case 3002:
        case 3003:
        case 3005:
        case 3006:
        case 3015:
        case 3019:
        case 3026:
            return 1;
        case 3004:
        case 3022:
            return 16;
        case 3018:
            return 24;
        case 4002:
        case 4003:
        case 4004:
        case 4023:
        case 4024:
        case 4025:
        case 4044:
        case 4065:
        case 4066:
        case 4067:
        case 4086:
        case 4087:
            return 1;
        case 4006:
            return 8;
        case 7002:
        case 7003:
        case 7004:
        case 7005:
        case 7006:
        case 7007:
            return 1;
        default:
            break;
    }
    // The remaining known tags carry 32 bits.
    if ((tag >= 2 && tag <= 33) || (tag >= 1005 && tag <= 1016) || (tag >= 2005 && tag <= 2013) ||
        (tag >= 3007 && tag <= 3025) || (tag >= 4005 && tag <= 4089) || tag == 6002)
        return 4;
    // Some marks inside the ranges above, such as 4022 or 4063, get 4 rather than 0. They are
    // still passed over on restore, because a mark is stored with length 0 and that does not equal
    // 4.
    return 0;
}

// ---------------------------------------------------------------- writing

class CQxItemWriter {
public:
    // Puts items into a record as a 32-bit tag, a 32-bit length and then the value bytes. A
    // one-byte flag thus takes 9 bytes and a mark 8. The record writer is borrowed and must
    // outlive this object.
    explicit CQxItemWriter(CQxStoredRecordWriter& w) : m_W(w) {}
    // A mark is an item of length 0. Marks frame the sections: the one ending in 001 opens a
    // section and the next multiple of 1000 closes it, which is what the reader in Apply stops at.
    void Mark(int32_t tag) { Bytes(tag, nullptr, 0); }
    void Bytes(int32_t tag, const void* p, uint32_t n) {
        m_W.PutI32(tag);
        m_W.PutI32(int32_t(n));
        if (n) m_W.Put(p, n);
    }
    // The stored length is sizeof(T), so the argument's type decides the format. If a getter that
    // returned 32 bits came to return 64, the item would be 8 bytes long and Apply would skip it,
    // since ValueLength still says 4 for that tag.
    template <class T>
    void Put(int32_t tag, const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(tag, &v, uint32_t(sizeof(T)));
    }
    // Written only when the getter answered 0.
    template <class T>
    void PutOk(int32_t tag, int rc, const T& v) {
        // A failed getter leaves no item at all, so a later restore does not touch that setting
        // instead of applying a made-up value. v is a reference, so a getter called in the same
        // argument list has filled it by the time it is read here.
        if (rc == 0) Put(tag, v);
    }
    // Flags are kept in one byte; only the low 8 bits of v survive.
    void Flag(int32_t tag, uint32_t v) { Put<uint8_t>(tag, uint8_t(v)); }
    void FlagOk(int32_t tag, int rc, uint32_t v) {
        if (rc == 0) Flag(tag, v);
    }

private:
    CQxStoredRecordWriter& m_W;
};

int32_t AngleBits(float a) {
    // The record keeps whole degrees.
    if (!std::isfinite(a)) return 0;
    // The limits are compared as double, which holds both int32_t limits exactly. Converting an
    // out-of-range floating value to an integer is undefined, so the test has to come before the
    // cast.
    const double r = std::round(double(a));
    if (r < double(std::numeric_limits<int32_t>::min()) || r > double(std::numeric_limits<int32_t>::max())) return 0;
    return int32_t(r);
}

// The interfaces the section code works with, all borrowed. pTool may be null when the caller has
// none, and pCalib and pTrigger are null when the device object does not implement them; the code
// using these three tests them first.
struct SQxSides {
    IQxLumotrixDevice* pDevice;
    IQxDetectLaser* pTool;
    IQxDeviceCalibInterface* pCalib;
    IQxTriggerInterface* pTrigger;
};

// Writes section 0, tags 2 to 33 between the marks 1 and 1000. Items of the tool, the algorithm
// part or the calibration interface are left out when that pointer is null, so the set of tags
// differs from sensor to sensor and a reader must not count on any one being there.
void WriteDetection(CQxItemWriter& w, const SQxSides& s, IQxHardwareLaserAlgo* algo) {
    IQxLumotrixDevice* d = s.pDevice;
    IQxDetectLaser* t = s.pTool;
    int rc = 0;
    w.Mark(1);
    {
        // The exposure mode is asked for because the getter returns both, but only the value is
        // stored. _Detection passes mode 0 when it applies tag 2, and tags 17 follows the same
        // pattern.
        EQxLvExposeMode mode{};
        uint32_t v = 0;
        rc = d->GetExpose(mode, v);
        w.PutOk(2, rc, v);
    }
    for (uint32_t index : {1u, 2u}) {
        uint16_t g = 0;
        rc = d->GetCameraGain(index, g);
        // Index 1 gives tag 3 and index 2 gives tag 4.
        w.PutOk(int32_t(2 + index), rc, g);
    }
    {
        uint16_t r = 0;
        rc = d->GetFrameRate(r);
        w.PutOk(5, rc, r);
    }
    // The calibration switch has to precede the rectangles of tag 7: on restore, which of them are
    // used depends on whether the switch is on by then.
    if (s.pCalib) w.Flag(6, s.pCalib->IsEnableCalibROI());
    {
        // Four rectangles in one 64-byte item: 0 and 1 are the detection pair, 2 and 3 the
        // calibration pair. The item is written whatever the two getters answer, and a rectangle
        // they do not fill stays zero.
        SQxLvROIRect roi[4] = {};
        (void)d->GetDetectROI(roi[0], roi[1]);
        (void)d->GetCalibROI(roi[2], roi[3]);
        w.Put(7, roi);
    }
    {
        EQxCaptureMode m{};
        rc = d->GetCaptureMode(m);
        // Enumerations are widened to 32 bits before they are stored, so the item's length does
        // not depend on the enumeration's underlying type.
        w.PutOk(8, rc, uint32_t(m));
    }
    {
        uint32_t v = 0;
        rc = d->GetTrigDelay(v);
        w.PutOk(9, rc, v);
    }
    {
        EQxLRSensorType v{};
        rc = d->GetLRSensorType(v);
        w.PutOk(10, rc, uint32_t(v));
    }
    {
        EQxRGBOutputChannelType v = EQxRGBOutputChannelType(3);
        rc = d->GetRGBOutputChannel(v);
        w.PutOk(11, rc, uint32_t(v));
    }
    {
        uint32_t v = 0;
        rc = d->GetLRRGBExpose(v);
        w.PutOk(12, rc, v);
    }
    {
        uint8_t v = 0;
        rc = d->IsEnableISPAWB(v);
        w.FlagOk(13, rc, v);
        v = 0, rc = d->IsEnableISPCCM(v);
        w.FlagOk(14, rc, v);
        v = 0, rc = d->IsEnableISPBeautify(v);
        w.FlagOk(15, rc, v);
        v = 0, rc = d->IsEnableSideCapture(v);
        w.FlagOk(16, rc, v);
    }
    {
        EQxLvExposeMode mode{};
        uint32_t v = 0;
        rc = d->GetSideCaptureExpose(mode, v);
        w.PutOk(17, rc, v);
    }
    if (t) {
        w.Put(18, t->GetRunSpeedValue());
        w.Put(19, int32_t(t->GetRunDirection()));
    }
    {
        double r[2] = {};
        rc = d->GetMaxWorkRange(r[0], r[1]);
        w.PutOk(20, rc, r);
    }
    if (t) {
        double x[2] = {}, y[2] = {}, z[2] = {};
        uint32_t flags = 0;
        (void)t->GetFilterInfo(x, y, z, flags);
        // Packed by hand: x at 0, y at 16, z at 32 and the flags at 48, together 52 bytes. A
        // struct of six doubles and a uint32_t would usually be padded to 56 and no longer match
        // the length ValueLength gives for tag 21.
        uint8_t b[52];
        std::memcpy(b, x, 16), std::memcpy(b + 16, y, 16), std::memcpy(b + 32, z, 16), std::memcpy(b + 48, &flags, 4);
        w.Put(21, b);
    }
    if (algo) {
        EQxLaserObjectDetectPresetProfile p = keLaserObjectDetectPresetProfile_Keep;
        rc = algo->GetPresetProfile(p);
        w.PutOk(22, rc, int32_t(p));
    }
    if (t) {
        w.Put(23, t->GetCaptureInterval());
        w.Flag(24, t->IsEnableFillPoint());
    }
    if (algo) {
        // err only satisfies the signatures here; the three items are written with whatever the
        // calls return.
        int err = 0;
        w.Flag(25, algo->IsUseStaticCalibParam(&err));
        w.Flag(26, algo->IsEnableSupportSingleReflect(&err));
        w.Put(27, algo->GetCustomPlaneFlag(&err));
    }
    {
        EQxAntiReflectGainType g = EQxAntiReflectGainType(1);
        rc = d->GetAntiReflectGainType(g);
        w.PutOk(28, rc, uint32_t(g));
        EQxAntiReflectCmpsDirType dir{};
        rc = d->GetAntiReflectCmpsDirType(dir);
        w.PutOk(29, rc, uint32_t(dir));
        uint32_t dot = 0;
        rc = d->GetAntiReflectCmpsDot(dot);
        w.PutOk(30, rc, dot);
        uint8_t on = 0;
        rc = d->IsEnableCompress(on);
        w.FlagOk(31, rc, on);
    }
    if (t) {
        w.Put(32, t->GetOutputLaserLineNumber());
        int err = 0;
        w.Put(33, t->GetCaptureDistance(&err));
    }
    w.Mark(1000);
}

// Writes section 1, tags 1002 to 1016. Unlike in the detection section, results are not used to
// leave items out: a value the getter did not set is stored with its starting value. Only a
// missing trigger interface or tool shortens the section.
void WriteWorkMode(CQxItemWriter& w, const SQxSides& s) {
    IQxTriggerInterface* tr = s.pTrigger;
    IQxDetectLaser* t = s.pTool;
    int code = 0;
    w.Mark(1001);
    if (tr) {
        w.Flag(1002, tr->IsIgnoreExtSignal(&code));
        w.Flag(1003, tr->IsEnableHwExtEn(&code));
        w.Flag(1004, tr->GetTriggerPolar(&code));
    }
    {
        // The trigger mode comes from the device itself and is written even without a trigger
        // interface. If the getter leaves mode alone, 0xFFFFFFFF is what the record holds.
        uint32_t mode = 0xFFFFFFFF;
        (void)s.pDevice->GetTriggerMode(mode);
        w.Put(1005, mode);
    }
    if (t) {
        w.Put(1006, uint32_t(t->GetPointCloudProcMode()));
        w.Put(1007, t->GetFixedStep());
        w.Put(1008, uint32_t(t->GetEncodeParamType()));
        w.Put(1009, t->GetRollerRadius());
        w.Put(1010, t->GetEncoderResolution());
        w.Put(1011, t->GetEncoderDistancePerPulse());
    }
    if (tr) {
        uint32_t v = 1;
        (void)tr->GetEnInPointSignal(v);
        w.Put(1012, v);
        w.Flag(1013, tr->IsSwapTriggerSignal(&code));
        EQxStrobeTriggerOutMode m{};
        (void)tr->GetStrobeTriggerMode(m);
        w.Put(1014, uint32_t(m));
        v = 0, (void)tr->GetTriggerDebounce(v);
        w.Put(1015, v);
        v = 0, (void)tr->GetTriggerDivCoe(v);
        w.Put(1016, v);
    }
    w.Mark(2000);
}

// Writes section 2. Without a swing device it consists of the two marks and tag 2002 with value 0.
void WriteSwing(CQxItemWriter& w, IQxLumotrixDevice* d, IQxSwingMotorDevice* m) {
    w.Mark(2001);
    w.Flag(2002, m ? 1 : 0);
    if (m) {
        int rc = 0;
        w.Flag(2003, m->IsEnable());
        double r[2] = {};
        rc = m->GetWorkDistanceRange(r[0], r[1]);
        w.PutOk(2004, rc, r);
        int32_t speed = 0;
        rc = m->GetAngleSpeed(speed);
        w.PutOk(2005, rc, speed);
        float a = 0, b = 0;
        rc = m->GetMotorAngle(a, b);
        // Two 32-bit whole degrees, 8 bytes together. The fraction is lost: a motor at 12.6 is
        // stored as 13, and 13 is what Restore sends back.
        const int32_t angles[2] = {AngleBits(a), AngleBits(b)};
        w.PutOk(2006, rc, angles);
        w.Put(2007, m->GetScanMode());
        w.Put(2009, uint32_t(m->GetSwingRotateDirect()));
        w.Put(2010, m->GetStopAngle());
        // Stored for information: _Swing has no case for 2011, nor for the presence flag 2002, so
        // neither changes a sensor on restore.
        w.Flag(2011, d->IsSupportStaticPanelCalib() ? 1 : 0);
        w.Put(2012, m->GetEndAngleThres());
        speed = 0, rc = m->GetSwingBackAngleSpeed(speed);
        w.PutOk(2013, rc, speed);
    }
    w.Mark(3000);
}

// Writes section 3. The items 3016, 3017, 3024 and 3025 are read from the device rather than the
// camera, yet they too are written only when there is a camera, and _Colour holds to the same
// condition.
void WriteColour(CQxItemWriter& w, IQxLumotrixDevice* d, IQxRGBCamera* c) {
    w.Mark(3001);
    w.Flag(3002, c ? 1 : 0);
    if (c) {
        int code = 0;
        // Getters of the form value(int* code): the value only when the code is 0.
        auto val = [&](int32_t tag, auto v) { w.PutOk(tag, code, v); };
        w.Flag(3003, c->IsEnable());
        SQxLvROIRect roi{};
        w.PutOk(3004, c->GetRGBROI(roi), roi);
        // code is set back to 0 before each call that reports through it, so that an earlier
        // failure cannot suppress a later item if the getter writes code only on error.
        code = 0;
        // The getter runs in a statement of its own because FlagOk takes the result code by value:
        // C++ does not fix the order in which arguments are evaluated, and code could otherwise be
        // read before the call sets it. val needs no such step, since it reads code inside its
        // body, after its argument is complete.
        const uint8_t awb = c->IsEnableAWB(&code);
        w.FlagOk(3005, code, awb);
        code = 0;
        const uint8_t ae = c->IsEnableAutoExpose(&code);
        w.FlagOk(3006, code, ae);
        code = 0, val(3007, c->GetRVal(&code));
        code = 0, val(3008, c->GetGVal(&code));
        code = 0, val(3009, c->GetBVal(&code));
        code = 0, val(3010, c->GetRGBFrameRate(&code));
        code = 0, val(3011, c->GetRGBExpose(&code));
        code = 0, val(3012, c->GetRGBGain(&code));
        code = 0, val(3013, c->GetRGBTriggerMode(&code));
        code = 0, val(3014, c->GetAutoExposeThres(&code));
        code = 0;
        const uint8_t sync = c->IsEnableColorSync(&code);
        w.FlagOk(3015, code, sync);
        float f = 0;
        w.PutOk(3016, d->GetRGBDOffsetDistance(f), f);
        f = 0, w.PutOk(3017, d->GetFineTune(f), f);
        {
            float a = 0, p[2] = {}, q[2] = {};
            uint32_t n = 0;
            const int rc = c->GetRGBASyncParamData(a, p, q, n);
            // Packed as a at 0, p at 4, q at 12 and n at 20, in total 24 bytes. Case 3018 of
            // _Colour unpacks the same offsets.
            uint8_t b[24];
            std::memcpy(b, &a, 4), std::memcpy(b + 4, p, 8), std::memcpy(b + 12, q, 8), std::memcpy(b + 20, &n, 4);
            w.PutOk(3018, rc, b);
        }
        uint8_t on = 0;
        w.FlagOk(3019, c->IsEnableHDR(on), on);
        code = 0, val(3020, c->GetHDRHighExpose(&code));
        code = 0, val(3021, c->GetHDRLowExpose(&code));
        roi = {}, w.PutOk(3022, c->GetConfigMoltenPoolROI(&roi), roi);
        code = 0, val(3023, int32_t(c->GetRGBHDRImageMode(&code)));
        uint32_t u = 0;
        w.PutOk(3024, d->GetMulInterRate(u), u);
        u = 0, w.PutOk(3025, d->GetMulRateCycle(u), u);
        on = 0, w.FlagOk(3026, c->IsGrayMode(on), on);
    }
    w.Mark(4000);
}

// Writes section 4: the laser light, then, when there is a strobe part, four sub-blocks for
// strobe, PWM, external light and channel 3. A sub-block starts with its support flag, and its
// settings follow only when that flag is 1. _Peripheral relies on this order, because it must have
// seen the flag before it accepts a setting.
void WritePeripherals(CQxItemWriter& w, IQxLumotrixDevice* d, IQxHardwareStrobeLaser* s) {
    w.Mark(4001);
    w.Mark(4001);  // the first sub-block's begin
    const bool onOff = d->IsSupportLaserLightOnOffCtl();
    w.Flag(4002, onOff);
    int code = 0;
    if (onOff) w.Flag(4003, d->IsLaserLightOn(code));
    const bool level = d->IsSupportChangeLaserLightLevel();
    w.Flag(4004, level);
    if (level) {
        w.Put(4005, int32_t(d->GetLaserLightLevel(code)));
        w.Put(4006, d->GetLaserLightLevelRange(code));
    }
    w.Mark(4021);
    if (s) {
        // A support flag, then, when it is 1, the sub-block's items.
        auto flag = [&](int32_t tag, int (IQxHardwareStrobeLaser::*op)(uint8_t&)) {
            uint8_t on = 0;
            (void)(s->*op)(on);
            w.Flag(tag, on);
            return on == 1;
        };
        // The same for 32-bit getters. Signed and float values do not fit this signature, which is
        // why 4027 and 4028 are written out separately.
        auto u32 = [&](int32_t tag, int (IQxHardwareStrobeLaser::*op)(uint32_t&)) {
            uint32_t v = 0;
            (void)(s->*op)(v);
            w.Put(tag, v);
        };
        using S = IQxHardwareStrobeLaser;
        w.Mark(4022);
        if (flag(4023, &S::IsSupportStrobe)) {
            flag(4024, &S::IsEnableStrobe);
            flag(4025, &S::IsTurnOnStrobeLaser);
            u32(4026, &S::GetStrobeTime);
            int32_t off = 0;
            (void)s->GetStrobeTimeOffset(off);
            w.Put(4027, off);
            float ratio = 0;
            (void)s->GetStrobeTimeRatio(ratio);
            w.Put(4028, ratio);
            u32(4029, &S::GetAutoTurnOffStrobeLaserTime);
        }
        w.Mark(4042);
        w.Mark(4043);
        if (flag(4044, &S::IsSupportPwmControl)) {
            u32(4045, &S::GetPwmFreq);
            u32(4046, &S::GetPwmRatio);
        }
        w.Mark(4063);
        w.Mark(4064);
        if (flag(4065, &S::IsSupportExtLight)) {
            flag(4066, &S::IsEnableExtLight);
            flag(4067, &S::IsEnableAutoControlExtLight);
            u32(4068, &S::GetAutoControlWaitTime);
        }
        w.Mark(4084);
        w.Mark(4085);
        if (flag(4086, &S::IsSupportCh3)) {
            flag(4087, &S::IsEnableCh3);
            u32(4088, &S::GetCh3Freq);
            u32(4089, &S::GetCh3Ratio);
        }
        w.Mark(4105);
    }
    w.Mark(5000);
}

// Writes section 6 by matching the sensor's registers to the table by name. The tag follows the
// table and not the sensor's index: a sensor that lists "LineDispatchWinSize" as its register 9
// still gets tag 6004, as the name is entry 1. A record can thus be applied to a sensor that
// orders its registers differently. Names outside the table are left out.
void WriteRegisters(CQxItemWriter& w, IQxHardwareLaserAlgo* algo) {
    w.Mark(6001);
    if (algo) {
        int err = 0;
        const int32_t count = algo->GetAutoRegCount(&err);
        // The full count is stored even when the loop below stops at kiMaxAutoRegisters. A count
        // of 0 or less skips the loop.
        w.Put(6002, count);
        for (int32_t i = 0; i < count && i < kiMaxAutoRegisters; ++i) {
            char name[65] = {};
            if (algo->GetAutoRegName(i, name) != 0) continue;
            // Ends the text in the last of the 65 bytes, so that strcmp stops inside the buffer
            // even for a name filling the first 64.
            name[64] = 0;
            for (int32_t j = 0; j < kiRegisterNameCount; ++j) {
                if (std::strcmp(name, kszRegisterNames[j]) != 0) continue;
                uint8_t v[4] = {};
                if (algo->GetAutoRegVal(i, v) == 0) w.Bytes(kiRegisterTag + j, v, 4);
                break;
            }
        }
    }
    w.Mark(7000);
}

// Writes section 7. The getters for 7003 and 7005 to 7007 report a result code, while 7004 has
// none and is written in any case.
void WriteSwitches(CQxItemWriter& w, IQxLumotrixDevice* d) {
    w.Mark(7001);
    int code = 0;
    const uint8_t out = d->IsEnableOutputLaserLine(&code);
    w.FlagOk(7002, code, out);
    uint8_t on = 0;
    w.FlagOk(7003, d->IsEnableEmulationMode(on), on);
    w.Flag(7004, d->IsEnableSaveOriData());
    on = 0, w.FlagOk(7005, d->IsEnableLocalMapDataLoad(on), on);
    on = 0, w.FlagOk(7006, d->IsEnableTimeStamp(on), on);
    on = 0, w.FlagOk(7007, d->IsEnableLeftEyeOrigin(on), on);
    w.Mark(8000);
}

// Reads a T from the record by memcpy because values have no alignment: a single one-byte flag
// shifts the items after it to odd offsets, where a direct pointer cast would be undefined. The
// caller guarantees that sizeof(T) bytes are there.
template <class T>
T Take(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The walk of Check: item headers inside the body, the section table, the closing marker.
int CheckItems(const uint8_t* data, uint64_t size, std::vector<SQxConfigItem>& items) {
    CQxStoredRecordReader r;
    if (int rc = r.Open(kszMarker, data, size)) return rc;
    const uint64_t end = r.BodyEnd();
    while (r.Position() < end) {
        int32_t tag = 0, length = 0;
        // A header is 8 bytes, so a body with 1 to 7 bytes left over is refused instead of being
        // read past its end.
        if (r.Left(end) < 8 || !r.ReadI32(tag) || !r.ReadI32(length)) return keErrorCode_BadRecord;
        // The sign is tested before the length is widened; a negative length cast to uint64_t
        // would be huge. The length must fit in what is left of the body, so an item cannot reach
        // into the section table.
        if (length < 0 || uint64_t(length) > r.Left(end)) return keErrorCode_BadRecord;
        // The offset counts from the start of data and points at the value, not at the header.
        // Restore and the applier add it to data directly.
        items.push_back({tag, uint32_t(length), r.Position()});
        r.Skip(uint64_t(length));
    }
    int32_t count = 0;
    // Of the section table only the count is read and its entries are skipped; the offsets are not
    // compared with the items. The product is formed in 64 bits because 4 times a count of up to
    // 2147483647 does not fit in 32.
    if (!r.ReadI32(count) || count < 0 || !r.Skip(4 * uint64_t(uint32_t(count)))) return keErrorCode_BadRecord;
    return r.CheckClosingMarker();
}

}  // namespace

int QxParamConfigRecord::Write(IQxLumotrixDevice* d, IQxDetectLaser* tool, const void* extra, uint32_t extraLength,
                               std::vector<uint8_t>& out) {
    // A null extra is accepted only together with length 0.
    if (!d || (extraLength && !extra)) return keErrorCode_InvalidParam;
    CQxStoredRecordWriter rw(kszMarker, kiCapacity);
    CQxItemWriter w(rw);
    // The two interfaces are optional sides of the same device object, found at run time; where
    // the device lacks one, the cast gives null.
    SQxSides s{d, tool, dynamic_cast<IQxDeviceCalibInterface*>(d), dynamic_cast<IQxTriggerInterface*>(d)};
    int32_t offsets[kiSectionCount] = {};
    // Held outside the blocks below because two sections need it, the detection settings and the
    // registers. The query's result is not looked at: an empty reference tells the writers that
    // the part is absent.
    CQxRef<IQxHardwareLaserAlgo> algo;
    (void)d->QueryHardwareLaserAlgo(algo.put());
    offsets[0] = int32_t(rw.Position());
    WriteDetection(w, s, algo.get());
    offsets[1] = int32_t(rw.Position());
    WriteWorkMode(w, s);
    offsets[2] = int32_t(rw.Position());
    {
        CQxRef<IQxSwingMotorDevice> m;
        (void)d->QuerySwingDevice(m.put());
        WriteSwing(w, d, m.get());
    }
    offsets[3] = int32_t(rw.Position());
    {
        CQxRef<IQxRGBCamera> c;
        (void)d->QueryRGBCamera(c.put());
        WriteColour(w, d, c.get());
    }
    offsets[4] = int32_t(rw.Position());
    {
        CQxRef<IQxHardwareStrobeLaser> st;
        (void)d->QueryHardwareStrobeLaser(st.put());
        WritePeripherals(w, d, st.get());
    }
    offsets[5] = int32_t(rw.Position());
    // Section 5 holds no settings, but its two marks are written so that the nine readers of Apply
    // and the nine table entries stay in step.
    w.Mark(5001);
    w.Mark(6000);
    offsets[6] = int32_t(rw.Position());
    WriteRegisters(w, algo.get());
    offsets[7] = int32_t(rw.Position());
    WriteSwitches(w, d);
    offsets[8] = int32_t(rw.Position());
    w.Mark(8001);
    // The caller's bytes get what the settings leave free, less their item header, the end item and the
    // section table that follow them.
    if (uint64_t(extraLength) + 8 + 8 + 4 + 4 * kiSectionCount > rw.Free()) return keErrorCode_InvalidParam;
    w.Bytes(kiCallerDataTag, extra, extraLength);
    w.Mark(9000);
    // The body ends before the table. CheckItems walks items only up to this point and then
    // expects the count and the offsets.
    rw.EndBody();
    rw.PutI32(kiSectionCount);
    for (int32_t o : offsets) rw.PutI32(o);
    return rw.Finish(out);
}

int QxParamConfigRecord::Check(const uint8_t* data, uint64_t size, std::vector<SQxConfigItem>& items) {
    items.clear();
    const int rc = CheckItems(data, size, items);
    if (rc != 0) items.clear();  // a refused record lists nothing
    return rc;
}

namespace {

// Applies the items of a checked record, section by section, as the sensor
// has its parts now.
class CQxConfigApplier {
public:
    // The parts are queried once, here, and kept for the whole restore. A part the sensor does not
    // have leaves its reference empty, and the items meant for it are then passed over. data is
    // not copied and must outlive the applier.
    CQxConfigApplier(IQxLumotrixDevice* d, IQxDetectLaser* t, const uint8_t* data) : m_pData(data) {
        m_S = {d, t, dynamic_cast<IQxDeviceCalibInterface*>(d), dynamic_cast<IQxTriggerInterface*>(d)};
        (void)d->QueryHardwareLaserAlgo(m_Algo.put());
        (void)d->QuerySwingDevice(m_Swing.put());
        (void)d->QueryRGBCamera(m_Camera.put());
        (void)d->QueryHardwareStrobeLaser(m_Strobe.put());
    }

    // Runs the nine section readers over the items; returns the caller data item (or null).
    const SQxConfigItem* Apply(const std::vector<SQxConfigItem>& items) {
        size_t i = 0;
        // i is shared by all nine readers and never goes back, so items are visited at most once
        // and in stored order. An item whose tag lies below the current section is skipped, not
        // saved for later.
        for (int32_t n = 0; n < kiSectionCount; ++n) {
            if (n == 2 && !m_Swing) continue;  // the next reader passes over the swing items
            if (n == 4) _TakeSupport();
            const int32_t base = n * 1000;
            while (i < items.size()) {
                // The item is consumed even when it ends the section. Mark 1000, for instance,
                // stops reader 0, and reader 1 starts with mark 1001. An item from a higher
                // section that turns up early is used up the same way and is not applied.
                const SQxConfigItem& it = items[i++];
                const int32_t t = it.nTag;
                if (n == 0) {
                    if (t == 0) continue;
                    if (t >= 1000) break;
                } else if (n == 6) {
                    // This section closes one item later than the others: mark 7000 is dropped by
                    // the length test, and it is mark 7001 that breaks the loop. Reader 7 then
                    // begins at 7002 and loses nothing, since 7001 carries no value.
                    if (t <= 6000) continue;
                    if (t > 7000) break;
                    // Besides the length, this guarantees that _Item has an algorithm part when it
                    // reaches the register tags, as those get there only through this branch.
                    if (it.nLength != 4 || !m_Algo) continue;
                } else {
                    if (t <= base) continue;
                    if (t >= base + 1000) break;
                }
                if (t == kiCallerDataTag) {
                    // Points into the caller's vector, which must stay unchanged while the pointer
                    // is in use. If the tag occurs more than once, the last one met counts.
                    m_pCallerData = &it;
                    continue;
                }
                const uint32_t want = ValueLength(t);
                if (want == 0 || it.nLength != want) continue;  // unknown, a mark, or a value of another length
                // From here on the value is known to have the full length for its tag, and the
                // handlers read v without testing again. A new case that reads more bytes than
                // ValueLength gives for its tag would run past the item.
                _Item(t, m_pData + it.nOffset);
            }
        }
        return m_pCallerData;
    }

private:
    // Asks the connected sensor what it supports, just before section 4 and thus after the earlier
    // sections were applied. These answers are later combined with the flags stored in the record.
    void _TakeSupport() {
        IQxLumotrixDevice* d = m_S.pDevice;
        m_bDevOnOff = d->IsSupportLaserLightOnOffCtl();
        m_bDevLevel = d->IsSupportChangeLaserLightLevel();
        if (m_Strobe) {
            uint8_t on = 0;
            // Counts as supported only if the call answers 0 and the flag is exactly 1. on is
            // cleared between the calls so that one answer cannot stand in for the next.
            m_bDev[1] = m_Strobe->IsSupportStrobe(on) == 0 && on == 1;
            on = 0, m_bDev[2] = m_Strobe->IsSupportPwmControl(on) == 0 && on == 1;
            on = 0, m_bDev[3] = m_Strobe->IsSupportExtLight(on) == 0 && on == 1;
            on = 0, m_bDev[4] = m_Strobe->IsSupportCh3(on) == 0 && on == 1;
        }
    }

    // Chooses the handler by the thousands of the tag. Tags that pass the length test but have no
    // use here, such as the register count 6002, match no branch and are ignored.
    void _Item(int32_t t, const uint8_t* v) {
        if (t < 1000) return _Detection(t, v);
        if (t < 2000) return _WorkMode(t, v);
        if (t < 3000) return _Swing(t, v);
        if (t < 4000) return _Colour(t, v);
        if (t < 5000) return _Peripheral(t, v);
        if (t >= kiRegisterTag && t < kiRegisterTag + kiRegisterNameCount) {
            (void)m_Algo->SetAutoRegVal(kszRegisterNames[t - kiRegisterTag], v, 4);
            return;
        }
        if (t > 7000 && t < 8000) return _Switch(t, v);
    }

    // Applies a detection item in three passes over the tag: device, algorithm part, tool. A tag
    // has its case in one of them and falls through the others' defaults; without the algorithm
    // part or the tool its items have no effect. The setters' results are dropped, so one refused
    // setting does not stop the rest.
    void _Detection(int32_t t, const uint8_t* v) {
        IQxLumotrixDevice* d = m_S.pDevice;
        IQxDetectLaser* tool = m_S.pTool;
        IQxHardwareLaserAlgo* a = m_Algo.get();
        // Only 4-byte items are read this way; for shorter ones the read would go past the value.
        // Longer and shorter items leave u at 0 and are taken from v in their own cases.
        const uint32_t u = ValueLength(t) == 4 ? Take<uint32_t>(v) : 0;
        switch (t) {
            case 2:
                (void)d->SetExpose(EQxLvExposeMode(0), u);
                break;
            case 3:
                (void)d->SetCameraGain(1, Take<uint16_t>(v));
                break;
            case 4:
                (void)d->SetCameraGain(2, Take<uint16_t>(v));
                break;
            case 5:
                (void)d->SetFrameRate(Take<uint16_t>(v));
                break;
            case 6:
                if (m_S.pCalib) (void)m_S.pCalib->EnableCalibROI(v[0]);
                break;
            case 7: {
                SQxLvROIRect roi[4];
                std::memcpy(roi, v, sizeof roi);
                // With calibration ROI on, rectangles 2 and 3 are sent, otherwise 0 and 1. The
                // switch is asked of the sensor and not taken from the record, but in the order
                // Write uses tag 6 has already been applied when tag 7 arrives.
                const bool calib = m_S.pCalib && m_S.pCalib->IsEnableCalibROI();
                (void)d->SetDetectROI(roi[calib ? 2 : 0], roi[calib ? 3 : 1]);
                break;
            }
            case 8:
                (void)d->SetCaptureMode(EQxCaptureMode(u));
                break;
            case 9:
                (void)d->SetTrigDelay(u);
                break;
            case 10:
                (void)d->SetLRSensorType(EQxLRSensorType(u));
                break;
            case 11:
                (void)d->SetRGBOutputChannel(EQxRGBOutputChannelType(u));
                break;
            case 12:
                (void)d->SetLRRGBExpose(u);
                break;
            case 13:
                (void)d->EnableISPAWB(v[0]);
                break;
            case 14:
                (void)d->EnableISPCCM(v[0]);
                break;
            case 15:
                (void)d->EnableISPBeautify(v[0]);
                break;
            case 16:
                (void)d->EnableSideCapture(v[0]);
                break;
            case 17:
                (void)d->ConfigSideCaptureExpose(EQxLvExposeMode(0), u);
                break;
            case 20:
                (void)d->SetMaxWorkRange(Take<double>(v), Take<double>(v + 8));
                break;
            case 28:
                (void)d->SetAntiReflectGainType(EQxAntiReflectGainType(u));
                break;
            case 29:
                (void)d->SetAntiReflectCmpsDirType(EQxAntiReflectCmpsDirType(u));
                break;
            case 30:
                (void)d->SetAntiReflectCmpsDot(u);
                break;
            case 31:
                (void)d->EnableCompress(v[0]);
                break;
            default:
                break;
        }
        if (a) {
            switch (t) {
                case 22:
                    (void)a->SetPresetProfile(EQxLaserObjectDetectPresetProfile(int32_t(u)));
                    break;
                case 25:
                    (void)a->UseStaticCalibParam(v[0]);
                    break;
                case 26:
                    (void)a->EnableSupportSingleReflect(v[0]);
                    break;
                case 27:
                    (void)a->SetCustomPlaneFlag(int32_t(u));
                    break;
                default:
                    break;
            }
        }
        if (!tool) return;
        switch (t) {
            case 18:
                (void)tool->SetRunSpeedValue(Take<double>(v));
                break;
            case 19:
                tool->SetRunDirection(EQxObjRunDirect(u));
                break;
            case 21: {
                // Copied into aligned arrays first, since v may stand at any address and must not
                // be used as a double pointer.
                double x[2], y[2], z[2];
                std::memcpy(x, v, 16), std::memcpy(y, v + 16, 16), std::memcpy(z, v + 32, 16);
                (void)tool->SetFilterInfo(x, y, z, Take<uint32_t>(v + 48));
                break;
            }
            case 23:
                (void)tool->SetCaptureInterval(u);
                break;
            case 24:
                (void)tool->EnableFillPoint(v[0]);
                break;
            case 32:
                (void)tool->SetOutputLaserLineNumber(u);
                break;
            case 33:
                (void)tool->SetCaptureDistance(Take<double>(v));
                break;
            default:
                break;
        }
    }

    void _WorkMode(int32_t t, const uint8_t* v) {
        IQxTriggerInterface* tr = m_S.pTrigger;
        IQxDetectLaser* tool = m_S.pTool;
        const uint32_t u = ValueLength(t) == 4 ? Take<uint32_t>(v) : 0;
        // Goes to the device, so it is applied even when there is neither a trigger interface nor
        // a tool.
        if (t == 1005) (void)m_S.pDevice->SetTriggerMode(u);
        if (tr) {
            switch (t) {
                case 1002:
                    (void)tr->IgnoreExtSignal(v[0]);
                    break;
                case 1003:
                    (void)tr->EnableHwExtEn(v[0]);
                    break;
                case 1004:
                    (void)tr->TriggerPolar(v[0]);
                    break;
                case 1012:
                    (void)tr->SetEnInPointSignal(u);
                    break;
                case 1013:
                    (void)tr->SwapTriggerSignal(v[0]);
                    break;
                case 1014:
                    (void)tr->SetStrobeTriggerMode(EQxStrobeTriggerOutMode(u));
                    break;
                case 1015:
                    (void)tr->SetTriggerDebounce(u);
                    break;
                case 1016:
                    (void)tr->SetTriggerDivCoe(u);
                    break;
                default:
                    break;
            }
        }
        if (!tool) return;
        switch (t) {
            case 1006:
                (void)tool->SetPointCloudProcMode(EQxPointCloudProcMode(u));
                break;
            case 1007:
                (void)tool->SetFixedStep(Take<double>(v));
                break;
            case 1008:
                tool->SetEncodeParamType(EQxEncodeParamType(u));
                break;
            case 1009:
                (void)tool->SetRollerRadius(Take<double>(v));
                break;
            case 1010:
                tool->SetEncoderResolution(u);
                break;
            case 1011:
                tool->SetEncoderDistancePerPulse(Take<double>(v));
                break;
            default:
                break;
        }
    }

    void _Swing(int32_t t, const uint8_t* v) {
        IQxSwingMotorDevice* m = m_Swing.get();
        // Apply already leaves out section 2 when there is no swing device; the test keeps the
        // method valid by itself.
        if (!m) return;
        const uint32_t u = ValueLength(t) == 4 ? Take<uint32_t>(v) : 0;
        switch (t) {
            case 2003:
                (void)m->Enable(v[0], 1);
                break;
            case 2004:
                (void)m->SetWorkDistanceRange(Take<double>(v), Take<double>(v + 8));
                break;
            case 2005:
                (void)m->SetAngleSpeed(int32_t(u));
                break;
            case 2006:
                (void)m->SetMotorAngle(float(Take<int32_t>(v)), float(Take<int32_t>(v + 4)));
                break;
            case 2007:
                (void)m->SetScanMode(u);
                break;
            case 2009:
                m->SetSwingRotateDirect(EQxSwingRotateDirect(u));
                break;
            case 2010:
                (void)m->SetStopAngle(int32_t(u));
                break;
            case 2012:
                (void)m->SetEndAngleThres(Take<float>(v));
                break;
            case 2013:
                (void)m->SetSwingBackAngleSpeed(int32_t(u));
                break;
            default:
                break;
        }
    }

    void _Colour(int32_t t, const uint8_t* v) {
        IQxRGBCamera* c = m_Camera.get();
        IQxLumotrixDevice* d = m_S.pDevice;
        // Also ends the device settings of this section (3016, 3017, 3024 and 3025): without a
        // colour camera they are not sent, although their setters belong to the device.
        if (!c) return;
        const uint32_t u = ValueLength(t) == 4 ? Take<uint32_t>(v) : 0;
        SQxLvROIRect roi{};
        // Filled for the two 16-byte tags, 3004 and 3022, and left zero for the others, which do
        // not use it.
        if (ValueLength(t) == 16) std::memcpy(&roi, v, sizeof roi);
        switch (t) {
            case 3003:
                (void)c->Enable(v[0]);
                break;
            case 3004:
                (void)c->SetRGBROI(roi);
                break;
            case 3005:
                (void)c->EnableAWB(v[0]);
                break;
            case 3006:
                (void)c->EnableAutoExpose(v[0]);
                break;
            case 3007:
                (void)c->SetRVal(Take<float>(v));
                break;
            case 3008:
                (void)c->SetGVal(Take<float>(v));
                break;
            case 3009:
                (void)c->SetBVal(Take<float>(v));
                break;
            case 3010:
                (void)c->SetRGBFrameRate(u);
                break;
            case 3011:
                (void)c->SetRGBExpose(u);
                break;
            case 3012:
                (void)c->SetRGBGain(u);
                break;
            case 3013:
                (void)c->SetRGBTriggerMode(u);
                break;
            case 3014:
                (void)c->SetAutoExposeThres(Take<float>(v));
                break;
            case 3015:
                (void)c->EnableColorSync(v[0]);
                break;
            case 3016:
                (void)d->SetRGBDOffsetDistance(Take<float>(v));
                break;
            case 3017:
                (void)d->SetFineTune(Take<float>(v));
                break;
            case 3018: {
                float p[2], q[2];
                std::memcpy(p, v + 4, 8), std::memcpy(q, v + 12, 8);
                (void)c->SetRGBASyncParamData(Take<float>(v), p, q, Take<uint32_t>(v + 20));
                break;
            }
            case 3019:
                (void)c->EnableHDR(v[0]);
                break;
            case 3020:
                (void)c->SetHDRHighExpose(u);
                break;
            case 3021:
                (void)c->SetHDRLowExpose(u);
                break;
            case 3022:
                (void)c->ConfigMoltenPoolROI(&roi);
                break;
            case 3023:
                (void)c->SetRGBHDRImageMode(EQxRGBHDROutImageMode(int32_t(u)));
                break;
            case 3024:
                (void)d->SetMulInterRate(u);
                break;
            case 3025:
                (void)d->SetMulRateCycle(u);
                break;
            case 3026:
                (void)c->SetGrayMode(v[0]);
                break;
            default:
                break;
        }
    }

    // Applies a peripheral item only when both sides agree: the record says the feature was
    // supported when it was written, and the sensor says it is supported now. The stored flags are
    // remembered as they pass, so a setting that came before its flag would be dropped.
    void _Peripheral(int32_t t, const uint8_t* v) {
        IQxLumotrixDevice* d = m_S.pDevice;
        IQxHardwareStrobeLaser* s = m_Strobe.get();
        const uint32_t u = ValueLength(t) == 4 ? Take<uint32_t>(v) : 0;
        switch (t) {  // the stored support flags
            case 4002:
                m_bOnOff = v[0] == 1;
                return;
            case 4004:
                m_bLevel = v[0] == 1;
                return;
            case 4023:
                m_bStored[1] = v[0] == 1;
                return;
            case 4044:
                m_bStored[2] = v[0] == 1;
                return;
            case 4065:
                m_bStored[3] = v[0] == 1;
                return;
            case 4086:
                m_bStored[4] = v[0] == 1;
                return;
            default:
                break;
        }
        // The laser light settings need no strobe part and therefore come before the test of s.
        if (t == 4003 && m_bOnOff && m_bDevOnOff) (void)d->TurnOnLaserLight(v[0]);
        if (t == 4005 && m_bLevel && m_bDevLevel) (void)d->SetLaserLightLevel(int32_t(u));
        if (!s) return;
        // Maps the tag to its sub-block by the closing marks 4042, 4063 and 4084: 4026 gives 1,
        // 4046 gives 2, 4068 gives 3 and 4088 gives 4. The result indexes both m_bStored and
        // m_bDev.
        const int k = t <= 4042 ? 1 : t <= 4063 ? 2 : t <= 4084 ? 3 : 4;
        // Tags below 4022 would also give k = 1, though they belong to the laser light. Testing t
        // first keeps them, for instance the stored level range 4006, out of the strobe cases.
        if (t < 4022 || !m_bStored[k] || !m_bDev[k]) return;
        switch (t) {
            case 4024:
                (void)s->EnableStrobe(v[0]);
                break;
            case 4025:
                (void)s->TurnOnStrobeLaser(v[0]);
                break;
            case 4026:
                (void)s->SetStrobeTime(u);
                break;
            case 4027:
                (void)s->SetStrobeTimeOffset(int32_t(u));
                break;
            case 4028:
                (void)s->SetStrobeTimeRatio(Take<float>(v));
                break;
            case 4029:
                (void)s->SetAutoTurnOffStrobeLaserTime(u);
                break;
            case 4045:
                (void)s->SetPwmFreq(u);
                break;
            case 4046:
                (void)s->SetPwmRatio(u);
                break;
            case 4066:
                (void)s->EnableExtLight(v[0]);
                break;
            case 4067:
                (void)s->EnableAutoControlExtLight(v[0]);
                break;
            case 4068:
                (void)s->SetAutoControlWaitTime(u);
                break;
            case 4087:
                (void)s->EnableCh3(v[0]);
                break;
            case 4088:
                (void)s->SetCh3Freq(u);
                break;
            case 4089:
                (void)s->SetCh3Ratio(u);
                break;
            default:
                break;
        }
    }

    void _Switch(int32_t t, const uint8_t* v) {
        IQxLumotrixDevice* d = m_S.pDevice;
        switch (t) {
            case 7002:
                (void)d->EnableOutputLaserLine(v[0]);
                break;
            case 7003: {
                // The switch brings a trigger mode of its own: only a change of it is applied.
                uint8_t on = 0;
                // If the present state cannot be read, the stored one is sent anyway. Otherwise a
                // sensor at 1 with a stored 1 gets no call, and one at 0 with a stored 1 does.
                if (d->IsEnableEmulationMode(on) != 0 || on != v[0]) (void)d->EnableEmulationMode(v[0]);
                break;
            }
            case 7004:
                d->EnableSaveOriData(v[0]);
                break;
            case 7005:
                (void)d->EnableLocalMapDataLoad(v[0]);
                break;
            case 7006:
                (void)d->EnableTimeStamp(v[0]);
                break;
            case 7007:
                (void)d->EnableLeftEyeOrigin(v[0]);
                break;
            default:
                break;
        }
    }

    // The record's bytes, borrowed from the caller of Restore.
    const uint8_t* m_pData;
    SQxSides m_S{};
    CQxRef<IQxHardwareLaserAlgo> m_Algo;
    CQxRef<IQxSwingMotorDevice> m_Swing;
    CQxRef<IQxRGBCamera> m_Camera;
    CQxRef<IQxHardwareStrobeLaser> m_Strobe;
    // Points into the item list given to Apply; null until a caller data item is met.
    const SQxConfigItem* m_pCallerData = nullptr;
    // The names with Dev hold what the sensor supports now, the other two what the record said.
    // All start false, so a record without the support flag leaves the laser light alone.
    bool m_bDevOnOff = false, m_bDevLevel = false, m_bOnOff = false, m_bLevel = false;
    // Indexed by sub-block: 1 strobe, 2 PWM, 3 external light, 4 channel 3. Entry 0 is not used,
    // and m_bDev stays false throughout without a strobe part.
    bool m_bDev[5] = {}, m_bStored[5] = {};
};

}  // namespace

int QxParamConfigRecord::Restore(IQxLumotrixDevice* d, IQxDetectLaser* tool, const uint8_t* data, uint64_t size,
                                 void** extra, uint32_t* extraLength) {
    // Cleared before anything can fail, so that after an error the caller finds null and 0 and has
    // nothing to release.
    if (extra) *extra = nullptr;
    if (extraLength) *extraLength = 0;
    std::vector<SQxConfigItem> items;
    // The whole structure is checked before the first setter is called; a damaged record is
    // refused without changing a single setting. As this comes before the test of d, a bad record
    // with a null device returns the record's error.
    if (int rc = Check(data, size, items)) return rc;
    if (!d) return keErrorCode_NullParam;
    CQxConfigApplier applier(d, tool, data);
    // The pointer returned refers to items, which lives until the end of this function.
    const SQxConfigItem* caller = applier.Apply(items);
    // The bytes are handed out only if the caller passed both pointers. Data written with length 0
    // comes back as null and 0, the same as no item.
    if (caller && caller->nLength && extra && extraLength) {
        // Ownership of the block passes to the caller; having come from new[], it has to be
        // released with delete[] as uint8_t.
        uint8_t* block = new uint8_t[caller->nLength];
        std::memcpy(block, data + caller->nOffset, caller->nLength);
        *extra = block;
        *extraLength = caller->nLength;
    }
    // 0 means that the record was well formed and its items were offered to the sensor. Results of
    // single setters are not reported.
    return 0;
}
