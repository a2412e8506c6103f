// Rows of the inert-export test: divided-rebar detection.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// An empty body is enough, since the start row needs only a valid function of this type and passes
// a null user pointer.
void OnDivRebar(SQxLvDivRebarBlockData*, void*) {}  // divided-rebar detection

// Opens with begin and closes with end, with set and get rows in pairs between them. None of the
// getters use Code, so each one reports the export's return code and not the value read.
Rows DividedRebarRows() {
    using H = void*;
    // The automatic detection is started and stopped by adjacent rows just before the end row.
    // Keep that order, so that a stop follows the start before detection is ended.
    return {
        // divided-rebar detection (a sensor without the program: no detector is bound)
        {"QxLv_BeginDetectDivRebar", "", [](H h) { return QxLv_BeginDetectDivRebar(h); }},
        {"QxLv_SetDivRebarFilterZRange", "", [](H h) { return QxLv_SetDivRebarFilterZRange(h, 1, 2); }},
        {"QxLv_GetDivRebarFilterZRange", "",
         [](H h) {
             // Two separate outputs for the two limits, where the set row passes 1 and 2.
             float a = 0, b = 0;
             return QxLv_GetDivRebarFilterZRange(h, &a, &b);
         }},
        {"QxLv_SetDivRebarFilterYRange", "", [](H h) { return QxLv_SetDivRebarFilterYRange(h, 1, 2); }},
        {"QxLv_GetDivRebarFilterYRange", "",
         [](H h) {
             // Own locals again, so limits read for Z cannot show up here.
             float a = 0, b = 0;
             return QxLv_GetDivRebarFilterYRange(h, &a, &b);
         }},
        {"QxLv_SetDivRebarScanDelay", "", [](H h) { return QxLv_SetDivRebarScanDelay(h, 1); }},
        {"QxLv_GetDivRebarScanDelay", "",
         [](H h) {
             // The delay is unsigned 32 bit, and the local has to match as its address is passed.
             uint32_t v = 0;
             return QxLv_GetDivRebarScanDelay(h, &v);
         }},
        {"QxLv_SetDivRebarScanMaxLine", "", [](H h) { return QxLv_SetDivRebarScanMaxLine(h, 10); }},
        {"QxLv_GetDivRebarScanMaxLine", "",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetDivRebarScanMaxLine(h, &v);
         }},
        {"QxLv_SetDivRebarSpeed", "", [](H h) { return QxLv_SetDivRebarSpeed(h, 1.0); }},
        {"QxLv_GetDivRebarSpeed", "",
         [](H h) {
             // A double, unlike the float used for the encoder distance. Pointers to the two types
             // do not convert, so the local must follow the export.
             double v = 0;
             return QxLv_GetDivRebarSpeed(h, &v);
         }},
        {"QxLv_SetDivRebarRunMode", "", [](H h) { return QxLv_SetDivRebarRunMode(h, 1); }},
        {"QxLv_GetDivRebarRunMode", "",
         [](H h) {
             // An int would fit Code as well, but this form makes the return code the result of
             // the row instead of the mode.
             int v = 0;
             return QxLv_GetDivRebarRunMode(h, &v);
         }},
        {"QxLv_SetDivRebarEncodeDistance", "", [](H h) { return QxLv_SetDivRebarEncodeDistance(h, 0.5f); }},
        {"QxLv_GetDivRebarEncodeDistance", "",
         [](H h) {
             // Float to match the export. The set row's 0.5f is exactly representable, so it is
             // not rounded.
             float v = 0;
             return QxLv_GetDivRebarEncodeDistance(h, &v);
         }},
        {"QxLv_SetDivRebarValidLines", "", [](H h) { return QxLv_SetDivRebarValidLines(h, 1); }},
        {"QxLv_GetDivRebarValidLines", "",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetDivRebarValidLines(h, &v);
         }},
        {"QxLv_SetDivRebarBlockMinLines", "", [](H h) { return QxLv_SetDivRebarBlockMinLines(h, 1); }},
        {"QxLv_GetDivRebarBlockMinLines", "",
         [](H h) {
             uint32_t v = 0;
             return QxLv_GetDivRebarBlockMinLines(h, &v);
         }},
        {"QxLv_StartDivRebarAutoDetect", "", [](H h) { return QxLv_StartDivRebarAutoDetect(h, OnDivRebar, nullptr); }},
        {"QxLv_StopDivRebarAutoDetect", "", [](H h) { return QxLv_StopDivRebarAutoDetect(h); }},
        {"QxLv_EndDetectDivRebar", "",
         [](H h) {
             // Yields a fixed 0, so the row shows only that the call came back.
             QxLv_EndDetectDivRebar(h);
             return 0;
         }},
    };
}
// Refers to DividedRebarRows without calling it, so no row exists until the function runs.
const CQxFamily kDividedRebar{2300, "divided rebar", DividedRebarRows};

}  // namespace
}  // namespace qxinert
