// Rows of the inert-export test: the ones that change or end the connection.
#include "e2e/inert/InertRows.h"

namespace qxinert {
namespace {

Rows CloseRows() {
    using H = void*;
    return {
        // last: the ones that change or end the connection
        {"QxLv_ReConnectDevice", "IQxNubraDevice::Reconnect", [](H h) { return QxLv_ReConnectDevice(h); }},
        {"QxLv_RebootDevice", "WriteDebugData", [](H h) { return QxLv_RebootDevice(h); }},
        {"QxLv_CloseDevice", "Close", [](H h) { return QxLv_CloseDevice(h); }},
    };
}
const CQxFamily kClose{kLastRank, "close", CloseRows};

}  // namespace
}  // namespace qxinert
