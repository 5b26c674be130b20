#include "ipc_support.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

using row_label::PrintTo;

constexpr std::string_view password = "Pferd-Batterie-Heftklammer";

struct BrokenLineCase {
    char const* label;
    // The request line; {} marks where the password stands.
    char const* line;
    // The bytes read up to and with the one in error (one past the end for a line cut off).
    std::size_t byte;
};

class HarnessBrokenLine : public testing::TestWithParam<BrokenLineCase> { };

std::string read_text(std::filesystem::path const& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Any four consecutive characters of the password.
bool quotes_the_password(std::string_view text)
{
    for (std::size_t at = 0; at + 4 <= password.size(); ++at) {
        if (text.find(password.substr(at, 4)) != std::string_view::npos)
            return true;
    }
    return false;
}

} // namespace

TEST_P(HarnessBrokenLine, ReportsThePositionAndKindOnly)
{
    auto const& row = GetParam();
    std::string line = row.line;
    line.replace(line.find("{}"), 2, password);
    TempDir dir;
    auto const log = dir.path() / "stderr.txt";
    {
        IpcProcess ipc(dir.path() / "data", {}, log);
        ipc.send_line(line);
        // Lines are handled in order: once this reply is there, the broken line has been dealt with.
        auto const status = ipc.call("vault_status");
        EXPECT_EQ(status["initialized"], false) << status.dump();
        EXPECT_EQ(ipc.finish(), 0);
    }
    std::string const text = read_text(log);
    EXPECT_FALSE(quotes_the_password(text)) << text;
    std::string const prefix = "vantorel-ipc: line ignored: not JSON: ";
    ASSERT_TRUE(text.starts_with(prefix)) << text;
    EXPECT_NE(text.find("at byte " + std::to_string(row.byte) + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("syntax error"), std::string::npos) << "names the kind of error: " << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
}

INSTANTIATE_TEST_SUITE_P(All, HarnessBrokenLine,
    testing::Values(BrokenLineCase { "cut_inside_the_password",
                        R"({"id":1,"cmd":"vault_unlock","args":{"password":"{})", 76 },
        BrokenLineCase {
            "bad_escape_after_it", R"({"id":1,"cmd":"vault_unlock","args":{"password":"{}\q"}})", 77 },
        BrokenLineCase { "control_character_after_it",
            "{\"id\":1,\"cmd\":\"vault_unlock\",\"args\":{\"password\":\"{}\t\"}}", 76 },
        BrokenLineCase {
            "password_unquoted", R"({"id":1,"cmd":"vault_unlock","args":{"password":{}}})", 49 }),
    [](auto const& info) { return std::string(info.param.label); });
