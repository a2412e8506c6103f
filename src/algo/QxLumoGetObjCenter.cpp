/*
 * Creates and deletes object-centre cores through four entries of library row 2. _Init must have
 * succeeded first, because the create and release methods call the entries unchecked.
 */
#include "algo/QxLumoGetObjCenter.h"

#include <atomic>

#include "algo/QxEyeAlgoLibUtils.h"

namespace {
constexpr int kRow = 2;
using FnGet = void* (*)();
using FnDel = void (*)(void*);
// Shared by every wrapper: the library is loaded once per process.
std::atomic<FnGet> g_getCommon{nullptr}, g_getCore{nullptr};
std::atomic<FnDel> g_delCommon{nullptr}, g_delCore{nullptr};

template <class F>
F Entry(const char* name) {
    return reinterpret_cast<F>(QxEyeAlgoLibUtils::QueryLibFunction(kRow, name));
}
}  // namespace

bool CQxLumoGetObjCenter::CreateInstance(IQxEyeAlgo** out) {
    return QxHandOut(new (std::nothrow) CQxLumoGetObjCenter(), out, [](CQxLumoGetObjCenter* w) { return w->_Init(); });
}

bool CQxLumoGetObjCenter::_Init() {
    // Each new wrapper looks the entries up again and overwrites the shared pointers; creation
    // fails unless all four are found.
    g_getCommon = Entry<FnGet>("getQeltaCommonAPIHandle");
    g_delCommon = Entry<FnDel>("delQeltaCommonAPIHandle");
    g_getCore = Entry<FnGet>("getQeltaObjCenterAPIHandle");
    g_delCore = Entry<FnDel>("delQeltaObjCenterAPIHandle");
    return g_getCommon && g_delCommon && g_getCore && g_delCore;
}

// The common handle comes first because the core is given it before being returned. If no core can
// be made, the common handle is deleted again and null is returned.
QX_FOREIGN_CALL void* CQxLumoGetObjCenter::CreateQeltaObjCenterAPI() {
    void* base = g_getCommon.load()();
    if (!base) return nullptr;
    void* core = g_getCore.load()();
    if (!core) {
        g_delCommon.load()(base);
        return nullptr;
    }
    static_cast<IQxQeltaObjCenterCore*>(core)->SetCommonAPI(base);
    return core;
}

// Null is ignored, so the result of a failed creation can be passed in.
void CQxLumoGetObjCenter::RelaseQeltaObjCenterAPI(void* core) {
    if (core) g_delCore.load()(core);
}
