/*
 * Splits a Telnet byte stream into terminal output and protocol commands, and builds the bytes
 * that go back. The parser runs one state machine over the input, byte by byte, and keeps its
 * state between calls; it does no sending itself but gathers the answers for the caller. Option
 * requests are answered at once, a subnegotiation only when its end has arrived. The two free
 * functions serve the sending side: one encodes a window size, the other escapes user data.
 */
#include "term/telnet_parser.h"

#include <algorithm>
#include <string_view>

namespace {

// The four option verbs are consecutive, 251 to 254, and feed tests them as one range.
constexpr std::uint8_t iac = 255;
constexpr std::uint8_t dont = 254;
constexpr std::uint8_t do_ = 253;
constexpr std::uint8_t wont = 252;
constexpr std::uint8_t will = 251;
constexpr std::uint8_t sb = 250;
constexpr std::uint8_t se = 240;

constexpr std::uint8_t echo = 1;
constexpr std::uint8_t suppress_go_ahead = 3;
constexpr std::uint8_t terminal_type = 24;
constexpr std::uint8_t naws = 31;

constexpr std::uint8_t type_is = 0;
constexpr std::uint8_t type_send = 1;

constexpr std::string_view terminal_name = "XTERM-256COLOR";

// The doubling comes after the split into bytes: 80 gives 0 80, 255 gives 0 255 255, and 70000 is
// clamped to 65535 and gives four bytes of 255.
void put_size(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    auto const clamped = std::min<std::uint32_t>(value, 65535);
    for (std::uint8_t byte :
        { static_cast<std::uint8_t>(clamped >> 8), static_cast<std::uint8_t>(clamped) }) {
        out.push_back(byte);
        if (byte == iac)
            out.push_back(iac);
    }
}

void reply(TelnetReceived& received, std::uint8_t command, std::uint8_t option)
{
    received.replies.insert(received.replies.end(), { iac, command, option });
}

} // namespace

std::vector<std::uint8_t> naws_subnegotiation(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> out { iac, sb, naws };
    put_size(out, width);
    put_size(out, height);
    out.insert(out.end(), { iac, se });
    return out;
}

std::vector<std::uint8_t> telnet_escape(std::span<std::uint8_t const> bytes)
{
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size());
    for (auto const byte : bytes) {
        out.push_back(byte);
        if (byte == iac)
            out.push_back(iac);
    }
    return out;
}

// The bytes 255 251 1 pass through Iac and Option back to Data, add nothing to the output and give
// the reply 255 253 1. If the read ends after 251, the next call starts in Option with the 1.
TelnetReceived TelnetParser::feed(std::span<std::uint8_t const> bytes, std::uint32_t cols, std::uint32_t rows)
{
    TelnetReceived received;
    received.output.reserve(bytes.size());
    for (auto const byte : bytes) {
        switch (m_state) {
        case State::Data:
            if (byte == iac)
                m_state = State::Iac;
            else
                received.output.push_back(byte);
            break;
        case State::Iac:
            if (byte >= will && byte <= dont) {
                m_state = State::Option;
            } else if (byte == sb) {
                m_subnegotiation.clear();
                m_subnegotiation_overflow = false;
                m_state = State::Subnegotiation;
            } else {
                // A doubled 255 stands for one data byte of 255. Other commands here are two bytes
                // long and are swallowed.
                if (byte == iac)
                    received.output.push_back(iac);
                m_state = State::Data;
            }
            break;
        case State::Option:
            answer_option(byte, received, cols, rows);
            m_state = State::Data;
            break;
        case State::Subnegotiation:
            if (byte == iac)
                m_state = State::SubnegotiationIac;
            else
                keep_subnegotiation_byte(byte);
            break;
        case State::SubnegotiationIac:
            if (byte == se) {
                end_subnegotiation(received);
                m_state = State::Data;
            } else {
                // Not the end: a doubled 255 is kept as one, and another byte after the 255 is
                // kept without it.
                keep_subnegotiation_byte(byte);
                m_state = State::Subnegotiation;
            }
            break;
        }
        // Has to follow the switch: while an option byte is handled, this still holds the verb
        // before it, even one from an earlier read.
        m_previous = byte;
    }
    return received;
}

void TelnetParser::answer_option(
    std::uint8_t option, TelnetReceived& received, std::uint32_t cols, std::uint32_t rows)
{
    if (m_previous == will) {
        reply(received, option == echo || option == suppress_go_ahead ? do_ : dont, option);
        return;
    }
    // WONT and DONT get no answer; answering them could set off an endless exchange.
    if (m_previous != do_)
        return;
    if (option == suppress_go_ahead || option == terminal_type) {
        reply(received, will, option);
        return;
    }
    if (option == naws) {
        // From now on the session sends size changes unasked. The first size goes out right behind
        // the agreement, in the same batch.
        m_naws_agreed = true;
        reply(received, will, naws);
        auto const size = naws_subnegotiation(cols, rows);
        received.replies.insert(received.replies.end(), size.begin(), size.end());
        return;
    }
    reply(received, wont, option);
}

void TelnetParser::keep_subnegotiation_byte(std::uint8_t byte)
{
    // The parser stays in its state past the limit and drops bytes, so the rest of an overlong
    // subnegotiation is not taken for terminal output.
    if (m_subnegotiation.size() >= subnegotiation_limit) {
        m_subnegotiation_overflow = true;
        return;
    }
    m_subnegotiation.push_back(byte);
}

void TelnetParser::end_subnegotiation(TelnetReceived& received)
{
    // The size test guards both indexes, and an overflowed buffer is not looked at, since it holds
    // just the beginning.
    bool const asks_type = !m_subnegotiation_overflow && m_subnegotiation.size() >= 2
        && m_subnegotiation[0] == terminal_type && m_subnegotiation[1] == type_send;
    m_subnegotiation.clear();
    m_subnegotiation.shrink_to_fit();
    m_subnegotiation_overflow = false;
    if (!asks_type)
        return;
    // The name contains no 255, so it can go between the markers without doubling.
    received.replies.insert(received.replies.end(), { iac, sb, terminal_type, type_is });
    received.replies.insert(received.replies.end(), terminal_name.begin(), terminal_name.end());
    received.replies.insert(received.replies.end(), { iac, se });
}
