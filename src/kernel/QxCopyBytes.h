// Bulk copies that keep clear of a slow case of glibc's memcpy.
#pragma once
#include <cstdint>

// memcpy of n bytes, except where glibc's memcpy is slow: it runs about
// twenty times slower when the destination lies a few bytes past a multiple
// of 4 KiB from the source, which happens by chance whenever two arrays are
// copied at offsets given by the data (a frame cut out of a receive buffer,
// a run of points appended to a fused line). Such copies run a plain vector
// loop instead. n 0 touches neither pointer.
void QxCopyBytes(void* dst, const void* src, uint64_t n);
