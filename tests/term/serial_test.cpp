/*
 * Drives serial sessions of the harness over a pty pair: requests go in through the harness's IPC,
 * the session holds one end, and the test plays the device on the other. Line settings are read
 * from outside with stty, while states and output come from the lines the harness has sent. Where
 * a later state matters, the test first notes how many lines have been collected and passes that
 * index to state(), so an older event can't be taken for the new one.
 */
#include "term_harness.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <unistd.h>

namespace {

using row_label::PrintTo;

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::optional<std::string> run(std::string const& command)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return std::nullopt;
    std::string out;
    char chunk[4096];
    while (auto const n = fread(chunk, 1, sizeof chunk, pipe))
        out.append(chunk, n);
    if (pclose(pipe) != 0)
        return std::nullopt;
    return out;
}

// The number in onData comes back in the "channel" field of output lines, where term.output looks
// for it, so sessions opened in one test take different numbers.
Json open_args(std::string const& session_id, std::string const& connection_id, int channel)
{
    return Json { { "sessionId", session_id }, { "connectionId", connection_id }, { "login", nullptr },
        { "cols", 80 }, { "rows", 24 }, { "onData", "__CHANNEL__:" + std::to_string(channel) } };
}

// The words of `stty -a` for the line, split at blanks and semicolons.
std::vector<std::string> line_settings(fs::path const& device)
{
    auto const shown = run("stty -F " + device.string() + " -a");
    EXPECT_TRUE(shown) << "stty failed";
    std::vector<std::string> words;
    std::string word;
    for (char c : shown.value_or("")) {
        if (c == ' ' || c == ';' || c == '\n') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// Compares whole words, so "ixon" isn't found in "-ixon".
bool has(std::vector<std::string> const& words, std::string const& word)
{
    return std::ranges::find(words, word) != words.end();
}

// The CPU time the harness has used so far, in clock ticks; -1 when it cannot be read.
long harness_cpu_ticks(pid_t harness)
{
    std::ifstream stat("/proc/" + std::to_string(harness) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // The command name stands in parentheses and may hold blanks and parentheses itself, so the
    // fields are counted from the last one.
    auto const close_paren = text.rfind(')');
    if (close_paren == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close_paren + 2));
    std::string field;
    std::vector<std::string> fields;
    while (rest >> field)
        fields.push_back(field);
    if (fields.size() <= 12)
        return -1;
    // The split starts at the third field of the stat line, so indexes 11 and 12 are fields 14 and
    // 15, the user and the system time.
    return std::stol(fields[11]) + std::stol(fields[12]);
}

// A pty pair made by socat: the session opens ttyV0, the test plays the device on ttyV1.
class SerialLine : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(socat->running()) << socat->log(); }

    std::string connection(std::string const& host, Json settings = Json::object())
    {
        return term.connection("serial", host, nullptr, settings);
    }

    // The device end, opened by the test.
    int device()
    {
        // Opened at first use and then kept, so a test's reads and writes share one descriptor.
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
        if (m_device < 0)
            m_device = open((dir.path() / "ttyV1").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(m_device, 0);
        return m_device;
    }

    // Returns fewer bytes after 20 s of silence or a failed read, and more when the last read
    // brings extra ones, so comparing the result catches both loss and surplus. The time limit
    // starts again with each read.
    std::string read_device(std::size_t count)
    {
        std::string got;
        while (got.size() < count) {
            pollfd entry { device(), POLLIN, 0 };
            if (poll(&entry, 1, 20'000) != 1)
                break;
            char chunk[256];
            auto const n = ::read(device(), chunk, sizeof chunk);
            if (n <= 0)
                break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }

    void TearDown() override
    {
        if (m_device >= 0)
            close(m_device);
    }

    // Declared first because socat and port take their paths from it. Members are destroyed in
    // reverse order, so the harness is gone before socat, and the directory outlives both.
    TempDir dir;
    std::optional<ChildProcess> socat { std::in_place,
        std::vector<std::string> { "socat", "-d", "-d",
            "pty,raw,echo=0,link=" + (dir.path() / "ttyV0").string(),
            "pty,raw,echo=0,link=" + (dir.path() / "ttyV1").string() },
        ChildProcess::ReadyText { "starting data transfer loop" } };
    TermHarness term;
    fs::path port = dir.path() / "ttyV0";

private:
    int m_device = -1;
};

TEST_F(SerialLine, OpensWithTheLineSettingsAndCarriesBytesBothWays)
{
    auto const id = connection(" " + port.string() + " ",
        Json { { "baudRate", "115200" }, { "dataBits", "7" }, { "parity", "even" }, { "stopBits", "2" },
            { "flowControl", "hardware" } });
    ASSERT_TRUE(term.ipc.call("serial_open", open_args("s", id, 3)).is_null());
    EXPECT_EQ(term.state("s")["state"], "connected");
    // A pty keeps cs8 and no parity whatever it is told; data bits and parity are checked on the
    // termios values in the unit tests.
    auto const words = line_settings(port);
    // The first three words come from the connection's settings, and hardware flow control leaves
    // XON/XOFF off. The others stand for raw mode, ignored modem lines and an enabled receiver.
    for (auto const* expected :
        { "115200", "cstopb", "crtscts", "-ixon", "-ixoff", "-icanon", "-echo", "-opost", "clocal", "cread" })
        EXPECT_TRUE(has(words, expected)) << expected;

    ASSERT_EQ(::write(device(), "login: ", 7), 7);
    EXPECT_TRUE(term.wait_output(3, "login: ")) << term.output(3);
    term.write("s", "admin\r");
    EXPECT_EQ(read_device(6), "admin\r");
    // A resize changes nothing on a serial line.
    term.ipc.call("term_resize", Json { { "sessionId", "s" }, { "cols", 10 }, { "rows", 10 } });
    term.write("s", "ä");
    // The letter is two bytes in UTF-8. Bytes sent by the resize would arrive ahead of them and
    // fail the comparison.
    EXPECT_EQ(read_device(2), "\xC3\xA4");

    // The port is exclusive, also for the same program.
    auto const again = term.ipc.call("serial_open", open_args("s2", id, 4));
    // A refused call replies with the message as plain text where a successful one replies null.
    // Error 16 is EBUSY, and the name appears without the blanks that the connection has around
    // it.
    EXPECT_EQ(
        again, port.string() + " kann nicht geöffnet werden: Gerät oder Ressource belegt (os error 16)");

    auto const from = term.ipc.other_lines().size();
    term.ipc.call("term_close", Json { { "sessionId", "s" } });
    EXPECT_EQ(term.state("s", from)["state"], "disconnected");
}

struct SettingsCase {
    char const* label;
    Json settings;
    std::vector<char const*> words;
};

class SerialSettings : public SerialLine, public testing::WithParamInterface<SettingsCase> { };

TEST_P(SerialSettings, OpenWithTheDefaultsForWhatIsUnknown)
{
    auto const id = connection(port.string(), GetParam().settings);
    ASSERT_TRUE(term.ipc.call("serial_open", open_args("d", id, 5)).is_null());
    auto const words = line_settings(port);
    for (auto const* expected : GetParam().words)
        EXPECT_TRUE(has(words, expected)) << expected;
    term.ipc.call("term_close", Json { { "sessionId", "d" } });
}

// Unknown values fall back one by one: "out_of_range" keeps its valid rate of 19200 and gets 8
// data bits, no parity, one stop bit and no flow control for the rest. The case with 5 data bits
// and odd parity lists neither, as a pty doesn't show them.
INSTANTIATE_TEST_SUITE_P(All, SerialSettings,
    testing::Values(
        SettingsCase { "none", Json::object(), { "9600", "cs8", "-parenb", "-cstopb", "-crtscts", "-ixon" } },
        SettingsCase { "out_of_range",
            Json { { "baudRate", 19200 }, { "dataBits", "9" }, { "parity", "mark" }, { "stopBits", "1.5" },
                { "flowControl", "rts" } },
            { "19200", "cs8", "-parenb", "-cstopb", "-crtscts", "-ixon" } },
        SettingsCase { "odd_software",
            Json {
                { "dataBits", 5 }, { "parity", "odd" }, { "stopBits", "3" }, { "flowControl", "software" } },
            { "-cstopb", "ixon", "ixoff", "start", "^Q", "stop", "^S" } },
        SettingsCase {
            "rate_as_text", Json { { "baudRate", "57600" }, { "stopBits", 2 } }, { "57600", "cstopb" } }),
    [](auto const& info) { return std::string(info.param.label); });

// A device that sends XOFF holds a paste back; the session waits instead of ending, and the whole
// paste arrives after XON.
TEST_F(SerialLine, APasteHeldBackByXoffIsWrittenAfterXon)
{
    auto const id = connection(port.string(), Json { { "flowControl", "software" } });
    ASSERT_TRUE(term.ipc.call("serial_open", open_args("f", id, 8)).is_null());
    ASSERT_EQ(term.state("f")["state"], "connected");
    // The marker comes after XOFF, so once the view has it the port has stopped its output.
    ASSERT_EQ(::write(device(), "\x13!", 2), 2);
    ASSERT_TRUE(term.wait_output(8, "!"));
    std::string paste;
    // Numbered lines make a lost or swapped piece visible in the comparison. The total of at least
    // 200,000 bytes is more than the pty buffers, so part of it has to wait in the session.
    for (int line = 0; paste.size() < 200'000; ++line)
        paste += "interface Gi0/" + std::to_string(line) + "\r";
    auto const from = term.ipc.other_lines().size();
    // This has to return while the port is stopped, since XON is sent only afterwards.
    term.write("f", paste);
    ASSERT_EQ(::write(device(), "\x11", 1), 1);
    EXPECT_EQ(read_device(paste.size()), paste);
    for (auto it = term.ipc.other_lines().begin() + static_cast<std::ptrdiff_t>(from);
         it != term.ipc.other_lines().end(); ++it)
        EXPECT_NE(it->value("event", ""), "session://state") << it->dump();
    term.ipc.call("term_close", Json { { "sessionId", "f" } });
    EXPECT_EQ(term.state("f", from)["state"], "disconnected");
}

// The peer of the pty goes away: one "error", no spinning reader, then "disconnected" after a key.
TEST_F(SerialLine, AHangUpEndsTheReaderAndTheNextKeyTheSession)
{
    auto const id = connection(port.string());
    ASSERT_TRUE(term.ipc.call("serial_open", open_args("h", id, 6)).is_null());
    ASSERT_EQ(term.state("h")["state"], "connected");
    auto const from = term.ipc.other_lines().size();
    socat->stop();
    EXPECT_EQ(term.state("h", from).dump(),
        R"j({"sessionId":"h","state":"error","message":"Schnittstelle getrennt: Ein-/Ausgabefehler des Geräts (os error 5)"})j");

    // An idle window: a reader that took "0 bytes" as "go on" would burn a whole core here.
    auto const before = harness_cpu_ticks(term.ipc.pid());
    ASSERT_GE(before, 0);
    (void)term.ipc.wait_for([](Json const&) { return false; }, 2s);
    auto const used = harness_cpu_ticks(term.ipc.pid()) - before;
    // The condition of the wait above is never met, so it lasts the full 2 s. At 100 ticks per
    // second the limit is 10 ticks, while a spinning reader would use about 200.
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 10) << "ticks in 2 s idle: " << used;

    // Counted again here, or state() would return the earlier error instead of the answer to the
    // key.
    auto const after_error = term.ipc.other_lines().size();
    term.write("h", "x");
    EXPECT_EQ(term.state("h", after_error)["state"], "disconnected");
}

TEST_F(SerialLine, RefusesWhatIsNoTerminalAnEmptyNameAndRateZero)
{
    auto const plain = dir.path() / "plain";
    std::ofstream(plain) << "keine Schnittstelle";
    struct Row {
        std::string host;
        Json settings;
        std::string reply;
    };
    // "null" fails with error 25 and not 2, so a bare name is looked up in /dev, yet the message
    // shows it as entered. Rate "0" is refused with error 22 rather than replaced by the default.
    std::vector<Row> const rows {
        { "   ", Json::object(), "Keine Schnittstelle (z. B. /dev/ttyUSB0) eingetragen." },
        { plain.string(), Json::object(),
            plain.string()
                + " kann nicht geöffnet werden: Kein passendes Gerät für diesen Vorgang (os error 25)" },
        { "null", Json::object(),
            "null kann nicht geöffnet werden: Kein passendes Gerät für diesen Vorgang (os error 25)" },
        { "ttyKeineSolche", Json::object(),
            "ttyKeineSolche kann nicht geöffnet werden: Datei oder Ordner nicht gefunden (os error 2)" },
        { port.string(), Json { { "baudRate", "0" } },
            port.string() + " kann nicht geöffnet werden: Ungültiges Argument (os error 22)" },
    };
    int channel = 20;
    for (auto const& row : rows) {
        auto const id = connection(row.host, row.settings);
        EXPECT_EQ(
            term.ipc.call("serial_open", open_args("x" + std::to_string(channel), id, channel)), row.reply);
        ++channel;
    }
    // A refused port stays usable: nothing held it.
    auto const id = connection(port.string());
    // The last row named this same port. A descriptor left open by the refusal would make this
    // open fail as busy, since ports are opened exclusively.
    EXPECT_TRUE(term.ipc.call("serial_open", open_args("ok", id, 30)).is_null());
}

} // namespace
