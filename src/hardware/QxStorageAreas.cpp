/*
 * Compares each pair of areas once and logs every clash instead of stopping at the first. The
 * asserts tie the data store's parameter addresses and slot size to the area table, so changing
 * one side alone stops the build.
 */
#include "hardware/QxStorageAreas.h"

#include "hardware/QxXilinxDeviceDataStore.h"
#include "kernel/QxLogUtils.h"

static_assert(CQxXilinxDeviceDataStore::kiAppRuntimeData == QxStorageAreas::kiAppParamPrimary);
static_assert(CQxXilinxDeviceDataStore::kiAppRuntimeData_BackUp == QxStorageAreas::kiAppParamBackup);
static_assert(CQxXilinxDeviceDataStore::kiSlotSize == QxStorageAreas::kiAppParamSlot);

bool QxCheckStorageAreas(const SQxStorageArea* areas, size_t n) {
    bool ok = true;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (QxStorageAreasOverlap(areas[i], areas[j])) {
                QxLogUtils::PrintLog(1, "Storage areas %s and %s overlap", areas[i].szName, areas[j].szName);
                ok = false;
            }
    return ok;
}
