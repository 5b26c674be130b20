/*
 * Checks the pieces between a VNC library and the front end, mostly as tables. Framebuffer changes
 * become binary messages or are moved in place, with rectangles tested against the bounds before a
 * pixel is touched. In the other direction, JSON events become typed input. Clipboard text is
 * converted between Latin-1 and UTF-8, and library errors are turned into German messages. The
 * functions are called directly, so no server or connection is involved.
 */
#include "vnc/vnc_frame.h"
#include "vnc/vnc_handshake.h"
#include "vnc/vnc_input_reader.h"
#include "vnc/vnc_text.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using row_label::PrintTo;

using Bytes = std::vector<std::uint8_t>;

// The frame is built while the table is, so the test body only compares. A raw_frame that is
// refused there makes value() throw before a row can run.
struct FrameCase {
    char const* label;
    Bytes frame;
    Bytes expected;
};
class VncFrameBytes : public testing::TestWithParam<FrameCase> { };

TEST_P(VncFrameBytes, HaveTheirLayout)
{
    EXPECT_EQ(GetParam().frame, GetParam().expected);
}

// A 4 x 2 framebuffer whose bytes count up from 1; the unused fourth byte of each pixel is 0.
std::vector<std::uint8_t> const& counting_framebuffer()
{
    // Built on first use and kept for the whole run, so the returned reference stays valid.
    static auto const pixels = [] {
        std::vector<std::uint8_t> bytes(4 * 2 * 4);
        std::iota(bytes.begin(), bytes.end(), std::uint8_t { 1 });
        // The fourth bytes are cleared so that the 0xFF expected in a raw message can only have
        // been written by raw_frame, not copied from here.
        for (std::size_t i = 3; i < bytes.size(); i += 4)
            bytes[i] = 0;
        return bytes;
    }();
    return pixels;
}

// A 5 x 5 framebuffer with the pixels 0A 14 1E and 28 32 3C at (3, 4) and (4, 4).
std::vector<std::uint8_t> const& five_by_five()
{
    static auto const pixels = [] {
        // The filler 0x77 occurs in no expected message, so reading a wrong pixel shows up.
        std::vector<std::uint8_t> bytes(5 * 5 * 4, 0x77);
        // Row 4, column 3 is pixel 23 and starts at byte 92; the two pixels fill the last 8 of the
        // 100 bytes.
        std::size_t const at = (4 * 5 + 3) * 4;
        Bytes const two { 0x0A, 0x14, 0x1E, 0x00, 0x28, 0x32, 0x3C, 0x00 };
        std::copy(two.begin(), two.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    }();
    return pixels;
}

// The first byte tells the kind: 1 size, 2 raw, 3 copy, 4 JPEG. Numbers follow as 16 bits, low
// byte first, so 800 (0x0320) is 20 03. In raw_inside the rectangle starts at column 1 of a
// framebuffer 4 wide: its first row is pixels 1 and 2 (bytes 5 and 9), its second pixels 5 and 6
// (bytes 21 and 25). A rectangle without width gives just the nine header bytes, even from an
// empty framebuffer.
INSTANTIATE_TEST_SUITE_P(All, VncFrameBytes,
    testing::Values(FrameCase { "size_800x600", size_frame(800, 600), { 0x01, 0x20, 0x03, 0x58, 0x02 } },
        FrameCase { "size_empty", size_frame(0, 0), { 0x01, 0, 0, 0, 0 } },
        FrameCase { "raw_2x1", raw_frame({ 3, 4, 2, 1 }, five_by_five(), 5).value(),
            { 0x02, 0x03, 0x00, 0x04, 0x00, 0x02, 0x00, 0x01, 0x00, 0x0A, 0x14, 0x1E, 0xFF, 0x28, 0x32, 0x3C,
                0xFF } },
        // Rows of a rectangle inside a wider framebuffer come from their own rows.
        FrameCase { "raw_inside", raw_frame({ 1, 0, 2, 2 }, counting_framebuffer(), 4).value(),
            { 0x02, 1, 0, 0, 0, 2, 0, 2, 0, 5, 6, 7, 0xFF, 9, 10, 11, 0xFF, 21, 22, 23, 0xFF, 25, 26, 27,
                0xFF } },
        FrameCase {
            "raw_no_width", raw_frame({ 7, 8, 0, 5 }, {}, 0).value(), { 0x02, 7, 0, 8, 0, 0, 0, 5, 0 } },
        FrameCase { "copy", copy_frame({ 0x0102, 3, 4, 5 }, 0x0A0B, 0xFFFF),
            { 0x03, 0x02, 0x01, 3, 0, 4, 0, 5, 0, 0x0B, 0x0A, 0xFF, 0xFF } },
        FrameCase { "jpeg", jpeg_frame({ 1, 2, 3, 4 }, Bytes { 0xFF, 0xD8, 0xFF, 0xD9 }),
            { 0x04, 1, 0, 2, 0, 3, 0, 4, 0, 0xFF, 0xD8, 0xFF, 0xD9 } }),
    [](auto const& info) { return std::string(info.param.label); });

// A framebuffer of one byte a pixel channel group, identified by the pixel's index in its first byte.
std::vector<std::uint8_t> indexed(std::size_t width, std::size_t height)
{
    // The index is cut to one byte, so pixels are distinct only up to 256 of them; the 8 x 8
    // pictures used here need 64.
    std::vector<std::uint8_t> pixels(width * height * 4);
    for (std::size_t i = 0; i < width * height; ++i)
        pixels[i * 4] = static_cast<std::uint8_t>(i);
    return pixels;
}

std::uint8_t at(std::vector<std::uint8_t> const& pixels, std::size_t width, std::size_t x, std::size_t y)
{
    return pixels[(y * width + x) * 4];
}

struct MoveCase {
    char const* label;
    VncRect destination;
    std::uint16_t source_x;
    std::uint16_t source_y;
};
class VncMoveRect : public testing::TestWithParam<MoveCase> { };

// Overlapping moves in every direction give the picture as it was before the move.
TEST_P(VncMoveRect, CopiesFromThePictureBeforeTheMove)
{
    constexpr std::size_t width = 8;
    constexpr std::size_t height = 8;
    auto const before = indexed(width, height);
    auto after = before;
    auto const& c = GetParam();
    // Only the row width is passed, in pixels; the height has to follow from the size of the
    // buffer.
    ASSERT_TRUE(move_rect(after, width, c.destination, c.source_x, c.source_y));
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            // The right and bottom edges are exclusive. Pixels outside the destination are
            // compared too, so a move that writes too much also fails.
            bool const inside = x >= c.destination.x && x < c.destination.x + c.destination.width
                && y >= c.destination.y && y < c.destination.y + c.destination.height;
            auto const expected = inside
                ? at(before, width, c.source_x + (x - c.destination.x), c.source_y + (y - c.destination.y))
                : at(before, width, x, y);
            ASSERT_EQ(at(after, width, x, y), expected) << "at " << x << "," << y;
        }
    }
}

// The overlapping cases need different copy orders. In "down", the pixel at (1, 4) must get the
// old value of (1, 2), which is 17. A plain copy from the top row down would already have
// overwritten that row with row 0 and would give 1.
INSTANTIATE_TEST_SUITE_P(All, VncMoveRect,
    testing::Values(MoveCase { "down", { 1, 2, 5, 5 }, 1, 0 }, MoveCase { "up", { 1, 0, 5, 5 }, 1, 2 },
        MoveCase { "right", { 2, 1, 5, 5 }, 0, 1 }, MoveCase { "left", { 0, 1, 5, 5 }, 2, 1 },
        MoveCase { "diagonal", { 2, 2, 6, 6 }, 0, 0 }, MoveCase { "apart", { 5, 5, 2, 2 }, 0, 0 }),
    [](auto const& info) { return std::string(info.param.label); });

// A band holds as many whole rows as fit the bound, and at least one: a full-screen update of any
// width goes out in messages that do not grow with the screen's height.
TEST(VncBands, HoldAsManyWholeRowsAsFitTheBound)
{
    // The two checks together pin the largest count: these rows fit and one more would not. At
    // width 65535 a row takes 262140 bytes, and the bound must still hold one.
    for (std::uint16_t const width :
        std::initializer_list<std::uint16_t> { 64, 1920, 7680, 11520, 16384, 65535 }) {
        std::size_t const row_bytes = std::size_t { width } * 4;
        std::size_t const rows = band_rows(width);
        EXPECT_LE(rows * row_bytes, frame_band_bytes) << width;
        EXPECT_GT((rows + 1) * row_bytes, frame_band_bytes) << width;
    }
    // A row of width 0 takes no bytes, so the count cannot come from dividing the bound by the row
    // size.
    EXPECT_GE(band_rows(0), 1);
}

struct OutsideCase {
    char const* label;
    VncRect destination;
    std::uint16_t source_x;
    std::uint16_t source_y;
};
class VncRectOutside : public testing::TestWithParam<OutsideCase> { };

// A rectangle reaching past the 8 x 8 framebuffer, as source or destination, is refused whole: nothing
// is read or written, and no raw message is made of it.
TEST_P(VncRectOutside, IsRefusedWithoutTouchingTheFramebuffer)
{
    auto const before = indexed(8, 8);
    auto after = before;
    auto const& c = GetParam();
    EXPECT_FALSE(move_rect(after, 8, c.destination, c.source_x, c.source_y));
    EXPECT_EQ(after, before);
    // A move has one size for both ends, so the source rectangle borrows the width and height of
    // the destination.
    VncRect const source { c.source_x, c.source_y, c.destination.width, c.destination.height };
    bool const source_fits = rect_inside(source.x, source.y, source.width, source.height, 8, 8);
    bool const destination_fits
        = rect_inside(c.destination.x, c.destination.y, c.destination.width, c.destination.height, 8, 8);
    // Guards the table itself: a row in which both rectangles fit would not belong here.
    EXPECT_FALSE(source_fits && destination_fits);
    // raw_frame looks at one rectangle only, so it may succeed although the move was refused. In
    // source_below the destination at (0, 0) can be sent, while the source at row 8 cannot.
    EXPECT_EQ(raw_frame(c.destination, before, 8).has_value(), destination_fits);
    EXPECT_EQ(raw_frame(source, before, 8).has_value(), source_fits);
}

// Two rows catch sums cut to 16 bits: 65535 + 2 would wrap to 1 in destination_wraps, and 65535 +
// 1 to 0 in source_far_away, and both would then seem to fit. In source_last_row_two_high, row 7
// is still valid, but 7 + 2 passes the height of 8.
INSTANTIATE_TEST_SUITE_P(All, VncRectOutside,
    testing::Values(OutsideCase { "source_below", { 0, 0, 8, 1 }, 0, 8 },
        OutsideCase { "source_last_row_two_high", { 0, 0, 8, 2 }, 0, 7 },
        OutsideCase { "source_far_away", { 0, 0, 4, 1 }, 0, 65535 },
        OutsideCase { "source_right", { 0, 0, 2, 2 }, 7, 0 },
        OutsideCase { "destination_right", { 7, 0, 2, 1 }, 0, 0 },
        OutsideCase { "destination_below", { 0, 6, 1, 3 }, 0, 0 },
        OutsideCase { "destination_wraps", { 65535, 0, 2, 1 }, 0, 0 }),
    [](auto const& info) { return std::string(info.param.label); });

// The coordinates are signed and wider than those of VncRect, so that negative values reach the
// check unchanged.
struct InsideCase {
    char const* label;
    long long x, y, width, height;
    bool inside;
};
class VncRectInside : public testing::TestWithParam<InsideCase> { };

TEST_P(VncRectInside, HoldsForTheLibrarysSignedValues)
{
    auto const& c = GetParam();
    EXPECT_EQ(rect_inside(c.x, c.y, c.width, c.height, 64, 32), c.inside);
}

// Touching the edge is allowed: 63 + 1 is 64, while 1 + 64 is one too many. An empty rectangle
// counts as inside wherever it lies, since it covers no pixel, but a negative width is refused and
// not treated as empty.
INSTANTIATE_TEST_SUITE_P(All, VncRectInside,
    testing::Values(InsideCase { "whole", 0, 0, 64, 32, true },
        InsideCase { "last_pixel", 63, 31, 1, 1, true }, InsideCase { "one_too_wide", 1, 0, 64, 1, false },
        InsideCase { "one_too_low", 0, 31, 1, 2, false }, InsideCase { "negative_x", -1, 0, 1, 1, false },
        InsideCase { "negative_width", 0, 0, -1, 1, false },
        InsideCase { "empty_anywhere", 900, 900, 0, 5, true }),
    [](auto const& info) { return std::string(info.param.label); });

struct TextCase {
    char const* label;
    std::string in;
    std::string out;
};
class VncCutTextFromServer : public testing::TestWithParam<TextCase> { };
class VncCutTextToServer : public testing::TestWithParam<TextCase> { };

TEST_P(VncCutTextFromServer, IsUtf8WhenValidElseLatin1)
{
    EXPECT_EQ(cut_text_from_server(GetParam().in), GetParam().out);
}

TEST_P(VncCutTextToServer, IsLatin1WhenEveryCharacterFits)
{
    EXPECT_EQ(cut_text_to_server(GetParam().in), GetParam().out);
}

// The bytes FC and DF are not valid UTF-8 here, so the text is read as Latin-1, one character a
// byte. The literal is split before "e" because a hex escape would take that letter as another
// digit.
INSTANTIATE_TEST_SUITE_P(All, VncCutTextFromServer,
    testing::Values(TextCase { "latin1",
                        "Gr\xFC\xDF"
                        "e",
                        "Grüße" },
        TextCase { "utf8", "Grüße €", "Grüße €" }, TextCase { "ascii", "plain", "plain" },
        TextCase { "empty", "", "" }),
    [](auto const& info) { return std::string(info.param.label); });

// The choice is made for the whole text: one euro sign, which lies above FF, keeps "Grüße" in
// UTF-8 as well. C3 BF is U+00FF, the last character that fits, and becomes the single byte FF.
INSTANTIATE_TEST_SUITE_P(All, VncCutTextToServer,
    testing::Values(TextCase { "latin1", "Grüße",
                        "Gr\xFC\xDF"
                        "e" },
        TextCase { "above_ff", "Grüße €", "Grüße €" }, TextCase { "top_of_latin1", "\xC3\xBF", "\xFF" },
        TextCase { "ascii", "a\nb", "a\nb" }),
    [](auto const& info) { return std::string(info.param.label); });

// A row either has the event it should give or, with read empty, a part of the expected error
// message; error is not looked at when read is set.
struct InputCase {
    char const* label;
    char const* json;
    std::optional<VncInput> read;
    char const* error = "";
};
class VncInputReader : public testing::TestWithParam<InputCase> { };

TEST_P(VncInputReader, ReadsOneEvent)
{
    auto const& c = GetParam();
    auto const read = read_vnc_input(nlohmann::json::parse(c.json));
    if (c.read) {
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(*read, *c.read);
        // Leaves early because the checks below are for rows that must fail.
        return;
    }
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().message.find(c.error), std::string::npos) << read.error().message;
}

// Numbers must fit their field and are neither wrapped nor rounded: a key of 4294967295 is read,
// while 4294967296 is an error and does not become 0. Coordinates end at 65535 and buttons at 255.
// Besides the object with "t", an array is accepted that starts with the tag and gives the fields
// in order, so ["pointer",3,4,1] is x 3, y 4 and buttons 1. An array that is too short fails just
// as a missing field does.
INSTANTIATE_TEST_SUITE_P(All, VncInputReader,
    testing::Values(InputCase { "key", R"({"t":"key","key":65,"down":true})", VncKey { 65, true } },
        InputCase {
            "key_largest", R"({"t":"key","key":4294967295,"down":false})", VncKey { 4294967295u, false } },
        InputCase { "key_too_large", R"({"t":"key","key":4294967296,"down":false})", std::nullopt, "u32" },
        InputCase {
            "pointer", R"({"t":"pointer","x":65535,"y":0,"buttons":255})", VncPointer { 65535, 0, 255 } },
        InputCase {
            "pointer_x_too_large", R"({"t":"pointer","x":70000,"y":0,"buttons":0})", std::nullopt, "u16" },
        InputCase { "buttons_too_large", R"({"t":"pointer","x":1,"y":1,"buttons":256})", std::nullopt, "u8" },
        InputCase {
            "fraction", R"({"t":"pointer","x":1.5,"y":1,"buttons":0})", std::nullopt, "floating point" },
        InputCase { "negative", R"({"t":"pointer","x":-1,"y":1,"buttons":0})", std::nullopt, "u16" },
        InputCase { "down_not_bool", R"({"t":"key","key":1,"down":1})", std::nullopt, "a boolean" },
        InputCase { "clipboard", R"({"t":"clipboard","text":"Grüße"})", VncClipboard { "Grüße" } },
        InputCase { "array_form", R"(["pointer",3,4,1])", VncPointer { 3, 4, 1 } },
        InputCase { "array_short", R"(["key",3])", std::nullopt, "VncInput::Key" },
        InputCase { "unknown_tag", R"({"t":"mouse","x":1})", std::nullopt, "unknown variant `mouse`" },
        InputCase { "no_tag", R"({"key":1,"down":true})", std::nullopt, "missing field `t`" },
        InputCase {
            "missing_field", R"({"t":"pointer","x":1,"y":1})", std::nullopt, "missing field `buttons`" },
        InputCase { "not_object", R"(7)", std::nullopt, "invalid type" }),
    [](auto const& info) { return std::string(info.param.label); });

// The first element is valid on its own, so the failure comes from the second; the good event is
// not returned by itself.
TEST(VncInputList, OneBadElementFailsTheList)
{
    EXPECT_FALSE(read_vnc_inputs(nlohmann::json::parse(
        R"([{"t":"key","key":1,"down":true},{"t":"pointer","x":70000,"y":0,"buttons":0}])")));
    // An empty array is a success with no events and must not be confused with a failure.
    auto const empty = read_vnc_inputs(nlohmann::json::array());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

struct HandshakeCase {
    char const* label;
    char const* library_text;
    char const* shown;
};
class VncHandshakeText : public testing::TestWithParam<HandshakeCase> { };

TEST_P(VncHandshakeText, FollowsTheOneRule)
{
    EXPECT_EQ(handshake_failure_text(GetParam().library_text), GetParam().shown);
}

// "auth" and "password" are found in any letter case and inside a longer text, and both give the
// same hint to check the password. Other texts are shown unchanged after the prefix "VNC-Fehler:
// ".
INSTANTIATE_TEST_SUITE_P(All, VncHandshakeText,
    testing::Values(HandshakeCase { "auth", "VNC AUTHentication failed",
                        "Anmeldung fehlgeschlagen – VNC-Passwort prüfen." },
        HandshakeCase {
            "password", "Reading Password failed", "Anmeldung fehlgeschlagen – VNC-Passwort prüfen." },
        HandshakeCase {
            "other", "Not a valid VNC server (Bad)", "VNC-Fehler: Not a valid VNC server (Bad)" }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
