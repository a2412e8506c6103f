/*
 * Computes two small checksums in plain loops and MD5 digests through libcrypto. A digest context
 * passes from BeginCalcMD5 through the chunk calls to EndCalcMD5, which frees it, so a context
 * must be ended exactly once and not used afterwards. The one-shot CalcMD5 runs that same
 * sequence.
 */
#include "kernel/QxVerifyUtils.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstring>

namespace QxVerifyUtils {

// Passing one call's result as the next init continues the sum over split data. From 0xFFFF, the
// single byte 0x01 gives 0x807E. Null data returns init unchanged.
uint16_t CalcCRC16(const void* data, size_t len, uint16_t init) {
    uint16_t crc = init;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p) return crc;
    for (size_t i = 0; i < len; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

uint8_t XORDataCheck(const void* data, size_t len) {
    uint8_t x = 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p) return x;
    for (size_t i = 0; i < len; ++i) x ^= p[i];
    return x;
}

struct SQxMD5Context {
    EVP_MD_CTX* ctx;
};

SQxMD5Context* BeginCalcMD5(uint64_t) {
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    if (!c) return nullptr;
    if (EVP_DigestInit_ex(c, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(c);
        return nullptr;
    }
    return new SQxMD5Context{c};
}

bool CalcMD5(SQxMD5Context* ctx, const void* data, size_t len) {
    if (!ctx || (!data && len)) return false;
    return len == 0 || EVP_DigestUpdate(ctx->ctx, data, len) == 1;
}

// The context is freed before out is looked at, so it is gone even when this returns false.
bool EndCalcMD5(SQxMD5Context* ctx, char out[33]) {
    if (!ctx) return false;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    bool ok = EVP_DigestFinal_ex(ctx->ctx, md, &n) == 1 && n == 16;
    EVP_MD_CTX_free(ctx->ctx);
    delete ctx;
    if (!out) return false;
    out[0] = 0;
    if (!ok) return false;
    static const char kHex[] = "0123456789abcdef";
    for (unsigned i = 0; i < 16; ++i) {
        out[i * 2] = kHex[md[i] >> 4];
        out[i * 2 + 1] = kHex[md[i] & 15];
    }
    out[32] = 0;
    return true;
}

std::string CalcMD5(const void* data, size_t len) {
    char out[33];
    SQxMD5Context* c = BeginCalcMD5(len);
    if (!c) return {};
    // The feed result is kept until after EndCalcMD5, so a failed feed still frees the context.
    bool fed = CalcMD5(c, data, len);
    if (!EndCalcMD5(c, out) || !fed) return {};
    return out;
}

bool IsSameMD5(const char* a, const char* b) {
    if (!a || !b) return false;
    for (int i = 0; i < 32; ++i) {
        // A terminator is no hex digit, so a short text ends the loop there.
        if (!isxdigit(uint8_t(a[i])) || !isxdigit(uint8_t(b[i]))) return false;
        if (tolower(uint8_t(a[i])) != tolower(uint8_t(b[i]))) return false;
    }
    return true;
}

}  // namespace QxVerifyUtils
