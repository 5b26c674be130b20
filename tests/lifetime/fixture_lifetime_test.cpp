// A test process killed with SIGKILL while its peers run leaves none of them behind: this test runs
// the hidden one below as a process of its own, kills it once its peers are up, and waits for each of
// the processes that were below it to end.
#include "ssh_harness.h"

#include "fixtures/process_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char const* report_variable = "VANTOREL_LIFETIME_REPORT";

// Every process below pid now, with its name.
std::map<pid_t, std::string> processes_below(pid_t pid)
{
    std::map<pid_t, std::string> found;
    for (auto const process : descendants(pid)) {
        std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
        std::getline(comm, found[process]);
    }
    return found;
}

std::size_t count_named(std::map<pid_t, std::string> const& processes, std::string const& name)
{
    return static_cast<std::size_t>(
        std::ranges::count_if(processes, [&](auto const& process) { return process.second == name; }));
}

} // namespace

// Run only by the test below: starts the kinds of peer the tests start, one of them with a live SSH
// session (sshd runs it in a session of its own) and one that leaves a process behind in a session
// of its own, then writes "pid name" of every process below it to the report and waits to be killed.
TEST(FixtureLifetime, DISABLED_PeersOfAKilledTest)
{
    char const* report = std::getenv(report_variable);
    ASSERT_NE(report, nullptr) << "run by FixtureLifetime.NothingOutlivesATestKilledWithSigkill";
    FixtureDir dir;
    Sshd sshd(dir.path());
    ASSERT_TRUE(sshd.running());
    std::ofstream(dir.path() / "client") << sshd.client_key();
    chmod((dir.path() / "client").c_str(), 0600);
    ChildProcess client(
        { "ssh", "-F", "/dev/null", "-i", (dir.path() / "client").string(), "-p", std::to_string(sshd.port()),
            "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
            "-o", "IdentitiesOnly=yes", "-o", "LogLevel=ERROR",
            std::string(getpwuid(getuid())->pw_name) + "@127.0.0.1", "echo in; sleep 600" },
        ChildProcess::LogFile { dir.path() / "client.log" });
    ChildProcess escaping({ "sh", "-c", "(setsid sleep 600 &); echo started; sleep 600" },
        ChildProcess::LogFile { dir.path() / "escaping.log" });
    IpcProcess ipc { dir.path() / "data" };
    ASSERT_TRUE(ipc.call("vault_status").is_object());
    // Up once the remote command has printed and its three sleeps run: each line is printed before its
    // shell starts the sleep after it.
    auto const deadline = std::chrono::steady_clock::now() + 60s;
    auto const said = [&](std::string const& log, std::string const& text) {
        std::ifstream in(dir.path() / log);
        return std::string(std::istreambuf_iterator<char>(in), {}).find(text) != std::string::npos;
    };
    while (!(said("client.log", "in\n") && said("escaping.log", "started\n")
        && count_named(processes_below(getpid()), "sleep") >= 3)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the peers did not start";
        // Nothing to wait on but the logs' growth and the process tree.
        std::this_thread::sleep_for(50ms);
    }
    {
        std::ofstream out(std::string(report) + ".part");
        for (auto const& [pid, name] : processes_below(getpid()))
            out << pid << ' ' << name << '\n';
    }
    fs::rename(std::string(report) + ".part", report);
    pause();
}

TEST(FixtureLifetime, NothingOutlivesATestKilledWithSigkill)
{
    TempDir dir;
    auto const report = dir.path() / "report";
    auto const log = dir.path() / "child.log";
    std::string const self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args { self, "--gtest_also_run_disabled_tests",
        "--gtest_filter=FixtureLifetime.DISABLED_PeersOfAKilledTest" };
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::string const variable = std::string(report_variable) + "=" + report.string();
    // The child's folders go below this test's own, which removes them.
    fs::create_directory(dir.path() / "tmp");
    std::string const temporary = "TMPDIR=" + (dir.path() / "tmp").string();
    int const out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Started here rather than as a ChildProcess, whose supervisor would clean up after it: what is
    // tested is that its own fixtures do.
    pid_t const parent = getpid();
    pid_t const child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        putenv(const_cast<char*>(variable.c_str()));
        putenv(const_cast<char*>(temporary.c_str()));
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out);
    ASSERT_GT(child, 0);
    int const child_ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    // The report appears at once, by a rename, when the peers are up; the child's end is the other
    // signal worth waking for.
    auto const deadline = std::chrono::steady_clock::now() + 90s;
    while (!fs::exists(report) && std::chrono::steady_clock::now() < deadline) {
        pollfd entry { child_ended, POLLIN, 0 };
        if (poll(&entry, 1, 50) > 0)
            break;
    }
    auto const child_log = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    if (!fs::exists(report)) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(child_ended);
        FAIL() << "the child test did not start its peers:\n" << child_log();
    }

    std::map<pid_t, std::string> below;
    std::map<pid_t, int> watched;
    std::ifstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        auto const pid = static_cast<pid_t>(std::stoi(line));
        below[pid] = line.substr(line.find(' ') + 1);
        // Opened while the child still runs, so that no reused pid is watched.
        watched[pid] = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(child_ended);

    // What makes the check worth anything: the child had peers of every kind.
    EXPECT_GE(count_named(below, "vantorel-test-s"), 4u) << "supervisors";
    EXPECT_GE(count_named(below, "sshd"), 2u) << "the listener and the connection's processes";
    EXPECT_GE(count_named(below, "vantorel-ipc"), 1u);
    EXPECT_GE(count_named(below, "sleep"), 3u) << "the remote command, the shell's and the escaped one";

    auto const until = std::chrono::steady_clock::now() + 30s;
    for (auto const& [process, fd] : watched) {
        if (fd < 0)
            continue; // ended before it could be watched
        auto const left
            = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd entry { fd, POLLIN, 0 };
        EXPECT_GT(poll(&entry, 1, static_cast<int>(std::max(left.count(), 0L))), 0)
            << below[process] << " (" << process << ") outlived the killed test";
        close(fd);
    }
}
