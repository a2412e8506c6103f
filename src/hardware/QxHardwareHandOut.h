// Hands a newly made hardware object out with its one reference when init
// accepts it; otherwise releases it and hands out null.
#pragma once

template <class I, class C, class Init>
bool QxHandOut(C* obj, I** out, Init&& init) {
    if (out) *out = nullptr;
    if (!out || !init(obj)) {
        obj->Release();
        return false;
    }
    *out = obj;
    return true;
}
