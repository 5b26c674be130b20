/*
 * Runs the harness as a child process and exchanges JSON lines with it over two pipes. send_raw
 * numbers a request and writes it; reply calls read_line until the line with that id has turned
 * up, while replies to other requests wait in m_replies and lines without an id collect in
 * m_other. finish closes the input and waits for the exit, and the destructor kills a process that
 * has not been collected. TempDir supplies folders that go with their object.
 */
#include "ipc_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

IpcProcess::IpcProcess(
    std::filesystem::path data_dir, std::filesystem::path working_dir, std::filesystem::path stderr_file)
{
    int in[2];
    int out[2];
    // Close-on-exec leaves the child just its dup2 copies. Were the write end of its own input
    // still open there, it would never see the end of input that finish() relies on.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    // The environment is built before the fork: the child of a threaded process may only exec.
    std::vector<std::string> variables { "VANTOREL_DATA_DIR=" + data_dir.string() };
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with("VANTOREL_DATA_DIR="))
            variables.emplace_back(*entry);
    }
    // The pointers are taken once variables is complete, since a growing vector moves its strings
    // and would leave them dangling.
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    char path[] = VANTOREL_IPC_PATH;
    char* argv[] = { path, nullptr };
    m_pid = fork();
    // Each failed step has its own exit code, which finish() returns: 125 for the error file, 126
    // for the working folder, 127 for the exec. The error file is opened before chdir, so a
    // relative name refers to the test's own folder.
    if (m_pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        if (!stderr_file.empty()) {
            int const err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (err < 0 || dup2(err, STDERR_FILENO) < 0)
                _exit(125);
        }
        if (!working_dir.empty() && chdir(working_dir.c_str()) != 0)
            _exit(126);
        execve(path, argv, envp.data());
        _exit(127);
    }
    // With the child's write end still open here, read_line would get no end of output after the
    // harness exits.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
    // A harness that died must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

IpcProcess::~IpcProcess()
{
    if (m_in >= 0)
        close(m_in);
    // finish() sets m_pid to -1 once it has collected the exit, so a number the system may have
    // given out again is not killed.
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        close(m_out);
}

int IpcProcess::send_raw(std::string const& cmd, std::string const& args_json)
{
    int const id = m_next_id++;
    send_line("{\"id\":" + std::to_string(id) + ",\"cmd\":" + nlohmann::ordered_json(cmd).dump()
        + ",\"args\":" + args_json + "}");
    return id;
}

void IpcProcess::send_line(std::string line)
{
    line += '\n';
    std::size_t done = 0;
    while (done < line.size()) {
        auto const n = write(m_in, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ADD_FAILURE() << "writing to vantorel-ipc failed";
            break;
        }
        done += static_cast<std::size_t>(n);
    }
}

int IpcProcess::send(std::string const& cmd, nlohmann::ordered_json const& args)
{
    return send_raw(cmd, args.dump());
}

// Takes in one line per call and looks in the buffer first. After {"id":1}, a newline and {"ev,
// reply 1 is stored and {"ev waits for the rest. False means the deadline passed or the output
// ended.
bool IpcProcess::read_line(std::chrono::steady_clock::time_point deadline)
{
    while (true) {
        auto const newline = m_buffer.find('\n');
        if (newline != std::string::npos) {
            auto line = nlohmann::ordered_json::parse(m_buffer.substr(0, newline));
            m_buffer.erase(0, newline + 1);
            if (line.contains("id")) {
                auto const id = line["id"].get<int>();
                m_replies[id] = std::move(line);
            } else
                m_other.push_back(std::move(line));
            return true;
        }
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd { m_out, POLLIN, 0 };
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        auto const n = read(m_out, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

nlohmann::ordered_json IpcProcess::reply(int id, std::chrono::milliseconds timeout)
{
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    while (!m_replies.contains(id)) {
        if (!read_line(deadline)) {
            ADD_FAILURE() << "no reply to request " << id;
            return nullptr;
        }
    }
    auto line = std::move(m_replies[id]);
    m_replies.erase(id);
    return line;
}

nlohmann::ordered_json IpcProcess::call(std::string const& cmd, nlohmann::ordered_json const& args)
{
    return call_raw(cmd, args.dump());
}

nlohmann::ordered_json IpcProcess::call_raw(std::string const& cmd, std::string const& args_json)
{
    auto line = reply(send_raw(cmd, args_json));
    // Without a reply the result is null, just like a success without a value; the failure
    // recorded in reply() tells them apart.
    if (!line.is_object())
        return nullptr;
    return line["ok"].get<bool>() ? line["value"] : line["error"];
}

int IpcProcess::finish(std::chrono::milliseconds timeout)
{
    close(m_in);
    m_in = -1;
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    // Reading on keeps the harness from blocking on a full pipe before it exits, and saves its
    // last events for other_lines().
    while (read_line(deadline)) { }
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        usleep(10'000);
    }
    ADD_FAILURE() << "vantorel-ipc did not exit";
    return -1;
}

TempDir::TempDir()
{
    auto pattern = (std::filesystem::temp_directory_path() / "vantorel-ipc-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The overload with an error code is used because an exception leaving a destructor would end
    // the test program.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
