#include "operations/background_thread.h"

#include <QThread>
#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#endif

namespace ops {

void runInBackground() {
#if defined(Q_OS_WIN)
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(Q_OS_LINUX)
    // Threads have a niceness of their own on Linux: this one goes five steps below the
    // process's main thread (the window's), once; a pool thread used before keeps its level.
    errno = 0;
    const int window = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    const auto self = static_cast<id_t>(::syscall(SYS_gettid));
    const int own = ::getpriority(PRIO_PROCESS, self);
    const int background = std::min(window + 5, 19);
    if (errno == 0 && own < background) ::setpriority(PRIO_PROCESS, self, background);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

}  // namespace ops
