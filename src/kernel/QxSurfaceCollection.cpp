/*
 * Keeps an ordered vector of surface references that SetSurfaces replaces as a whole. There is no
 * lock, so entries must not be replaced while another thread reads them.
 */
#include "kernel/QxSurfaceCollection.h"

#include <vector>

namespace {
class CQxSurfaceCollection final : public IQxSurfaceCollection {
public:
    ~CQxSurfaceCollection() override { _Clear(); }
    void SetSurfaces(IQxSurface* const* surfaces, uint32_t count) override {
        _Clear();
        // A null array leaves the collection empty, whatever count says.
        for (uint32_t i = 0; surfaces && i < count; ++i) m_vec.push_back(CQxRef<IQxSurface>::Share(surfaces[i]));
    }
    uint32_t GetCount() override { return uint32_t(m_vec.size()); }
    IQxSurface* GetSurface(uint32_t i) override { return i < m_vec.size() ? m_vec[i].get() : nullptr; }

private:
    void _Clear() { m_vec.clear(); }
    std::vector<CQxRef<IQxSurface>> m_vec;
};
}  // namespace

bool QxCreateSurfaceCollection(IQxSurfaceCollection** out) {
    if (!out) return false;
    *out = new CQxSurfaceCollection();
    return true;
}
