// The logistics wrapper over row 3 of the library table
// ("FreightEngine.dll"): holds the library's core handle for its life.
#pragma once
#include "algo/QxEyeAlgoInterfaces.h"

class IQxLumoLogisticalAlgo : public IQxEyeAlgo {
public:
    virtual int objIdentifyFromSolvane(void* data) = 0;
};

class CQxLumoLogisticalAlgo : public IQxLumoLogisticalAlgo {
public:
    static bool CreateInstance(IQxEyeAlgo** out);

    void GetAlgoVersion(char*) override {}
    void* QueryCoreAPI() override { return m_pCore; }
    int objIdentifyFromSolvane(void*) override { return 0; }

private:
    ~CQxLumoLogisticalAlgo() override;
    bool _Init();

    void* m_pCore = nullptr;
};
