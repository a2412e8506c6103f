/*
 * Turns the settings of a sensor, its sub-devices and the detect tool into a record of tagged
 * values, and such a record back into setter calls. Writing asks the getters group by group and
 * appends tag, length and bytes behind a count that is filled in last. Loading first parses the
 * whole record into items that point into the caller's buffer, and only then applies them in
 * record order, so a malformed record changes nothing on the device. Parts the sensor does not
 * offer are left out on writing and passed over on applying.
 */
#include "config/QxUserProfileRecord.h"

#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "QxLvDetect.h"
#include "config/QxStoredRecord.h"
#include "detect/QxDetectInterfaces.h"
#include "device/QxDeviceInterfaces.h"
#include "kernel/QxLogUtils.h"

namespace QxUserProfileRecord {

// Differs from the marker of the name list, so neither kind of record opens as the other.
const char kMarker[] = "{C2DC2A2B-4D41-43B8-9F47-3C1E09B3C423}";
static_assert(sizeof(kMarker) == QxStoredRecord::kiMarkerLength + 1);

namespace {

// Value lengths by tag; 0 for tags without a row.
struct SQxTagLengths {
    // Starts as zeros, so a tag that no run covers, such as 0, keeps length 0 and counts as
    // unknown.
    uint8_t length[kLastTag + 1] = {};
    constexpr SQxTagLengths() {
        // Runs of tags {first, last, length}.
        constexpr uint8_t runs[][3] = {
            {1, 2, 1},   {3, 3, 64},  {4, 4, 4},   {5, 7, 2},    {8, 8, 4},   {9, 13, 1},  {14, 14, 4},  {15, 15, 8},
            {16, 16, 4}, {17, 17, 1}, {18, 18, 4}, {19, 19, 16}, {20, 21, 4}, {22, 23, 1}, {24, 24, 16}, {25, 25, 1},
            {26, 32, 4}, {33, 33, 1}, {34, 34, 4}, {35, 35, 1},  {36, 36, 4}, {37, 37, 1}, {38, 72, 4},  {73, 73, 12},
            {74, 74, 8}, {75, 75, 4}, {76, 76, 8}, {77, 77, 52}, {78, 78, 4}, {79, 79, 1}, {80, 80, 4},  {81, 81, 24},
            {82, 82, 4}, {83, 83, 1}, {84, 86, 4}, {87, 87, 1},  {88, 89, 4}, {90, 91, 1}, {92, 93, 4},
        };
        // The run {5, 7, 2} gives tags 5, 6 and 7 a length of 2. The table is built at compile
        // time, so a run reaching past kLastTag does not compile.
        for (const auto& r : runs)
            for (uint32_t t = r[0]; t <= r[1]; ++t) length[t] = r[2];
    }
};
constexpr SQxTagLengths kTagLengths;
constexpr const uint8_t (&kLengths)[kLastTag + 1] = kTagLengths.length;

constexpr uint32_t kScratch = 1024;  // longer values are passed over

// The algorithm registers of tags 38 to 71, in tag order.
struct SQxAlgoPair {
    // Getters return the value and report their code through the pointer; what the setters return
    // is dropped by ApplyAlgo.
    uint32_t (IQxHardwareLaserAlgo::*get)(int*);
    int (IQxHardwareLaserAlgo::*set)(uint32_t);
};
#define QX_PAIR(name) \
    { &IQxHardwareLaserAlgo::Get##name, &IQxHardwareLaserAlgo::Set##name }
// The position is part of the stored format: entry i belongs to tag 38 + i, so DistVarth is 38 and
// SmoothingDigiGain is 71. Moving or inserting a row would make records already stored set the
// wrong registers. The check below the table catches a changed count but not a changed order.
constexpr SQxAlgoPair kAlgoPairs[] = {
    QX_PAIR(DistVarth),
    QX_PAIR(CalibBetterRgnPtNumTh),
    QX_PAIR(MaxLineWidth),
    QX_PAIR(LineDispatchWinSize),
    QX_PAIR(LineDispatchWinMinThres),
    QX_PAIR(LinePDMinGap),
    QX_PAIR(LinePDRecordEdgePkgFlagIn),
    QX_PAIR(PkInfoPnsrMinCheckLen),
    QX_PAIR(PkInfoPixelBoundary),
    QX_PAIR(PkInfoPkWpkSameRng),
    QX_PAIR(PkInfoMax3DWidth),
    QX_PAIR(PkInfoStaureateValTh),
    QX_PAIR(PkInfoGaussLineWidth),
    QX_PAIR(PkInfoGaussMaxDeviation),
    QX_PAIR(RgnMacroRemoveWeakEnd),
    QX_PAIR(RgnMacroWeakEndChkLen),
    QX_PAIR(RgnMacroMinEnergyK),
    QX_PAIR(RgnMacroValidRgnMinLen),
    QX_PAIR(CalibPtSnrTh),
    QX_PAIR(CalibBetterPtValTh),
    QX_PAIR(CalibBetterPtRunLenTh),
    QX_PAIR(CalibBetterRgnPtNumRatio),
    QX_PAIR(CalibBetterIterateWinTh),
    QX_PAIR(CalibParallaxOffset),
    QX_PAIR(LrPtGenWeakEnhangceFlag),
    QX_PAIR(LrPtGenStrongSSFlag),
    QX_PAIR(LrPtGenValidSSLenTh),
    QX_PAIR(LrPtGenSupportMultiMatch),
    QX_PAIR(LrPtGenNoisyLenTh),
    QX_PAIR(LrPtGenSsMaxParallaxDeviTh),
    QX_PAIR(LrPtGenLargeDepthOfField),
    QX_PAIR(LrPtGenMultiChkRunLenTh),
    QX_PAIR(SmoothingWinSize),
    QX_PAIR(SmoothingDigiGain),
};
#undef QX_PAIR
static_assert(sizeof(kAlgoPairs) / sizeof(kAlgoPairs[0]) == 71 - 38 + 1);
// A register number handed to GetAutoRegVal and SetAutoRegVal, not a tag, although the first tag
// of the table above has the same value.
constexpr int32_t kFirstAutoRegister = 38;  // item 82

// The objects a snapshot reads and a restore writes; sub-interfaces are
// queried once and released with the object.
struct SQxTargets {
    // The sensor must not be null, since it is queried at once; Write and Apply check it before
    // they build this. The tool may be null.
    SQxTargets(IQxLumotrixDevice* s, IQxDetectLaser* t) : sensor(s), tool(t) {
        // Null when the sensor does not implement the interface; the users test for it.
        trigger = dynamic_cast<IQxTriggerInterface*>(s);
        calib = dynamic_cast<IQxDeviceCalibInterface*>(s);
        // A failed query empties the reference, so that a set one means the part can be used.
        if (!s->QuerySwingDevice(swing.put())) swing.reset();
        if (!s->QueryRGBCamera(camera.put())) camera.reset();
        if (!s->QueryHardwareLaserAlgo(algo.put())) algo.reset();
        if (!s->QueryHardwareStrobeLaser(strobe.put())) strobe.reset();
    }
    // Plain pointers owned by the caller; they have to stay valid as long as this object.
    IQxLumotrixDevice* sensor;
    IQxDetectLaser* tool;
    IQxTriggerInterface* trigger;
    IQxDeviceCalibInterface* calib;
    CQxRef<IQxSwingMotorDevice> swing;
    CQxRef<IQxRGBCamera> camera;
    CQxRef<IQxHardwareLaserAlgo> algo;
    CQxRef<IQxHardwareStrobeLaser> strobe;
};

// Appends items to the record and counts them, so that Write can patch the count in afterwards.
class CQxItemWriter {
public:
    explicit CQxItemWriter(CQxStoredRecordWriter& w) : m_writer(w) {}
    // An item is tag, length and value without padding: tag 4 with its uint32 takes 4 + 4 + 4 = 12
    // bytes.
    void Bytes(uint32_t tag, const void* value, uint32_t length) {
        m_writer.PutU32(tag);
        m_writer.PutU32(length);
        m_writer.Put(value, length);
        ++m_count;
    }
    template <class T>
    void Put(uint32_t tag, const T& value) {
        // The value goes in as raw bytes and sizeof decides the stored length, so the type at each
        // call must match the row of its tag in the length table; Parse refuses the whole record
        // otherwise. That is why many calls name the type, as in Put<uint8_t>.
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(tag, &value, sizeof value);
    }
    // Written only when the getter's code is 0.
    template <class T>
    void PutIf(uint32_t tag, int code, const T& value) {
        if (code == 0) Put(tag, value);
    }
    uint32_t Count() const { return m_count; }

private:
    CQxStoredRecordWriter& m_writer;
    uint32_t m_count = 0;
};

uint8_t Byte(bool v) { return v ? 1 : 0; }

// A float angle as the record's int32, rounded and kept in range.
int32_t AngleWord(float v) {
    // NaN and both infinities become 0.
    if (!std::isfinite(v)) return 0;
    const double r = std::round(double(v));
    // The limits are compared as doubles before the cast, because converting a value outside the
    // int32 range is undefined. Halves round away from zero: 12.5 gives 13 and -12.5 gives -13.
    if (r > double(INT32_MAX)) return INT32_MAX;
    if (r < double(INT32_MIN)) return INT32_MIN;
    return int32_t(r);
}

void WriteSwing(CQxItemWriter& w, IQxSwingMotorDevice* s) {
    // Tells whether the part was there; written even without it, and ignored by Apply.
    w.Put<uint8_t>(12, Byte(s != nullptr));
    if (!s) return;
    w.Put<uint8_t>(13, s->IsEnable());
    int32_t speed = 0;
    // The variable is bound by reference, so PutIf reads what the getter stored, whichever
    // argument is evaluated first.
    w.PutIf(14, s->GetAngleSpeed(speed), speed);
    float start = 0, end = 0;
    if (s->GetMotorAngle(start, end) == 0) {
        const int32_t angles[2] = {AngleWord(start), AngleWord(end)};
        w.Put(15, angles);
        // The scan mode is stored only together with the motor angles.
        w.Put<uint32_t>(16, s->GetScanMode());
    }
    int code = 0;
    const uint8_t light = s->IsEnableLaserLight(&code);
    w.PutIf(17, code, light);
    // Set back to 0 before each getter, so that an earlier failure does not suppress the next
    // value.
    code = 0;
    const int32_t pos = s->GetCurPos(&code);
    w.PutIf(18, code, pos);
    double range[2] = {0, 0};
    w.PutIf(19, s->GetWorkDistanceRange(range[0], range[1]), range);
    // This getter and the next give no code, so both items are written regardless.
    w.Put<int32_t>(20, s->GetStopAngle());
    w.Put<uint32_t>(21, uint32_t(s->GetSwingRotateDirect()));
    code = 0;
    const int32_t level = int32_t(s->GetLaserLight(&code));
    // Tag 80 belongs to this group although its number lies apart; the reader does not need tags
    // in ascending order.
    w.PutIf(80, code, level);
}

void WriteSensor(CQxItemWriter& w, const SQxTargets& t) {
    IQxLumotrixDevice* d = t.sensor;
    if (t.trigger) {
        EQxStrobeTriggerOutMode mode{};
        w.PutIf(1, t.trigger->GetStrobeTriggerMode(mode), uint8_t(uint32_t(mode) & 0xFF));
    }
    // Has to come before tag 3: on restore, the choice between the detect and calibration areas
    // depends on the state this item has just set.
    if (t.calib) w.Put<uint8_t>(2, t.calib->IsEnableCalibROI());
    // Two detect areas, then two calibration areas, 64 bytes in all. The getters' results are not
    // tested; areas they do not fill stay zero.
    SQxLvROIRect rois[4] = {};
    d->GetDetectROI(rois[0], rois[1]);
    d->GetCalibROI(rois[2], rois[3]);
    w.Put(3, rois);
    EQxLvExposeMode exposeMode{};
    uint32_t expose = 0;
    w.PutIf(4, d->GetExpose(exposeMode, expose), expose);
    uint16_t rate = 0;
    w.PutIf(5, d->GetFrameRate(rate), rate);
    uint16_t gain = 0;
    // Camera 1 goes to tag 6 and camera 2 to tag 7.
    w.PutIf(6, d->GetCameraGain(1, gain), gain);
    gain = 0;
    w.PutIf(7, d->GetCameraGain(2, gain), gain);
    uint32_t triggerMode = 0xFFFFFFFFu;
    w.PutIf(8, d->GetTriggerMode(triggerMode), triggerMode);
    if (t.trigger) {
        int code = 0;
        const uint8_t ignore = Byte(t.trigger->IsIgnoreExtSignal(&code));
        w.PutIf(9, code, ignore);
        code = 0;
        const uint8_t ext = Byte(t.trigger->IsEnableHwExtEn(&code));
        w.PutIf(10, code, ext);
        code = 0;
        const uint8_t polar = Byte(t.trigger->GetTriggerPolar(&code));
        w.PutIf(11, code, polar);
    }
}

void WriteCamera(CQxItemWriter& w, IQxRGBCamera* c, IQxLumotrixDevice* d) {
    w.Put<uint8_t>(22, Byte(c != nullptr));
    if (!c) return;
    w.Put<uint8_t>(23, c->IsEnable());
    SQxLvROIRect roi{};
    w.PutIf(24, c->GetRGBROI(roi), roi);
    int code = 0;
    // A getter of the form T (int* code), written on success.
    auto put = [&](uint32_t tag, auto value) {
        // The getter has already run when its value arrives as the argument, so code holds its
        // result here. It is cleared afterwards for the next call. The stored length follows the
        // getter's return type, which must therefore fit the table.
        w.PutIf(tag, code, value);
        code = 0;
    };
    put(25, c->IsEnableAWB(&code));
    put(26, c->GetRVal(&code));
    put(27, c->GetGVal(&code));
    put(28, c->GetBVal(&code));
    put(29, c->GetRGBFrameRate(&code));
    put(30, c->GetRGBExpose(&code));
    put(31, c->GetRGBGain(&code));
    put(32, c->GetRGBTriggerMode(&code));
    put(33, c->IsEnableAutoExpose(&code));
    put(34, c->GetAutoExposeThres(&code));
    put(35, c->IsEnableColorSync(&code));
    float offset = 0;
    // Read from the sensor, not the camera, but stored only when there is a camera; ApplyCamera
    // takes the sensor for the same reason.
    w.PutIf(36, d->GetRGBDOffsetDistance(offset), offset);
    // One float, two pairs of floats and a count: 4 + 8 + 8 + 4 = 24 bytes with no padding, as the
    // check confirms.
    struct {
        float a;
        float p[2];
        float q[2];
        uint32_t n;
    } sync{};
    static_assert(sizeof sync == 24);
    w.PutIf(81, c->GetRGBASyncParamData(sync.a, sync.p, sync.q, sync.n), sync);
}

void WriteAlgo(CQxItemWriter& w, IQxHardwareLaserAlgo* a) {
    // Unlike the swing motor and the camera, a missing part leaves no presence item here.
    if (!a) return;
    int code = 0;
    const uint8_t ss = Byte(a->IsEnableSupportSS(&code) != 0);
    w.PutIf(37, code, ss);
    uint32_t tag = 38;
    for (const auto& pair : kAlgoPairs) {
        code = 0;
        const uint32_t v = (a->*pair.get)(&code);
        // The tag advances even when the getter fails and nothing is written, so the registers
        // that follow keep their own tags.
        w.PutIf(tag++, code, v);
    }
    uint8_t raw[4] = {};
    // Four raw bytes, handed back unchanged by ApplyAlgo.
    w.PutIf(82, a->GetAutoRegVal(kFirstAutoRegister, raw), raw);
}

#pragma pack(push, 1)
// Packing matters: with the usual 8-byte alignment of double this struct would take 16 bytes, not
// the 12 the table demands.
struct SQxRunItem {
    int32_t direction;
    double speed;
};
struct SQxFilterItem {  // ranges in the order second, third, flags, first
    double second[2];
    double third[2];
    uint32_t flags;
    double first[2];
};
#pragma pack(pop)
static_assert(sizeof(SQxRunItem) == 12 && sizeof(SQxFilterItem) == 52);

void WriteTool(CQxItemWriter& w, IQxDetectLaser* t) {
    if (!t) return;
    // The tool's getters give no code that is tested, so with a tool present all eight items, 72
    // to 79, are written.
    w.Put<uint32_t>(72, uint32_t(t->GetPointCloudProcMode()));
    w.Put(73, SQxRunItem{int32_t(t->GetRunDirection()), t->GetRunSpeedValue()});
    w.Put<double>(74, t->GetRollerRadius());
    w.Put<uint32_t>(75, t->GetEncoderResolution());
    w.Put<double>(76, t->GetFixedStep());
    SQxFilterItem f{};
    t->GetFilterInfo(f.first, f.second, f.third, f.flags);
    w.Put(77, f);
    w.Put<uint32_t>(78, t->GetCaptureInterval());
    w.Put<uint8_t>(79, Byte(t->IsEnableFillPoint()));
}

void WriteStrobe(CQxItemWriter& w, IQxHardwareStrobeLaser* s) {
    if (!s) return;
    uint8_t b = 0;
    // Tag 87 is written before the rest of its group, and since Apply follows record order, the
    // laser is switched before the other strobe values are set.
    w.PutIf(87, s->IsTurnOnStrobeLaser(b), b);
    // Cleared between getters, so that one which reports success without storing a value does not
    // repeat the previous one.
    b = 0;
    w.PutIf(83, s->IsEnableStrobe(b), b);
    uint32_t u = 0;
    w.PutIf(84, s->GetStrobeTime(u), u);
    int32_t i = 0;
    w.PutIf(85, s->GetStrobeTimeOffset(i), i);
    float f = 0;
    w.PutIf(86, s->GetStrobeTimeRatio(f), f);
    u = 0;
    w.PutIf(88, s->GetPwmFreq(u), u);
    u = 0;
    w.PutIf(89, s->GetPwmRatio(u), u);
    b = 0;
    w.PutIf(90, s->IsEnableExtLight(b), b);
    b = 0;
    w.PutIf(91, s->IsEnableAutoControlExtLight(b), b);
    u = 0;
    w.PutIf(92, s->GetAutoControlWaitTime(u), u);
}

// Copies the value out byte by byte, as items lie unaligned in the record buffer. Nothing is
// checked here: T must be as long as the table's entry for the tag, which Parse has compared with
// the item.
template <class T>
T Value(const SQxItem& item) {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    std::memcpy(&v, item.value, sizeof v);
    return v;
}

// The setters' results are dropped, so one refused value does not keep the later ones from being
// applied.
void ApplySwing(IQxSwingMotorDevice* s, const SQxItem& it) {
    switch (it.tag) {
        case 13:
            s->Enable(Value<uint8_t>(it), 1);
            break;
        case 14:
            s->SetAngleSpeed(Value<int32_t>(it));
            break;
        case 15: {
            // std::array has the same bytes as the plain int32 pair that WriteSwing stored, but
            // can be returned from Value.
            const auto a = Value<std::array<int32_t, 2>>(it);
            s->SetMotorAngle(float(a[0]), float(a[1]));
            break;
        }
        case 16:
            s->SetScanMode(Value<uint32_t>(it));
            break;
        case 17:
            s->EnableLaserLight(Value<uint8_t>(it));
            break;
        case 18:
            // The stored position is taken as tenths: 125 rotates to 12.5.
            s->Rotate(float(Value<int32_t>(it) / 10.0), 1);
            break;
        case 19: {
            const auto r = Value<std::array<double, 2>>(it);
            s->SetWorkDistanceRange(r[0], r[1]);
            break;
        }
        case 20:
            s->SetStopAngle(Value<int32_t>(it));
            break;
        case 21:
            s->SetSwingRotateDirect(EQxSwingRotateDirect(Value<uint32_t>(it)));
            break;
        case 80:
            s->SetLaserLight(uint32_t(Value<int32_t>(it)));
            break;
        default:
            break;
    }
}

void ApplySensor(const SQxTargets& t, const SQxItem& it) {
    IQxLumotrixDevice* d = t.sensor;
    switch (it.tag) {
        case 1:
            if (t.trigger) t.trigger->SetStrobeTriggerMode(EQxStrobeTriggerOutMode(Value<uint8_t>(it)));
            break;
        case 2:
            if (t.calib) t.calib->EnableCalibROI(Value<uint8_t>(it));
            break;
        case 3: {
            const auto r = Value<std::array<SQxLvROIRect, 4>>(it);
            // Only one pair is applied, chosen by the live calibration state, which tag 2 set
            // earlier in the same record. With calibration on, areas 2 and 3 are used, otherwise 0
            // and 1.
            const bool calib = t.calib && t.calib->IsEnableCalibROI();
            d->SetDetectROI(calib ? r[2] : r[0], calib ? r[3] : r[1]);
            break;
        }
        case 4:
            // The record holds the exposure value but not its mode, so a restore switches to
            // manual.
            d->SetExpose(keLvExposeMode_Manual, Value<uint32_t>(it));
            break;
        case 5:
            d->SetFrameRate(Value<uint16_t>(it));
            break;
        case 6:
            d->SetCameraGain(1, Value<uint16_t>(it));
            break;
        case 7:
            d->SetCameraGain(2, Value<uint16_t>(it));
            break;
        case 8:
            d->SetTriggerMode(Value<uint32_t>(it));
            break;
        case 9:
            if (t.trigger) t.trigger->IgnoreExtSignal(Value<uint8_t>(it));
            break;
        case 10:
            if (t.trigger) t.trigger->EnableHwExtEn(Value<uint8_t>(it));
            break;
        case 11:
            if (t.trigger) t.trigger->TriggerPolar(Value<uint8_t>(it));
            break;
        case 93: {
            const uint32_t v = Value<uint32_t>(it);
            // The setter runs as an argument of the log call; dropping the log line would drop the
            // setting too.
            QxLogUtils::PrintLog(3, "SetAntiReflectGainType: %d  error:%d", int(v),
                                 d->SetAntiReflectGainType(EQxAntiReflectGainType(v)));
            break;
        }
        default:
            break;
    }
}

void ApplyCamera(IQxRGBCamera* c, IQxLumotrixDevice* d, const SQxItem& it) {
    switch (it.tag) {
        case 23:
            c->Enable(Value<uint8_t>(it));
            break;
        case 24:
            c->SetRGBROI(Value<SQxLvROIRect>(it));
            break;
        case 25:
            c->EnableAWB(Value<uint8_t>(it));
            break;
        case 26:
            c->SetRVal(Value<float>(it));
            break;
        case 27:
            c->SetGVal(Value<float>(it));
            break;
        case 28:
            c->SetBVal(Value<float>(it));
            break;
        case 29:
            c->SetRGBFrameRate(Value<uint32_t>(it));
            break;
        case 30:
            c->SetRGBExpose(Value<uint32_t>(it));
            break;
        case 31:
            c->SetRGBGain(Value<uint32_t>(it));
            break;
        case 32:
            c->SetRGBTriggerMode(Value<uint32_t>(it));
            break;
        case 33:
            c->EnableAutoExpose(Value<uint8_t>(it));
            break;
        case 34:
            c->SetAutoExposeThres(Value<float>(it));
            break;
        case 35:
            c->EnableColorSync(Value<uint8_t>(it));
            break;
        case 36:
            d->SetRGBDOffsetDistance(Value<float>(it));
            break;
        case 81: {
            float v[5];
            uint32_t n;
            std::memcpy(v, it.value, sizeof v);
            // The count sits behind the five floats, at offset 20. The floats split as v[0], the
            // pair from v[1] and the pair from v[3], the layout WriteCamera stored.
            std::memcpy(&n, it.value + sizeof v, 4);
            c->SetRGBASyncParamData(v[0], v + 1, v + 3, n);
            break;
        }
        default:
            break;
    }
}

void ApplyAlgo(IQxHardwareLaserAlgo* a, const SQxItem& it) {
    // Tags 38 to 71 index the register table directly: tag 40 uses entry 2, MaxLineWidth.
    if (it.tag == 37) {
        a->EnableSupportSS(Value<uint8_t>(it));
    } else if (it.tag >= 38 && it.tag <= 71) {
        (a->*kAlgoPairs[it.tag - 38].set)(Value<uint32_t>(it));
    } else if (it.tag == 82) {
        a->SetAutoRegVal(kFirstAutoRegister, it.value, 4);
    }
}

void ApplyTool(IQxDetectLaser* t, const SQxItem& it) {
    switch (it.tag) {
        case 72:
            t->SetPointCloudProcMode(EQxPointCloudProcMode(Value<uint32_t>(it)));
            break;
        case 73: {
            // One item carries both values, so direction and speed are restored together.
            const auto r = Value<SQxRunItem>(it);
            t->SetRunDirection(EQxObjRunDirect(r.direction));
            t->SetRunSpeedValue(r.speed);
            break;
        }
        case 74:
            t->SetRollerRadius(Value<double>(it));
            break;
        case 75:
            t->SetEncoderResolution(Value<uint32_t>(it));
            break;
        case 76:
            t->SetFixedStep(Value<double>(it));
            break;
        case 77: {
            auto f = Value<SQxFilterItem>(it);
            // The record keeps the first range last; here the parts go back into the parameter
            // order of the tool.
            t->SetFilterInfo(f.first, f.second, f.third, f.flags);
            break;
        }
        case 78:
            t->SetCaptureInterval(Value<uint32_t>(it));
            break;
        case 79:
            t->EnableFillPoint(Value<uint8_t>(it));
            break;
        default:
            break;
    }
}

void ApplyStrobe(IQxHardwareStrobeLaser* s, const SQxItem& it) {
    // Each strobe value has at least one byte, so this read stays inside the item. Only tags 83,
    // 87, 90 and 91 use it; for the wider values it is merely their first byte.
    const uint8_t b = it.value[0];
    switch (it.tag) {
        case 83:
            // As with tag 93, the setter is called inside the log call in each case of this
            // switch.
            QxLogUtils::PrintLog(3, "EnableStrobe: %d  error:%d", int(b), s->EnableStrobe(b));
            break;
        case 84: {
            const uint32_t v = Value<uint32_t>(it);
            QxLogUtils::PrintLog(3, "SetStrobeTime: %d  error:%d", int(v), s->SetStrobeTime(v));
            break;
        }
        case 85: {
            const int32_t v = Value<int32_t>(it);
            QxLogUtils::PrintLog(3, "SetStrobeTimeOffset: %d  error:%d", v, s->SetStrobeTimeOffset(v));
            break;
        }
        case 86: {
            const float v = Value<float>(it);
            QxLogUtils::PrintLog(3, "SetStrobeTimeRatio: %f  error:%d", double(v), s->SetStrobeTimeRatio(v));
            break;
        }
        case 87:
            QxLogUtils::PrintLog(3, "TurnOnStrobeLaser: %d  error:%d", int(b), s->TurnOnStrobeLaser(b));
            break;
        case 88: {
            const uint32_t v = Value<uint32_t>(it);
            QxLogUtils::PrintLog(3, "SetPwmFreq: %d  error:%d", int(v), s->SetPwmFreq(v));
            break;
        }
        case 89: {
            const uint32_t v = Value<uint32_t>(it);
            QxLogUtils::PrintLog(3, "SetPwmRatio: %d  error:%d", int(v), s->SetPwmRatio(v));
            break;
        }
        case 90:
            QxLogUtils::PrintLog(3, "EnableExtLight: %d  error:%d", int(b), s->EnableExtLight(b));
            break;
        case 91:
            QxLogUtils::PrintLog(3, "EnableAutoControlExtLight: %d  error:%d", int(b), s->EnableAutoControlExtLight(b));
            break;
        case 92: {
            const uint32_t v = Value<uint32_t>(it);
            QxLogUtils::PrintLog(3, "SetAutoControlWaitTime: %d  error:%d", int(v), s->SetAutoControlWaitTime(v));
            break;
        }
        default:
            break;
    }
}

// The five groups do not overlap. Tags 80, 81 and 82 lie outside the runs of their groups and are
// named one by one; 1 to 12, 22 and 93 match no group and go to ApplySensor.
bool IsSwingTag(uint32_t tag) { return (tag >= 13 && tag <= 21) || tag == 80; }
bool IsCameraTag(uint32_t tag) { return (tag >= 23 && tag <= 36) || tag == 81; }
bool IsAlgoTag(uint32_t tag) { return (tag >= 37 && tag <= 71) || tag == 82; }
bool IsToolTag(uint32_t tag) { return tag >= 72 && tag <= 79; }
bool IsStrobeTag(uint32_t tag) { return tag >= 83 && tag <= 92; }

}  // namespace

// Checks the frame at both ends before giving out the body, so a record cut short fails at its
// closing marker. The body is not copied: it points into data and is valid only as long as that
// buffer. On failure it stays empty. The name list is opened through here too.
bool OpenBody(const char* marker, const void* data, uint64_t size, SQxBody& body) {
    body = {};
    CQxStoredRecordReader r;
    if (r.Open(marker, static_cast<const uint8_t*>(data), size) != 0) return false;
    if (!r.Seek(r.BodyEnd()) || r.CheckClosingMarker() != 0) return false;
    body.data = r.At(r.BodyBegin());
    body.size = r.BodyEnd() - r.BodyBegin();
    return true;
}

// 0 means unknown: Parse then accepts whatever length the item states, and Apply passes it over.
uint32_t TagLength(uint32_t tag) { return tag <= kLastTag ? kLengths[tag] : 0; }

int Write(IQxLumotrixDevice* sensor, IQxDetectLaser* tool, std::vector<uint8_t>& record) {
    record.clear();
    if (!sensor) return keErrorCode_NullHandle;
    SQxTargets t(sensor, tool);
    CQxStoredRecordWriter writer(kMarker, kBufferSize);
    const uint64_t countPos = writer.Position();
    // Placeholder: the number of items depends on which getters succeed, so it is patched in at
    // the end.
    writer.PutI32(0);
    CQxItemWriter w(writer);
    // The order of these calls is also the order in which a restore applies the groups.
    WriteSwing(w, t.swing.get());
    WriteSensor(w, t);
    WriteCamera(w, t.camera.get(), sensor);
    WriteAlgo(w, t.algo.get());
    WriteTool(w, tool);
    WriteStrobe(w, t.strobe.get());
    EQxAntiReflectGainType gainType = EQxAntiReflectGainType(1);
    w.PutIf(93, sensor->GetAntiReflectGainType(gainType), uint32_t(gainType));
    writer.PatchI32(countPos, int32_t(w.Count()));
    return writer.Finish(record) == 0 ? 0 : int(keErrorCode_BadRecord);
}

// All or nothing: either every item is returned, or the list is empty and the code is
// keErrorCode_BadRecord.
int Parse(const void* data, uint64_t size, std::vector<SQxItem>& items) {
    items.clear();
    SQxBody body;
    if (!OpenBody(kMarker, data, size, body) || body.size < 4) return keErrorCode_BadRecord;
    int32_t count;
    std::memcpy(&count, body.data, 4);
    // Every item takes at least its 8 head bytes.
    if (count < 0 || uint64_t(count) * 8 > body.size - 4) return keErrorCode_BadRecord;
    uint64_t pos = 4;
    items.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        // pos never exceeds body.size, so the subtraction cannot wrap. Each break leaves fewer
        // items than count, which the check after the loop turns into a refusal.
        if (body.size - pos < 8) break;
        SQxItem it;
        std::memcpy(&it.tag, body.data + pos, 4);
        std::memcpy(&it.length, body.data + pos + 4, 4);
        pos += 8;
        // Compared with what is left, not by adding to pos, so a huge stored length needs no
        // further care.
        if (it.length > body.size - pos) break;
        const uint32_t want = TagLength(it.tag);
        // A known tag must have exactly its table length, which is what lets Value copy without a
        // check.
        if (want != 0 && it.length != want) break;
        // Points into the caller's data, which has to outlive the items; Load keeps both until
        // Apply is done.
        it.value = body.data + pos;
        pos += it.length;
        items.push_back(it);
    }
    // Bytes left over are refused as well. One item of 4 bytes and one of 1 byte need a body of 4
    // + 12 + 9 = 25 bytes; 26 would fail.
    if (items.size() != size_t(count) || pos != body.size) {
        items.clear();
        return keErrorCode_BadRecord;
    }
    return 0;
}

// Returns 0 once there is a sensor, even when setters fail or groups are passed over because their
// part is missing.
int Apply(IQxLumotrixDevice* sensor, IQxDetectLaser* tool, const std::vector<SQxItem>& items) {
    if (!sensor) return keErrorCode_NullHandle;
    SQxTargets t(sensor, tool);
    for (const SQxItem& it : items) {
        // Items with unknown tags were kept by Parse and are dropped here, so a record holding
        // additional tags still restores the ones known.
        if (it.tag > kLastTag || kLengths[it.tag] == 0 || it.length > kScratch) continue;
        if (IsSwingTag(it.tag)) {
            if (t.swing) ApplySwing(t.swing.get(), it);
        } else if (IsCameraTag(it.tag)) {
            if (t.camera) ApplyCamera(t.camera.get(), sensor, it);
        } else if (IsAlgoTag(it.tag)) {
            if (t.algo) ApplyAlgo(t.algo.get(), it);
        } else if (IsToolTag(it.tag)) {
            if (tool) ApplyTool(tool, it);
        } else if (IsStrobeTag(it.tag)) {
            if (t.strobe) ApplyStrobe(t.strobe.get(), it);
        } else {
            ApplySensor(t, it);  // 12 and 22 fall through without a case
        }
    }
    return 0;
}

int Load(IQxLumotrixDevice* sensor, IQxDetectLaser* tool, const void* data, uint64_t size) {
    std::vector<SQxItem> items;
    // Nothing has been sent to the sensor at this point, so a refused record leaves its settings
    // as they were.
    if (int rc = Parse(data, size, items)) {
        QxLogUtils::PrintLog(1, "user profile record refused");
        return rc;
    }
    return Apply(sensor, tool, items);
}

}  // namespace QxUserProfileRecord
