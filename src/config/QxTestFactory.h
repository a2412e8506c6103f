// The one place the library's diagnostic objects live: the debug profile,
// the test-data saver, the host's statistics receiver and the test eye (the
// self-test of a sensor's data areas). Registered in the global setting by
// the application from its start to its tear-down.
#pragma once
#include <mutex>

#include "kernel/QxTestFactory.h"

class CQxTestFactory : public IQxTestFactory {
public:
    static bool CreateInstance(IQxTestFactory** out);

    bool QueryTestEye(IQxTestEye** out) override;
    bool QueryDataSaver(IQxTestDataSaver** out) override;
    bool QueryNofity(IQxTestDataNotify** out) override;
    void SetNotify(IQxTestDataNotify* notify) override;
    bool QueryDebugProfile(IQxDebugProfile** out) override;

private:
    ~CQxTestFactory() override;
    bool _Init();

    std::mutex m_Mutex;  // the test eye and the receiver
    CQxRef<IQxTestEye> m_pTestEye;
    CQxRef<IQxTestDataNotify> m_pNotify;
    CQxRef<IQxTestDataSaver> m_pSaver;
    IQxDebugProfile* m_pDebugProfile = nullptr;
};

bool QxCreateTestFactory(IQxTestFactory** out);
