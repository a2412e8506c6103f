// Rows of the inert-export test: imaging, anti-reflection and multi-rate.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// The setters come before their getters, so a getter runs on a handle whose setter was already
// called. No row compares the value read with the value set: a row answers with a code alone.
// Code() rows take that code from the int the export writes, and the others from the return value.
Rows ImagingRows() {
    using H = void*;
    // The second string is the export's name without its QxLv_ prefix, except for
    // QxLv_SaveLRBayerImage, which reaches SaveLRImageCacheData. A new row needs the operation's
    // own name there, not one derived from the export.
    return {
        // imaging, trigger, image quality, trace mark and laser light families
        // - imaging, anti-reflection and multi-rate
        {"QxLv_GetLaserContrastRatio", "GetLaserContrastRatio",
         [](H h) {
             // Eight zeroed slots for the export to fill; only the returned code leaves the
             // lambda, so the ratios are lost with the array.
             uint32_t v[8] = {};
             return QxLv_GetLaserContrastRatio(h, v);
         }},
        {"QxLv_SetAntiReflectCmpsDirType", "SetAntiReflectCmpsDirType",
         [](H h) { return QxLv_SetAntiReflectCmpsDirType(h, 0); }},
        {"QxLv_GetAntiReflectCmpsDirType", "GetAntiReflectCmpsDirType",
         Code([](H h, int* e) { QxLv_GetAntiReflectCmpsDirType(h, e); })},
        {"QxLv_SetAntiReflectCmpsDot", "SetAntiReflectCmpsDot", [](H h) { return QxLv_SetAntiReflectCmpsDot(h, 0); }},
        {"QxLv_GetAntiReflectCmpsDot", "GetAntiReflectCmpsDot",
         Code([](H h, int* e) { QxLv_GetAntiReflectCmpsDot(h, e); })},
        {"QxLv_EnableAntiReflectDebug", "EnableAntiReflectDebug",
         [](H h) { return QxLv_EnableAntiReflectDebug(h, 0); }},
        {"QxLv_IsEnableAntiReflectDebug", "IsEnableAntiReflectDebug",
         Code([](H h, int* e) { QxLv_IsEnableAntiReflectDebug(h, e); })},
        {"QxLv_SetMaxWorkRange", "SetMaxWorkRange", [](H h) { return QxLv_SetMaxWorkRange(h, 100.0, 900.0); }},
        {"QxLv_GetMaxWorkRange", "GetMaxWorkRange",
         [](H h) {
             // Two doubles are needed for one range, which is why the row is written out instead
             // of using Code(), which hands over a single int.
             double a = 0, b = 0;
             return QxLv_GetMaxWorkRange(h, &a, &b);
         }},
        {"QxLv_SetImageBitDepth", "SetImageBitDepth", [](H h) { return QxLv_SetImageBitDepth(h, 8); }},
        {"QxLv_GetImageBitDepth", "GetImageBitDepth", Code([](H h, int* e) { QxLv_GetImageBitDepth(h, e); })},
        {"QxLv_SetImageConvertAlignPos", "SetImageConvertAlignPos",
         [](H h) { return QxLv_SetImageConvertAlignPos(h, 0); }},
        {"QxLv_GetImageConvertAlignPos", "GetImageConvertAlignPos",
         Code([](H h, int* e) { QxLv_GetImageConvertAlignPos(h, e); })},
        {"QxLv_WriteDebugRegister", "WriteDebugRegister", [](H h) { return QxLv_WriteDebugRegister(h, 0x100050, 0); }},
        {"QxLv_SetSensorColorMapData", "SetSensorColorMapData",
         [](H h) {
             // A static buffer keeps the 4096 bytes off the stack and valid after the call
             // returns.
             static unsigned char map[4096] = {};
             return QxLv_SetSensorColorMapData(h, map);
         }},
        {"QxLv_GetSensorColorMapData", "GetSensorColorMapData",
         [](H h) {
             // A separate buffer from the setter's, as each lambda has its own scope. Static
             // storage starts as zeros even without an initialiser, and what one call writes is
             // still there at the next.
             static unsigned char map[4096];
             return QxLv_GetSensorColorMapData(h, map);
         }},
        {"QxLv_Enable485Signal", "Enable485Signal", [](H h) { return QxLv_Enable485Signal(h, 0); }},
        {"QxLv_IsEnable485Signal", "IsEnable485Signal", Code([](H h, int* e) { QxLv_IsEnable485Signal(h, e); })},
        {"QxLv_SetRGBOutputChannel", "SetRGBOutputChannel", [](H h) { return QxLv_SetRGBOutputChannel(h, 0); }},
        {"QxLv_GetRGBOutputChannel", "GetRGBOutputChannel", Code([](H h, int* e) { QxLv_GetRGBOutputChannel(h, e); })},
        {"QxLv_SetLRSensorType", "SetLRSensorType", [](H h) { return QxLv_SetLRSensorType(h, 0); }},
        {"QxLv_GetLRSensorType", "GetLRSensorType", Code([](H h, int* e) { QxLv_GetLRSensorType(h, e); })},
        {"QxLv_SetLRRGBExpose", "SetLRRGBExpose", [](H h) { return QxLv_SetLRRGBExpose(h, 5000); }},
        {"QxLv_GetLRRGBExpose", "GetLRRGBExpose", Code([](H h, int* e) { QxLv_GetLRRGBExpose(h, e); })},
        {"QxLv_SaveLRBayerImage", "SaveLRImageCacheData",
         [](H h) { return QxLv_SaveLRBayerImage(h, "left.raw", "right.raw"); }},
        {"QxLv_GetSwingEncode", "GetSwingEncode", Code([](H h, int* e) { QxLv_GetSwingEncode(h, e); })},
        {"QxLv_IsSupportCamFeatureData", "IsSupportCamFeatureData",
         Code([](H h, int* e) { QxLv_IsSupportCamFeatureData(h, e); })},
        {"QxLv_SetCamFeatureData", "SetCamFeatureData",
         [](H h) {
             // The struct is a temporary that lives until the call returns, so nothing may keep
             // its address.
             return QxLv_SetCamFeatureData(h, SQxFeatureData{0, 90});
         }},
        {"QxLv_GetCamFeatureData", "GetCamFeatureData",
         [](H h) {
             // The braces value-initialise the struct, so fields the export leaves alone hold no
             // stray data.
             SQxFeatureData f{};
             return QxLv_GetCamFeatureData(h, &f);
         }},
        {"QxLv_IsSupportMulRate", "IsSupportMulRate", Code([](H h, int* e) { QxLv_IsSupportMulRate(h, e); })},
        {"QxLv_SetMulInterRate", "SetMulInterRate", [](H h) { return QxLv_SetMulInterRate(h, 3); }},
        {"QxLv_GetMulInterRate", "GetMulInterRate", Code([](H h, int* e) { QxLv_GetMulInterRate(h, e); })},
        {"QxLv_SetMulRateCycle", "SetMulRateCycle", [](H h) { return QxLv_SetMulRateCycle(h, 10); }},
        {"QxLv_GetMulRateCycle", "GetMulRateCycle", Code([](H h, int* e) { QxLv_GetMulRateCycle(h, e); })},
        {"QxLv_SetLowExpNum", "SetLowExpNum", [](H h) { return QxLv_SetLowExpNum(h, 4); }},
        {"QxLv_GetLowExpNum", "GetLowExpNum", Code([](H h, int* e) { QxLv_GetLowExpNum(h, e); })},
        {"QxLv_SetHDRConfig", "SetHDRConfig", [](H h) { return QxLv_SetHDRConfig(h, 10, 3, 4); }},
        {"QxLv_GetHDRConfig", "GetHDRConfig",
         [](H h) {
             // Three outputs for the three numbers the setter above passes (10, 3 and 4); they are
             // not compared with them.
             int a = 0, b = 0, c = 0;
             return QxLv_GetHDRConfig(h, &a, &b, &c);
         }},
        {"QxLv_IsSupportTrigDelay", "IsSupportTrigDelay", Code([](H h, int* e) { QxLv_IsSupportTrigDelay(h, e); })},
        {"QxLv_SetTrigDelay", "SetTrigDelay", [](H h) { return QxLv_SetTrigDelay(h, 5); }},
        {"QxLv_GetTrigDelay", "GetTrigDelay", Code([](H h, int* e) { QxLv_GetTrigDelay(h, e); })},
    };
}
// Registers the family during static initialisation, through the constructor's side effect.
// Families are sorted by ascending rank, so 700 runs before image quality at 900, and a family
// given 800 would fall between them.
const CQxFamily kImaging{700, "imaging", ImagingRows};

}  // namespace
}  // namespace qxinert
