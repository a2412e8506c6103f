// Progress receiver of a frame's debug save, implemented by its caller.
#pragma once
#include <cstdint>

class IQxDebugSaveProgress {
public:
    virtual void OnSaveProgress(uint32_t done, uint32_t total) = 0;
    virtual bool IsContinueSave() = 0;  // false cancels the save

protected:
    ~IQxDebugSaveProgress() = default;
};
