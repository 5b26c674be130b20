/*
 * Runs the library's RFB handshake under a time limit and then announces the session's own
 * encodings. run_vnc_handshake starts a deadline thread, lets rfbInitClient do the exchange and
 * stops the thread again to learn whether it cut the socket. The SetEncodings bit in the client's
 * table of supported messages links the other two steps: hold_back_library_encodings clears it,
 * send_vnc_encodings sets it again and writes the message itself.
 */
#include "vnc/vnc_handshake.h"

#include "text/ascii_text.h"
#include "vnc/vnc_security_types.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fmt/format.h>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto handshake_deadline = 15s;

// Shuts the socket down when the handshake has not ended by the deadline, which fails the library's
// blocking read. Joined before the socket is closed.
class HandshakeDeadline {
public:
    explicit HandshakeDeadline(int socket_fd)
        : m_thread([this, socket_fd] {
            std::unique_lock lock(m_mutex);
            // Testing m_done, not just the signal, covers a wake-up without cause and an end()
            // that came before the wait began.
            if (m_done_signal.wait_for(lock, handshake_deadline, [&] { return m_done; }))
                return;
            m_passed = true;
            ::shutdown(socket_fd, SHUT_RDWR);
        })
    {
    }
    HandshakeDeadline(HandshakeDeadline const&) = delete;
    HandshakeDeadline& operator=(HandshakeDeadline const&) = delete;
    ~HandshakeDeadline() { end(); }

    // True when the deadline had passed.
    bool end()
    {
        {
            std::scoped_lock lock(m_mutex);
            m_done = true;
        }
        m_done_signal.notify_all();
        // The destructor calls end() again after an explicit call; the thread is not joinable any
        // more then. After the join m_passed can be read without the lock.
        if (m_thread.joinable())
            m_thread.join();
        return m_passed;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done_signal;
    bool m_done = false;
    bool m_passed = false;
    // Declared last, so that the mutex, the signal and the flags exist before the thread starts to
    // use them.
    std::thread m_thread;
};

// The pseudo-encoding DesktopSize is the library's NewFBSize.
constexpr std::array<std::uint32_t, 5> offered_encodings { rfbEncodingTight, rfbEncodingZRLE,
    rfbEncodingCopyRect, rfbEncodingRaw, rfbEncodingNewFBSize };

std::array<std::uint8_t, 4 + 4 * offered_encodings.size()> set_encodings_message()
{
    std::array<std::uint8_t, 4 + 4 * offered_encodings.size()> message {};
    message[0] = rfbSetEncodings;
    // The count is a big-endian 16-bit number at 2 and 3; with 5 encodings its high byte stays 0,
    // like the padding at 1.
    message[3] = static_cast<std::uint8_t>(offered_encodings.size());
    for (std::size_t i = 0; i < offered_encodings.size(); ++i) {
        auto const value = offered_encodings[i];
        // Most significant byte first, by shifts of 24, 16, 8 and 0: ZRLE, number 16, becomes 00
        // 00 00 10 in hex.
        for (std::size_t b = 0; b < 4; ++b)
            message[4 + i * 4 + b] = static_cast<std::uint8_t>(value >> (24 - 8 * b));
    }
    return message;
}

// The table has one bit per message type, eight to a byte: SetEncodings is type 2, so its bit has
// the value 4 in byte 0.
constexpr auto set_encodings_bit = static_cast<std::uint8_t>(1u << (rfbSetEncodings % 8));

std::uint8_t& set_encodings_support(rfbClient* client)
{
    return client->supportedMessages.client2server[rfbSetEncodings / 8];
}

bool library_handshake(rfbClient* client, bool has_password)
{
    set_vnc_security_types(client, has_password);
    // Without a password None is the only type accepted already.
    std::optional<VncSecurityLookAhead> look_ahead;
    if (has_password)
        look_ahead.emplace(client);
    return rfbInitClient(client, nullptr, nullptr);
}

} // namespace

VncHandshakeEnd run_vnc_handshake(VncClient& client, int socket_fd, bool has_password)
{
    HandshakeDeadline deadline(socket_fd);
    bool const done = library_handshake(client.get(), has_password);
    // rfbInitClient frees the client when it fails.
    if (!done)
        (void)client.release();
    if (deadline.end())
        return done ? VncHandshakeEnd::Done : VncHandshakeEnd::TimedOut;
    return done ? VncHandshakeEnd::Done : VncHandshakeEnd::Failed;
}

void hold_back_library_encodings(rfbClient* client)
{
    set_encodings_support(client) &= static_cast<std::uint8_t>(~set_encodings_bit);
}

bool send_vnc_encodings(rfbClient* client)
{
    set_encodings_support(client) |= set_encodings_bit;
    auto const encodings = set_encodings_message();
    return WriteToRFBServer(client, reinterpret_cast<char const*>(encodings.data()), encodings.size());
}

std::string handshake_failure_text(std::string const& library_text)
{
    auto const lower = ascii_lower(library_text);
    if (lower.find("auth") != std::string::npos || lower.find("password") != std::string::npos)
        return "Anmeldung fehlgeschlagen – VNC-Passwort prüfen.";
    return fmt::format("VNC-Fehler: {}", library_text);
}
