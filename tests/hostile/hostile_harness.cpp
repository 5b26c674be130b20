/*
 * Gives tests a running harness with a vault and a tenant, and the server side of the RFB protocol
 * for scripted peers to play. SetUp() records the process's thread, descriptor and socket counts,
 * a test opens sessions and reads their states with next_state(), and expect_counts_back() then
 * checks that the counts have come down again. The free functions build RFB messages as byte
 * vectors, with numbers in big-endian order, so that a test can join, cut or falsify them before
 * sending.
 */
#include "hostile_harness.h"

#include "fixtures/free_port.h"

#include <poll.h>
#include <sys/socket.h>

using namespace std::chrono_literals;

namespace {

auto state_of(std::string const& session_id)
{
    // The event is compared first, so the payload is looked into only for lines that are state
    // events.
    return [session_id](Json const& line) {
        return line.value("event", "") == "session://state" && line["payload"]["sessionId"] == session_id;
    };
}

} // namespace

void HostileHarness::SetUp()
{
    auto const vault
        = ipc.call("vault_setup", Json { { "password", "Korrekt-Pferd-Batterie" }, { "remember", false } });
    ASSERT_TRUE(vault.is_null()) << vault.dump();
    m_tenant = ipc.call("tenant_save", Json { { "tenant", { { "id", "" }, { "name", "T" } } } })["id"];
    pid = ipc.pid();
    ASSERT_GT(pid, 0);
    // One session that fails at once starts the pool of asynchronous commands, which stays.
    vnc_open("warm-up", connection("vnc", free_port()), 999);
    // Waiting for the error makes sure the warm-up has run its course before the counts are taken.
    // Its port has no listener, so the connect fails.
    ASSERT_EQ(next_state("warm-up")["state"], "error");
    // Must stay last: what the steps above leave running counts as normal, and
    // expect_counts_back() measures against it.
    baseline = process_counts(pid);
}

std::string HostileHarness::connection(
    std::string const& protocol, std::uint16_t port, Json settings, Json credential_id)
{
    auto const saved = ipc.call("connection_save",
        Json { { "connection",
            { { "id", "" }, { "tenantId", m_tenant }, { "name", "Gerät" }, { "protocol", protocol },
                { "host", "127.0.0.1" }, { "port", port }, { "credentialId", credential_id },
                { "settings", settings } } } });
    return saved.value("id", "");
}

// Returns the id as Json so that it can be passed straight to connection() as its credential.
Json HostileHarness::password_credential(std::string const& password)
{
    auto const saved = ipc.call("credential_save",
        Json { { "credential",
                   { { "id", "" }, { "tenantId", m_tenant }, { "name", "Kennwort" }, { "username", "" },
                       { "kind", "password" } } },
            { "secret", password }, { "passphrase", nullptr } });
    return saved["id"];
}

Json HostileHarness::next_state(std::string const& session_id, std::chrono::milliseconds timeout)
{
    auto& from = m_state_from[session_id];
    auto const line = ipc.wait_for(state_of(session_id), timeout, from);
    auto const& lines = ipc.other_lines();
    // wait_for() returns the line but not its position, so the same search is repeated here to
    // move the index just past it.
    for (std::size_t i = from; i < lines.size(); ++i) {
        if (state_of(session_id)(lines[i])) {
            from = i + 1;
            break;
        }
    }
    return line.is_null() ? Json() : line["payload"];
}

// Looks through the lines from the start, including those next_state() has consumed, and leaves
// its index alone.
bool HostileHarness::any_state(std::string const& session_id, std::string const& state) const
{
    for (auto const& line : ipc.other_lines()) {
        if (state_of(session_id)(line) && line["payload"]["state"] == state)
            return true;
    }
    return false;
}

// A null reply only means that the open was accepted. Whether the connection succeeds is reported
// later as a state, to be read with next_state().
void HostileHarness::vnc_open(std::string const& session_id, std::string const& connection_id, int channel)
{
    auto const reply = ipc.call("vnc_open",
        Json { { "sessionId", session_id }, { "connectionId", connection_id }, { "login", nullptr },
            { "onFrame", "__CHANNEL__:" + std::to_string(channel) } });
    ASSERT_TRUE(reply.is_null()) << reply.dump();
}

void HostileHarness::term_open(
    std::string const& command, std::string const& session_id, std::string const& connection_id, int channel)
{
    auto const reply = ipc.call(command,
        Json { { "sessionId", session_id }, { "connectionId", connection_id }, { "login", nullptr },
            { "cols", 80 }, { "rows", 24 }, { "onData", "__CHANNEL__:" + std::to_string(channel) } });
    ASSERT_TRUE(reply.is_null()) << reply.dump();
}

void HostileHarness::expect_counts_back()
{
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    auto counts = process_counts(pid);
    // Fewer than before is accepted too, since only a surplus points to something left behind. The
    // lambda captures by reference and so sees each new value of counts.
    auto const back = [&] {
        return counts.threads <= baseline.threads && counts.descriptors <= baseline.descriptors
            && counts.sockets <= baseline.sockets;
    };
    while (!back() && std::chrono::steady_clock::now() < deadline) {
        // /proc offers nothing to wait on; a short pause between looks.
        poll(nullptr, 0, 20);
        counts = process_counts(pid);
    }
    EXPECT_TRUE(back()) << "before: " << describe(baseline) << "; now: " << describe(counts);
}

// High byte first, as RFB requires: 0x1234 becomes 0x12, 0x34. Bits above the lowest 16 are
// dropped by the casts.
void put16(Bytes& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put32(Bytes& out, std::uint32_t value)
{
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}

// The 12 bytes that precede a rectangle's data. The encoding is signed because pseudo-encodings
// are negative; the cast keeps the two's complement, so -223 goes out as FF FF FF 21.
Bytes rect_header(
    std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height, std::int32_t encoding)
{
    Bytes out;
    put16(out, x);
    put16(out, y);
    put16(out, width);
    put16(out, height);
    put32(out, static_cast<std::uint32_t>(encoding));
    return out;
}

Bytes framebuffer_update(std::vector<Bytes> const& rectangles)
{
    // Message type 0 and a padding byte, then the number of rectangles. Each element must hold its
    // header and its data, as the count is simply the size of the vector.
    Bytes out { 0, 0 };
    put16(out, static_cast<std::uint32_t>(rectangles.size()));
    for (auto const& rectangle : rectangles)
        out.insert(out.end(), rectangle.begin(), rectangle.end());
    return out;
}

Bytes server_cut_text(std::string const& text)
{
    // Message type 3 and three padding bytes, then the length in bytes: a text of 2 bytes makes a
    // message of 10.
    Bytes out { 3, 0, 0, 0 };
    put32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes operator+(Bytes a, Bytes const& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Plays the server's part of an RFB 3.8 handshake up to ServerInit. Returns true only once that
// has been sent; a refused login, a failed send or a client that leaves gives false, and the
// caller must send nothing more.
bool rfb_handshake(int fd, std::uint16_t width, std::uint16_t height, Bytes const& security_types)
{
    std::string const version = "RFB 003.008\n";
    // The client's version line is also 12 bytes long. It is read to get it out of the way, not
    // compared.
    if (!send_all(fd, { reinterpret_cast<std::uint8_t const*>(version.data()), version.size() })
        || !read_exact(fd, 12))
        return false;
    // The list is preceded by its length in one byte, so { 1 } goes out as 1, 1.
    Bytes security { static_cast<std::uint8_t>(security_types.size()) };
    security = security + security_types;
    std::uint8_t chosen = 0;
    if (!send_all(fd, security) || ::recv(fd, &chosen, 1, MSG_WAITALL) != 1)
        return false;
    // Type 2 is VNC authentication: a 16-byte challenge, a 16-byte response, then the result.
    if (chosen == 2) {
        // No response can be right: the challenge is answered, then refused.
        std::string const reason = "Authentication failure: wrong password";
        // Result 1 means failure, and in version 3.8 a length and a reason text follow it.
        Bytes refusal { 0, 0, 0, 1 };
        put32(refusal, static_cast<std::uint32_t>(reason.size()));
        refusal.insert(refusal.end(), reason.begin(), reason.end());
        if (send_all(fd, Bytes(16, 0x5A)) && read_exact(fd, 16))
            send_all(fd, refusal);
        return false;
    }
    // Version 3.8 sends a result even when the chosen type needs no authentication. The single
    // byte read next is ClientInit, the shared flag.
    Bytes const accepted { 0, 0, 0, 0 };
    if (!send_all(fd, accepted) || !read_exact(fd, 1))
        return false;
    Bytes init;
    put16(init, width);
    put16(init, height);
    // 32 bits a pixel, depth 24, little-endian, true colour, 255 each, shifts 16, 8, 0.
    Bytes const format { 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0 };
    init = init + format;
    // The length of the name appended below; the two must be changed together, or the client takes
    // the wrong bytes for the name.
    put32(init, 4);
    init = init + Bytes { 'T', 'e', 's', 't' };
    return send_all(fd, init);
}

// Offers only type 1, no authentication. The bytes in after follow ServerInit directly, without
// waiting for the client to request an update, and are not sent if the handshake fails.
void serve_rfb(int fd, std::uint16_t width, std::uint16_t height, Bytes const& after)
{
    if (rfb_handshake(fd, width, height, { 1 }) && send_all(fd, after))
        drain(fd);
}
