/*
 * Caches the library's get and delete entries for the whole process, makes one core per wrapper
 * and gives it back in the destructor.
 */
#include "algo/QxLumoLogisticalAlgo.h"

#include <atomic>

#include "algo/QxEyeAlgoLibUtils.h"
#include "kernel/QxLogUtils.h"

namespace {
constexpr int kRow = 3;
using FnGet = void* (*)();
using FnDel = void (*)(void*);
std::atomic<FnGet> g_get{nullptr};
std::atomic<FnDel> g_del{nullptr};
}  // namespace

bool CQxLumoLogisticalAlgo::CreateInstance(IQxEyeAlgo** out) {
    return QxHandOut(new (std::nothrow) CQxLumoLogisticalAlgo(), out,
                     [](CQxLumoLogisticalAlgo* w) { return w->_Init(); });
}

bool CQxLumoLogisticalAlgo::_Init() {
    // A lookup that found nothing is tried again by the next instance.
    if (!g_get) g_get = reinterpret_cast<FnGet>(QxEyeAlgoLibUtils::QueryLibFunction(kRow, "getQxLogisticAPIHandle"));
    if (!g_del) g_del = reinterpret_cast<FnDel>(QxEyeAlgoLibUtils::QueryLibFunction(kRow, "delQxLogisticAPIHandle"));
    // Both entries must be known first, so that no core is made that the destructor could not give
    // back.
    if (g_get && g_del) m_pCore = g_get.load()();
    const bool ok = m_pCore != nullptr;
    QxLogUtils::PrintLog(3, "Init Algo %s\r\n", ok ? "true" : "false");
    return ok;
}

CQxLumoLogisticalAlgo::~CQxLumoLogisticalAlgo() {
    if (g_del && m_pCore) g_del.load()(m_pCore);
    m_pCore = nullptr;
}
