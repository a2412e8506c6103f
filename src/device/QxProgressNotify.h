// Progress of a long device operation (program uploads), supplied by the
// caller and called on the caller's own thread between two messages, never
// under a lock of the library: it may call the library, the same device
// included.
#pragma once

class IQxProgressNotify {
public:
    // progress from 0 to total; total is always 100.
    virtual void OnProgress(float progress, float total) = 0;

protected:
    ~IQxProgressNotify() = default;
};
