// Bounded text helpers and sleeping.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Copies at most size bytes and zero-fills the rest of the field; a source of
// size characters or more fills the field without a terminator. Does nothing
// for a null destination or source or a size of 0.
void _qxstrcpy(char* dst, size_t size, const char* src);
// printf-style formatting of at most size bytes including the terminator.
int _qxsprintf(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Reads a fixed-width text field that may lack a terminator.
std::string QxFieldText(const char* field, size_t width);
// Sleeps the calling thread (through the replaceable clock).
void QxSleep(uint32_t ms);

namespace QxStringUtils {
// A new GUID text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters).
std::string CreateGUID();
}  // namespace QxStringUtils
