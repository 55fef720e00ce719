#pragma once
#include <cstdio>
#include <cstdlib>

// A property the input broke: libFuzzer keeps the input when the process aborts.
#define FUZZ_CHECK(condition)                                                                                    \
    do {                                                                                                        \
        if (!(condition)) {                                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                 \
            std::abort();                                                                                       \
        }                                                                                                       \
    } while (false)
