#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// What one read from a Telnet server gives: bytes for the terminal and replies for the server.
struct TelnetReceived {
    std::vector<std::uint8_t> output;
    std::vector<std::uint8_t> replies;
};

// The receive side of a Telnet connection with a fixed option negotiation: the server may echo and
// suppress go-ahead, the client offers its terminal type and window size and refuses the rest. Its
// state lives as long as the connection, so a command split across two reads is handled once.
// One session thread.
class TelnetParser {
public:
    // A longer subnegotiation is dropped up to its IAC SE and then ignored: a server cannot make the
    // client buffer without bound.
    static constexpr std::size_t subnegotiation_limit = 4096;

    // cols and rows are the window size at the time of the read, used when the server asks for NAWS.
    TelnetReceived feed(std::span<std::uint8_t const> bytes, std::uint32_t cols, std::uint32_t rows);

    bool naws_agreed() const { return m_naws_agreed; }

private:
    enum class State { Data, Iac, Option, Subnegotiation, SubnegotiationIac };

    void answer_option(std::uint8_t option, TelnetReceived& received, std::uint32_t cols, std::uint32_t rows);
    void end_subnegotiation(TelnetReceived& received);
    void keep_subnegotiation_byte(std::uint8_t byte);

    State m_state = State::Data;
    std::uint8_t m_previous = 0;
    std::vector<std::uint8_t> m_subnegotiation;
    bool m_subnegotiation_overflow = false;
    bool m_naws_agreed = false;
};

// IAC SB NAWS, width and height clamped to 65,535 (high byte first, a 255 doubled), IAC SE.
std::vector<std::uint8_t> naws_subnegotiation(std::uint32_t width, std::uint32_t height);

// The bytes with every 255 doubled, as Telnet data must carry them.
std::vector<std::uint8_t> telnet_escape(std::span<std::uint8_t const> bytes);
