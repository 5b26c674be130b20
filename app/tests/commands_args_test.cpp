/*
 * Table-driven tests of how command arguments are read from JSON (bounds, a typed login, a channel
 * id) and of the JSON helpers that note repeated keys and wipe strings. The argument tests build a
 * CommandCall from a JSON text and hand it to the reader directly, without a dispatcher. The call
 * carries the list of repeated keys next to the parsed value, which keeps just the last occurrence
 * and so could not show a repeat by itself. Rows for bounds and logins hold either the expected
 * value or the end of the expected error text, which the test body joins to a fixed prefix.
 */
#include "commands/arg_request.h"
#include "commands/command_call.h"
#include "commands/json_text.h"
#include "commands/shared_args.h"

#include "fixtures/row_label.h"

#include <gtest/gtest.h>

namespace {

using row_label::PrintTo;

// A call whose payload is the given JSON text, parsed as the hosts parse it.
CommandCall call_with(std::string const& args_json)
{
    auto parsed = parse_json_text(args_json);
    EXPECT_TRUE(parsed) << args_json;
    // The name rdp_open comes back in the error prefix that BoundsArg and LoginArg expect, so it
    // can change only together with them. The responder drops its reply because these tests look
    // at the reader's return value alone.
    return CommandCall("rdp_open", std::move(parsed->value), "main", Responder([](CommandReply) {}),
        std::move(parsed->duplicates));
}

// The bounds column chooses the branch: with a value the read must succeed and error is not looked
// at. Without one, error must not be null, since it is appended to a std::string.
struct BoundsCase {
    char const* label;
    char const* args;
    std::optional<Bounds> bounds;
    char const* error;
};
// The labels become part of the test names, so within a suite they must be unique and use only
// letters, digits and underscores.
class BoundsArg : public testing::TestWithParam<BoundsCase> { };

TEST_P(BoundsArg, ReadsObjectAndArrayForms)
{
    auto const call = call_with(GetParam().args);
    auto const bounds = read_bounds_arg(ArgRequest { call, "bounds" });
    if (GetParam().bounds) {
        ASSERT_TRUE(bounds) << bounds.error();
        EXPECT_EQ(*bounds, *GetParam().bounds);
        return;
    }
    // An ASSERT, since error() may be called only on a result that holds no value.
    ASSERT_FALSE(bounds);
    EXPECT_EQ(
        bounds.error(), std::string("invalid args `bounds` for command `rdp_open`: ") + GetParam().error);
}

// The array form is positional, in the order x, y, width, height, so [10,20,300,200] equals the
// object form, whose keys stand in another order and whose extra z is ignored. When x and height
// are both missing, x is the one named. A repeated x is refused even where both values are
// numbers, and the text "1" is not converted to a number.
INSTANTIATE_TEST_SUITE_P(All, BoundsArg,
    testing::Values(BoundsCase { "object", R"({"bounds":{"height":200,"width":300,"y":20,"x":10,"z":1}})",
                        Bounds { 10, 20, 300, 200 }, nullptr },
        BoundsCase { "array", R"({"bounds":[10,20,300,200]})", Bounds { 10, 20, 300, 200 }, nullptr },
        BoundsCase { "fraction_kept", R"({"bounds":[10.5,0,1,1]})", Bounds { 10.5, 0, 1, 1 }, nullptr },
        BoundsCase { "missing_height", R"({"bounds":{"x":1,"y":2,"width":3}})", std::nullopt,
            "missing field `height`" },
        BoundsCase { "first_missing_in_field_order", R"({"bounds":{"y":2,"width":3}})", std::nullopt,
            "missing field `x`" },
        BoundsCase { "key_twice", R"({"bounds":{"x":1,"x":2,"y":2,"width":3,"height":4}})", std::nullopt,
            "duplicate field `x`" },
        BoundsCase { "short_array", R"({"bounds":[1,2,3]})", std::nullopt,
            "invalid length 3, expected struct Bounds with 4 elements" },
        BoundsCase { "long_array", R"({"bounds":[1,2,3,4,5]})", std::nullopt,
            "invalid length 5, expected fewer elements in array" },
        BoundsCase { "text_field", R"({"bounds":{"x":"1","y":2,"width":3,"height":4}})", std::nullopt,
            "invalid type: string \"1\", expected f64" },
        BoundsCase { "not_a_struct", R"({"bounds":true})", std::nullopt,
            "invalid type: boolean `true`, expected struct Bounds" }),
    [](auto const& info) { return std::string(info.param.label); });

// A row has one of three outcomes. If error is set, the read must fail; otherwise present tells
// whether a login was given at all, and the text columns count only when it is true. In that case
// username must not be null, while a null password or passphrase means that the secret is absent.
struct LoginCase {
    char const* label;
    char const* args;
    // Expected: present?, username, password, passphrase; or the error.
    bool present;
    char const* username;
    char const* password;
    char const* passphrase;
    char const* error;
};
class LoginArg : public testing::TestWithParam<LoginCase> { };

// The two overloads bring the actual and the expected side to the same type, so that one
// comparison covers both presence and text, and an absent secret is not equal to an empty one.
std::optional<std::string> text_of(std::optional<SecretString> const& secret)
{
    if (!secret)
        return std::nullopt;
    return std::string(secret->view());
}

std::optional<std::string> text_of(char const* text)
{
    if (!text)
        return std::nullopt;
    return std::string(text);
}

TEST_P(LoginArg, ReadsTheTypedLogin)
{
    auto const& row = GetParam();
    auto const call = call_with(row.args);
    auto const login = read_login_arg(ArgRequest { call, "login" });
    if (row.error) {
        ASSERT_FALSE(login);
        EXPECT_EQ(login.error(), std::string("invalid args `login` for command `rdp_open`: ") + row.error);
        return;
    }
    ASSERT_TRUE(login) << login.error();
    // There are two levels here: the outer result says that the argument was readable, the inner
    // optional whether it held a login. A mismatch must end the test, because the checks below
    // dereference both.
    ASSERT_EQ(login->has_value(), row.present);
    if (!row.present)
        return;
    EXPECT_EQ((*login)->username, row.username);
    EXPECT_EQ(text_of((*login)->password), text_of(row.password));
    EXPECT_EQ(text_of((*login)->passphrase), text_of(row.passphrase));
}

// A missing key, null and a payload that is no object all mean no login, while {} and [] mean a
// login with an empty username. Null is accepted for a password but not for a username. The array
// order is username, password, passphrase, so ["u",null,"q"] leaves out the password. Repeats
// matter only for known fields. Unlike the bounds errors, type errors here name the type without
// the value: 123456 as a password is reported as "integer", which keeps a mistyped secret out of
// the message.
INSTANTIATE_TEST_SUITE_P(All, LoginArg,
    testing::Values(LoginCase { "absent", R"({})", false, nullptr, nullptr, nullptr, nullptr },
        LoginCase { "null", R"({"login":null})", false, nullptr, nullptr, nullptr, nullptr },
        LoginCase { "payload_not_an_object", R"([1])", false, nullptr, nullptr, nullptr, nullptr },
        LoginCase { "empty_object", R"({"login":{}})", true, "", nullptr, nullptr, nullptr },
        LoginCase { "full_object", R"({"login":{"username":"u","password":"p","passphrase":"q","x":1}})",
            true, "u", "p", "q", nullptr },
        LoginCase { "password_null", R"({"login":{"username":"u","password":null}})", true, "u", nullptr,
            nullptr, nullptr },
        LoginCase { "empty_array", R"({"login":[]})", true, "", nullptr, nullptr, nullptr },
        LoginCase { "array", R"({"login":["u",null,"q"]})", true, "u", nullptr, "q", nullptr },
        LoginCase { "username_null", R"({"login":{"username":null}})", false, nullptr, nullptr, nullptr,
            "invalid type: null, expected a string" },
        LoginCase { "array_username_null", R"({"login":[null]})", false, nullptr, nullptr, nullptr,
            "invalid type: null, expected a string" },
        LoginCase { "key_twice", R"({"login":{"username":"a","username":"b"}})", false, nullptr, nullptr,
            nullptr, "duplicate field `username`" },
        LoginCase { "unknown_key_twice_is_ignored", R"({"login":{"other":1,"other":2}})", true, "", nullptr,
            nullptr, nullptr },
        LoginCase { "long_array", R"({"login":["u","p","q","r"]})", false, nullptr, nullptr, nullptr,
            "invalid length 4, expected fewer elements in array" },
        LoginCase { "not_a_struct", R"({"login":"u"})", false, nullptr, nullptr, nullptr,
            "invalid type: string, expected struct LoginOverride" },
        LoginCase { "number_for_the_login", R"({"login":1234})", false, nullptr, nullptr, nullptr,
            "invalid type: integer, expected struct LoginOverride" },
        LoginCase { "username_integer", R"({"login":{"username":4711}})", false, nullptr, nullptr, nullptr,
            "invalid type: integer, expected a string" },
        LoginCase { "password_integer", R"({"login":{"username":"u","password":123456}})", false, nullptr,
            nullptr, nullptr, "invalid type: integer, expected a string" },
        LoginCase { "passphrase_float", R"({"login":{"passphrase":12.5}})", false, nullptr, nullptr, nullptr,
            "invalid type: floating point, expected a string" },
        LoginCase { "array_password_boolean", R"({"login":["u",true]})", false, nullptr, nullptr, nullptr,
            "invalid type: boolean, expected a string" }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(LoginArgBytes, RefusesABytesPayload)
{
    // A bytes payload has no keys to look up, so even the optional login is an error here, whereas
    // the JSON payload [1] in the table above reads as no login. Both mentions of ssh_open in the
    // message match the name given to this call.
    CommandCall const call("ssh_open", CommandBytes { 1 }, "main", Responder([](CommandReply) {}));
    auto const login = read_login_arg(ArgRequest { call, "login" });
    ASSERT_FALSE(login);
    EXPECT_EQ(login.error(),
        "invalid args `login` for command `ssh_open`: command ssh_open expected a value for key login but "
        "the IPC "
        "call used a bytes payload");
}

// An id of nullopt means that the text must be refused.
struct ChannelIdCase {
    char const* label;
    char const* text;
    std::optional<std::uint32_t> id;
};
class ChannelId : public testing::TestWithParam<ChannelIdCase> { };

TEST_P(ChannelId, ParsesOnlyTheDecimalForm)
{
    EXPECT_EQ(parse_channel_id(GetParam().text), GetParam().id);
}

// 4294967295 is the largest 32-bit value; one more must be refused, not wrapped round to 0. A
// single plus sign is accepted, but a minus sign, a second sign, a blank or trailing text is not.
INSTANTIATE_TEST_SUITE_P(All, ChannelId,
    testing::Values(ChannelIdCase { "plain", "__CHANNEL__:17", 17u },
        ChannelIdCase { "plus_sign", "__CHANNEL__:+17", 17u },
        ChannelIdCase { "largest", "__CHANNEL__:4294967295", 4294967295u },
        ChannelIdCase { "overflow", "__CHANNEL__:4294967296", std::nullopt },
        ChannelIdCase { "minus_sign", "__CHANNEL__:-1", std::nullopt },
        ChannelIdCase { "two_signs", "__CHANNEL__:++1", std::nullopt },
        ChannelIdCase { "no_digits", "__CHANNEL__:", std::nullopt },
        ChannelIdCase { "trailing_text", "__CHANNEL__:17x", std::nullopt },
        ChannelIdCase { "blank", "__CHANNEL__: 17", std::nullopt },
        ChannelIdCase { "other_prefix", "CHANNEL:17", std::nullopt }),
    [](auto const& info) { return std::string(info.param.label); });

TEST(JsonText, NotesKeysGivenTwiceWithTheirObjectsPath)
{
    // Three objects repeat a key: the one at /a, the second element of b, and the root. The x in
    // the first element of b is no repeat, as it belongs to another object. Each entry holds the
    // path of the object and not of the key, so the root has the empty pointer, and the entries
    // follow the order of the repeats in the text.
    auto parsed = parse_json_text(R"({"a":{"k":1,"k":2},"b":[{"x":1},{"x":1,"x":3}],"c":1,"c":2})");
    ASSERT_TRUE(parsed);
    using Pointer = nlohmann::json::json_pointer;
    EXPECT_EQ(parsed->duplicates,
        (std::vector<DuplicateKey> {
            { Pointer("/a"), "k" }, { Pointer("/b/1"), "x" }, { Pointer(""), "c" } }));
    // The value keeps the last occurrence, as nlohmann's own parser does.
    EXPECT_EQ(parsed->value, nlohmann::json::parse(R"({"a":{"k":2},"b":[{"x":1},{"x":3}],"c":2})"));

    // The paths become relative to the member taken: /b/1 turns into /1, and the repeats outside b
    // are left out.
    auto args = parsed->take_member("b");
    EXPECT_EQ(args.duplicates, (std::vector<DuplicateKey> { { Pointer("/1"), "x" } }));
    // A text that breaks off gives no result at all, not a partial value.
    EXPECT_FALSE(parse_json_text(R"({"a":)"));
}

TEST(JsonText, WipesEveryStringOfAPayloadInPlace)
{
    auto payload = nlohmann::json::parse(
        R"({"login":{"username":"admin","password":"ein sehr langes Passwort, das nicht klein ist"},"list":["geheim-geheim-geheim"]})");
    auto& password = payload["login"]["password"].get_ref<std::string&>();
    auto& listed = payload["list"][0].get_ref<std::string&>();
    // These views keep the address and length from before the wipe. Afterwards the strings
    // themselves are empty and could no longer show whether their old bytes were overwritten.
    std::string_view const password_buffer(password.data(), password.size());
    std::string_view const listed_buffer(listed.data(), listed.size());

    wipe_json_strings(payload);

    // The buffers stay allocated to their strings, so what they hold now can be read.
    EXPECT_EQ(password_buffer, std::string(password_buffer.size(), '\0'));
    EXPECT_EQ(listed_buffer, std::string(listed_buffer.size(), '\0'));
    // Only string values are emptied; the keys, the nesting and the list's length stay as they
    // were.
    EXPECT_EQ(payload, nlohmann::json::parse(R"({"login":{"username":"","password":""},"list":[""]})"));
}

} // namespace
