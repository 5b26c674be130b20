#include "hostile_harness.h"

#include "fixtures/row_label.h"

#include <functional>
#include <iostream>
#include <optional>

namespace {

using row_label::PrintTo;

using namespace std::chrono_literals;

// The bytes that a raw rectangle message carries at most besides its 9 bytes of head.
constexpr std::size_t band_bytes = std::size_t { 512 } << 10;

std::uint16_t u16_at(std::vector<std::uint8_t> const& frame, std::size_t offset)
{
    return static_cast<std::uint16_t>(frame[offset] | (frame[offset + 1] << 8));
}

// The pixel a server sent at (x, y), red, green and blue, in the pixel format the session asks for.
using Picture = std::function<std::array<std::uint8_t, 3>(std::size_t x, std::size_t y)>;

std::array<std::uint8_t, 3> fill_colour(std::size_t, std::size_t)
{
    return { 0x10, 0x20, 0x30 };
}

// Different in each of the first 256 columns and rows, and in each of their blocks of 256.
std::array<std::uint8_t, 3> pattern(std::size_t x, std::size_t y)
{
    return { static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
        static_cast<std::uint8_t>((x >> 8) * 16 + (y >> 8)) };
}

// One whole-screen picture the view is to be shown, after a size message when the size is new.
struct Shown {
    std::uint16_t width;
    std::uint16_t height;
    Picture picture;
};

// Follows the frame messages as the session sends them, without keeping them: each whole-screen
// update must arrive as raw bands from the top down, every pixel as the server sent it, and no
// message may be larger than a band.
class ScreenFollower {
public:
    explicit ScreenFollower(std::vector<Shown> expected)
        : m_expected(std::move(expected))
    {
    }

    void take(std::vector<std::uint8_t> const& frame)
    {
        m_largest = std::max(m_largest, frame.size());
        if (m_fault || frame.empty())
            return;
        if (frame[0] == 1 && frame.size() == 5) {
            m_size = { u16_at(frame, 1), u16_at(frame, 3) };
            return;
        }
        if (m_next >= m_expected.size())
            return fail("a message after the last picture");
        auto const& shown = m_expected[m_next];
        if (frame[0] != 2 || frame.size() < 9)
            return fail("message type " + std::to_string(frame[0]));
        if (m_size != std::pair { shown.width, shown.height })
            return fail("a rectangle before the size " + std::to_string(shown.width) + "×"
                + std::to_string(shown.height));
        auto const x = u16_at(frame, 1);
        auto const y = u16_at(frame, 3);
        auto const w = u16_at(frame, 5);
        auto const h = u16_at(frame, 7);
        if (x != 0 || y != m_rows || w != shown.width || h == 0
            || frame.size() != 9 + std::size_t { w } * h * 4)
            return fail("band " + std::to_string(w) + "×" + std::to_string(h) + " at (" + std::to_string(x)
                + ", " + std::to_string(y) + ") after " + std::to_string(m_rows) + " rows");
        std::uint8_t const* pixel = frame.data() + 9;
        for (std::size_t row = y; row < std::size_t { y } + h; ++row) {
            for (std::size_t column = 0; column < w; ++column, pixel += 4) {
                auto const want = shown.picture(column, row);
                if (pixel[0] != want[0] || pixel[1] != want[1] || pixel[2] != want[2] || pixel[3] != 255)
                    return fail("pixel (" + std::to_string(column) + ", " + std::to_string(row)
                        + ") of picture " + std::to_string(m_next));
            }
        }
        m_rows = static_cast<std::uint16_t>(m_rows + h);
        if (m_rows == shown.height) {
            m_rows = 0;
            ++m_next;
        }
    }

    // The pictures shown whole so far.
    std::size_t shown() const { return m_next; }
    std::size_t largest() const { return m_largest; }
    std::optional<std::string> const& fault() const { return m_fault; }

private:
    void fail(std::string text)
    {
        if (!m_fault)
            m_fault = std::move(text);
    }

    std::vector<Shown> m_expected;
    std::pair<std::uint16_t, std::uint16_t> m_size { 0, 0 };
    std::size_t m_next = 0;
    std::uint16_t m_rows = 0;
    std::size_t m_largest = 0;
    std::optional<std::string> m_fault;
};

Bytes tight_fill(std::uint16_t width, std::uint16_t height)
{
    return rect_header(0, 0, width, height, 7) + Bytes { 0x80, 0x10, 0x20, 0x30 };
}

Bytes desktop_size(std::uint16_t width, std::uint16_t height)
{
    return framebuffer_update({ rect_header(0, 0, width, height, -223) });
}

// One Raw rectangle over the whole screen, written a row at a time so that the server holds one row.
bool send_raw_screen(int fd, std::uint16_t width, std::uint16_t height)
{
    if (!send_all(fd, framebuffer_update({ rect_header(0, 0, width, height, 0) })))
        return false;
    Bytes row(std::size_t { width } * 4);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            auto const p = pattern(x, y);
            std::copy(p.begin(), p.end(), row.begin() + static_cast<std::ptrdiff_t>(x * 4));
            row[x * 4 + 3] = 0;
        }
        if (!send_all(fd, row))
            return false;
    }
    return true;
}

class VncLargeScreen : public HostileHarness {
protected:
    // Opens a session against the script, waits until the server's closing cut text has come, closes it.
    void run_session(ScriptedPeer const& server, ScreenFollower& follower)
    {
        ipc.take_channel_data([&](int channel, std::vector<std::uint8_t> const& frame) {
            if (channel == 1)
                follower.take(frame);
        });
        vnc_open("v", connection("vnc", server.port()), 1);
        ASSERT_EQ(next_state("v")["state"], "connected");
        auto const done = ipc.wait_for(
            [](Json const& line) {
                return line.value("event", "") == "vnc://clipboard" && line["payload"]["text"] == "fertig";
            },
            240s);
        EXPECT_FALSE(done.is_null()) << "the server's pictures did not all arrive";
        EXPECT_FALSE(any_state("v", "error"));
        ASSERT_TRUE(ipc.call("vnc_close", Json { { "sessionId", "v" } }).is_null());
        EXPECT_EQ(next_state("v")["state"], "disconnected");
    }
};

struct ScreenCase {
    char const* label;
    std::uint16_t width;
    std::uint16_t height;
};

class VncRealScreens : public VncLargeScreen, public testing::WithParamInterface<ScreenCase> { };

// Screens of real monitors up to 8K take a whole-screen fill and a whole-screen Raw update. Both reach
// the view as bands, and the harness holds the framebuffer and little besides: no copy of the screen
// on its way out.
TEST_P(VncRealScreens, ShowWholeScreenUpdatesInBandsWithoutCopiesOfTheScreen)
{
#ifdef VANTOREL_SANITIZED
    GTEST_SKIP()
        << "the sanitizer's quarantine keeps freed memory resident, so a peak says nothing here, and "
           "its checks make these screens run past the test's time";
#endif
    auto const& c = GetParam();
    ScriptedPeer server([&](int fd, PeerStop const&) {
        if (!rfb_handshake(fd, c.width, c.height, { 1 })
            || !send_all(fd, framebuffer_update({ tight_fill(c.width, c.height) }))
            || !send_raw_screen(fd, c.width, c.height) || !send_all(fd, server_cut_text("fertig")))
            return;
        drain(fd);
    });
    ScreenFollower follower({ { c.width, c.height, fill_colour }, { c.width, c.height, pattern } });
    // The peak is the session's own, not that of the vault's key derivation before it.
    ASSERT_TRUE(reset_peak_resident(pid));
    auto const before = resident_bytes(pid);
    run_session(server, follower);

    EXPECT_EQ(follower.fault(), std::nullopt);
    EXPECT_EQ(follower.shown(), 2u);
    EXPECT_LE(follower.largest(), 9 + band_bytes);
    auto const screen = std::size_t { c.width } * c.height * 4;
    auto const peak = peak_resident_bytes(pid);
    auto const grown = peak - before;
    // The framebuffer, and room for a few bands and the lines that carry them; a copy of the screen
    // beside the framebuffer would pass this by far.
    EXPECT_LT(grown, screen + (40u << 20))
        << "peak grew by " << (grown >> 20) << " MiB for a screen of " << (screen >> 20) << " MiB";
    EXPECT_LT(peak, std::size_t { 700 } * 1000 * 1000) << "peak " << (peak >> 20) << " MiB";
    std::cout << c.width << "×" << c.height << ": peak resident " << (peak >> 20) << " MiB, grown by "
              << (grown >> 20) << " MiB\n";
    expect_counts_back();
}

INSTANTIATE_TEST_SUITE_P(All, VncRealScreens,
    testing::Values(ScreenCase { "6k_6016x3384", 6016, 3384 }, ScreenCase { "8k_7680x4320", 7680, 4320 },
        ScreenCase { "three_4k_11520x2160", 11520, 2160 }),
    [](auto const& info) { return std::string(info.param.label); });

// A resize to 8K and back: each size reaches the view before the rectangles drawn at it.
TEST_F(VncLargeScreen, ResizesToEightKAndBack)
{
#ifdef VANTOREL_SANITIZED
    GTEST_SKIP() << "the sanitizer's checks make an 8K screen's bands run past the test's time";
#endif
    ScriptedPeer server([&](int fd, PeerStop const&) {
        if (!rfb_handshake(fd, 1920, 1080, { 1 })
            || !send_all(fd,
                framebuffer_update({ tight_fill(1920, 1080) }) + desktop_size(7680, 4320)
                    + framebuffer_update({ tight_fill(7680, 4320) }) + desktop_size(1920, 1080))
            || !send_raw_screen(fd, 1920, 1080) || !send_all(fd, server_cut_text("fertig")))
            return;
        drain(fd);
    });
    ScreenFollower follower(
        { { 1920, 1080, fill_colour }, { 7680, 4320, fill_colour }, { 1920, 1080, pattern } });
    run_session(server, follower);
    EXPECT_EQ(follower.fault(), std::nullopt);
    EXPECT_EQ(follower.shown(), 3u);
    expect_counts_back();
}

struct OrderCase {
    char const* label;
    Bytes security_types;
};

class VncSecurityOrder : public HostileHarness, public testing::WithParamInterface<OrderCase> { };

// A server that offers None besides VNC authentication is connected with None, in either order: the
// stored password, which this server would refuse, is never tried.
TEST_P(VncSecurityOrder, NoneIsTakenWhenOffered)
{
    ScriptedPeer server([&](int fd, PeerStop const&) {
        if (rfb_handshake(fd, 64, 64, GetParam().security_types)
            && send_all(fd, framebuffer_update({ tight_fill(64, 64) })))
            drain(fd);
    });
    vnc_open("v", connection("vnc", server.port(), Json::object(), password_credential("falsch99")), 1);
    auto const first = next_state("v");
    EXPECT_EQ(first["state"], "connected") << first.dump();
    ASSERT_TRUE(ipc.call("vnc_close", Json { { "sessionId", "v" } }).is_null());
    expect_counts_back();
}

INSTANTIATE_TEST_SUITE_P(All, VncSecurityOrder,
    testing::Values(OrderCase { "vnc_then_none", { 2, 1 } }, OrderCase { "none_then_vnc", { 1, 2 } }),
    [](auto const& info) { return std::string(info.param.label); });

// Without None the stored password is tried, and the server's refusal ends the session with the
// password text.
TEST_F(HostileHarness, OnlyVncAuthenticationTriesTheStoredPassword)
{
    ScriptedPeer server([&](int fd, PeerStop const&) { rfb_handshake(fd, 64, 64, { 2 }); });
    vnc_open("v", connection("vnc", server.port(), Json::object(), password_credential("falsch99")), 1);
    auto const end = next_state("v");
    EXPECT_EQ(end["state"], "error") << end.dump();
    EXPECT_EQ(end["message"], "Anmeldung fehlgeschlagen – VNC-Passwort prüfen.");
    expect_counts_back();
}

} // namespace
