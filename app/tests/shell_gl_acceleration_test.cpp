#include "shell/window/gl_acceleration.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

using row_label::PrintTo;

struct GlCase {
    char const* label;
    bool render_node;
    std::optional<std::string_view> renderer;
    GlAcceleration expected;
};

class GlRule : public testing::TestWithParam<GlCase> { };

TEST_P(GlRule, TellsHardwareFromSoftware)
{
    EXPECT_EQ(gl_acceleration(GetParam().render_node, GetParam().renderer), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(All, GlRule,
    testing::Values(
        GlCase { "device", true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", GlAcceleration::Hardware },
        GlCase { "virtual_device", true, "virgl (Red Hat)", GlAcceleration::Hardware },
        GlCase { "llvmpipe", true, "llvmpipe (LLVM 15.0.6, 256 bits)", GlAcceleration::Software },
        GlCase { "softpipe", true, "softpipe", GlAcceleration::Software },
        GlCase { "swrast_upper_case", true, "Mesa SWRAST", GlAcceleration::Software },
        GlCase { "software_rasterizer", true, "Software Rasterizer", GlAcceleration::Software },
        GlCase { "no_context", true, std::nullopt, GlAcceleration::Software },
        GlCase {
            "no_render_node", false, "AMD Radeon RX 6600 (radeonsi, navi23)", GlAcceleration::Software }),
    [](auto const& info) { return std::string(info.param.label); });

} // namespace
