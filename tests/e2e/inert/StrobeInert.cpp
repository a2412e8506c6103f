// Rows of the inert-export test: strobe, PWM, external light, channel 3.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Walks through four add-on outputs of a sensor: strobe, PWM, external light and channel 3. Each
// block follows the same path: ask the "ByPl" support query, mark the device as installed with 1,
// read that mark back, ask the second support query, then set and read the block's own settings.
// The rows act on the same sensor, so in list order a read comes after the writes it may depend
// on. The last two rows go back to the strobe laser and its automatic turn-off time.
Rows StrobeRows() {
    using H = void*;
    // Every setter returns the export's code directly, while every Is and Get row goes through
    // Code, because those lambdas return nothing and only pass the int pointer on. A read that
    // returned its value as a code would make a setting of 100 look like an error number. A setter
    // stands right before its read, with fixed values such as 1000 for a frequency and 50 for a
    // ratio; the strobe ratio is passed as a float, the PWM and channel 3 ratios as integers. The
    // switches for the strobe laser, the external light and channel 3 are sent 0.
    return {
        // strobe, PWM, external light, channel 3
        {"QxLv_IsSupportStrobeByPl", "IsSupportStrobeByPl", Code([](H h, int* e) { QxLv_IsSupportStrobeByPl(h, e); })},
        {"QxLv_SetInstallStrobeDevice", "SetInstallStrobeDevice",
         [](H h) { return QxLv_SetInstallStrobeDevice(h, 1); }},
        {"QxLv_IsInstallStrobeDevice", "IsInstallStrobeDevice",
         Code([](H h, int* e) { QxLv_IsInstallStrobeDevice(h, e); })},
        {"QxLv_IsSupportStrobe", "IsSupportStrobe", Code([](H h, int* e) { QxLv_IsSupportStrobe(h, e); })},
        {"QxLv_EnableStrobe", "EnableStrobe", [](H h) { return QxLv_EnableStrobe(h, 1); }},
        {"QxLv_IsEnableStrobe", "IsEnableStrobe", Code([](H h, int* e) { QxLv_IsEnableStrobe(h, e); })},
        {"QxLv_TurnOnStrobeLaser", "TurnOnStrobeLaser", [](H h) { return QxLv_TurnOnStrobeLaser(h, 0); }},
        {"QxLv_IsTurnOnStrobeLaser", "IsTurnOnStrobeLaser", Code([](H h, int* e) { QxLv_IsTurnOnStrobeLaser(h, e); })},
        {"QxLv_SetStrobeTime", "SetStrobeTime", [](H h) { return QxLv_SetStrobeTime(h, 100); }},
        {"QxLv_GetStrobeTime", "GetStrobeTime", Code([](H h, int* e) { QxLv_GetStrobeTime(h, e); })},
        {"QxLv_SetStrobeTimeOffset", "SetStrobeTimeOffset", [](H h) { return QxLv_SetStrobeTimeOffset(h, 10); }},
        {"QxLv_GetStrobeTimeOffset", "GetStrobeTimeOffset", Code([](H h, int* e) { QxLv_GetStrobeTimeOffset(h, e); })},
        {"QxLv_SetStrobeTimeRatio", "(the export itself)", [](H h) { return QxLv_SetStrobeTimeRatio(h, 50.0f); }},
        {"QxLv_GetStrobeTimeRatio", "GetStrobeTimeRatio", Code([](H h, int* e) { QxLv_GetStrobeTimeRatio(h, e); })},
        {"QxLv_IsSupportPwmByPl", "IsSupportPwmByPl", Code([](H h, int* e) { QxLv_IsSupportPwmByPl(h, e); })},
        {"QxLv_SetInstallPwmDevice", "SetInstallPwmDevice", [](H h) { return QxLv_SetInstallPwmDevice(h, 1); }},
        {"QxLv_IsInstallPwmDevice", "IsInstallPwmDevice", Code([](H h, int* e) { QxLv_IsInstallPwmDevice(h, e); })},
        {"QxLv_IsSupportPwmControl", "IsSupportPwmControl", Code([](H h, int* e) { QxLv_IsSupportPwmControl(h, e); })},
        {"QxLv_SetPwmFreq", "SetPwmFreq", [](H h) { return QxLv_SetPwmFreq(h, 1000); }},
        {"QxLv_GetPwmFreq", "GetPwmFreq", Code([](H h, int* e) { QxLv_GetPwmFreq(h, e); })},
        {"QxLv_SetPwmRatio", "SetPwmRatio", [](H h) { return QxLv_SetPwmRatio(h, 50); }},
        {"QxLv_GetPwmRatio", "GetPwmRatio", Code([](H h, int* e) { QxLv_GetPwmRatio(h, e); })},
        {"QxLv_IsSupportExtLightByPl", "IsSupportExtLightByPl",
         Code([](H h, int* e) { QxLv_IsSupportExtLightByPl(h, e); })},
        {"QxLv_SetInstallExtLightDevice", "SetInstallExtLightDevice",
         [](H h) { return QxLv_SetInstallExtLightDevice(h, 1); }},
        {"QxLv_IsInstallExtLightDevice", "IsInstallExtLightDevice",
         Code([](H h, int* e) { QxLv_IsInstallExtLightDevice(h, e); })},
        {"QxLv_IsSupportExtLight", "IsSupportExtLight", Code([](H h, int* e) { QxLv_IsSupportExtLight(h, e); })},
        {"QxLv_TurnOnExtLight", "EnableExtLight", [](H h) { return QxLv_TurnOnExtLight(h, 0); }},
        {"QxLv_IsTurnOnExtLight", "IsEnableExtLight", Code([](H h, int* e) { QxLv_IsTurnOnExtLight(h, e); })},
        {"QxLv_EnableAutoControlExtLight", "EnableAutoControlExtLight",
         [](H h) { return QxLv_EnableAutoControlExtLight(h, 0); }},
        {"QxLv_IsEnableAutoControlExtLight", "IsEnableAutoControlExtLight",
         Code([](H h, int* e) { QxLv_IsEnableAutoControlExtLight(h, e); })},
        {"QxLv_SetAutoControlWaitTime", "SetAutoControlWaitTime",
         [](H h) { return QxLv_SetAutoControlWaitTime(h, 100); }},
        {"QxLv_GetAutoControlWaitTime", "GetAutoControlWaitTime",
         Code([](H h, int* e) { QxLv_GetAutoControlWaitTime(h, e); })},
        {"QxLv_IsSupportCh3ByPl", "IsSupportCh3ByPl", Code([](H h, int* e) { QxLv_IsSupportCh3ByPl(h, e); })},
        {"QxLv_SetInstallCh3Device", "SetInstallCh3Device", [](H h) { return QxLv_SetInstallCh3Device(h, 1); }},
        {"QxLv_IsInstallCh3Device", "IsInstallCh3Device", Code([](H h, int* e) { QxLv_IsInstallCh3Device(h, e); })},
        {"QxLv_IsSupportCh3", "IsSupportCh3", Code([](H h, int* e) { QxLv_IsSupportCh3(h, e); })},
        {"QxLv_EnableCh3", "EnableCh3", [](H h) { return QxLv_EnableCh3(h, 0); }},
        {"QxLv_IsEnableCh3", "IsEnableCh3", Code([](H h, int* e) { QxLv_IsEnableCh3(h, e); })},
        {"QxLv_SetCh3Freq", "SetCh3Freq", [](H h) { return QxLv_SetCh3Freq(h, 1000); }},
        {"QxLv_GetCh3Freq", "GetCh3Freq", Code([](H h, int* e) { QxLv_GetCh3Freq(h, e); })},
        {"QxLv_SetCh3Ratio", "SetCh3Ratio", [](H h) { return QxLv_SetCh3Ratio(h, 50); }},
        {"QxLv_GetCh3Ratio", "GetCh3Ratio", Code([](H h, int* e) { QxLv_GetCh3Ratio(h, e); })},
        {"QxLv_SetAutoTurnOffStrobeLaserTime", "SetAutoTurnOffStrobeLaserTime",
         [](H h) { return QxLv_SetAutoTurnOffStrobeLaserTime(h, 5); }},
        {"QxLv_GetAutoTurnOffStrobeLaserTime", "GetAutoTurnOffStrobeLaserTime",
         Code([](H h, int* e) { QxLv_GetAutoTurnOffStrobeLaserTime(h, e); })},
    };
}
// Takes the builder by name, so new rows go into the list above and need no change here. A row's
// second string is not always the export's name without its prefix: QxLv_TurnOnExtLight carries
// "EnableExtLight", and QxLv_SetStrobeTimeRatio carries "(the export itself)". It has to be chosen
// for each new row, not derived.
const CQxFamily kStrobe{600, "strobe", StrobeRows};

}  // namespace
}  // namespace qxinert
