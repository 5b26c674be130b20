#include "hostile_harness.h"

#include "fixtures/row_label.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/resource.h>

namespace {

using row_label::PrintTo;

using namespace std::chrono_literals;

constexpr char const* cut_off = "Verbindung unterbrochen: ";

Bytes pixel()
{
    return { 0x10, 0x20, 0x30, 0 };
}

Bytes copy_rect(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, std::uint16_t source_x,
    std::uint16_t source_y)
{
    auto out = rect_header(x, y, w, h, 1);
    put16(out, source_x);
    put16(out, source_y);
    return out;
}

// One RRE rectangle over the whole 64 x 64 screen with one subrectangle.
Bytes rre_with_subrect(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h)
{
    auto out = rect_header(0, 0, 64, 64, 2);
    put32(out, 1);
    out = out + pixel() + pixel();
    put16(out, x);
    put16(out, y);
    put16(out, w);
    put16(out, h);
    return out;
}

// One Hextile tile (w x 8 at x, 0) with background, foreground and one subrectangle 16 wide at sub_x.
Bytes hextile_with_subrect(std::uint16_t x, std::uint16_t w, std::uint8_t sub_x)
{
    auto out = rect_header(x, 0, w, 8, 5);
    out.push_back(2 | 4 | 8);
    out = out + pixel() + pixel();
    out.push_back(1);
    out.push_back(static_cast<std::uint8_t>(sub_x << 4));
    out.push_back(0xF0);
    return out;
}

Bytes tight_fill(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h)
{
    return rect_header(x, y, w, h, 7) + Bytes { 0x80, 0x10, 0x20, 0x30 };
}

struct RectCase {
    char const* label;
    std::uint16_t width;
    std::uint16_t height;
    Bytes rectangle;
    bool faults;
};

class VncRectangles : public HostileHarness, public testing::WithParamInterface<RectCase> { };

// Every rectangle is checked against the screen before it is applied: one outside it ends the session
// with an error text and leaves the program and its other sessions alone; one that touches the edge
// from inside is drawn.
TEST_P(VncRectangles, OutsideTheScreenEndTheSessionInsideAreDrawn)
{
    auto const& c = GetParam();
    auto const update = framebuffer_update({ c.rectangle }) + server_cut_text("fertig");
    ScriptedPeer server([&](int fd, PeerStop const&) { serve_rfb(fd, c.width, c.height, update); });
    vnc_open("v", connection("vnc", server.port()), 1);
    ASSERT_EQ(next_state("v")["state"], "connected");
    if (c.faults) {
        auto const end = next_state("v", 20s);
        EXPECT_EQ(end["state"], "error") << end.dump();
        EXPECT_TRUE(end["message"].get<std::string>().starts_with(cut_off)) << end.dump();
    } else {
        auto const done = ipc.wait_for(
            [](Json const& line) {
                return line.value("event", "") == "vnc://clipboard" && line["payload"]["text"] == "fertig";
            },
            20s);
        EXPECT_FALSE(done.is_null());
        EXPECT_FALSE(any_state("v", "error"));
        ASSERT_TRUE(ipc.call("vnc_close", Json { { "sessionId", "v" } }).is_null());
        EXPECT_EQ(next_state("v")["state"], "disconnected");
    }
    // The program lives on and the session's thread and socket are gone.
    EXPECT_EQ(ipc.call("vault_status")["unlocked"], true);
    expect_counts_back();
}

INSTANTIATE_TEST_SUITE_P(All, VncRectangles,
    testing::Values(RectCase { "raw_outside", 64, 64, rect_header(60, 0, 8, 1, 0) + Bytes(32, 0), true },
        RectCase { "copyrect_source_far_below", 65535, 2, copy_rect(0, 0, 64, 1, 0, 65535), true },
        RectCase { "copyrect_source_past_last_row", 64, 64, copy_rect(0, 0, 64, 2, 0, 63), true },
        RectCase { "copyrect_source_right", 64, 64, copy_rect(0, 0, 8, 8, 60, 0), true },
        RectCase { "copyrect_destination_outside", 64, 64, copy_rect(0, 63, 64, 2, 0, 0), true },
        RectCase { "rre_subrect_outside", 64, 64, rre_with_subrect(60, 60, 10, 10), true },
        RectCase { "hextile_subrect_outside", 64, 64, hextile_with_subrect(56, 8, 4), true },
        RectCase { "tight_outside", 64, 64, tight_fill(0, 0, 65, 1), true },
        RectCase { "zrle_outside", 64, 64, rect_header(0, 60, 1, 5, 16) + Bytes { 0, 0, 0, 0 }, true },
        RectCase { "copyrect_from_last_row", 64, 64, copy_rect(0, 0, 64, 1, 0, 63), false },
        RectCase { "rre_subrect_to_the_corner", 64, 64, rre_with_subrect(54, 54, 10, 10), false },
        RectCase { "hextile_subrect_to_the_edge", 64, 64, hextile_with_subrect(48, 16, 0), false },
        RectCase { "tight_whole_screen", 64, 64, tight_fill(0, 0, 64, 64), false }),
    [](auto const& info) { return std::string(info.param.label); });

struct SizeCase {
    char const* label;
    std::uint16_t width;
    std::uint16_t height;
    Bytes after;
    // The end text, or none when the size is taken.
    std::optional<std::string> message;
};

class VncScreenSize : public HostileHarness, public testing::WithParamInterface<SizeCase> { };

Bytes desktop_size(std::uint16_t w, std::uint16_t h)
{
    return framebuffer_update({ rect_header(0, 0, w, h, -223) });
}

std::string too_large(int w, int h)
{
    return "Der Bildschirm des VNC-Servers ist zu groß: " + std::to_string(w) + " × " + std::to_string(h)
        + " Pixel (höchstens 67.108.864 Pixel, so viele wie 8192 × 8192).";
}

// A screen above the limit is refused, at the start and on a resize, before anything of its size is
// allocated; one at the limit is drawn to its far corner.
TEST_P(VncScreenSize, AboveTheLimitIsRefusedAtTheLimitMemoryStaysBounded)
{
    auto const& c = GetParam();
    auto const after = c.after + server_cut_text("fertig");
    ScriptedPeer server([&](int fd, PeerStop const&) { serve_rfb(fd, c.width, c.height, after); });
    auto const peak_before = peak_resident_bytes(pid);
    vnc_open("v", connection("vnc", server.port()), 1);
    auto first = next_state("v", 20s);
    if (first["state"] == "connected" && c.message)
        first = next_state("v", 20s);
    if (c.message) {
        EXPECT_EQ(first["state"], "error") << first.dump();
        EXPECT_EQ(first["message"], *c.message);
    } else {
        EXPECT_EQ(first["state"], "connected") << first.dump();
        auto const done = ipc.wait_for(
            [](Json const& line) {
                return line.value("event", "") == "vnc://clipboard" && line["payload"]["text"] == "fertig";
            },
            60s);
        EXPECT_FALSE(done.is_null());
        ASSERT_TRUE(ipc.call("vnc_close", Json { { "sessionId", "v" } }).is_null());
        EXPECT_EQ(next_state("v")["state"], "disconnected");
    }
    // The pages of the framebuffer that were drawn, and little besides.
    auto const grown = peak_resident_bytes(pid) - peak_before;
    EXPECT_LT(grown, std::size_t { 160 } << 20) << "peak grew by " << (grown >> 20) << " MiB";
    EXPECT_EQ(ipc.call("vault_status")["unlocked"], true);
    expect_counts_back();
}

INSTANTIATE_TEST_SUITE_P(All, VncScreenSize,
    testing::Values(SizeCase { "start_above", 16384, 16384,
                        framebuffer_update({ tight_fill(0, 0, 16384, 16384) }), too_large(16384, 16384) },
        SizeCase { "start_one_row_above", 8192, 8193, {}, too_large(8192, 8193) },
        SizeCase { "resize_above", 64, 64, desktop_size(9000, 9000), too_large(9000, 9000) },
        SizeCase { "wide_at_the_limit", 16384, 4096,
            framebuffer_update({ tight_fill(16384 - 64, 4096 - 64, 64, 64) }), std::nullopt },
        SizeCase { "resize_to_the_limit", 64, 64,
            desktop_size(8192, 8192) + framebuffer_update({ tight_fill(8192 - 64, 8192 - 64, 64, 64) }),
            std::nullopt }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace

namespace {

std::size_t virtual_size(pid_t pid)
{
    std::ifstream status(std::filesystem::path("/proc") / std::to_string(pid) / "status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmSize:"))
            return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

// Memory that runs out inside the library's callbacks (here: the 256 MiB framebuffer of an 8192 x 8192
// screen, with the harness's address space capped well below it) ends that session with an error; the
// program and its next session go on.
TEST_F(HostileHarness, RunningOutOfMemoryEndsOnlyThatSession)
{
#ifdef VANTOREL_SANITIZED
    GTEST_SKIP() << "the sanitizer reserves its shadow memory, so an address-space cap says nothing here";
#endif
    auto const after = framebuffer_update({ tight_fill(0, 0, 8192, 8192) }) + server_cut_text("fertig");
    ScriptedPeer server([&](int fd, PeerStop const&) { serve_rfb(fd, 8192, 8192, after); });
    ScriptedPeer second([&](int fd, PeerStop const&) {
        serve_rfb(fd, 64, 64, framebuffer_update({ tight_fill(0, 0, 64, 64) }) + server_cut_text("fertig"));
    });
    auto const id = connection("vnc", server.port());
    // Room for the session's thread, not for its framebuffer.
    rlimit const cap { virtual_size(pid) + (80u << 20), RLIM_INFINITY };
    ASSERT_EQ(prlimit(pid, RLIMIT_AS, &cap, nullptr), 0);
    vnc_open("v", id, 1);
    auto end = next_state("v", 20s);
    if (end["state"] == "connected")
        end = next_state("v", 20s);
    rlimit const unlimited { RLIM_INFINITY, RLIM_INFINITY };
    ASSERT_EQ(prlimit(pid, RLIMIT_AS, &unlimited, nullptr), 0);
    EXPECT_EQ(end["state"], "error") << end.dump();
    EXPECT_EQ(
        end["message"], "Verbindung unterbrochen: nicht genug Speicher für den Bildschirm des VNC-Servers.");

    vnc_open("w", connection("vnc", second.port()), 2);
    EXPECT_EQ(next_state("w")["state"], "connected");
    ASSERT_TRUE(ipc.call("vnc_close", Json { { "sessionId", "w" } }).is_null());
    EXPECT_EQ(next_state("w")["state"], "disconnected");
    expect_counts_back();
}

} // namespace
