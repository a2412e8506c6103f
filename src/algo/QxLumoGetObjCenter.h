// The object-centre wrapper over row 2 of the library table
// ("CentroidEngine.dll"): creates the library's base object and its
// object-centre core, and deletes them again. Entries are looked up at every
// creation; the library must be loaded first (LoadAlgo or CreateAlgo).
#pragma once
#include "algo/QxEyeAlgoInterfaces.h"

class IQxLumoGetObjCenter : public IQxEyeAlgo {
public:
    // A new core bound to a new base object (the caller owns it), or null.
    virtual void* CreateQeltaObjCenterAPI() = 0;
    virtual void RelaseQeltaObjCenterAPI(void* core) = 0;
};

// What the library's core is, as called: its first virtual operation takes
// the base object.
class IQxQeltaObjCenterCore {
public:
    virtual void SetCommonAPI(void* base) = 0;
};

class CQxLumoGetObjCenter : public IQxLumoGetObjCenter {
public:
    static bool CreateInstance(IQxEyeAlgo** out);

    void GetAlgoVersion(char*) override {}
    void* QueryCoreAPI() override { return nullptr; }
    void* CreateQeltaObjCenterAPI() override;
    void RelaseQeltaObjCenterAPI(void* core) override;

private:
    bool _Init();
};
