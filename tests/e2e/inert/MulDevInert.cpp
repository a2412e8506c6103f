// Rows of the inert-export test: the multi-device tool.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

// Builds rows that pair an export's name with a call made on one sensor handle. Each row opens its
// own multi-device handle over an array of one, the address of its own parameter h, runs its call
// and ends that handle again, so no multi-device handle is carried from one row to the next.
Rows MulDevRows() {
    using H = void*;
    return {
        // the multi-device tool over this one sensor
        {"QxLv_BeginMultiDeviceDetectLaser", "",
         [](H h) {
             int code = 0;
             QxLvMulDevHandle m = QxLv_BeginMultiDeviceDetectLaser(&h, 1, &code);
             // The End call takes the address of m and runs only for a non-null handle; code
             // already holds what Begin reported.
             if (m) QxLv_EndMultiDeviceDetectLaser(&m);
             return code;
         }},
        {"QxLv_IsMasterDev", "",
         [](H h) {
             int code = 0;
             QxLvMulDevHandle m = QxLv_BeginMultiDeviceDetectLaser(&h, 1, &code);
             if (!m) return code;
             QxLv_IsMasterDev(m, h);
             QxLv_EndMultiDeviceDetectLaser(&m);
             return 0;
         }},
        {"QxLv_RedoMulDevPointCloudFusion", "",
         [](H h) {
             int code = 0;
             QxLvMulDevHandle m = QxLv_BeginMultiDeviceDetectLaser(&h, 1, &code);
             if (!m) return code;
             SQxLvDeviceFusionData fusion{};
             SQxLaserLineCacheData out{};
             code = QxLv_RedoMulDevPointCloudFusion(m, 1, &h, &fusion, &out);
             QxLv_EndMultiDeviceDetectLaser(&m);
             return code;
         }},
    };
}
const CQxFamily kMulDev{2400, "mul dev", MulDevRows};

}  // namespace
}  // namespace qxinert
