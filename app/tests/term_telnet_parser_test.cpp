/*
 * Feeds bytes as a telnet server would send them to the parser and compares both results of a
 * read: the output left for the terminal and the replies owed to the server. The table covers
 * single reads on a fresh parser; the tests after it keep one parser over several reads, because
 * unfinished commands and the window size agreement live in it. The message builder for the window
 * size and the escaping are checked on their own.
 */
#include "term/telnet_parser.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using row_label::PrintTo;

using Bytes = std::vector<std::uint8_t>;

// Takes int so that the tables can use plain decimal numbers, which a braced list of variables
// would reject as narrowing; values must lie in 0 to 255.
Bytes bytes(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

Bytes text(std::string_view s)
{
    return Bytes(s.begin(), s.end());
}

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (auto const& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The answer to a terminal type request: 255 250 opens a subnegotiation, 24 is the option, 0 means
// IS, and 255 240 closes it.
Bytes const terminal_type_is
    = join({ bytes({ 255, 250, 24, 0 }), text("XTERM-256COLOR"), bytes({ 255, 240 }) });

struct ParseCase {
    char const* label;
    Bytes from_server;
    Bytes output;
    Bytes replies;
};

class TelnetParse : public testing::TestWithParam<ParseCase> { };

// One read from the server, the view 120 x 40.
TEST_P(TelnetParse, AnswersAsTheTableSays)
{
    TelnetParser parser;
    auto const received = parser.feed(GetParam().from_server, 120, 40);
    EXPECT_EQ(received.output, GetParam().output);
    EXPECT_EQ(received.replies, GetParam().replies);
}

// After 255, the byte 251 is WILL, 252 WONT, 253 DO and 254 DONT, followed by the option. WILL is
// answered with DO or DONT, and DO with WILL or WONT: echo (1) is accepted from the server but
// refused for this side. WONT and DONT get no answer. DO 31 is answered with WILL and, in the same
// reply, the view size 120 x 40. A terminal type request is 24 1; a body of 24 0 or of 24 alone is
// ignored.
INSTANTIATE_TEST_SUITE_P(All, TelnetParse,
    testing::Values(ParseCase { "will_echo_and_sga", bytes({ 255, 251, 1, 255, 251, 3 }), {},
                        bytes({ 255, 253, 1, 255, 253, 3 }) },
        ParseCase { "will_binary_refused", bytes({ 255, 251, 0 }), {}, bytes({ 255, 254, 0 }) },
        ParseCase { "do_echo_refused", bytes({ 255, 253, 1 }), {}, bytes({ 255, 252, 1 }) },
        ParseCase { "do_sga", bytes({ 255, 253, 3 }), {}, bytes({ 255, 251, 3 }) },
        ParseCase { "terminal_type", join({ bytes({ 255, 253, 24 }), bytes({ 255, 250, 24, 1, 255, 240 }) }),
            {}, join({ bytes({ 255, 251, 24 }), terminal_type_is }) },
        ParseCase { "naws_in_one_reply", bytes({ 255, 253, 31 }), {},
            bytes({ 255, 251, 31, 255, 250, 31, 0, 120, 0, 40, 255, 240 }) },
        ParseCase { "wont_and_dont_unanswered", bytes({ 255, 252, 1, 255, 254, 24 }), {}, {} },
        ParseCase { "repeats_answered_each_time", bytes({ 255, 251, 1, 255, 251, 1 }), {},
            bytes({ 255, 253, 1, 255, 253, 1 }) },
        ParseCase { "iac_iac_is_one_byte",
            text("a\xFF\xFF"
                 "b"),
            text("a\xFF"
                 "b"),
            {} },
        ParseCase { "nop_ga_ayt_ignored",
            join({ text("x"), bytes({ 255, 241, 255, 249, 255, 246 }), text("y") }), text("xy"), {} },
        ParseCase { "other_subnegotiation_ignored", bytes({ 255, 250, 24, 0, 65, 255, 240 }), {}, {} },
        ParseCase { "too_short_subnegotiation_ignored", bytes({ 255, 250, 24, 255, 240 }), {}, {} },
        ParseCase { "iac_iac_inside_subnegotiation_stays_in_it",
            join({ bytes({ 255, 250, 24, 1, 255, 255, 255, 240 }), text("z") }), text("z"),
            terminal_type_is },
        ParseCase { "data_around_negotiation", join({ text("login: "), bytes({ 255, 251, 1 }), text("ok") }),
            text("login: ok"), bytes({ 255, 253, 1 }) }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(TelnetParser, ACommandSplitAcrossReadsIsAnsweredOnce)
{
    // Every split point of one command and a subnegotiation.
    auto const stream = join({ text("ab"), bytes({ 255, 253, 24, 255, 250, 24, 1, 255, 240 }), text("cd") });
    // The stream has 13 bytes, so there are 14 splits; at 0 and 13 one of the two reads is empty.
    // A fresh parser each time keeps one split from affecting the next.
    for (std::size_t split = 0; split <= stream.size(); ++split) {
        TelnetParser parser;
        auto const first = parser.feed(std::span(stream).first(split), 80, 24);
        auto const second = parser.feed(std::span(stream).subspan(split), 80, 24);
        EXPECT_EQ(join({ first.output, second.output }), text("abcd")) << split;
        EXPECT_EQ(
            join({ first.replies, second.replies }), join({ bytes({ 255, 251, 24 }), terminal_type_is }))
            << split;
    }
}

TEST(TelnetParser, AnOverLongSubnegotiationIsDroppedToItsEndAndIgnored)
{
    TelnetParser parser;
    // A terminal-type request padded past the cap: no reply, and what follows it is data again.
    Bytes flood = bytes({ 255, 250, 24, 1 });
    // The body already holds 24 and 1, so these bytes take it past the limit. No closing 255 240
    // follows yet, so the parser is still inside the subnegotiation after this read.
    flood.insert(flood.end(), TelnetParser::subnegotiation_limit, 'x');
    auto const first = parser.feed(flood, 80, 24);
    EXPECT_TRUE(first.output.empty());
    EXPECT_TRUE(first.replies.empty());
    // "yyy" still belongs to the dropped subnegotiation and must not reach the output. Only what
    // follows 255 240 is data.
    auto const end = parser.feed(join({ text("yyy"), bytes({ 255, 240 }), text("after") }), 80, 24);
    EXPECT_EQ(end.output, text("after"));
    EXPECT_TRUE(end.replies.empty());
    // The next request is answered again.
    auto const next = parser.feed(bytes({ 255, 250, 24, 1, 255, 240 }), 80, 24);
    EXPECT_EQ(next.replies, terminal_type_is);
}

TEST(TelnetParser, NawsIsAgreedOnlyByDoNaws)
{
    TelnetParser parser;
    // WILL 31 is the server offering its own window size and DONT 31 is a refusal; neither asks
    // this side to send sizes.
    parser.feed(bytes({ 255, 251, 31, 255, 254, 31 }), 80, 24);
    EXPECT_FALSE(parser.naws_agreed());
    parser.feed(bytes({ 255, 253, 31 }), 80, 24);
    EXPECT_TRUE(parser.naws_agreed());
}

struct NawsCase {
    char const* label;
    std::uint32_t width;
    std::uint32_t height;
    Bytes message;
};
class Naws : public testing::TestWithParam<NawsCase> { };

TEST_P(Naws, IsBuiltAsTheTableSays)
{
    EXPECT_EQ(naws_subnegotiation(GetParam().width, GetParam().height), GetParam().message);
}

// Width and height are 16 bits each, high byte first, and a byte of 255 is doubled inside the
// message. In the clamped row 70000 becomes 65535, that is 255 255, written as four bytes; 65279
// is 254 255, written as 254 255 255. Zero is sent as it is.
INSTANTIATE_TEST_SUITE_P(All, Naws,
    testing::Values(NawsCase { "80x24", 80, 24, bytes({ 255, 250, 31, 0, 80, 0, 24, 255, 240 }) },
        NawsCase { "width_255_doubled", 255, 1, bytes({ 255, 250, 31, 0, 255, 255, 0, 1, 255, 240 }) },
        NawsCase {
            "clamped", 70000, 65279, bytes({ 255, 250, 31, 255, 255, 255, 255, 254, 255, 255, 255, 240 }) },
        NawsCase { "zero", 0, 0, bytes({ 255, 250, 31, 0, 0, 0, 0, 255, 240 }) }),
    [](auto const& info) { return std::string(info.param.label); });

// The two bytes of 255 become four, while 13 and 10 pass through unchanged.
TEST(TelnetEscape, DoublesEvery255)
{
    EXPECT_EQ(telnet_escape(bytes({ 1, 255, 255, 13, 10 })), bytes({ 1, 255, 255, 255, 255, 13, 10 }));
}

} // namespace
