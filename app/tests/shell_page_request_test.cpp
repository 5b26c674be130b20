#include "commands/json_text.h"
#include "shell/bridge/page_request.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using row_label::PrintTo;

constexpr std::string_view key = "0123456789abcdefghij";

std::string keyed(std::string_view rest)
{
    return std::string(R"({"key":")") + std::string(key) + "\"" + std::string(rest);
}

std::string nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

struct DroppedCase {
    char const* label;
    std::string text;
};

class DroppedPageMessage : public testing::TestWithParam<DroppedCase> { };

TEST_P(DroppedPageMessage, IsNotTakenApart)
{
    EXPECT_FALSE(take_page_request(GetParam().text, key));
}

INSTANTIATE_TEST_SUITE_P(All, DroppedPageMessage,
    testing::Values(DroppedCase { "no_key", R"({"id":1,"cmd":"vault_status","args":{}})" },
        DroppedCase { "wrong_key", R"({"key":"0123456789abcdefghiX","id":1,"cmd":"vault_status"})" },
        DroppedCase { "longer_key", R"({"key":"0123456789abcdefghijX","id":1,"cmd":"vault_status"})" },
        DroppedCase {
            "key_not_first", std::string(R"({"id":1,"key":")") + std::string(key) + R"(","cmd":"a"})" },
        DroppedCase { "key_only_prefix", std::string(R"({"key":")") + std::string(key.substr(0, 10)) },
        DroppedCase { "no_id", keyed(R"(,"cmd":"vault_status"})") },
        DroppedCase { "negative_id", keyed(R"(,"id":-1,"cmd":"vault_status"})") },
        DroppedCase { "cmd_not_text", keyed(R"(,"id":1,"cmd":7})") },
        DroppedCase { "not_json", keyed(R"(,"id":1,"cmd":)") },
        DroppedCase { "too_deep", keyed(R"(,"id":1,"cmd":"a","args":)" + nested(64) + "}") },
        DroppedCase { "too_large",
            keyed(R"(,"id":1,"cmd":"a","args":")" + std::string(max_page_message_bytes, 'x') + "\"}") }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(PageRequest, KeyedMessageGivesItsCallWithArgumentsAndTheirRepeatedKeys)
{
    // The message object is one level, so the arguments may nest one level less than the bound.
    auto request = take_page_request(
        keyed(R"(,"id":7,"cmd":"tree_load","args":{"a":1,"a":2,"deep":)" + nested(62) + "}}"), key);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->id, 7u);
    EXPECT_EQ(request->cmd, "tree_load");
    auto const& args = std::get<nlohmann::json>(request->payload);
    EXPECT_EQ(args["a"], 2);
    EXPECT_EQ(request->duplicates, (std::vector<DuplicateKey> { { nlohmann::json::json_pointer(""), "a" } }));
}

TEST(PageRequest, BytesPayloadIsDecoded)
{
    auto request = take_page_request(keyed(R"(,"id":1,"cmd":"term_write","bytes":"AAEC/w=="})"), key);
    ASSERT_TRUE(request);
    EXPECT_EQ(std::get<CommandBytes>(request->payload), (CommandBytes { 0, 1, 2, 255 }));
}

TEST(JsonText, NestingIsBoundedAtSixtyFourLevels)
{
    EXPECT_TRUE(parse_json_text(nested(max_json_depth)));
    auto deeper = parse_json_text(nested(max_json_depth + 1));
    ASSERT_FALSE(deeper);
    EXPECT_EQ(deeper.error(), "nesting deeper than 64");
    auto objects = parse_json_text(std::string(200, '{'));
    ASSERT_FALSE(objects);
}

TEST(JsonText, DeepKeyedTextParsesInLinearMemory)
{
    // Each of 64 levels once built the whole path of its value; with a wide object at the bottom that
    // was quadratic. The duplicate's path is still exact.
    std::string text;
    for (int i = 0; i < 63; ++i)
        text += R"({"level":)";
    text += R"({"k":1,"k":2})";
    text += std::string(63, '}');
    auto parsed = parse_json_text(text);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->duplicates.size(), 1u);
    std::string path;
    for (int i = 0; i < 63; ++i)
        path += "/level";
    EXPECT_EQ(parsed->duplicates[0].object.to_string(), path);
}

TEST(JsonText, ParseFailureNamesKindAndPositionButNeverTheText)
{
    for (std::string_view text :
        { R"({"password":"geheim-geheim)", R"({"password":geheim})", R"({"a":1,)" }) {
        auto parsed = parse_json_text(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().find("geheim"), std::string::npos) << parsed.error();
        EXPECT_EQ(parsed.error().find("password"), std::string::npos) << parsed.error();
        EXPECT_NE(parsed.error().find(" at byte "), std::string::npos) << parsed.error();
    }
}

} // namespace
