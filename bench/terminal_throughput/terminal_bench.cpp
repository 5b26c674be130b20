// `cat` of a large text file from an OpenSSH server on loopback, in a pseudo-terminal, both ways timed
// from the connect to the end of the output:
//   ours:   the program's SSH shell session (connect, host-key check, key login, pty, shell pump) through
//           the command layer, its output going to a channel writer that only counts bytes;
//   theirs: `ssh -tt -c <cipher> … cat <file> > /dev/null`.
// Prints both rates, the cipher and the ratio (ours to theirs), the best of three rounds each.
// Usage: terminal_bench <port> <user> <private key file> <text file> <cipher>  (run.sh sets this up)
#include "commands/catalogue.h"
#include "commands/dispatcher.h"
#include "protector/secret_service_protector.h"
#include "state/app.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Counts only; the message bytes are dropped. The counters are references into BenchHost, so the
// total can still be read once the writer is gone, and the host must outlive every writer it hands
// out.
class CountingWriter final : public ChannelWriter {
public:
    CountingWriter(std::atomic<std::uint64_t>& bytes, std::atomic<bool>& ended, GMainContext* context)
        : m_bytes(bytes)
        , m_ended(ended)
        , m_context(context)
    {
    }

    Result<void> send(std::span<std::uint8_t const> message) override
    {
        // Atomic, because the loop that waits and the side that sends need not be the same thread.
        m_bytes += message.size();
        return {};
    }

    void end() override
    {
        // The flag is set before the wakeup: iterate_until sleeps inside g_main_context_iteration,
        // and once woken it must find the flag already true, or it would go back to sleep.
        m_ended = true;
        g_main_context_wakeup(m_context);
    }

private:
    std::atomic<std::uint64_t>& m_bytes;
    std::atomic<bool>& m_ended;
    GMainContext* m_context;
};

class BenchHost final : public Host {
public:
    explicit BenchHost(GMainContext* context)
        : m_context(context)
    {
    }

    // Keeps the event until take_event asks for it, so one that arrives before anybody waits is
    // not lost. The payload must be valid JSON, since Json::parse throws on anything else.
    void broadcast(std::string_view event, std::string_view payload_json) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back({ std::string(event), Json::parse(payload_json) });
        }
        // Outside the locked block, so that a woken take_event does not run straight into a held
        // mutex.
        g_main_context_wakeup(m_context);
    }

    Result<std::unique_ptr<ChannelWriter>> open_channel(std::string_view, std::uint32_t) override
    {
        // Both values start afresh with each channel, which allows one channel at a time. Until
        // this runs, `ended` is still true from the round before, so the channel has to be open
        // before ours() waits for the end.
        bytes = 0;
        ended = false;
        return std::make_unique<CountingWriter>(bytes, ended, m_context);
    }

    std::shared_ptr<HostWindow> calling_window(std::string_view) override { return nullptr; }

    // The first event so far that passes `match`, removed; none yet: null.
    std::optional<std::pair<std::string, Json>> take_event(auto const& match)
    {
        // Held while `match` runs, so `match` must not call back into broadcast or take_event: the
        // mutex is not recursive. Events that do not match stay in the list in their order.
        std::lock_guard lock(m_mutex);
        for (auto it = m_events.begin(); it != m_events.end(); ++it) {
            if (match(it->first, it->second)) {
                // Moved out before the erase, which destroys the element and makes the iterator
                // invalid.
                auto found = std::move(*it);
                m_events.erase(it);
                return found;
            }
        }
        return std::nullopt;
    }

    std::atomic<std::uint64_t> bytes = 0;
    std::atomic<bool> ended = false;

private:
    GMainContext* m_context;
    std::mutex m_mutex;
    std::vector<std::pair<std::string, Json>> m_events;
};

// Being noreturn, it lets callers go on as if the checked condition held; main dereferences `app`
// right after such a check.
[[noreturn]] void fail(std::string const& what)
{
    std::fprintf(stderr, "terminal_bench: %s\n", what.c_str());
    std::exit(1);
}

// Makes blocking calls out of the app's asynchronous commands by running the main context on the
// calling thread until the awaited answer or event is there.
struct Bench {
    App& app;
    BenchHost& host;
    GMainContext* context;

    Json call(std::string const& name, Json args)
    {
        std::optional<CommandReply> reply;
        dispatch_command(app,
            CommandCall(name, std::move(args), "main",
                Responder([&](CommandReply r) { reply.emplace(std::move(r)); }, context)));
        // The responder's lambda writes to the local `reply` by reference, so this function may
        // not return before the answer has come. Each iteration may handle some other source,
        // hence the loop.
        while (!reply)
            g_main_context_iteration(context, TRUE);
        if (!reply->ok())
            fail(name + ": " + reply->error().dump());
        return Json::parse(reply->json_text());
    }

    // `done` is checked before the first iteration, so a condition that already holds never
    // blocks. Whatever makes it true later must run on this context or wake it.
    void iterate_until(auto const& done)
    {
        while (!done())
            g_main_context_iteration(context, TRUE);
    }

    // One shell session that runs `cat` and ends with it; seconds from the open to the end of output.
    double ours(std::string const& connection_id, std::string const& file, int round)
    {
        // An id of its own for each round keeps late events apart: a state change of bench-0 that
        // arrives during the second round does not match bench-1.
        std::string const session_id = "bench-" + std::to_string(round);
        auto const started = Clock::now();
        call("ssh_open",
            { { "sessionId", session_id }, { "connectionId", connection_id }, { "login", nullptr },
                { "cols", 120 }, { "rows", 40 }, { "onData", "__CHANNEL__:1" } });
        auto const ours_event = [&](std::string const& event, Json const& payload) {
            return (event == "ssh://hostkey" || event == "session://state")
                && payload.value("sessionId", "") == session_id;
        };
        std::optional<std::pair<std::string, Json>> event;
        // The assignment inside the condition keeps the event that ended the wait for the checks
        // below.
        iterate_until([&] { return (event = host.take_event(ours_event)).has_value(); });
        // The host-key question is optional: when the first event is already a state, there is
        // nothing to answer. After an answer, the next matching event has to be the state.
        if (event->first == "ssh://hostkey") {
            call("ssh_hostkey_answer", { { "sessionId", session_id }, { "accept", true } });
            iterate_until([&] { return (event = host.take_event(ours_event)).has_value(); });
        }
        // Only the first state event counts, and anything but "connected" ends the benchmark. A
        // second host-key event fails here too if it carries no "state", as the default is an
        // empty string.
        if (event->second.value("state", "") != "connected")
            fail("the session did not connect: " + event->second.dump());
        // `exec` replaces the shell with cat, so the session ends with the file. Under a plain
        // `cat` the shell would stay at its prompt and the wait below would not finish.
        call("term_write", { { "sessionId", session_id }, { "data", "exec cat '" + file + "'\n" } });
        iterate_until([&] { return host.ended.load(); });
        return std::chrono::duration<double>(Clock::now() - started).count();
    }
};

double theirs(char const* port, char const* user, char const* key, char const* file, char const* cipher)
{
    // Built before the fork, so the child only has to redirect its descriptors and call exec.
    std::string const target = std::string(user) + "@127.0.0.1";
    auto const started = Clock::now();
    pid_t const pid = fork();
    if (pid == 0) {
        // Opened for reading and writing because it serves as both input and output. Standard
        // error is left alone, so ssh's own messages stay visible.
        int const null = ::open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        // `-F /dev/null` keeps the user's ssh configuration from changing the run, BatchMode turns
        // a prompt into a failure, and `-tt` forces the pty although standard input is no
        // terminal.
        execlp("ssh", "ssh", "-tt", "-F", "/dev/null", "-c", cipher, "-o", "Compression=no", "-o",
            "BatchMode=yes", "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o",
            "LogLevel=ERROR", "-i", key, "-p", port, target.c_str(), "cat", file,
            static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit leaves the stdio buffers and exit handlers copied
        // from the parent alone, and status 127 makes the parent's check fail.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // ssh passes on the exit status of the remote command, so a cat that fails is caught here as
    // well.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("ssh failed");
    return std::chrono::duration<double>(Clock::now() - started).count();
}

std::string read_file(char const* path)
{
    // The stream buffer iterator skips no whitespace, so the key's line breaks survive. A file
    // that cannot be opened gives an empty string.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
        fail("usage: terminal_bench <port> <user> <key file> <text file> <cipher>");
    char const* port = argv[1];
    char const* user = argv[2];
    char const* key = argv[3];
    char const* file = argv[4];
    char const* cipher = argv[5];
    double const mib = static_cast<double>(std::filesystem::file_size(file)) / (1024.0 * 1024.0);

    GMainContext* context = g_main_context_default();
    // This thread owns the context for the whole run, so no other thread can dispatch its sources
    // between two calls.
    g_main_context_acquire(context);
    // A writable array, because mkdtemp replaces the X characters in place; afterwards it holds
    // the real path.
    char folder[] = "/tmp/terminal-bench-XXXXXX";
    if (!mkdtemp(folder))
        fail("no temporary folder");
    BenchHost host(context);
    SecretServiceProtector protector;
    auto app = App::create(host, protector, folder, build_command_table(), context);
    if (!app)
        fail(core_error_text(app.error()));
    Bench bench { **app, host, context };
    bench.call("vault_setup", { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
    // The records build on each other: the tenant's id goes into the credential, and both ids go
    // into the connection that ours() opens.
    auto const tenant = bench.call("tenant_save", { { "tenant", { { "id", "" }, { "name", "T" } } } })["id"];
    auto const credential = bench.call("credential_save",
        { { "credential",
              { { "id", "" }, { "tenantId", tenant }, { "name", "C" }, { "username", user },
                  { "kind", "key" } } },
            { "secret", read_file(key) }, { "passphrase", nullptr } })["id"];
    auto const connection = bench.call("connection_save",
        { { "connection",
            { { "id", "" }, { "tenantId", tenant }, { "name", "Bench" }, { "protocol", "ssh" },
                { "host", "127.0.0.1" }, { "port", std::atoi(port) }, { "credentialId", credential },
                { "settings", Json::object() } } } })["id"];

    // Far above any real time, so the first round always replaces it.
    double best_ours = 1e9;
    double best_theirs = 1e9;
    std::uint64_t ours_bytes = 0;
    for (int round = 0; round < 3; ++round) {
        best_ours = std::min(best_ours, bench.ours(connection, file, round));
        // Read before the next round opens a channel and sets the count back to zero. Only the
        // last round's count reaches the check below.
        ours_bytes = host.bytes;
        best_theirs = std::min(best_theirs, theirs(port, user, key, file, cipher));
    }
    // The pty output is normally larger than the file: the terminal turns each line feed into two
    // bytes, and prompt and echo are added. So only a smaller count is an error.
    if (ours_bytes < std::filesystem::file_size(file))
        fail("the session carried less than the file: " + std::to_string(ours_bytes) + " bytes");
    double const ours_rate = mib / best_ours;
    double const theirs_rate = mib / best_theirs;
    std::printf("cipher %s, %.0f MiB of text through a pty\n", cipher, mib);
    std::printf("ours   (shell session, counting writer): %7.1f MiB/s (%.2f s)\n", ours_rate, best_ours);
    std::printf("theirs (ssh -tt ... cat > /dev/null):    %7.1f MiB/s (%.2f s)\n", theirs_rate, best_theirs);
    // With 200 MiB in 4 s against 2.5 s the rates are 50 and 80 MiB/s, a ratio of 0.63 (rounded).
    // The target is only printed and does not change the exit status.
    std::printf("ratio ours/theirs: %.2f (target at least 0.80)\n", ours_rate / theirs_rate);
    // The app goes first, while the folder it was created on and the host and protector it refers
    // to still exist.
    app->reset();
    std::filesystem::remove_all(folder);
    return 0;
}
