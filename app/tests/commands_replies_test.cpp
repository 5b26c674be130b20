/*
 * Covers the values and texts that commands answer with: the accent colour as a hex string or
 * nothing, errors reduced to their bare message, and optional strings as JSON. These are plain
 * function calls, with no command table or window involved.
 */
#include "commands/accent_colour.h"
#include "commands/command_error.h"
#include "commands/command_result.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

namespace {

using row_label::PrintTo;

struct AccentCase {
    char const* label;
    AccentSetting setting;
    std::optional<std::string> colour;
};
class AccentBorder : public testing::TestWithParam<AccentCase> { };

TEST_P(AccentBorder, FormatsOnlyAShownAccent)
{
    EXPECT_EQ(accent_border_colour(GetParam().setting), GetParam().colour);
}

// The colour keeps red in its lowest byte, so 0xFFD77800 reads as 00, 78, d7 and gives #0078d7,
// and the top byte is ignored. The first value must be exactly 1: 0, 2 and an unreadable one all
// give no colour. The last row asks the running system and expects none.
INSTANTIATE_TEST_SUITE_P(All, AccentBorder,
    testing::Values(AccentCase { "shown", { 1u, 0xFFD77800u }, "#0078d7" },
        AccentCase { "black", { 1u, 0u }, "#000000" },
        AccentCase { "alpha_ignored", { 1u, 0x00ABCDEFu }, "#efcdab" },
        AccentCase { "switched_off", { 0u, 0xFFD77800u }, std::nullopt },
        AccentCase { "other_value", { 2u, 0xFFD77800u }, std::nullopt },
        AccentCase { "prevalence_unreadable", { std::nullopt, 0xFFD77800u }, std::nullopt },
        AccentCase { "colour_unreadable", { 1u, std::nullopt }, std::nullopt },
        AccentCase { "this_platform", system_accent_setting(), std::nullopt }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(CommandReplies, CarryTheErrorTextAloneAndKeepEmptyTexts)
{
    EXPECT_EQ(app_error_to_reply(CommandError::message("")), "");
    EXPECT_EQ(
        app_error_to_reply(CoreError::vault_not_initialized()), "Der Tresor ist noch nicht eingerichtet.");
    EXPECT_EQ(
        app_error_to_reply(CoreError::vault_already_initialized()), "Der Tresor ist bereits eingerichtet.");
    EXPECT_EQ(app_error_to_reply(CoreError::not_found("Verbindung 7")), "Nicht gefunden: Verbindung 7");
    // An empty string and no string must stay apart: the first becomes a pair of quotes, the
    // second null.
    EXPECT_EQ(optional_string_reply(std::string()), "\"\"");
    EXPECT_EQ(optional_string_reply(std::nullopt), "null");
    // A text that is not UTF-8 cannot be written as a reply.
    auto const broken = json_reply(std::string("\xff"));
    ASSERT_FALSE(broken);
    EXPECT_TRUE(std::get<std::string>(broken.error().value()).starts_with("JSON error: "))
        << broken.error().value().index();
}

} // namespace
