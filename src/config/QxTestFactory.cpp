#include "config/QxTestFactory.h"

#include "config/QxDebugProfile.h"
#include "config/QxTestDataSaver.h"
#include "config/QxTestEye.h"

bool QxCreateTestFactory(IQxTestFactory** out) { return CQxTestFactory::CreateInstance(out); }

bool CQxTestFactory::CreateInstance(IQxTestFactory** out) {
    return QxHandOut(new (std::nothrow) CQxTestFactory(), out, [](CQxTestFactory* f) { return f->_Init(); });
}

bool CQxTestFactory::_Init() {
    CQxTestDataSaver::CreateInstance(&m_pSaver);
    CQxDebugProfile::CreateInstance(&m_pDebugProfile);
    return true;
}

CQxTestFactory::~CQxTestFactory() {
    QxSafeRelease(&m_pTestEye);
    QxSafeRelease(&m_pNotify);
    QxSafeRelease(&m_pSaver);
    QxSafeDeleteObject(&m_pDebugProfile);
}

bool CQxTestFactory::QueryTestEye(IQxTestEye** out) {
    if (!out) return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_pTestEye) CQxTestEye::CreateInstance(&m_pTestEye);
    *out = QxSafeAddRef(m_pTestEye);
    return *out != nullptr;
}

bool CQxTestFactory::QueryDataSaver(IQxTestDataSaver** out) {
    if (!out) return false;
    *out = QxSafeAddRef(m_pSaver);
    return *out != nullptr;
}

bool CQxTestFactory::QueryNofity(IQxTestDataNotify** out) {
    if (!out) return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    *out = QxSafeAddRef(m_pNotify);
    return *out != nullptr;
}

void CQxTestFactory::SetNotify(IQxTestDataNotify* notify) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    QxSafeAddRef(notify);
    QxSafeRelease(&m_pNotify);
    m_pNotify = notify;
}

bool CQxTestFactory::QueryDebugProfile(IQxDebugProfile** out) {
    if (!out) return false;
    *out = m_pDebugProfile;
    return *out != nullptr;
}
