// Stand-in algorithm package: both creation entries a package may have. The
// parameter block holds eight doubles: which entry ran, the record's size,
// and the package's build number.
#include <cstring>

#include "QxAlgoStubApi.h"

namespace {
// The record as the library hands it to a creation entry.
struct SQxAICreateParam {
    uint32_t nSize;
    uint32_t nVersion;
    void* pDevice;
    void* pObject;
    char szParams[64];
};
class Object final : public IQxStubAIObject {
public:
    explicit Object(const char* entry) : m_entry(entry) {}
    int64_t Sum(const int32_t* v, int n) override {
        int64_t s = 0;
        for (int i = 0; v && i < n; ++i) s += v[i];
        return s;
    }
    const char* Entry() override { return m_entry; }
    void Delete() override { delete this; }
    const char* m_entry;
};
int Make(SQxAICreateParam* p, const char* entry, double kind) {
    if (!p || p->nSize < sizeof(SQxAICreateParam)) return -1;
    p->pObject = static_cast<IQxStubAIObject*>(new Object(entry));
    const double params[8] = {kind, double(p->nSize), double(QX_STUB_BUILD), 0, 0, 0, 0, 0};
    std::memcpy(p->szParams, params, sizeof params);
    return 0;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int QxCreateAIObject(SQxAICreateParam* p) {
    return Make(p, "QxCreateAIObject", 1);
}
extern "C" __attribute__((visibility("default"))) int QxCreateLogisticsSWProc(SQxAICreateParam* p) {
    return Make(p, "QxCreateLogisticsSWProc", 2);
}
