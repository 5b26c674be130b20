#include "fixtures/ipc_process.h"
#include "fixtures/reply.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Memcheck runs the harness some thirty times slower; a derivation of the vault key takes a minute.
constexpr auto reply_time = 300s;

// The reply's value when the call answered ok, else null and a failure naming the call.
Json call(IpcProcess& ipc, std::string const& cmd, Json const& args = Json::object())
{
    SCOPED_TRACE(cmd);
    return ok_value(ipc.reply(ipc.send(cmd, args), reply_time));
}

// Whether a frame memcheck wrote ("at 0x…: f() (/…/build/../core/src/x.cpp:73)") is in a source file
// of this project. The path in the debug information may be another checkout's, when the compiler
// cache built the object there, so the path's tail is looked up in this tree.
bool frame_of_ours(std::string_view frame)
{
    auto const close = frame.rfind(':');
    auto const open = frame.rfind('(', close);
    if (close == std::string_view::npos || open == std::string_view::npos)
        return false;
    auto const path = frame.substr(open + 1, close - open - 1);
    for (std::string_view folder : { "/core/", "/app/", "/platform/" }) {
        auto const at = path.rfind(folder);
        if (at != std::string_view::npos && fs::exists(fs::path(VANTOREL_SOURCE_DIR) / path.substr(at + 1)))
            return true;
    }
    return false;
}

// Memcheck's reports of invalid reads and writes, and of a fault that ended the program, with a frame
// in this project's code; each with its stack as memcheck wrote it.
std::vector<std::string> invalid_accesses_of_ours(fs::path const& log)
{
    std::ifstream in(log);
    std::vector<std::string> found;
    std::string report;
    bool invalid = false;
    bool ours = false;
    auto const end_report = [&] {
        if (invalid && ours)
            found.push_back(report);
        report.clear();
        invalid = ours = false;
    };
    for (std::string line; std::getline(in, line);) {
        // "==1234== Invalid write of size 8", then its frames, then "==1234== " alone.
        auto const mark = line.find("== ");
        auto const text
            = mark == std::string::npos ? std::string_view() : std::string_view(line).substr(mark + 3);
        if (text.empty()) {
            end_report();
            continue;
        }
        if (text.starts_with("Invalid read") || text.starts_with("Invalid write")
            || text.starts_with("Process terminating"))
            invalid = true;
        ours = ours || frame_of_ours(text);
        report += line + "\n";
    }
    end_report();
    return found;
}

// A vault made, locked and unlocked, a credential saved and revealed; stops at the first that fails.
void make_requests(IpcProcess& ipc)
{
    Json const unlock { { "password", "Korrekt-Pferd" }, { "remember", false } };
    for (auto const& [cmd, args] : { std::pair { "vault_setup", unlock }, { "vault_lock", Json::object() },
             { "vault_unlock", unlock } }) {
        call(ipc, cmd, args);
        if (testing::Test::HasFailure())
            return;
    }
    auto const tenant
        = text_at(call(ipc, "tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } }), "/id");
    ASSERT_FALSE(tenant.empty());
    auto const saved = call(ipc, "credential_save",
        Json { { "credential",
                   { { "id", "" }, { "tenantId", tenant }, { "name", "C" }, { "username", "u" },
                       { "kind", "password" } } },
            { "secret", "Geheimes-Passwort" }, { "passphrase", nullptr } });
    ASSERT_EQ(call(ipc, "credential_reveal", Json { { "id", text_at(saved, "/id") } }), "Geheimes-Passwort");
    EXPECT_EQ(ipc.finish(reply_time), 0);
}

} // namespace

// The harness under memcheck answers each request and ends by itself, and memcheck reports no invalid
// read or write, and no fault, in our code.
TEST(Memcheck, HarnessAnswersWithoutAnInvalidAccessOfOurs)
{
#ifdef VANTOREL_SANITIZED
    GTEST_SKIP() << "valgrind cannot run a program built with the sanitizer";
#endif
    ASSERT_STRNE(VANTOREL_VALGRIND, "") << "valgrind is missing (scripts/install-deps.sh installs it)";
    TempDir dir;
    auto const log = dir.path() / "memcheck.log";
    fs::create_directory(dir.path() / "data");
    {
        IpcProcess ipc(dir.path() / "data", {}, dir.path() / "stderr.txt",
            { VANTOREL_VALGRIND, "--tool=memcheck", "--fullpath-after=", "--log-file=" + log.string() });
        make_requests(ipc);
    }
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_NE(text.str().find("ERROR SUMMARY"), std::string::npos) << "memcheck did not finish:\n"
                                                                   << text.str();
    std::string reports;
    for (auto const& report : invalid_accesses_of_ours(log))
        reports += report + "\n";
    EXPECT_TRUE(reports.empty()) << reports;
}
