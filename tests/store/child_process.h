#pragma once
// Forked children for store tests that need another process, or a process whose limits and
// powers differ from the test program's (store_tests has no Qt and no threads, so fork is safe).

#ifndef _WIN32

#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>

namespace storetest {

// Runs `body` in a child that never returns into the test framework: it ends with status 0,
// or 3 when `body` throws.
template <class F>
pid_t spawn(F body) {
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            body();
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    return pid;
}

// What a child found out, by name ("error", "size after", ...), for the parent to check.
using Facts = std::map<std::string, std::string>;

struct ChildReport {
    int exitStatus = -1;  // -1 when the child did not exit normally
    Facts facts;
};

// Runs `body` in a child, waits for it and returns the facts it noted. Values must not hold
// a line break.
ChildReport runInChild(const std::function<void(Facts&)>& body);

}  // namespace storetest

#endif  // _WIN32
