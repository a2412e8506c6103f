// Rows of the inert-export test: colour calibration exports of the upper-case prefix.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

Rows ColourCalibUpperRows() {
    using H = void*;
    return {
        // colour calibration exports of the upper-case prefix
        {"QXLV_GetRGBCalibParam", "GetRGBCalibParam",
         [](H h) {
             float in[9], ex[16];
             SQxVideoResolution res{};
             SQxLv2DPointShortU* map = nullptr;
             int rc = QXLV_GetRGBCalibParam(h, in, ex, &res, &map);
             if (map) QXLV_ReleaseRGBMapData(h, &map);
             return rc;
         }},
        {"QXLV_ReleaseRGBMapData", "ReleaseRGBMapData",
         [](H h) {
             SQxLv2DPointShortU* map = nullptr;
             return QXLV_ReleaseRGBMapData(h, &map);
         }},
    };
}
const CQxFamily kColourCalibUpper{1400, "colour calib upper", ColourCalibUpperRows};

}  // namespace
}  // namespace qxinert
