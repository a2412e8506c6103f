// An ordered set of surfaces handed out together (left, right, colour); an
// entry may be null.
#pragma once
#include <cstdint>

#include "kernel/QxSurface.h"

class IQxSurfaceCollection : public IQxUnknown {
public:
    // Replaces the entries by `count` surfaces (a reference each; nulls kept).
    virtual void SetSurfaces(IQxSurface* const* surfaces, uint32_t count) = 0;
    virtual uint32_t GetCount() = 0;
    virtual IQxSurface* GetSurface(uint32_t index) = 0;  // no reference added; null past the end
};

bool QxCreateSurfaceCollection(IQxSurfaceCollection** out);
