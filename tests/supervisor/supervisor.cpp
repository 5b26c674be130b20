// Runs one test peer and makes sure that neither it nor anything it started outlives the test.
//
//     vantorel-test-supervisor <lifeline fd> <program> [arguments…]
//
// The lifeline is this end of a socket pair whose other end only the test holds. The supervisor writes
// the peer's pid on it as one line, then waits; a "k" on it kills the peer at once. When the test ends,
// however it ends (SIGKILL and crashes included), the kernel closes the test's end and the supervisor reads
// end of file. Then, or on SIGTERM, SIGINT or SIGHUP, it asks the peer to end with SIGTERM and gives it 5 s.
// Whenever the peer has ended, every process left below the supervisor is killed: as a child subreaper it
// inherits the ones that left their parents or their process group (sshd's sessions call setsid). It exits as
// the peer did, with its code or by its signal.
#include "fixtures/process_tree.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr auto grace = std::chrono::seconds(5);

// Kills and reaps everything below this process until nothing is left, woken by SIGCHLD on the
// signal descriptor. A process it may not kill (another user's, when not run as root) is left after
// a while rather than holding the test.
void kill_all(int signals)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        for (pid_t const pid : descendants(getpid()))
            kill(pid, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0) { }
        if (waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD)
            return;
        pollfd entry { signals, POLLIN, 0 };
        if (poll(&entry, 1, 100) > 0) {
            signalfd_siginfo info {};
            if (read(signals, &info, sizeof info) < 0) {
                // Nothing to read after all; the next round looks again.
            }
        }
    }
}

[[noreturn]] void exit_like(int status)
{
    if (WIFEXITED(status))
        std::_Exit(WEXITSTATUS(status));
    int const signal = WTERMSIG(status);
    rlimit const no_core { 0, 0 };
    setrlimit(RLIMIT_CORE, &no_core);
    std::signal(signal, SIG_DFL);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
    raise(signal);
    std::_Exit(128 + signal);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <lifeline fd> <program> [arguments…]\n", argv[0]);
        return 2;
    }
    int const lifeline = std::atoi(argv[1]);
    if (lifeline < 3 || fcntl(lifeline, F_SETFD, FD_CLOEXEC) != 0) {
        std::fprintf(stderr, "%s: no lifeline on descriptor %s\n", argv[0], argv[1]);
        return 2;
    }
    prctl(PR_SET_CHILD_SUBREAPER, 1);

    sigset_t handled;
    sigemptyset(&handled);
    for (int const signal : { SIGCHLD, SIGTERM, SIGINT, SIGHUP })
        sigaddset(&handled, signal);
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    int const signals = signalfd(-1, &handled, SFD_CLOEXEC);
    std::signal(SIGPIPE, SIG_IGN);

    pid_t const supervisor = getpid();
    pid_t const peer = fork();
    if (peer < 0) {
        std::perror("fork");
        return 127;
    }
    if (peer == 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        std::signal(SIGPIPE, SIG_DFL);
        // Should the supervisor itself be killed, the peer goes with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != supervisor)
            _exit(127);
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[2], std::strerror(errno));
        _exit(127);
    }
    std::string const line = std::to_string(peer) + "\n";
    if (write(lifeline, line.data(), line.size()) < 0) {
        // The test is gone already.
    }

    int status = 0;
    bool ended = false;
    bool stopping = false;
    bool killed = false;
    auto deadline = std::chrono::steady_clock::time_point::max();
    while (!ended) {
        int wait_ms = -1;
        if (stopping && !killed) {
            auto const left
                = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            wait_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        // Once stopping, the lifeline has done its job (and at its end it would poll ready for ever).
        pollfd watched[2] { { signals, POLLIN, 0 }, { stopping ? -1 : lifeline, POLLIN, 0 } };
        if (poll(watched, 2, wait_ms) == 0) {
            // The grace time is over.
            kill(peer, SIGKILL);
            killed = true;
            continue;
        }
        bool stop = false;
        if (watched[1].revents != 0) {
            char chunk[64];
            auto const got = read(lifeline, chunk, sizeof chunk);
            stop = got <= 0;
            if (got > 0 && std::memchr(chunk, 'k', static_cast<std::size_t>(got))) {
                kill(peer, SIGKILL);
                killed = true;
                stop = true;
            }
        }
        if (watched[0].revents & POLLIN) {
            signalfd_siginfo info {};
            if (read(signals, &info, sizeof info) == sizeof info && info.ssi_signo != SIGCHLD)
                stop = true;
            // Reap what has ended; the peer's end ends the wait, orphans are reaped on the way.
            pid_t pid = 0;
            int child_status = 0;
            while ((pid = waitpid(-1, &child_status, WNOHANG)) > 0) {
                if (pid == peer) {
                    status = child_status;
                    ended = true;
                }
            }
        }
        if (stop && !stopping && !ended) {
            stopping = true;
            kill(peer, SIGTERM);
            // A stopped peer (tests freeze servers) must run to end.
            kill(peer, SIGCONT);
            deadline = std::chrono::steady_clock::now() + grace;
        }
    }
    kill_all(signals);
    exit_like(status);
}
