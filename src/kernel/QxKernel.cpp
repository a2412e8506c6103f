/*
 * Keeps an atomic count of starts; Close lowers it by compare-and-swap so that it never drops
 * below zero.
 */
#include "kernel/QxKernel.h"

#include <atomic>

namespace {
std::atomic<int> g_initCount{0};
}

int QxKernel::Init(int) {
    g_initCount.fetch_add(1);
    return 0;
}

void QxKernel::Close() {
    int n = g_initCount.load();
    while (n > 0 && !g_initCount.compare_exchange_weak(n, n - 1)) {
    }
}

int QxKernel::GetInitCount() { return g_initCount.load(); }
