#include "fixtures/base64.h"
#include "fixtures/ipc_process.h"
#include "fixtures/reply.h"
#include "fixtures/row_label.h"
#include "fixtures/unresolvable_host.h"
#include "vnc_servers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using row_label::PrintTo;

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

constexpr char const* auth_failed = "Anmeldung fehlgeschlagen – VNC-Passwort prüfen.";

Bytes decode(std::string const& base64)
{
    auto const bytes = decode_base64(base64);
    return { bytes.begin(), bytes.end() };
}

// The bytes 00 04 give 0x0400, which is 1024. The offset is not checked, so the frame must reach
// to offset + 1.
std::uint16_t u16_at(Bytes const& frame, std::size_t offset)
{
    return static_cast<std::uint16_t>(frame[offset] | (frame[offset + 1] << 8));
}

// The id is captured by value, so the predicate stays valid after the caller's string is gone.
// Lines without an event, such as channel data, don't match.
auto state_of(std::string const& session_id)
{
    return [session_id](Json const& line) {
        return line.value("event", "") == "session://state"
            && member(line, "/payload/sessionId") == session_id;
    };
}

// One harness with an unlocked vault and a project per test; servers are made by each test.
class VncSession : public testing::Test {
protected:
    void SetUp() override
    {
        // A call without a result replies null, so anything else here is an error, and the dump
        // shows its text.
        auto const vault = ipc.call(
            "vault_setup", Json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
        ASSERT_TRUE(vault.is_null()) << vault.dump();
        // The empty id asks for a new entry; the reply carries the id given to it, which
        // credentials and connections then refer to.
        auto const tenant = ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } });
        m_tenant = text_at(tenant, "/id");
        ASSERT_FALSE(m_tenant.empty()) << tenant.dump();
    }

    // Returns the id as Json so that it fits connection(), where null stands for no credential.
    Json credential(std::string const& kind, std::string const& secret)
    {
        auto const saved = ipc.call("credential_save",
            Json { { "credential",
                       { { "id", "" }, { "tenantId", m_tenant }, { "name", "C" }, { "username", "" },
                           { "kind", kind } } },
                { "secret", secret }, { "passphrase", nullptr } });
        return saved["id"];
    }

    std::string connection(Json port, Json credential_id = nullptr, Json settings = Json::object(),
        std::string const& host = "127.0.0.1")
    {
        auto const saved = ipc.call("connection_save",
            Json { { "connection",
                { { "id", "" }, { "tenantId", m_tenant }, { "name", "Bildschirm" }, { "protocol", "vnc" },
                    { "host", host }, { "port", port }, { "credentialId", credential_id },
                    { "settings", settings } } } });
        return saved.value("id", "");
    }

    // Returns the reply as it is: null when the attempt has begun, or an error text when it was
    // refused at once, as for a blank host. The number in "__CHANNEL__:7" comes back as "channel"
    // in the lines that carry this session's frames.
    Json open(std::string const& session_id, std::string const& connection_id, int channel)
    {
        return ipc.call("vnc_open",
            Json { { "sessionId", session_id }, { "connectionId", connection_id }, { "login", nullptr },
                { "onFrame", "__CHANNEL__:" + std::to_string(channel) } });
    }

    // The session's next state event after line index `from`; its index is kept for the next wait.
    Json next_state(std::string const& session_id, std::chrono::milliseconds timeout = 30s)
    {
        // A session id not seen before gets index 0 from the map, so its search starts at the
        // first line.
        auto const line = ipc.wait_for(state_of(session_id), timeout, m_state_from[session_id]);
        auto const& lines = ipc.other_lines();
        // wait_for gives the line but not its index, so the same event is searched again and the
        // index moved past it. Without that, two calls in a row would return the same event. After
        // a timeout nothing matches and the index stays.
        for (std::size_t i = m_state_from[session_id]; i < lines.size(); ++i) {
            if (state_of(session_id)(lines[i])) {
                m_state_from[session_id] = i + 1;
                break;
            }
        }
        return line.is_null() ? Json() : line["payload"];
    }

    // The frames of the channel so far.
    std::vector<Bytes> frames(int channel)
    {
        std::vector<Bytes> found;
        for (auto const& line : ipc.other_lines()) {
            // Lines of the channel without data, such as its end marker, are no frames and are
            // skipped.
            if (line.value("channel", -1) == channel && line.contains("data")) {
                auto const bytes = decode_base64(line["data"].get<std::string>());
                found.emplace_back(bytes.begin(), bytes.end());
            }
        }
        return found;
    }

    // Waits for a frame of the channel that matches.
    std::optional<Bytes> wait_frame(
        int channel, std::function<bool(Bytes const&)> const& match, std::chrono::milliseconds timeout = 30s)
    {
        auto const line = ipc.wait_for(
            [&](Json const& l) {
                // The default -1 keeps lines without a channel out, and match sees decoded bytes.
                // The matchers read f[0], so they count on frames that are not empty.
                return l.value("channel", -1) == channel && l.contains("data")
                    && match(decode(l["data"].get<std::string>()));
            },
            timeout);
        if (line.is_null())
            return std::nullopt;
        return decode(line["data"].get<std::string>());
    }

    // The lines after the replies so far, channel data cut short, for failure messages.
    std::string lines()
    {
        std::string text;
        // A copy of each line, so shortening the data leaves the recorded lines whole for later
        // checks.
        for (auto line : ipc.other_lines()) {
            if (line.contains("data"))
                line["data"] = line["data"].get<std::string>().substr(0, 40);
            text += "\n" + line.dump();
        }
        return text;
    }

    // Expects null, which is also the reply when no session has this id.
    void input(std::string const& session_id, Json events)
    {
        auto const reply = ipc.call("vnc_input", Json { { "sessionId", session_id }, { "events", events } });
        ASSERT_TRUE(reply.is_null()) << reply.dump();
    }

    // Must be declared before ipc, which is built from its path and has to end before the folder
    // is removed.
    TempDir data;
    TempDir dir;
    IpcProcess ipc { data.path() };
    std::string m_tenant;
    // For each session id, the index of the first line not yet searched for a state event.
    std::map<std::string, std::size_t> m_state_from;
};

TEST_F(VncSession, ConnectsSendsTheSizeFirstThenPixelsAndEndsOnClose)
{
    X11vnc server(dir.path());
    ASSERT_TRUE(server.running());
    // Something not black, so the pixels show they came from the screen.
    ASSERT_TRUE(run_on(server.name(), "xsetroot -solid '#ff8000'"));
    auto const id = connection(server.port());
    ASSERT_TRUE(open("s1", id, 7).is_null());
    auto const connected = next_state("s1");
    ASSERT_EQ(connected.value("state", ""), "connected") << connected.dump() << lines();
    // A raw frame holds the width at 5, the height at 7 and the pixels from 9 on. Empty rectangles
    // are passed over, since a pixel is read below.
    auto const raw
        = wait_frame(7, [](Bytes const& f) { return f[0] == 2 && u16_at(f, 5) > 0 && u16_at(f, 7) > 0; });
    ASSERT_TRUE(raw);
    auto const all = frames(7);
    ASSERT_FALSE(all.empty());
    // Kind 1, then 0x0400 and 0x0300: 1024 by 768, the size Xvfb was started with. It must come
    // first, so that the receiver knows the size before any pixels.
    EXPECT_EQ(all.front(), (Bytes { 0x01, 0x00, 0x04, 0x00, 0x03 }));
    // Four bytes per pixel after a head of nine: a 10 by 10 rectangle would make 409 bytes.
    ASSERT_EQ(raw->size(), 9u + std::size_t { u16_at(*raw, 5) } * u16_at(*raw, 7) * 4);
    // The colour #ff8000 set above, as red, green, blue and a full fourth byte.
    EXPECT_EQ((Bytes { (*raw)[9], (*raw)[10], (*raw)[11], (*raw)[12] }), (Bytes { 0xFF, 0x80, 0x00, 0xFF }));

    ASSERT_TRUE(ipc.call("vnc_close", Json { { "sessionId", "s1" } }).is_null());
    auto const end = next_state("s1");
    // An end that was asked for is "disconnected" without a message; failures are "error" with a
    // text.
    EXPECT_EQ(end["state"], "disconnected");
    EXPECT_TRUE(end["message"].is_null());
    // The channel has an end marker of its own besides the state event, and both must come.
    EXPECT_FALSE(ipc.wait_for([](Json const& l) { return l.value("channel", -1) == 7 && l.contains("end"); })
                     .is_null());
    // After its end the id is free: input and close change nothing.
    input("s1", Json::array({ { { "t", "key" }, { "key", 97 }, { "down", true } } }));
    ASSERT_TRUE(ipc.call("vnc_close", Json { { "sessionId", "s1" } }).is_null());
}

// One server setup and the credential used against it. An empty kind means no credential, an empty
// server_password no password file, and end is either "connected" or the message of the expected
// error.
struct SecurityCase {
    char const* label;
    char const* types;
    char const* server_password;
    char const* kind;
    char const* secret;
    char const* end;
};
class VncSecurity : public VncSession, public testing::WithParamInterface<SecurityCase> { };

TEST_P(VncSecurity, TakesOnlyNoneAndVncAuthentication)
{
    auto const& c = GetParam();
    Xvnc server(dir.path(), c.types, c.server_password);
    ASSERT_TRUE(server.running());
    Json credential_id = nullptr;
    if (*c.kind)
        credential_id = credential(c.kind, c.secret);
    auto const id = connection(server.port(), credential_id);
    // Opening succeeds in each row, even with a wrong password, because authentication happens
    // after the reply.
    ASSERT_TRUE(open("s", id, 3).is_null());
    // The first state event must already be the outcome; one for an intermediate step would fail
    // the row.
    auto const first = next_state("s");
    if (std::string_view(c.end) == "connected") {
        EXPECT_EQ(first["state"], "connected") << first.dump();
        return;
    }
    EXPECT_EQ(first["state"], "error");
    EXPECT_EQ(first["message"], c.end);
}

// Where the server offers None, it is taken whatever the order and the credential:
// "vncauth_first_wrong_password" connects although its password is wrong. With VncAuth alone the
// password decides. A server with neither type ends with the same text as a wrong password.
INSTANTIATE_TEST_SUITE_P(All, VncSecurity,
    testing::Values(SecurityCase { "none", "None", "", "", "", "connected" },
        SecurityCase { "vncauth", "VncAuth", "geheim12", "password", "geheim12", "connected" },
        SecurityCase { "wrong_password", "VncAuth", "geheim12", "password", "falsch99", auth_failed },
        SecurityCase { "no_password", "VncAuth", "geheim12", "", "", auth_failed },
        // A key credential's text is never sent as a password.
        SecurityCase { "key_credential", "VncAuth", "geheim12", "key", "geheim12", auth_failed },
        SecurityCase { "none_first", "None,VncAuth", "geheim12", "password", "falsch99", "connected" },
        SecurityCase { "vncauth_first_no_password", "VncAuth,None", "geheim12", "", "", "connected" },
        SecurityCase {
            "vncauth_first_wrong_password", "VncAuth,None", "geheim12", "password", "falsch99", "connected" },
        SecurityCase { "vencrypt_only", "VeNCrypt,TLSNone", "", "", "", auth_failed }),
    [](auto const& info) { return std::string(info.param.label); });

TEST_F(VncSession, ConnectFailuresEndWithTheirTexts)
{
    // A host of blanks counts as none. The refusal is the reply itself, so no session starts.
    auto const blank = connection(5900, nullptr, Json::object(), "   ");
    EXPECT_EQ(open("blank", blank, 1), "Für diese Verbindung ist kein Host eingetragen.");

    // Nothing listens on a port just freed.
    auto const port = free_port();
    ASSERT_TRUE(open("refused", connection(port), 2).is_null());
    auto const refused = next_state("refused");
    EXPECT_EQ(refused["state"], "error");
    // The 111 is Linux's number for a refused connection, so this text holds on Linux.
    EXPECT_EQ(refused["message"],
        "127.0.0.1:" + std::to_string(port) + " ist nicht erreichbar: Verbindung abgelehnt (os error 111)");

    ASSERT_TRUE(
        open("unresolved", connection(5900, nullptr, Json::object(), unresolvable_host), 3).is_null());
    auto const unresolved = next_state("unresolved");
    EXPECT_EQ(unresolved["state"], "error");
    EXPECT_EQ(unresolved["message"], unresolvable_host_text(5900));
    // Checked last, so that a state event wrongly sent for the refused open would have had time to
    // arrive.
    EXPECT_TRUE(ipc.wait_for(state_of("blank"), 100ms).is_null());
}

// A listener whose accept queue is full drops further connection attempts unanswered.
TEST_F(VncSession, AConnectThatHangsEndsAfterFifteenSeconds)
{
    int const listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Port 0 lets the kernel choose a free port, which getsockname reads back below.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Linux still queues a connection with a backlog of 0, so the fillers below are needed to fill
    // the queue.
    ASSERT_EQ(listen(listener, 0), 0);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because the connects that find the queue full get no answer and would hang
        // the test itself. The sockets stay open until the end to keep the queue full.
        int const fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    auto const port = ntohs(address.sin_port);
    auto const started = std::chrono::steady_clock::now();
    ASSERT_TRUE(open("hang", connection(port), 1).is_null());
    // Longer than the 45 seconds allowed below, so a late end is still received and then fails on
    // its duration.
    auto const end = next_state("hang", 60s);
    auto const took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(
        end["message"], "Zeitüberschreitung beim Verbinden mit 127.0.0.1:" + std::to_string(port) + ".");
    // Without the deadline the connect hangs for ever; a busy machine only adds seconds to it.
    EXPECT_GE(took, 14s);
    EXPECT_LT(took, 45s);
    for (int fd : fillers)
        close(fd);
    close(listener);
}

TEST_F(VncSession, CopyRectMovesWithoutARawCopyAfterIt)
{
    Xvnc server(dir.path(), "None");
    ASSERT_TRUE(server.running());
    ChildProcess xterm(
        // One line at a time without jump scrolling: each scroll is a copy of the screen a line up.
        { "xterm", "+j", "-geometry", "80x40+0+0", "-e", "sh", "-c",
            "while true; do echo scrolled; sleep 0.05; done" },
        ChildProcess::LogFile { dir.path() / "xterm.log", server.name() });
    ASSERT_TRUE(open("s", connection(server.port()), 5).is_null());
    ASSERT_EQ(next_state("s")["state"], "connected");
    ASSERT_TRUE(wait_frame(5, [](Bytes const& f) { return f[0] == 3; }));
    // A few more frames, so that what follows a copy is seen too.
    auto const seen = frames(5).size();
    // Channel lines are numbered by "index". With 5 frames seen, this waits for a line with index
    // 26 or higher.
    ASSERT_FALSE(ipc.wait_for([&](Json const& l) {
                        return l.value("channel", -1) == 5
                            && l.value("index", 0) > static_cast<int>(seen) + 20;
                    })
                     .is_null());
    auto const all = frames(5);
    std::size_t copies = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i][0] != 3)
            continue;
        ++copies;
        // The kind, eight bytes for the rectangle as in a raw frame, and four more.
        ASSERT_EQ(all[i].size(), 13u);
        // The last frame has no successor to compare with.
        if (i + 1 == all.size())
            break;
        auto const& next = all[i + 1];
        // The kind is tested first because a size frame has just five bytes and could not be
        // compared up to the ninth.
        bool const same_rect
            = next[0] == 2 && std::equal(next.begin() + 1, next.begin() + 9, all[i].begin() + 1);
        EXPECT_FALSE(same_rect) << "a raw copy of the moved rectangle follows copy " << i;
    }
    EXPECT_GT(copies, 0u);
}

TEST_F(VncSession, ADesktopSizeChangeSendsTheNewSize)
{
    Xvnc server(dir.path(), "None");
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(open("s", connection(server.port()), 4).is_null());
    ASSERT_EQ(next_state("s")["state"], "connected");
    // Waiting for pixels makes sure the first size has been dealt with before the desktop changes.
    ASSERT_TRUE(wait_frame(4, [](Bytes const& f) { return f[0] == 2; }));
    ASSERT_TRUE(run_on(server.name(), "xrandr -s 800x600"));
    // 0x0320 is 800 and 0x0258 is 600, each with the low byte first.
    EXPECT_TRUE(wait_frame(4, [](Bytes const& f) { return f == Bytes { 0x01, 0x20, 0x03, 0x58, 0x02 }; }));
}

// Turns the lines "X=100" and "Y=100" into "100,100". A failed command or other output gives an
// empty string, which equals no expected position.
std::string pointer_position(std::string const& display)
{
    auto const out = run_on(display, "xdotool getmouselocation --shell");
    if (!out)
        return "";
    auto const x = out->find("X=");
    auto const y = out->find("Y=");
    if (x == std::string::npos || y == std::string::npos)
        return "";
    // The length runs from behind "X=" to the end of the line: with X at 0 and the newline at 5 it
    // is 5 - 0 - 2 = 3, the text "100".
    return out->substr(x + 2, out->find('\n', x) - x - 2) + ","
        + out->substr(y + 2, out->find('\n', y) - y - 2);
}

// Input reaches the served display; in a view-only session only the clipboard does. Xvnc takes the
// cut text as its clipboard, x11vnc stores it in the root window's first cut buffer, as Latin-1.
struct InputCase {
    char const* label;
    bool x11vnc;
    bool view_only;
    // A command run on the served display; its whole output must equal expected, including a final
    // newline if it prints one.
    char const* read_cut_text;
    char const* expected;
};

constexpr char const* xclip_clipboard = "xclip -o -selection clipboard";
constexpr char const* cut_buffer = "xprop -root CUT_BUFFER0";
// xprop shows the bytes as octal escapes: ü is 0xFC or 374 in Latin-1, ß is 0xDF or 337. In UTF-8
// each would take two bytes.
constexpr char const* cut_buffer_latin1 = "CUT_BUFFER0(STRING) = \"Gr\\374\\337e\"\n";

class VncInputs : public VncSession, public testing::WithParamInterface<InputCase> { };

TEST_P(VncInputs, ReachTheServedDisplay)
{
    auto const& param = GetParam();
    bool const view_only = param.view_only;
    // One of the two is started, depending on the row. Both are declared out here so that the
    // server lives until the test ends.
    std::optional<X11vnc> x11vnc;
    std::optional<Xvnc> xvnc;
    std::string display;
    std::uint16_t port = 0;
    if (param.x11vnc) {
        x11vnc.emplace(dir.path());
        ASSERT_TRUE(x11vnc->running());
        display = x11vnc->name();
        port = x11vnc->port();
    } else {
        xvnc.emplace(dir.path(), "None");
        ASSERT_TRUE(xvnc->running());
        display = xvnc->name();
        port = xvnc->port();
    }
    auto const xev_log = dir.path() / "xev.log";
    // Started before the session sends anything, so that it can log the key press.
    ChildProcess xev({ "xev", "-root", "-event", "keyboard" }, ChildProcess::LogFile { xev_log, display });
    auto const id = connection(port, nullptr, Json { { "viewOnly", view_only } });
    ASSERT_TRUE(open("s", id, 6).is_null());
    ASSERT_EQ(next_state("s")["state"], "connected");
    // Puts the pointer at a known place that differs from the target, so a view-only session must
    // leave it at 1,1.
    ASSERT_TRUE(run_on(display, "xdotool mousemove 1 1"));
    // Events come in two forms, objects with "t" and short arrays such as ["key", 97, true], and
    // this call mixes them. 97 is the keysym of the letter a; buttons 0 moves the pointer without
    // a click.
    input("s",
        Json::array({ { { "t", "pointer" }, { "x", 100 }, { "y", 100 }, { "buttons", 0 } },
            Json::array({ "key", 97, true }), Json::array({ "key", 97, false }),
            { { "t", "clipboard" }, { "text", "Grüße" } } }));

    // The clipboard event comes last; once the display has it, the events before it have been handled.
    std::string const expected = param.expected;
    std::string clipboard;
    // Up to 200 rounds with a wait of 50 ms each, so the display has at least about 10 seconds to
    // take the text.
    for (int i = 0; i < 200 && clipboard != expected; ++i) {
        // The command may fail while the clipboard has no owner yet; that counts as empty, and the
        // next round asks again.
        clipboard = run_on(display, std::string(param.read_cut_text) + " 2>/dev/null").value_or("");
        // The harness reads its pipe only while waiting: drain it, or the session blocks writing frames.
        if (clipboard != expected)
            ipc.wait_for([](Json const&) { return false; }, 50ms, ipc.other_lines().size());
    }
    EXPECT_EQ(clipboard, expected);
    EXPECT_EQ(pointer_position(display), view_only ? "1,1" : "100,100");
    std::ifstream log(xev_log);
    std::string const events((std::istreambuf_iterator<char>(log)), {});
    // The key must show up in a full session and must be absent in a view-only one, so both
    // directions are checked.
    EXPECT_EQ(events.find("keysym 0x61, a") != std::string::npos, !view_only) << events;
}

INSTANTIATE_TEST_SUITE_P(All, VncInputs,
    testing::Values(InputCase { "xvnc_full", false, false, xclip_clipboard, "Grüße" },
        InputCase { "xvnc_view_only", false, true, xclip_clipboard, "Grüße" },
        InputCase { "x11vnc_full", true, false, cut_buffer, cut_buffer_latin1 },
        InputCase { "x11vnc_view_only", true, true, cut_buffer, cut_buffer_latin1 }),
    [](auto const& info) { return std::string(info.param.label); });

TEST_F(VncSession, TheServersCutTextArrivesAsLatin1Decoded)
{
    Xvnc server(dir.path(), "None");
    ASSERT_TRUE(server.running());
    ASSERT_TRUE(open("s", connection(server.port()), 2).is_null());
    ASSERT_EQ(next_state("s")["state"], "connected");
    // An X selection stays with the program that owns it, so xclip must keep running while the
    // server fetches the text; -quiet keeps it in the foreground.
    ChildProcess xclip({ "sh", "-c", "printf 'Grüße' | xclip -quiet -selection clipboard" },
        ChildProcess::LogFile { dir.path() / "xclip.log", server.name() });
    auto const event = ipc.wait_for([](Json const& l) { return l.value("event", "") == "vnc://clipboard"; });
    ASSERT_FALSE(event.is_null());
    // Comparing the dump fixes the order of the fields too, which ordered_json keeps, and shows
    // that the text has become UTF-8.
    EXPECT_EQ(event["payload"].dump(), R"({"sessionId":"s","text":"Grüße"})");
}

TEST_F(VncSession, ASecondOpenUnderTheSameIdEndsTheFirst)
{
    Xvnc server(dir.path(), "None");
    ASSERT_TRUE(server.running());
    auto const id = connection(server.port());
    ASSERT_TRUE(open("same", id, 1).is_null());
    ASSERT_EQ(next_state("same")["state"], "connected");
    ASSERT_TRUE(open("same", id, 2).is_null());
    // The first ends ("disconnected"), the second connects; their order is not fixed.
    std::multiset<std::string> states { next_state("same")["state"], next_state("same")["state"] };
    EXPECT_EQ(states, (std::multiset<std::string> { "connected", "disconnected" }));
    // The first session's channel must get its end marker too, though the client never closed that
    // session itself.
    EXPECT_FALSE(ipc.wait_for([](Json const& l) { return l.value("channel", -1) == 1 && l.contains("end"); })
                     .is_null());
    // The second kept its entry: the close reaches it.
    ASSERT_TRUE(ipc.call("vnc_close", Json { { "sessionId", "same" } }).is_null());
    // Had the first session's end removed the entry under the shared id, the close would have
    // reached nothing and no second "disconnected" would come.
    EXPECT_EQ(next_state("same")["state"], "disconnected");
}

TEST_F(VncSession, BadInputIsRefusedWhole)
{
    // The first event is valid and the second has an unknown kind, yet the whole call is refused.
    // No session "x" exists, so the events are checked even without one.
    auto const reply = ipc.call("vnc_input",
        Json { { "sessionId", "x" },
            { "events",
                Json::array({ { { "t", "key" }, { "key", 1 }, { "down", true } },
                    { { "t", "mouse" }, { "x", 1 } } }) } });
    ASSERT_TRUE(reply.is_string());
    EXPECT_NE(reply.get<std::string>().find("`events`"), std::string::npos) << reply;
    // With a valid list, here an empty one, the same unknown id is no error.
    EXPECT_TRUE(ipc.call("vnc_input", Json { { "sessionId", "x" }, { "events", Json::array() } }).is_null());
}

} // namespace
