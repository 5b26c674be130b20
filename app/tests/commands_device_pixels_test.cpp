/*
 * Checks how CSS lengths become device pixels, in two tables. The first passes a length and a
 * scale straight to device_pixels; the second builds the scale from window scale, zoom and font
 * DPI through page_scale and then takes the same path. Each row runs as a test of its own and is
 * compared as an exact 32-bit integer.
 */
#include "commands/device_pixels.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using row_label::PrintTo;

struct PixelCase {
    // Becomes part of the test's name through the lambda that ends the table, so it must be unique
    // there and hold only letters, digits and underscores.
    char const* label;
    double css;
    double scale;
    std::int32_t device;
};

class DevicePixels : public testing::TestWithParam<PixelCase> { };

TEST_P(DevicePixels, RoundsHalvesAwayAndSaturates)
{
    EXPECT_EQ(device_pixels(GetParam().css, GetParam().scale), GetParam().device);
}

constexpr auto i32_max = std::numeric_limits<std::int32_t>::max();
constexpr auto i32_min = std::numeric_limits<std::int32_t>::min();

// 99.5 at 1.5 is 149.25 and goes down to 149; 10.25 at 2 is 20.5, a tie, and goes to 21. Products
// beyond the 32-bit range stop at its ends, infinity included, and a NaN in either factor gives 0.
INSTANTIATE_TEST_SUITE_P(All, DevicePixels,
    testing::Values(PixelCase { "scale_1_5_up", 150.4, 1.5, 226 },
        PixelCase { "scale_1_5_down", 99.5, 1.5, 149 }, PixelCase { "half_up", 0.5, 1, 1 },
        PixelCase { "negative_half_away", -0.5, 1, -1 }, PixelCase { "whole_scale_2", 10.25, 2, 21 },
        PixelCase { "zero", 0, 3, 0 }, PixelCase { "above_range", 2e9, 2, i32_max },
        PixelCase { "below_range", -2e9, 2, i32_min }, PixelCase { "exact_max", 2147483647.0, 1, i32_max },
        PixelCase { "exact_min", -2147483648.0, 1, i32_min },
        PixelCase { "infinite", std::numeric_limits<double>::infinity(), 1, i32_max },
        PixelCase { "nan", std::nan(""), 1, 0 }, PixelCase { "nan_scale", 10, std::nan(""), 0 }),
    [](auto const& info) { return std::string(info.param.label); });

struct PageCase {
    char const* label;
    int window_scale;
    double zoom;
    // 96 stands for a factor of 1, and the row with -1 expects that same factor.
    double font_dpi;
    double css;
    std::int32_t device;
};

class PageScale : public testing::TestWithParam<PageCase> { };

// A panel's width as the page measures it, in the window's device pixels: WebKit lays the page out
// by the text scale, so a 1010-pixel panel at 125 % text measures 808 CSS pixels.
TEST_P(PageScale, TakesTheTextScaleWebKitLaysOutBy)
{
    auto const& c = GetParam();
    EXPECT_EQ(device_pixels(c.css, c.window_scale * page_scale(c.zoom, c.font_dpi)), c.device);
}

// Zoom 1.5 at 120 DPI gives 1.5 * 120 / 96 = 1.875, so 100 CSS pixels make 187.5, which rounds to
// 188.
INSTANTIATE_TEST_SUITE_P(All, PageScale,
    testing::Values(PageCase { "unscaled", 1, 1, 96, 1010, 1010 },
        PageCase { "unset_dpi", 1, 1, -1, 1010, 1010 }, PageCase { "text_125", 1, 1, 120, 808, 1010 },
        PageCase { "xft_144", 1, 1, 144, 673.5, 1010 }, PageCase { "window_200", 2, 1, 96, 1010, 2020 },
        PageCase { "window_200_text_125", 2, 1, 120, 808, 2020 },
        PageCase { "window_200_text_125_height", 2, 1, 120, 580, 1450 },
        PageCase { "zoom_and_text", 1, 1.5, 120, 100, 188 }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
