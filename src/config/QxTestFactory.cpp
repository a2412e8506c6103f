/*
 * Hands out shared test helpers. The data saver and the debug profile are made with the factory
 * and stay fixed, so their queries take no lock; the eye test, made on first request, and the
 * replaceable notifier are guarded by the mutex.
 */
#include "config/QxTestFactory.h"

#include "config/QxDebugProfile.h"
#include "config/QxTestDataSaver.h"
#include "config/QxTestEye.h"

bool QxCreateTestFactory(IQxTestFactory** out) { return CQxTestFactory::CreateInstance(out); }

bool CQxTestFactory::CreateInstance(IQxTestFactory** out) {
    return QxHandOut(new (std::nothrow) CQxTestFactory(), out, [](CQxTestFactory* f) { return f->_Init(); });
}

bool CQxTestFactory::_Init() {
    CQxTestDataSaver::CreateInstance(m_pSaver.put());
    CQxDebugProfile::CreateInstance(&m_pDebugProfile);
    return true;
}

CQxTestFactory::~CQxTestFactory() {
    m_pTestEye.reset();
    m_pNotify.reset();
    m_pSaver.reset();
    QxSafeDeleteObject(&m_pDebugProfile);
}

bool CQxTestFactory::QueryTestEye(IQxTestEye** out) {
    if (!out) return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Created under the lock, so that two first callers get the same object. After a failed
    // creation the next query tries again.
    if (!m_pTestEye) CQxTestEye::CreateInstance(m_pTestEye.put());
    return m_pTestEye.CopyTo(out);
}

bool CQxTestFactory::QueryDataSaver(IQxTestDataSaver** out) {
    if (!out) return false;
    return m_pSaver.CopyTo(out);
}

bool CQxTestFactory::QueryNofity(IQxTestDataNotify** out) {
    if (!out) return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_pNotify.CopyTo(out);
}

void CQxTestFactory::SetNotify(IQxTestDataNotify* notify) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pNotify = QxShare(notify);
}

// The caller gets a bare pointer without a reference; the factory deletes the profile in its
// destructor, so it must not be used after that.
bool CQxTestFactory::QueryDebugProfile(IQxDebugProfile** out) {
    if (!out) return false;
    *out = m_pDebugProfile;
    return *out != nullptr;
}
