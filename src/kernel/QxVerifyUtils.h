// Checks: CRC-16/MODBUS (reflected polynomial 0xA001), MD5 digests as 32
// lower-case hex characters (libcrypto), and the XOR check byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace QxVerifyUtils {
// CRC-16/MODBUS over len bytes, starting from init (0xFFFF for MODBUS).
uint16_t CalcCRC16(const void* data, size_t len, uint16_t init = 0xFFFF);

// XOR of all bytes, starting from 0.
uint8_t XORDataCheck(const void* data, size_t len);

// Streaming MD5: Begin, any number of CalcMD5 chunks, then End writes 32 hex
// characters and a terminator into out (33 bytes) and frees the context.
// The size given to Begin is only a hint.
struct SQxMD5Context;
SQxMD5Context* BeginCalcMD5(uint64_t totalSize = 0);
bool CalcMD5(SQxMD5Context* ctx, const void* data, size_t len);
bool EndCalcMD5(SQxMD5Context* ctx, char out[33]);
// One-shot digest; "" when libcrypto fails.
std::string CalcMD5(const void* data, size_t len);
// Compares two digest texts of 32 hex characters, ignoring case; false when
// either is not 32 hex characters (a stored field may lack a terminator:
// only the first 32 bytes are read).
bool IsSameMD5(const char* a, const char* b);
}  // namespace QxVerifyUtils
