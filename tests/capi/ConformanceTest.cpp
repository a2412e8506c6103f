// One row per export of the configuration families (ROI, exposure, gain and
// frame rate; capture mode, tracking scan, colour processing and time stamp;
// strobe, PWM, external light and channel 3) and of the laser family, with
// the expected code and value under each scenario: no library, null handle,
// stale handle, a device of the wrong kind, a sensor without the feature and
// a working sensor. The working sensor (and, for the laser family, the sensor
// without a bound tool) is the sensor's own class over the simulator; the
// device kinds that cannot run here (control board, smart camera, a plug-in
// sensor without these operations) are stand-ins. Failed guards must not
// reach the device, and every reference taken during a call must be released.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CapiFakes.h"
#include "QxLvDetect.h"
#include "common/QxTestFiles.h"
#include "common/QxTestWait.h"
#include "sim/QxSimFeatures.h"
#include "sim/QxSimSensor.h"
#include "sim/QxSimWire.h"

namespace {

// A call's outcome as a pair, so code exports and value exports share one table and one
// comparison. A code export stores its result in both fields; a value export stores its return
// value and whatever its code pointer received.
struct SQxOut {
    int64_t value;
    int code;
    bool operator==(const SQxOut& o) const { return value == o.value && code == o.code; }
};
// Lets a failed EXPECT_EQ print the pair as readable numbers. It has to sit in the same namespace
// as SQxOut, because googletest finds it through argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const SQxOut& o) { return os << "{" << o.value << ", " << o.code << "}"; }

using Fn = std::function<SQxOut(void*)>;
// One export with its expected outcome per scenario. The call is type-erased to a handle in and an
// SQxOut out, so the runners below need no knowledge of an export's own parameters.
struct SQxRow {
    std::string name;
    Fn call;
    int64_t def;  // the value of a failed getter (codes: the code itself)
    // Decides in Guard how a refused call looks: a getter answers its default next to the code, a
    // code export answers the code itself.
    bool getter;
    int nullCode;  // null and stale handle
    // An empty optional means that the row is skipped in that scenario, as DetectLaser is on the
    // working sensor. The runners choose one of the three through a pointer to member.
    std::optional<SQxOut> wrong, bare, working;
};

// The codes the tables share. They are spelled as numbers rather than taken from the header's
// enumerators, so a changed enumerator value would show up here as a failing row.
constexpr int kNoApp = -60000, kNull = -79995, kNS = -80000, kNoTool = -89995, kNoRes = -79989;
// The working sensor's operations that are not built yet (on the list of them).
constexpr int kNotBuilt = kNS;
// The simulated sensor's time-stamp counter while it does not stream, and
// the time stamp it gives (100 ticks a unit).
constexpr uint64_t kTimeStamp = 0x12345678, kTimeStampTicks = kTimeStamp * 100;
// The strobe time ratio in hundredths: exposure times frame rate over 10000,
// of the rows before: environment level 2 sets the exposure 350, the frame
// rate set is 100.
constexpr int64_t kStrobeRatio = 350;

// A code export: value and code are the result.
SQxRow C(std::string n, std::function<int(void*)> f, int null, std::optional<int> wrong, std::optional<int> bare,
         std::optional<int> working) {
    // Turns an expected code into the pair a code export produces, for example -80000 into
    // {-80000, -80000}. An empty optional stays empty, so the skip survives the conversion.
    auto o = [](std::optional<int> c) { return c ? std::optional<SQxOut>(SQxOut{*c, *c}) : std::nullopt; };
    return {n,
            [f](void* h) {
                // The result is copied into both fields so that it compares equal to the
                // expectations built by o above.
                int r = f(h);
                return SQxOut{r, r};
            },
            0,
            false,
            null,
            o(wrong),
            o(bare),
            o(working)};
}
// A value export with a trailing code pointer.
SQxRow V(std::string n, std::function<int64_t(void*, int*)> f, int64_t def, int null, std::optional<SQxOut> wrong,
         std::optional<SQxOut> bare, std::optional<SQxOut> working) {
    return {n,
            [f](void* h) {
                // The preset marks a code that was not written. Rows whose export takes no code
                // pointer expect exactly 12345 back, while for the others a leftover 12345 fails
                // the comparison.
                int c = 12345;
                // The call has to finish before c is read. Writing both in one expression would
                // tempt a later edit into reading the code too early, so the value is held in a
                // local first.
                int64_t v = f(h, &c);
                return SQxOut{v, c};
            },
            def,
            true,
            null,
            wrong,
            bare,
            working};
}

// Builds the configuration table. Row order is part of the test: the rows run top to bottom on one
// handle, so a getter sees what earlier setters left. SetFrameRate(100) must stay ahead of
// QueryRunningFPS, and ConfigDetectEnvLevel ahead of GetStrobeTimeRatio, whose 350 comes from the
// exposure that level sets.
std::vector<SQxRow> ConfigRows() {
    // These two are captured by copy in the GetConfigDetectROI row, whose lambda is mutable so
    // that it can hand out pointers to its own copies. A capture by reference would dangle once
    // this function returns.
    SQxLvROIRect a{}, b{};
    // Static storage lets the lambdas name this pair without capturing it, and keeps it alive
    // after the function has returned and the rows are run.
    static SQxLvROIRect l{0, 300, 0, 500}, r{0, 300, 0, 500};
    // Shorthands for the two most frequent getter outcomes: the answer 1 with success, and the
    // default 0 with the not-supported code.
    const SQxOut one{1, 0}, zeroNS{0, kNS};
    std::vector<SQxRow> rows = {
        // ROI, exposure, gain, frame rate
        C(
            "FormatDetectROI",
            [](void* h) {
                SQxLvROIRect a = l, b = r;  // in and out: every scenario starts from the same pair
                return QxLv_FormatDetectROI(h, &a, &b, 0);
            },
            kNull, 0, 0, 0),
        C(
            "ConfigDetectROI", [](void* h) { return QxLv_ConfigDetectROI(h, &l, &r); }, kNull, kNS, kNS, 0),
        C(
            "GetConfigDetectROI", [=](void* h) mutable { return QxLv_GetConfigDetectROI(h, &a, &b); }, kNull, kNS, kNS,
            0),
        C(
            "ConfigDetectROIWithFormat",
            [](void* h) {
                // Works on copies because the export takes non-const windows; the shared pair
                // stays as it was for the scenarios that follow.
                SQxLvROIRect a = l, b = r;
                return QxLv_ConfigDetectROIWithFormat(h, &a, &b);
            },
            kNull, kNS, kNS, 0),
        C(
            "AutoConfigDetectROI", [](void* h) { return QxLv_AutoConfigDetectROI(h, nullptr, nullptr, 1000, 500); },
            kNull, kNull, kNS, 0),
        C(
            "CalcWorkRangeFromROI",
            [](void* h) {
                // The outputs stay uninitialised on purpose of the table: a C row compares the
                // returned code alone. WorkRangeRoundTrip below checks the distances themselves.
                double x, y;
                return QxLv_CalcWorkRangeFromROI(h, &x, &y);
            },
            kNull, kNull, kNS, 0),
        C(
            "ConfigEyeExpose", [](void* h) { return QxLv_ConfigEyeExpose(h, 1, 100); }, kNull, kNS, kNS, 0),
        C(
            "GetConfigEyeExpose",
            [](void* h) {
                int m;
                uint32_t v;
                return QxLv_GetConfigEyeExpose(h, &m, &v);
            },
            kNull, kNS, kNS, 0),
        C(
            "ConfigSideCaptureExpose", [](void* h) { return QxLv_ConfigSideCaptureExpose(h, 1, 100); }, kNull, kNoTool,
            kNS, 0),
        C(
            "GetSideCaptureExpose",
            [](void* h) {
                int m;
                uint32_t v;
                return QxLv_GetSideCaptureExpose(h, &m, &v);
            },
            kNull, kNoTool, kNS, 0),
        V(
            "IsSupportSideCapture", [](void* h, int* e) { return QxLv_IsSupportSideCapture(h, e); }, 0, kNull,
            SQxOut{0, kNull}, zeroNS, one),
        C(
            "SetCameraGain", [](void* h) { return QxLv_SetCameraGain(h, 1, 8); }, kNull, kNS, kNS, 0),
        C(
            "GetCameraGain",
            [](void* h) {
                uint16_t g;
                return QxLv_GetCameraGain(h, 1, &g);
            },
            kNull, kNS, kNS, 0),
        C(
            "SetFrameRate", [](void* h) { return QxLv_SetFrameRate(h, 100); }, kNull, kNS, kNS, 0),
        C(
            "GetFrameRate",
            [](void* h) {
                int f;
                return QxLv_GetFrameRate(h, &f);
            },
            kNull, kNull, kNS, 0),
        V(
            "QueryRunningFPS", [](void* h, int* e) { return QxLv_QueryRunningFPS(h, e); }, -1, kNull, SQxOut{-1, kNull},
            std::nullopt, SQxOut{100, 0} /* the rate set above */),
        // capture mode, tracking scan, ISP, time stamp
        C(
            "SetCaptureMode", [](void* h) { return QxLv_SetCaptureMode(h, 1); }, kNull, kNoTool, kNS, 0),
        V(
            "GetCaptureMode", [](void* h, int* e) { return QxLv_GetCaptureMode(h, e); }, 0, kNull, SQxOut{0, kNoTool},
            zeroNS, SQxOut{1, 0} /* the mode set above */),
        V(
            "IsSupportCaptureMode", [](void* h, int* e) { return QxLv_IsSupportCaptureMode(h, e); }, 0, kNull,
            SQxOut{0, kNoTool}, SQxOut{0, 0}, one),
        C(
            "EnableSideCapture", [](void* h) { return QxLv_EnableSideCapture(h, 1); }, kNull, kNull, kNS, 0),
        V(
            "IsEnableSideCapture", [](void* h, int* e) { return QxLv_IsEnableSideCapture(h, e); }, 0, kNull,
            SQxOut{0, kNull}, zeroNS, one),
        C(
            "SetTrackingScanPara", [](void* h) { return QxLv_SetTrackingScanPara(h, nullptr, 50); }, kNull, kNull, kNS,
            keErrorCode_TrackingScanROISize /* the sensor's own ROI is not 64 x 256 */),
        C(
            "GetTrackingScanPara",
            [](void* h) {
                SQxTrackingScanPara p;
                return QxLv_GetTrackingScanPara(h, &p);
            },
            kNull, kNoTool, kNS, keErrorCode_NullParam /* no valid parameters held */),
        C(
            "SetToTrackingScanMode", [](void* h) { return QxLv_SetToTrackingScanMode(h, nullptr); }, kNull, kNull, kNS,
            keErrorCode_NullParam),
        C(
            "RestoreToNonTrackingScanMode", [](void* h) { return QxLv_RestoreToNonTrackingScanMode(h, nullptr); },
            kNull, kNull, kNS, keErrorCode_NullParam),
        V(
            "IsSupportLowExp", [](void* h, int* e) { return QxLv_IsSupportLowExp(h, e); }, 0, kNull, SQxOut{0, kNull},
            zeroNS, one),
        C(
            "EnableLowExp", [](void* h) { return QxLv_EnableLowExp(h, 1); }, kNull, kNull, kNS, 0),
        V(
            "IsEnableLowExp", [](void* h, int* e) { return QxLv_IsEnableLowExp(h, e); }, 0, kNull, SQxOut{0, kNull},
            zeroNS, one),
        C(
            "EnableISPAWB", [](void* h) { return QxLv_EnableISPAWB(h, 1); }, kNull, kNull, kNS, 0),
        V(
            "IsEnableISPAWB", [](void* h, int* e) { return QxLv_IsEnableISPAWB(h, e); }, 0, kNull, SQxOut{0, kNull},
            zeroNS, one),
        C(
            "EnableISPCCM", [](void* h) { return QxLv_EnableISPCCM(h, 1); }, kNull, kNull, kNS, 0),
        V(
            "IsEnableISPCCM", [](void* h, int* e) { return QxLv_IsEnableISPCCM(h, e); }, 0, kNull, SQxOut{0, kNull},
            zeroNS, one),
        C(
            "EnableISPBeautify", [](void* h) { return QxLv_EnableISPBeautify(h, 1); }, kNull, kNull, kNS, 0),
        V(
            "IsEnableISPBeautify", [](void* h, int* e) { return QxLv_IsEnableISPBeautify(h, e); }, 0, kNull,
            SQxOut{0, kNull}, zeroNS, one),
        V(
            "IsSupportTimeStamp", [](void* h, int* e) { return QxLv_IsSupportTimeStamp(h, e); }, 0, kNull,
            SQxOut{0, kNull}, zeroNS, one),
        C(
            "EnableTimeStamp", [](void* h) { return QxLv_EnableTimeStamp(h, 1); }, kNull, kNull, kNS, 0),
        V(
            "IsEnableTimeStamp", [](void* h, int* e) { return QxLv_IsEnableTimeStamp(h, e); }, 0, kNull,
            SQxOut{0, kNull}, zeroNS, one),
        V(
            "GetTimeStamp", [](void* h, int* e) { return int64_t(QxLv_GetTimeStamp(h, e)); }, 0, kNull,
            SQxOut{0, kNull}, zeroNS, SQxOut{kTimeStamp, 0}),
        C(
            "ConfigDetectEnvLevel", [](void* h) { return QxLv_ConfigDetectEnvLevel(h, 0, 2); }, kNull, kNoTool, kNS, 0),
        V(
            "GetConfigDetectEnvLevel",
            [](void* h, int* e) {
                // Packs type and level into one number so that a single value covers both fields:
                // type 0 and level 2 give 0 * 10 + 2 = 2. The packing stays unambiguous while the
                // level is below 10.
                SQxEnvLevel l = QxLv_GetConfigDetectEnvLevel(h, e);
                return int64_t(l.eType) * 10 + l.nLevel;
            },
            0, kNull, SQxOut{0, kNoTool}, zeroNS, SQxOut{2, 0} /* type 0, level 2 as set above */),
        V(
            "GetDetectEnvLevelRange",
            [](void* h, int* e) {
                // The same packing for a range: a minimum of 0 and a maximum of 4 give 0 * 10 + 4
                // = 4, while a range from 1 to 4 would give 14.
                SQxLvRange r = QxLv_GetDetectEnvLevelRange(h, 0, e);
                return int64_t(r.nMin) * 10 + r.nMax;
            },
            0, kNull, SQxOut{0, kNoTool}, zeroNS, SQxOut{4, 0}),
        C(
            "EnableCompress", [](void* h) { return QxLv_EnableCompress(h, 1); }, kNull, kNoTool, kNS, 0),
        V(
            "IsEnableCompress", [](void* h, int* e) { return QxLv_IsEnableCompress(h, e); }, 1, kNull,
            SQxOut{1, kNoTool}, SQxOut{1, kNS}, SQxOut{1, 0} /* switched on above */),
        V(
            "IsSupportHighFrequenceFallingEdge",
            [](void* h, int* e) { return QxLv_IsSupportHighFrequenceFallingEdge(h, e); }, 0, kNull, SQxOut{0, kNull},
            SQxOut{0, 0}, one),
        C(
            "GetResolution",
            [](void* h) {
                SQxVideoResolution r;
                return QxLv_GetResolution(h, &r);
            },
            kNull, 0, 0, 0),
        // strobe, PWM, external light, channel 3
        C(
            "SetStrobeTimeRatio", [](void* h) { return QxLv_SetStrobeTimeRatio(h, 0.5f); }, kNull, kNS, kNS, kNS),
    };
    // The rest of the strobe family shares one shape: a board -79995, a
    // sensor without strobe -80000, a working one the strobe's answer (a
    // getter reads back what its setter wrote).
    auto set = [&](std::string n, std::function<int(void*)> f) { rows.push_back(C(n, f, kNull, kNull, kNS, 0)); };
    // Adds a getter whose default is 0. It captures rows by reference, so it may be used only
    // inside this function. Exports whose signature already fits are passed directly, and
    // std::function converts their result to int64_t; the others need a lambda with an explicit
    // cast.
    auto get = [&](std::string n, std::function<int64_t(void*, int*)> f, int64_t v) {
        rows.push_back(V(n, f, 0, kNull, SQxOut{0, kNull}, zeroNS, SQxOut{v, 0}));
    };
    get("IsSupportStrobeByPl", QxLv_IsSupportStrobeByPl, 1);
    set("SetInstallStrobeDevice", [](void* h) { return QxLv_SetInstallStrobeDevice(h, 1); });
    get("IsInstallStrobeDevice", QxLv_IsInstallStrobeDevice, 1);
    get("IsSupportStrobe", QxLv_IsSupportStrobe, 1);
    set("EnableStrobe", [](void* h) { return QxLv_EnableStrobe(h, 1); });
    get("IsEnableStrobe", QxLv_IsEnableStrobe, 1);
    set("TurnOnStrobeLaser", [](void* h) { return QxLv_TurnOnStrobeLaser(h, 1); });
    get("IsTurnOnStrobeLaser", QxLv_IsTurnOnStrobeLaser, 1);
    set("SetStrobeTime", [](void* h) { return QxLv_SetStrobeTime(h, 5); });
    get(
        "GetStrobeTime", [](void* h, int* e) { return int64_t(QxLv_GetStrobeTime(h, e)); }, 5);
    set("SetStrobeTimeOffset", [](void* h) { return QxLv_SetStrobeTimeOffset(h, 5); });
    get(
        "GetStrobeTimeOffset", [](void* h, int* e) { return int64_t(QxLv_GetStrobeTimeOffset(h, e)); }, 5);
    get(
        "GetStrobeTimeRatio", [](void* h, int* e) { return int64_t(QxLv_GetStrobeTimeRatio(h, e) * 100); },
        kStrobeRatio);
    get("IsSupportPwmByPl", QxLv_IsSupportPwmByPl, 1);
    set("SetInstallPwmDevice", [](void* h) { return QxLv_SetInstallPwmDevice(h, 1); });
    get("IsInstallPwmDevice", QxLv_IsInstallPwmDevice, 1);
    get("IsSupportPwmControl", QxLv_IsSupportPwmControl, 1);
    set("SetPwmFreq", [](void* h) { return QxLv_SetPwmFreq(h, 5); });
    get(
        "GetPwmFreq", [](void* h, int* e) { return int64_t(QxLv_GetPwmFreq(h, e)); }, 5);
    set("SetPwmRatio", [](void* h) { return QxLv_SetPwmRatio(h, 5); });
    get(
        "GetPwmRatio", [](void* h, int* e) { return int64_t(QxLv_GetPwmRatio(h, e)); }, 5);
    get("IsSupportExtLightByPl", QxLv_IsSupportExtLightByPl, 1);
    set("SetInstallExtLightDevice", [](void* h) { return QxLv_SetInstallExtLightDevice(h, 1); });
    get("IsInstallExtLightDevice", QxLv_IsInstallExtLightDevice, 1);
    get("IsSupportExtLight", QxLv_IsSupportExtLight, 1);
    set("TurnOnExtLight", [](void* h) { return QxLv_TurnOnExtLight(h, 1); });
    get("IsTurnOnExtLight", QxLv_IsTurnOnExtLight, 1);
    set("EnableAutoControlExtLight", [](void* h) { return QxLv_EnableAutoControlExtLight(h, 1); });
    get("IsEnableAutoControlExtLight", QxLv_IsEnableAutoControlExtLight, 1);
    set("SetAutoControlWaitTime", [](void* h) { return QxLv_SetAutoControlWaitTime(h, 5); });
    get(
        "GetAutoControlWaitTime", [](void* h, int* e) { return int64_t(QxLv_GetAutoControlWaitTime(h, e)); }, 5);
    get("IsSupportCh3ByPl", QxLv_IsSupportCh3ByPl, 1);
    set("SetInstallCh3Device", [](void* h) { return QxLv_SetInstallCh3Device(h, 1); });
    get("IsInstallCh3Device", QxLv_IsInstallCh3Device, 1);
    get("IsSupportCh3", QxLv_IsSupportCh3, 1);
    set("EnableCh3", [](void* h) { return QxLv_EnableCh3(h, 1); });
    get("IsEnableCh3", QxLv_IsEnableCh3, 1);
    set("SetCh3Freq", [](void* h) { return QxLv_SetCh3Freq(h, 2000); });
    get(
        "GetCh3Freq", [](void* h, int* e) { return int64_t(QxLv_GetCh3Freq(h, e)); }, 2000);
    set("SetCh3Ratio", [](void* h) { return QxLv_SetCh3Ratio(h, 5); });
    get(
        "GetCh3Ratio", [](void* h, int* e) { return int64_t(QxLv_GetCh3Ratio(h, e)); }, 5);
    set("SetAutoTurnOffStrobeLaserTime", [](void* h) { return QxLv_SetAutoTurnOffStrobeLaserTime(h, 5); });
    get(
        "GetAutoTurnOffStrobeLaserTime",
        [](void* h, int* e) { return int64_t(QxLv_GetAutoTurnOffStrobeLaserTime(h, e)); }, 5);
    // The order built here is the order of execution, so a new setter and getter pair must be
    // appended with the setter first.
    return rows;
}

// The laser family over the bound tool: "wrong kind" is a device the tool
// cannot be made for, "bare" a sensor without a bound tool, "working" a
// sensor with the tool bound.
std::vector<SQxRow> LaserRows() {
    // The buffers are static so that lambdas without captures can use them after this function has
    // returned. Their contents are not compared; the rows check codes only.
    static SQxLv3DPosition p3[4];
    static SQxLv2DPosition p2[4];
    // range is the input of the filter range setter and out2 receives the getter's answer. Both
    // need two elements, for a lower and an upper bound.
    static double range[2] = {150, 850}, out2[2];
    // Rows run in order on one handle here too, so the filter is configured and enabled before its
    // state is read. DetectLaser has no expectation for the working sensor and is skipped there.
    std::vector<SQxRow> rows = {
        C(
            "DetectLaser", [](void* h) { return QxLv_DetectLaser(h, 1); }, kNull, kNoTool, kNoTool, std::nullopt),
        V(
            "GetLaserResultPointCount", [](void* h, int*) { return QxLv_GetLaserResultPointCount(h); }, 0, 0,
            SQxOut{0, 12345}, SQxOut{0, 12345}, SQxOut{0, 12345}),
        C(
            "GetLaser2DResult",
            [](void* h) {
                // Passed by address together with the buffer, and equal to the buffer's four
                // elements. If p2 shrinks, this number has to shrink with it.
                int n = 4;
                return QxLv_GetLaser2DResult(h, p2, &n);
            },
            kNoRes, kNoRes, kNoRes, kNoRes),
        C(
            "GetLaser3DResult",
            [](void* h) {
                int n = 4;
                return QxLv_GetLaser3DResult(h, p3, &n);
            },
            kNoRes, kNoRes, kNoRes, kNoRes),
        C(
            "GetLaserImageResult",
            [](void* h) {
                // The pointer starts as null and the last argument is null as well. No detection
                // result exists at this point in any scenario, so the row expects the no-result
                // code throughout.
                SQxLvImageData* l = nullptr;
                return QxLv_GetLaserImageResult(h, &l, nullptr);
            },
            kNoRes, kNoRes, kNoRes, kNoRes),
        C(
            "SetLaserMinSlotDeep", [](void* h) { return QxLv_SetLaserMinSlotDeep(h, 3.0); }, kNull, kNoTool, kNoTool,
            0),
        V(
            "GetLaserSlotResultPeakPonitCount", [](void* h, int*) { return QxLv_GetLaserSlotResultPeakPonitCount(h); },
            0, 0, SQxOut{0, 12345}, SQxOut{0, 12345}, SQxOut{0, 12345}),
        V(
            "GetLaserSlotResultValleyPonitCount",
            [](void* h, int*) { return QxLv_GetLaserSlotResultValleyPonitCount(h); }, 0, 0, SQxOut{0, 12345},
            SQxOut{0, 12345}, SQxOut{0, 12345}),
        C(
            "GetLaserSlot2DResult",
            [](void* h) {
                // Two counts because peaks and valleys are reported separately. Both point at the
                // same array, which is enough here since no row reads the points. With a tool
                // bound but nothing detected the expected code is -1 instead of the no-result
                // code.
                int a = 4, b = 4;
                return QxLv_GetLaserSlot2DResult(h, p2, &a, p2, &b);
            },
            kNoRes, kNoRes, kNoRes, -1),
        C(
            "GetLaserSlot3DResult",
            [](void* h) {
                int a = 4, b = 4;
                return QxLv_GetLaserSlot3DResult(h, p3, &a, p3, &b);
            },
            kNoRes, kNoRes, kNoRes, -1),
        C(
            "StartAutoDetect(null callback)", [](void* h) { return QxLv_StartAutoDetect(h, 0, nullptr, nullptr); },
            kNull, -79978, -79978, -79978),
        C(
            "StartAutoDetectEx(null callback)",
            [](void* h) { return QxLv_StartAutoDetectEx(h, keResultDataType_Position, 0, nullptr, nullptr); }, kNull,
            -79978, -79978, -79978),
        C(
            "StopAutoDetect", [](void* h) { return QxLv_StopAutoDetect(h); }, kNull, -59995, -59995, 0),
        V(
            "IsAutoDetecting", [](void* h, int* e) { return QxLv_IsAutoDetecting(h, e); }, 0, kNull, SQxOut{0, 0},
            SQxOut{0, 0}, SQxOut{0, 0}),
        C(
            "GetAutoDetectResultSurface",
            [](void* h) {
                SQxLvImageData* i = nullptr;
                return QxLv_GetAutoDetectResultSurface(h, &i);
            },
            kNull, kNoRes, kNoRes, kNoRes),
        C(
            "StartAutoDetectForTracking(null callback)",
            [](void* h) { return QxLv_StartAutoDetectForTracking(h, keResultDataType_Position, 0, nullptr, nullptr); },
            kNull, -79978, -79978, -79978),
        C(
            "StopAutoDetectForTracking", [](void* h) { return QxLv_StopAutoDetectForTracking(h); }, kNull, -59995,
            -59995, 0),
        C(
            "ConfigLaserLineFilterHeight", [](void* h) { return QxLv_ConfigLaserLineFilterHeight(h, 480); }, kNull,
            kNoTool, kNoTool, 0),
        C(
            "GetLaserLineFilterHeight",
            [](void* h) {
                double v;
                return QxLv_GetLaserLineFilterHeight(h, &v);
            },
            kNull, kNoTool, kNoTool, 0),
        C(
            "SetLaserLineFilterRange", [](void* h) { return QxLv_SetLaserLineFilterRange(h, 1, range); }, kNull,
            kNoTool, kNoTool, 0),
        C(
            "GetLaserLineFilterRange", [](void* h) { return QxLv_GetLaserLineFilterRange(h, 16, out2); }, kNull,
            kNoTool, kNoTool, 0),
        C(
            "EnableLaserLineFilter", [](void* h) { return QxLv_EnableLaserLineFilter(h, 16, 1); }, kNull, kNoTool,
            kNoTool, 0),
        V(
            "IsEnableLaserLineFilter", [](void* h, int* e) { return QxLv_IsEnableLaserLineFilter(h, 16, e); }, 0, kNull,
            SQxOut{0, kNoTool}, SQxOut{0, kNoTool}, SQxOut{1, 0}),
        C(
            "EnableLaserLineFilterHeight", [](void* h) { return QxLv_EnableLaserLineFilterHeight(h, 1); }, kNull,
            kNoTool, kNoTool, 0),
        V(
            "IsEnableLaserLineFilterHeight", [](void* h, int* e) { return QxLv_IsEnableLaserLineFilterHeight(h, e); },
            0, kNull, SQxOut{0, kNoTool}, SQxOut{0, kNoTool}, SQxOut{1, 0}),
        C(
            "ConfigLaserLineMaxDeviation", [](void* h) { return QxLv_ConfigLaserLineMaxDeviation(h, 2); }, kNull,
            kNoTool, kNoTool, 0),
        C(
            "ConfigLaserBeginOffsetValue", [](void* h) { return QxLv_ConfigLaserBeginOffsetValue(h, 2); }, kNull,
            kNoTool, kNoTool, 0),
    };
    // Setter and getter pairs of one value: the getter reads back what the
    // setter stored.
    auto pair = [&](std::string set, std::function<int(void*)> s, std::string get,
                    std::function<int64_t(void*, int*)> g, int64_t value) {
        // The setter goes in ahead of its getter, so that the getter on the same handle finds the
        // stored value.
        rows.push_back(C(set, s, kNull, kNoTool, kNoTool, 0));
        // Without a tool the getter is expected to leave its 0 in place and report the missing
        // tool, so a stored value cannot leak in from another scenario.
        rows.push_back(V(get, g, 0, kNull, SQxOut{0, kNoTool}, SQxOut{0, kNoTool}, SQxOut{value, 0}));
    };
    // Adapts an export that returns a code and writes a double to the value-and-code shape of a V
    // row. The value is scaled by ten before the cast, which keeps one decimal: 12.5 becomes 125.
    // Starting v at 0 gives a refused call the default that the row expects.
    auto dbl = [](int (*f)(void*, double*)) {
        return [f](void* h, int* e) {
            double v = 0;
            *e = f(h, &v);
            return int64_t(v * 10);
        };
    };
    // The counterpart of dbl for int outputs. No scaling is needed, so the expected number in the
    // row is the one the setter was given.
    auto integer = [](int (*f)(void*, int*)) {
        return [f](void* h, int* e) {
            int v = 0;
            *e = f(h, &v);
            return int64_t(v);
        };
    };
    // 12.5 is stored and read back as 125 after the scaling in dbl. Without the scaling the cast
    // would cut it to 12 and a lost fraction would go unnoticed.
    pair(
        "ConfigLaserObjRunSpeedValue", [](void* h) { return QxLv_ConfigLaserObjRunSpeedValue(h, 12.5); },
        "GetLaserObjRunSpeedValue", dbl(QxLv_GetLaserObjRunSpeedValue), 125);
    pair(
        "ConfigLaserRollerRadius", [](void* h) { return QxLv_ConfigLaserRollerRadius(h, 3.5); }, "GetLaserRollerRadius",
        dbl(QxLv_GetLaserRollerRadius), 35);
    pair(
        "SetPointCloudProcMode", [](void* h) { return QxLv_SetPointCloudProcMode(h, 2); }, "GetPointCloudProcMode",
        integer(QxLv_GetPointCloudProcMode), 2);
    pair(
        "SetLaserObjRunDirection", [](void* h) { return QxLv_SetLaserObjRunDirection(h, 1); },
        "GetLaserObjRunDirection", integer(QxLv_GetLaserObjRunDirection), 1);
    // 0.5 is expected as 5. An unscaled cast would yield 0, which is the same as the default of a
    // failed getter.
    pair(
        "SetLaserLineFixedStep", [](void* h) { return QxLv_SetLaserLineFixedStep(h, 0.5); }, "GetLaserLineFixedStep",
        dbl(QxLv_GetLaserLineFixedStep), 5);
    pair(
        "SetLaserEncoderParamType", [](void* h) { return QxLv_SetLaserEncoderParamType(h, 1); },
        "GetLaserEncoderParamType", integer(QxLv_GetLaserEncoderParamType), 1);
    pair(
        "SetLaserEncoderResolution", [](void* h) { return QxLv_SetLaserEncoderResolution(h, 4096); },
        "GetLaserEncoderResolution", integer(QxLv_GetLaserEncoderResolution), 4096);
    // 0.2 has no exact binary form, but 0.2 * 10 rounds to 2.0 in double, so the truncating cast
    // yields 2 and not 1. Check this when choosing another fraction.
    pair(
        "SetLaserEncoderDistancePerPulse", [](void* h) { return QxLv_SetLaserEncoderDistancePerPulse(h, 0.2); },
        "GetLaserEncoderDistancePerPulse", dbl(QxLv_GetLaserEncoderDistancePerPulse), 2);
    pair(
        "SetLaserCaptureInterval", [](void* h) { return QxLv_SetLaserCaptureInterval(h, 3); },
        "GetLaserCaptureInterval", integer(QxLv_GetLaserCaptureInterval), 3);
    pair(
        "EnableFillLaserPoint", [](void* h) { return QxLv_EnableFillLaserPoint(h, 1); }, "IsEnableFillLaserPoint",
        [](void* h, int* e) {
            // This export writes a uint8_t, so neither dbl nor integer fits and the adapter is
            // written out. Passing an int's address instead would not match the parameter type.
            uint8_t v = 0;
            *e = QxLv_IsEnableFillLaserPoint(h, &v);
            return int64_t(v);
        },
        1);
    pair(
        "SetOutputLaserLinesEachTime", [](void* h) { return QxLv_SetOutputLaserLinesEachTime(h, 4); },
        "GetOutputLaserLinesEachTime", integer(QxLv_GetOutputLaserLinesEachTime), 4);
    // Each pair above has added two rows, and the totals checked in the tests follow rows.size(),
    // so adding a pair needs no other change.
    return rows;
}

// The sensor's own class over a simulated sensor on loopback (127.54.0.0/24
// belongs to these tests) with the strobe, PWM, external light, channel 3,
// side capture, capture modes, low exposure, time stamps and the
// high-frequency falling edge fitted, found and opened through the header (the library is started again
// in the sensor's working directory).
class CQxSimulatedSensor {
public:
    // Brings up simulator, library and handle in that order. A failing step returns early and
    // leaves handle null, because a constructor cannot use ASSERT_ macros; so the tests have to
    // check handle before they use it. Starting an instance restarts the library, which
    // invalidates what was opened before.
    explicit CQxSimulatedSensor(int host) {
        qxsim::SimConfig cfg;
        // Every use in this program passes a different host number, from 1 to 9, so one instance
        // does not meet the address of another. A new test should take an unused number.
        cfg.ip = "127.54.0." + std::to_string(host);
        cfg.rate = 0;
        cfg.points = 16;
        cfg.capabilityExtra = 0x10000000;  // high-frequency falling edge
        sim = std::make_unique<qxsim::SimSensor>(cfg);
        // work has been constructed by now, since members are initialised before this body runs.
        // Without a directory of its own the device list below would be written somewhere else, so
        // setup stops here.
        if (!sim->Start() || work.path.empty()) return;
        // The registers are set before the library opens the sensor, so it meets the features as
        // present from its first contact.
        for (uint32_t fitted : {0x521000u, 0x521008u, 0x52101Cu, 0x521024u, 0x521030u, 0x521038u, 0x521050u, 0x521058u,
                                0x400314u /* low exposure */})
            sim->SetRegisterU32(fitted, 1);
        sim->DefineRegister(qxsim::kCaptureModeRegister);
        sim->SetRegister(qxsim::reg::FeatureData, qxsim::BuildFeatureRecord(1, 4 /* side capture */, 90));
        qxsim::Bytes ticks(8);
        // Stores the counter lowest byte first. 0x12345678 * 100 is 0x71C71C6E0, so the bytes are
        // E0 C6 71 1C 07 00 00 00. The product needs more than 32 bits, which is why the constants
        // are uint64_t.
        for (int i = 0; i < 8; ++i) ticks[i] = uint8_t(kTimeStampTicks >> (8 * i));
        sim->SetRegister(qxsim::reg::TimeStampCounter, ticks);
        // Has to be written before the restart below. The stream is closed before the library
        // starts, since buffered text might otherwise not have reached the file yet.
        if (FILE* f = fopen("DeviceList.ini", "w")) {
            fprintf(f, "[Global]\nDeviceCount=1\nDevice0=%s\n", cfg.ip.c_str());
            fclose(f);
        }
        // The library reads the list of its working directory when it starts.
        QxLv_Destroy();
        int init = 0;
        if (QxLv_Init(&init) != 0) return;
        // count goes in as the capacity of found and comes back as the number of devices.
        SQxLvNubraInfo found[8]{};
        int count = 8, err = 0;
        // Search, then fetch, then count: the short-circuit keeps the order and stops at the first
        // failure. Exactly one device is demanded, so that found[0] is certainly the simulator and
        // not some other sensor.
        if (QxLv_ResearchDevice(QXLV_SEARCH_LUMOTRIX) != 0 || QxLv_GetNubraDeviceInfo(found, &count) != 0 || count != 1)
            return;
        handle = QxLv_OpenDevice(&found[0], nullptr, &err);
        // Keeps the device object at hand, so that the tests can read its reference count and make
        // further handles for it.
        if (handle) object = CQxRef<IQxDevice>(static_cast<IQxDevice*>(QxLv_QueryHandle(handle)));
    }
    // Undoes the setup in reverse: the reference goes before the handle, and the handle is closed
    // while the simulator still answers. The checks are needed because the constructor may have
    // stopped half way. The library itself keeps running until TearDown.
    ~CQxSimulatedSensor() {
        object.reset();
        if (handle) QxLv_CloseDevice(handle);
        if (sim) sim->Stop();
    }
    // Requests the sensor took, but the heartbeat.
    size_t Requests() const {
        // The heartbeat goes out on its own schedule, so counting it would make a before and after
        // comparison fail at random. Entries marked udp are left out as well.
        size_t n = 0;
        for (const auto& e : sim->Log())
            if (!e.udp && e.command != qxsim::cmd::CheckOnline) ++n;
        return n;
    }

    // Declared first, so the directory exists before the constructor body runs and is destroyed
    // after the other members.
    qxtest::CQxWorkDir work{"qxlv-conformance"};
    std::unique_ptr<qxsim::SimSensor> sim;
    void* handle = nullptr;
    CQxRef<IQxDevice> object;
};

// Runs the tables against guards and devices. A test that uses RunGuards must call it first,
// because its first pass needs the library stopped, while the simulated sensor it then creates
// leaves the library running for MakeHandle in the steps that follow.
class Conformance : public ::testing::Test {
protected:
    // Nothing is started for the suite: a library running at this point would spoil the no-library
    // pass of RunGuards.
    static void SetUpTestSuite() {}
    // Runs after the test body, when its local sensors are already closed, and leaves the library
    // stopped for whichever test comes next.
    void TearDown() override { QxLv_Destroy(); }

    // Runs one row on a handle; the device must see no call when expected is
    // a guard failure, and its references must balance.
    using Calls = std::function<size_t()>;  // what reached the device so far (null: not counted)
    // A null device switches the reference check off, and an empty calls switches the request
    // check off. Failures are reported with EXPECT_, so one bad row does not hide the rows after
    // it.
    void Expect(const SQxRow& row, void* handle, const SQxOut& want, const char* scenario, IQxUnknown* device,
                const Calls& calls, bool guardFails) {
        const uint32_t refs = device ? device->GetRefCount() : 0;
        // Taken right before the call, so requests caused by earlier rows do not count against
        // this one.
        const size_t before = calls ? calls() : 0;
        const SQxOut got = row.call(handle);
        ++m_checks;
        EXPECT_EQ(got, want) << row.name << " / " << scenario;
        if (device) {
            EXPECT_EQ(device->GetRefCount(), refs) << row.name << " / " << scenario << ": references";
        }
        // Calls that are allowed to reach the device are not counted; a change matters only where
        // a guard should have answered first.
        if (calls && guardFails) {
            EXPECT_EQ(calls(), before) << row.name << " / " << scenario << ": reached the device";
        }
    }
    // Counts rows really executed. Skipped rows do not add to it, which lets the tests notice a
    // phase that ended early.
    size_t m_checks = 0;
    // Builds the outcome of a refused call. With kNull, QueryRunningFPS gives {-1, -79995} from
    // its default, while SetFrameRate gives {-79995, -79995}.
    SQxOut Guard(const SQxRow& row, int code) { return row.getter ? SQxOut{row.def, code} : SQxOut{code, code}; }

    // host: the simulated sensor behind the stale handle.
    void RunGuards(const std::vector<SQxRow>& rows, int host) {
        // No library, with a handle that was never valid.
        int dummy = 0;
        // This loop must come before the simulated sensor below, whose constructor starts the
        // library. The address of dummy is not null, so a plain null check cannot be what answers.
        for (auto& row : rows) {
            // Three outcomes without the library: result getters such as GetLaser2DResult still
            // answer kNoRes, exports without a code pointer give their default and leave 12345,
            // and the rest answer kNoApp. SetFrameRate therefore expects {-60000, -60000}.
            SQxOut want = row.nullCode == kNoRes || (row.getter && row.nullCode == 0)
                              ? Guard(row, row.getter ? 12345 : kNoRes)
                              : Guard(row, kNoApp);
            Expect(row, &dummy, want, "no library", nullptr, nullptr, true);
        }
        // Behind the stale handle: a second handle of an opened sensor, made
        // and dropped again. Nothing may reach the sensor.
        CQxSimulatedSensor s(host);
        // ASSERT_ leaves just this helper; the calling test carries on, and its check of m_checks
        // then fails as well.
        ASSERT_NE(s.handle, nullptr) << "the simulated sensor did not open";
        ASSERT_TRUE(s.object);
        // A second handle to the same device. s.handle stays open, so the sensor remains reachable
        // and a request slipping past the stale-handle check would show up in the count.
        void* stale = MakeHandle(s.object.get());
        ASSERT_NE(stale, nullptr);
        DropHandle(stale);
        // The baseline is read after the stale handle has been dropped, so references belonging to
        // that handle are not part of it.
        const uint32_t refs = Settled(s.object.get(), 0);
        const Calls calls = [&s] { return s.Requests(); };
        for (auto& row : rows) {
            // The rule of the first pass with the row's own code in place of kNoApp. Null and
            // stale handles share one expectation: an export must not tell them apart.
            SQxOut want = row.getter && row.nullCode == 0 ? SQxOut{row.def, 12345} : Guard(row, row.nullCode);
            Expect(row, nullptr, want, "null handle", nullptr, calls, true);
            Expect(row, stale, want, "stale handle", nullptr, calls, true);
        }
        // Compared once for the whole loop, not per row, because the library's threads may briefly
        // hold the opened device.
        EXPECT_EQ(Settled(s.object.get(), refs), refs) << "guards: references";
    }

    void RunDevice(const std::vector<SQxRow>& rows, IQxDevice* device, SQxCalls* calls, const char* scenario,
                   std::optional<SQxOut> SQxRow::*pick, bool bindLaser) {
        void* h = MakeHandle(device);
        ASSERT_NE(h, nullptr);
        // A null calls becomes an empty function and not a counter stuck at zero, so Expect skips
        // the request check instead of passing it without evidence.
        const Calls count = calls ? Calls([calls] { return size_t(calls->n.load()); }) : Calls();
        RunHandle(rows, h, device, count, scenario, pick, bindLaser);
        // Also reached when binding the tool fails, since the ASSERT_ in RunHandle returns from
        // that function alone.
        DropHandle(h);
    }
    // The rows on a sensor of the sensor's own class over the simulator. The
    // library's own threads hold its device for a moment now and then, so
    // its references are compared over the whole table: the count comes back
    // to where it was.
    void RunSimulated(const std::vector<SQxRow>& rows, int host, const char* scenario,
                      std::optional<SQxOut> SQxRow::*pick, bool bindLaser) {
        CQxSimulatedSensor s(host);
        ASSERT_NE(s.handle, nullptr) << "the simulated sensor did not open";
        ASSERT_TRUE(s.object);
        IQxUnknown* device = s.object.get();
        // Read after opening, so the references held by the open handle and by s.object belong to
        // the baseline.
        const uint32_t refs = Settled(device, 0);
        // The device is passed as null on purpose: that turns off the per-row reference check, and
        // the comparison below takes its place. Requests are still counted per row.
        RunHandle(
            rows, s.handle, nullptr, [&s] { return s.Requests(); }, scenario, pick, bindLaser);
        EXPECT_EQ(Settled(device, refs), refs) << scenario << ": references";
    }
    static uint32_t Settled(IQxUnknown* device, uint32_t want) {
        return qxtest::SettledCount([device] { return device->GetRefCount(); }, want);
    }
    // The common loop of both runners. Binding the tool happens once before the rows, so all of
    // them work on the same tool and later getters find the values of earlier setters.
    void RunHandle(const std::vector<SQxRow>& rows, void* h, IQxUnknown* device, const Calls& calls,
                   const char* scenario, std::optional<SQxOut> SQxRow::*pick, bool bindLaser) {
        if (bindLaser) {
            ASSERT_EQ(QxLv_BeginDetectLaser(h), 0);
        }
        for (auto& row : rows) {
            const auto& want = row.*pick;
            if (!want) continue;
            // These three codes mean that the call was refused before the device was asked. kNS is
            // not among them: finding out that a feature is absent may itself take a request, so
            // such rows are compared by outcome only.
            const bool guardFails = want->code == kNull || want->code == kNoTool || want->code == -79978;
            Expect(row, h, *want, scenario, device, calls, guardFails);
        }
        // Called whether or not a tool was bound, and its result is ignored. It comes last,
        // because the rows need the tool.
        QxLv_EndDetectLaser(h);
    }
};

TEST_F(Conformance, ConfigurationFamilies) {
    auto rows = ConfigRows();
    RunGuards(rows, 8);
    // A control board and a plug-in sensor without these operations cannot run here: stand-ins.
    auto* board = new CFakeBoard();
    auto* bare = new CBareSensor();
    RunDevice(rows, board, nullptr, "control board", &SQxRow::wrong, false);
    RunDevice(rows, bare, nullptr, "sensor without the feature", &SQxRow::bare, false);
    RunSimulated(rows, 1, "working sensor", &SQxRow::working, false);
    // The guards make three calls a row and the devices up to three more. One row,
    // QueryRunningFPS, is skipped on the bare sensor, so N rows give 6N - 1 checks. Losing a whole
    // device phase would leave 5N - 1, just below the limit.
    EXPECT_GE(m_checks, rows.size() * 5);  // every row under every scenario
    // Gives back the reference from new. The handles were dropped in RunDevice, so this comes
    // last.
    board->Release();
    bare->Release();
}

TEST_F(Conformance, LaserFamily) {
    auto rows = LaserRows();
    RunGuards(rows, 9);
    // A smart camera cannot run here: a stand-in of that device kind.
    struct CSmartCamera final : CQxLumotrixDeviceDefaults {
        // The device kind is the sole difference from the defaults, so a refusal to create the
        // tool comes from the kind.
        uint32_t GetDeviceType() override { return keDeviceType_Tavix; }
    };
    auto* camera = new CSmartCamera();
    // Uses a handle of its own to show that no tool can be made for this device; RunDevice then
    // runs the rows on a fresh handle without trying to bind one.
    void* h = MakeHandle(camera);
    EXPECT_EQ(QxLv_BeginDetectLaser(h), keErrorCode_CreateToolFailed);
    DropHandle(h);
    RunDevice(rows, camera, nullptr, "smart camera", &SQxRow::wrong, false);
    RunSimulated(rows, 2, "sensor without a tool", &SQxRow::bare, false);
    // A new simulated sensor, so nothing that the run without a tool may have left behind can
    // influence the values read back here.
    RunSimulated(rows, 3, "working sensor", &SQxRow::working, true);
    // DetectLaser is the one row skipped, on the working sensor, so the count is again 6N - 1 and
    // a lost device phase falls below the limit.
    EXPECT_GE(m_checks, rows.size() * 5);
    camera->Release();
}

// Argument checks come before the device is touched.
TEST_F(Conformance, ArgumentChecksSendNothing) {
    // No tool is bound in this test. That makes the order of checks visible for the laser getters:
    // their argument code has to appear in place of kNoTool.
    CQxSimulatedSensor s(4);
    void* h = s.handle;
    ASSERT_NE(h, nullptr) << "the simulated sensor did not open";
    // Valid targets for the arguments that are not under test, so that the null pointer is the
    // only reason to refuse a call.
    SQxLvROIRect r{};
    double d = 0;
    // The code is listed per case because the exports do not share one for a null argument:
    // GetFrameRate answers -79993, GetCameraGain -79931 and the ROI calls -59998.
    struct SQxArgCase {
        const char* name;
        std::function<int()> call;
        int code;
    } cases[] = {
        {"FormatDetectROI null", [&] { return QxLv_FormatDetectROI(h, &r, nullptr, 0); }, -59998},
        {"ConfigDetectROI null", [&] { return QxLv_ConfigDetectROI(h, nullptr, &r); }, -59998},
        {"GetConfigDetectROI null", [&] { return QxLv_GetConfigDetectROI(h, &r, nullptr); }, -59998},
        {"CalcWorkRangeFromROI null", [&] { return QxLv_CalcWorkRangeFromROI(h, &d, nullptr); }, -59998},
        {"GetCameraGain null", [&] { return QxLv_GetCameraGain(h, 1, nullptr); }, -79931},
        {"GetFrameRate null", [&] { return QxLv_GetFrameRate(h, nullptr); }, -79993},
        {"GetResolution null", [&] { return QxLv_GetResolution(h, nullptr); }, -59998},
        {"StartAutoDetectEx null callback",
         [&] { return QxLv_StartAutoDetectEx(h, keResultDataType_Position, 0, nullptr, nullptr); }, -79978},
        {"GetLaserObjRunSpeedValue null (no tool)", [&] { return QxLv_GetLaserObjRunSpeedValue(h, nullptr); }, -59985},
        {"GetLaserLineFilterHeight null", [&] { return QxLv_GetLaserLineFilterHeight(h, nullptr); }, -79931},
    };
    for (auto& c : cases) {
        // Read anew for each case, so that a request is blamed on the call that sent it.
        const size_t before = s.Requests();
        EXPECT_EQ(c.call(), c.code) << c.name;
        EXPECT_EQ(s.Requests(), before) << c.name << ": reached the sensor";
    }
}

// A sensor that adjusts a requested ROI gets it a second time; the result
// of the second set is returned. The simulated sensor widens the left
// window of the first set after this point by one column.
TEST_F(Conformance, ConfigDetectROIReadBack) {
    CQxSimulatedSensor s(5);
    void* h = s.handle;
    ASSERT_NE(h, nullptr) << "the simulated sensor did not open";
    // Counts register writes only. The reads that ConfigDetectROI may do to compare the result do
    // not disturb the numbers below.
    auto sets = [&s] { return s.sim->CountCommand(qxsim::cmd::WriteRegister); };
    SQxLvROIRect l{8, 72, 0, 100}, r{16, 80, 0, 100};
    // First the plain case as a reference: when the sensor keeps the requested ROI, one write is
    // enough. Without it, the two writes further down would prove nothing.
    size_t before = sets();
    EXPECT_EQ(QxLv_ConfigDetectROI(h, &l, &r), 0);
    EXPECT_EQ(sets() - before, 1u);
    // Shared ownership, because the hook stored in the simulator keeps its own copy and does not
    // depend on this scope for the flag.
    auto adjust = std::make_shared<bool>(true);
    {
        // Held while the hook is installed, and released at the end of the block, before the next
        // call makes the simulator work on its registers.
        auto lock = s.sim->Model().Lock();
        auto& regs = s.sim->Model().Regs();
        regs.ChainOnWrite(qxsim::reg::ROIExtended, [&regs, adjust](const qxsim::Bytes&) {
            // Adjusts a single time. The second write passes through unchanged, so the requested
            // ROI can settle.
            if (!*adjust) return 0;
            *adjust = false;
            // A missing block becomes an empty one, and the size check below then leaves it
            // untouched. Offset 36, for example, needs at least 40 bytes.
            qxsim::Bytes block = regs.Get(qxsim::reg::ROIBlock).value_or(qxsim::Bytes{});
            for (size_t at : {size_t(4), size_t(36)})  // the left window's right column, both copies
                if (block.size() >= at + 4) qxsim::StoreU32(&block[at], qxsim::LoadU32(&block[at]) + 1);
            // Get has returned a separate block, so the change takes effect in the simulator only
            // when it is stored again.
            regs.Set(qxsim::reg::ROIBlock, block);
            return 0;
        });
    }
    before = sets();
    EXPECT_EQ(QxLv_ConfigDetectROI(h, &l, &r), 0);
    // One write that the hook widened and one that repeats the request.
    EXPECT_EQ(sets() - before, 2u);
    SQxLvROIRect gl{}, gr{};
    ASSERT_EQ(QxLv_GetConfigDetectROI(h, &gl, &gr), 0);
    // The hook moved the right column from 72 to 73; reading 72 shows that the second write
    // replaced the adjusted value.
    EXPECT_EQ(gl.nRight, 72);
}

// The working range of the current ROI inverts the ROI of a distance window.
TEST_F(Conformance, WorkRangeRoundTrip) {
    CQxSimulatedSensor s(6);
    void* h = s.handle;
    ASSERT_NE(h, nullptr) << "the simulated sensor did not open";
    // Passed by address as the wanted top and bottom rows. They are read back below to show that
    // the distance window decides the columns and leaves these rows alone.
    int top = 10, bottom = 900;
    // The far distance is given before the near one, whereas CalcWorkRangeFromROI returns near
    // first. Swapping them by mistake would fail the checks below.
    ASSERT_EQ(QxLv_AutoConfigDetectROI(h, &top, &bottom, 1000, 500), 0);
    SQxLvROIRect l{}, r{};
    ASSERT_EQ(QxLv_GetConfigDetectROI(h, &l, &r), 0);
    EXPECT_EQ(l.nTop, 10);
    EXPECT_EQ(r.nBottom, 900);
    double nearZ = 0, farZ = 0;
    ASSERT_EQ(QxLv_CalcWorkRangeFromROI(h, &nearZ, &farZ), 0);
    // Column alignment widens the window a little.
    EXPECT_NEAR(nearZ, 500, 40);
    // The far end is allowed three times the deviation of the near end, 120 against 40.
    EXPECT_NEAR(farZ, 1000, 120);
}

// Strobe-family getters called without a code pointer still return the value.
TEST_F(Conformance, StrobeGettersWithoutCodePointer) {
    CQxSimulatedSensor s(7);
    void* h = s.handle;
    ASSERT_NE(h, nullptr) << "the simulated sensor did not open";
    // The values are unusual and differ from one another, so a getter returning a neighbour's
    // value or a plain default is noticed. The offset is negative to check that its sign survives.
    ASSERT_EQ(QxLv_SetPwmFreq(h, 13), 0);
    ASSERT_EQ(QxLv_SetStrobeTimeOffset(h, -7), 0);
    // Exposure and frame rate must both be set before the ratio is read, because the ratio is
    // derived from them and has no working setter of its own.
    ASSERT_EQ(QxLv_ConfigEyeExpose(h, 1, 500), 0);
    ASSERT_EQ(QxLv_SetFrameRate(h, 10), 0);
    ASSERT_EQ(QxLv_EnableCh3(h, 1), 0);
    ASSERT_EQ(QxLv_SetAutoTurnOffStrobeLaserTime(h, 31), 0);
    // With a null code pointer the return value is the single sign of success, so each setting is
    // compared with what was written above.
    EXPECT_EQ(QxLv_GetPwmFreq(h, nullptr), 13u);
    EXPECT_EQ(QxLv_GetStrobeTimeOffset(h, nullptr), -7);
    EXPECT_FLOAT_EQ(QxLv_GetStrobeTimeRatio(h, nullptr), 0.5f);  // 500 x 10 / 10000
    EXPECT_EQ(QxLv_IsEnableCh3(h, nullptr), 1);
    EXPECT_EQ(QxLv_GetAutoTurnOffStrobeLaserTime(h, nullptr), 31u);
}

// A plain TEST without the fixture: the function takes no handle and needs no started library.
TEST(LaserZHeight, Statistics) {
    // The heights are the last field: (5 - 1 + 8) / 3 = 4. The first field counts 0, 1, 2, so
    // averaging the wrong column would give 1.
    SQxLv3DPosition p[3] = {{0, 0, 0, 5}, {1, 0, 0, -1}, {2, 0, 0, 8}};
    double mean = 0, lo = 0, hi = 0;
    QxLv_CalcLaserZHeight(p, 3, &mean, &lo, &hi);
    EXPECT_DOUBLE_EQ(mean, 4);
    EXPECT_DOUBLE_EQ(lo, -1);
    EXPECT_DOUBLE_EQ(hi, 8);
    // Preset to something other than 0, so that the check below proves the mean was written and
    // not just left alone.
    mean = 7;
    QxLv_CalcLaserZHeight(p, 0, &mean, nullptr, nullptr);  // no points: a mean of 0, not a division by zero
    EXPECT_DOUBLE_EQ(mean, 0);
}

}  // namespace
