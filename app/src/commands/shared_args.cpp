/*
 * Reads the arguments that several commands share: rectangles, typed logins, byte channels and the
 * calling window. Objects and arrays go through tables of field readers, which read_struct applies
 * to the JSON value. The readers that take an ArgRequest first ask which fields were given twice,
 * because the parsed value no longer shows it. Failures come back as error values and are passed
 * up to the caller.
 */
#include "commands/shared_args.h"

#include "commands/arg_readers.h"
#include "reader/struct_reader.h"
#include "reader/value_readers.h"
#include "state/app.h"

#include <array>
#include <charconv>
#include <fmt/format.h>

namespace {

ReadResult<double> read_f64(nlohmann::json const& value)
{
    // Integers pass as well as fractions, so 10 becomes 10.0, while the string "10" is refused.
    if (!value.is_number())
        return std::unexpected(ReaderError::invalid_type(value, "f64"));
    return value.get<double>();
}

// No field has a default: a missing key, or a missing element in the array form, fails the whole
// rectangle.
constexpr std::array<FieldReader<Bounds>, 4> bounds_fields { {
    { "x", IfKeyMissing::Fail, IfElementMissing::Fail, &read_into<&Bounds::x, &read_f64> },
    { "y", IfKeyMissing::Fail, IfElementMissing::Fail, &read_into<&Bounds::y, &read_f64> },
    { "width", IfKeyMissing::Fail, IfElementMissing::Fail, &read_into<&Bounds::width, &read_f64> },
    { "height", IfKeyMissing::Fail, IfElementMissing::Fail, &read_into<&Bounds::height, &read_f64> },
} };

constexpr StructShape<Bounds> bounds_shape { "Bounds", bounds_fields };

// Every field of a typed login is named by its type alone when it fails.
ReadResult<void> read_login_username(nlohmann::json const& value, LoginOverride& login)
{
    login.username = TRY(read_secret_text(value));
    return {};
}

template <std::optional<SecretString> LoginOverride::*Member>
ReadResult<void> read_login_secret(nlohmann::json const& value, LoginOverride& login)
{
    // An explicit null leaves the member empty, just as an absent key does; an empty string is not
    // null and goes on to be read.
    if (value.is_null())
        return {};
    auto text = TRY(read_secret_text(value));
    login.*Member = SecretString::take(text);
    return {};
}

constexpr std::array<FieldReader<LoginOverride>, 3> login_fields { {
    { "username", IfKeyMissing::Default, IfElementMissing::Default, &read_login_username },
    { "password", IfKeyMissing::Default, IfElementMissing::Default,
        &read_login_secret<&LoginOverride::password> },
    { "passphrase", IfKeyMissing::Default, IfElementMissing::Default,
        &read_login_secret<&LoginOverride::passphrase> },
} };

constexpr StructShape<LoginOverride> login_shape { "LoginOverride", login_fields };

constexpr std::string_view channel_prefix = "__CHANNEL__:";

} // namespace

ReadResult<Bounds> read_bounds(nlohmann::json const& value, RepeatedKeys repeated_keys)
{
    return read_struct(value, bounds_shape, repeated_keys);
}

ArgResult<Bounds> read_bounds_arg(ArgRequest const& request)
{
    auto const repeated = duplicate_fields_of_arg(request);
    return read_arg_with(request, [&](nlohmann::json const& value) { return read_bounds(value, repeated); });
}

ArgResult<std::optional<LoginOverride>> read_login_arg(ArgRequest const& request)
{
    // For a byte payload find_arg_value is called for its error alone, so it has to fail whenever
    // payload_is_bytes is true; calling error() on a successful result would be undefined.
    if (payload_is_bytes(request.call))
        return std::unexpected(find_arg_value(request).error());
    // A missing argument and an explicit null both mean that no login was typed, which is a
    // success with an empty optional and not an error.
    auto const* value = find_optional_arg_value(request);
    if (!value || value->is_null())
        return std::nullopt;
    // Scalars are refused here so that the message names the struct; objects and arrays both go on
    // to read_struct.
    if (!value->is_object() && !value->is_array())
        return std::unexpected(invalid_args_text(request,
            fmt::format("invalid type: {}, expected struct {}", json_type_name(*value), login_shape.name)));
    auto const repeated = duplicate_fields_of_arg(request);
    // A partly read login is released (and wiped) by the failing reader.
    auto login = read_struct(*value, login_shape, repeated);
    if (!login)
        return std::unexpected(invalid_args_text(request, login.error().message));
    return std::optional<LoginOverride>(std::move(login).value());
}

std::optional<std::uint32_t> parse_channel_id(std::string_view text)
{
    if (!text.starts_with(channel_prefix))
        return std::nullopt;
    auto digits = text.substr(channel_prefix.size());
    // from_chars accepts no leading plus, so one is removed by hand. The next check refuses a
    // second sign: "+7" gives 7, but "++7" and "+-7" give none.
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '-' || digits.front() == '+')
        return std::nullopt;
    std::uint32_t id = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // The whole rest must be digits and fit 32 bits: "12x" stops before the x, and 4294967296 is
    // out of range, so both give none.
    if (error != std::errc {} || end != digits.data() + digits.size())
        return std::nullopt;
    return id;
}

ArgResult<std::unique_ptr<ChannelWriter>> read_channel_arg(ArgRequest const& request, App& app)
{
    auto text = read_arg_with(request, read_string);
    if (!text)
        return std::unexpected(std::move(text).error());
    auto const id = parse_channel_id(*text);
    if (!id)
        return std::unexpected(fmt::format(
            "invalid channel value `{}`, expected a string in the `__CHANNEL__:ID` format", *text));
    // The channel is opened for the label of the calling view together with the id, so the id
    // alone does not select it.
    auto writer = app.host().open_channel(request.call.view_label, *id);
    if (!writer)
        return std::unexpected(core_error_text(writer.error()));
    return std::move(writer).value();
}

ArgResult<std::shared_ptr<HostWindow>> webview_window_arg(CommandCall const& call, App& app)
{
    // A null window becomes an error here, so a successful result holds a non-null pointer.
    auto window = app.host().calling_window(call.view_label);
    if (!window)
        return std::unexpected(std::string("current webview is not a WebviewWindow"));
    return window;
}
