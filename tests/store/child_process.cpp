/*
 * Runs a test body in a forked child and brings its facts back through a pipe, one line of name,
 * tab and value each. The child sends them once the body has ended. The parent reads to the end of
 * the pipe before it waits, so a long report cannot block both sides.
 */
#include "child_process.h"

#ifndef _WIN32

#include <sys/wait.h>

namespace storetest {

ChildReport runInChild(const std::function<void(Facts&)>& body) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    const pid_t pid = spawn([&] {
        close(channel[0]);
        Facts facts;
        try {
            body(facts);
        } catch (const std::exception& e) {
            // A std::exception becomes a fact and leaves the status at 0 if the write works; other
            // thrown types reach spawn and give 3.
            facts["uncaught"] = e.what();
        }
        std::string text;
        for (const auto& [k, v] : facts) text += k + '\t' + v + '\n';
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(channel[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(4);
            done += static_cast<std::size_t>(n);
        }
    });
    // While the parent holds this end open, the read loop never sees the end of the pipe and would
    // hang.
    close(channel[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(channel[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    ChildReport report;
    report.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = text.find('\n', pos);
        const std::string line = text.substr(pos, end - pos);
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) report.facts[line.substr(0, tab)] = line.substr(tab + 1);
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return report;
}

}  // namespace storetest

#endif  // _WIN32
