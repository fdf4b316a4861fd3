// Runs a piece of a test in a forked child, so that a hang or a kill cannot take the test
// runner with it.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tov::test {

// The child's exit status; -1 when it had not ended within the limit (it is killed), -2 when it
// could not be started, -3 when it ended by a signal.
template <class Body>
int RunInChild(Body body, std::chrono::milliseconds limit) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    if (child < 0) return -2;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

}  // namespace tov::test
