// Resource manager of the base layer: the English text of every result code.
#pragma once
#include <cstdint>

#include "kernel/QxUnknown.h"

class IQxResourceManager : public IQxUnknown {
public:
    // Writes the text of code into text (size bytes, always terminated).
    // False, with "Unknown error <code>", for a code without a text.
    virtual bool GetErrorInfo(int code, char* text, uint32_t size) = 0;
};

bool QxCreateResourceManager(IQxResourceManager** out);
// The text of a code, or null for a code without one.
const char* QxErrorText(int code);
