/*
 * Keeps one process-wide maker in an atomic and creates the data source through it.
 */
#include "detect/QxSoftwareLaserDataSource.h"

#include <atomic>

namespace {
std::atomic<QxSoftwareLaserDataSourceMaker> g_maker{nullptr};
}

void QxSetSoftwareLaserDataSourceMaker(QxSoftwareLaserDataSourceMaker maker) { g_maker = maker; }

bool QxCreateSoftwareLaserDataSource(IQxEyeAlgoFactory* factory, IQxSurfacePool* pool, IQxDevice* device,
                                     IQxDataSource** out) {
    if (!out) return false;
    *out = nullptr;
    // Loaded once, so the pointer tested is the one called even if the setter runs meanwhile.
    const QxSoftwareLaserDataSourceMaker maker = g_maker;
    return maker && maker(factory, pool, device, out) && *out;
}
