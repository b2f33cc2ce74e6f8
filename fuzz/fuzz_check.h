#pragma once
// A broken invariant ends the run: libFuzzer keeps the input that did it.

#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

inline void check(bool ok, const char* what, const char* detail = nullptr) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n%s", what, detail ? detail : "");
    std::abort();
}

}  // namespace fuzzcheck
