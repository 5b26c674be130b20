#pragma once

#include "commands/arg_readers.h"
#include "commands/command_result.h"
#include "commands/command_table.h"
#include "commands/shared_args.h"
#include "state/app.h"

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

// The parameters of a catalogue row, each a small reader object: read(app, call) gives the value or
// the failure reply text. A row lists them in the order the dispatcher reads them.
namespace param {

template <auto Read>
struct Keyed {
    std::string_view key;
    template <typename Context>
    auto read(Context&, CommandCall const& call) const
    {
        return Read(ArgRequest { call, key });
    }
};

inline Keyed<&read_string_arg> text(std::string_view key)
{
    return { key };
}
inline Keyed<&read_secret_arg> secret(std::string_view key)
{
    return { key };
}
inline Keyed<&read_optional_string_arg> optional_text(std::string_view key)
{
    return { key };
}
inline Keyed<&read_optional_secret_arg> optional_secret(std::string_view key)
{
    return { key };
}
inline Keyed<&read_bool_arg> flag(std::string_view key)
{
    return { key };
}
inline Keyed<&read_u32_arg> u32(std::string_view key)
{
    return { key };
}
inline Keyed<&read_string_list_arg> text_list(std::string_view key)
{
    return { key };
}
// Paths, refused with a NUL or above their side's bound (check_path).
inline Keyed<&read_local_path_arg> local_path(std::string_view key)
{
    return { key };
}
inline Keyed<&read_remote_path_arg> remote_path(std::string_view key)
{
    return { key };
}
inline Keyed<&read_optional_local_path_arg> optional_local_path(std::string_view key)
{
    return { key };
}
inline Keyed<&read_local_path_list_arg> local_path_list(std::string_view key)
{
    return { key };
}
inline Keyed<&read_remote_path_list_arg> remote_path_list(std::string_view key)
{
    return { key };
}
inline Keyed<&read_bounds_arg> bounds(std::string_view key)
{
    return { key };
}
inline Keyed<&read_login_arg> login()
{
    return { "login" };
}

// A record by the core's reader of its JSON form, which reports keys given twice.
template <auto ReadRecord>
ArgResult<typename decltype(ReadRecord(std::declval<nlohmann::json const&>(), RepeatedKeys {}))::value_type>
read_record_arg(ArgRequest const& request)
{
    auto const repeated = duplicate_fields_of_arg(request);
    return read_arg_with(request, [&](nlohmann::json const& value) { return ReadRecord(value, repeated); });
}

template <auto ReadRecord>
Keyed<&read_record_arg<ReadRecord>> record(std::string_view key)
{
    return { key };
}

struct Channel {
    std::string_view key;
    auto read(App& app, CommandCall const& call) const
    {
        return read_channel_arg(ArgRequest { call, key }, app);
    }
};
inline Channel channel(std::string_view key)
{
    return { key };
}

struct Window {
    auto read(App& app, CommandCall const& call) const { return webview_window_arg(call, app); }
};
inline Window window()
{
    return {};
}

// What the bodies act on (the application, or the shell's windows); reads nothing and never fails.
struct ContextHandle {
    template <typename Context>
    ArgResult<std::reference_wrapper<Context>> read(Context& context, CommandCall const&) const
    {
        return std::ref(context);
    }
};
inline ContextHandle context()
{
    return {};
}

// A managed registry or the state, by its getter on App; reads nothing.
template <auto Getter>
struct Managed {
    auto read(App& app, CommandCall const&) const
        -> ArgResult<std::reference_wrapper<std::remove_reference_t<decltype((app.*Getter)())>>>
    {
        return std::ref((app.*Getter)());
    }
};
inline Managed<&App::state> state()
{
    return {};
}
template <auto Getter>
Managed<Getter> managed()
{
    return {};
}

// The call's responder, for bodies that answer later from another thread; the row's own answer then
// goes nowhere. Listed last, so that a failing parameter before it still answers the call.
struct DeferredReply {
    template <typename Context>
    ArgResult<Responder> read(Context&, CommandCall& call) const
    {
        return std::move(call.responder);
    }
};
inline DeferredReply deferred_reply()
{
    return {};
}

template <typename Param, typename Context = App>
using ValueOf = typename decltype(std::declval<Param const&>().read(
    std::declval<Context&>(), std::declval<CommandCall&>()))::value_type;

} // namespace param

namespace command_row_detail {

template <typename Param, typename Context>
bool read_one(std::optional<param::ValueOf<Param, Context>>& slot, Param const& param, Context& context,
    CommandCall& call, std::string& failure)
{
    auto value = param.read(context, call);
    if (!value) {
        failure = std::move(value).error();
        return false;
    }
    slot.emplace(std::move(value).value());
    return true;
}

} // namespace command_row_detail

// One row over Context. The body receives the decoded values in parameter order and returns a
// CommandResult; the first parameter that fails answers the call, and the body does not run. Decoded
// values are released (secrets wiped) before the reply leaves. An exception that escapes a reader or
// the body (memory running out, a library's own) becomes the call's failure reply, unless the call was
// answered already or its responder went to a body that defers its answer.
template <typename Context, typename Body, typename... Params>
BasicCommandRow<Context> make_row(std::string name, CommandKind kind, Body body, Params... params)
{
    auto run_unguarded = [body = std::move(body), params = std::make_tuple(std::move(params)...)](
                             Context& context, CommandCall& call) {
        std::optional<CommandResult> result;
        {
            std::tuple<std::optional<param::ValueOf<Params, Context>>...> values;
            std::string failure;
            bool const read = [&]<std::size_t... I>(std::index_sequence<I...>)
            {
                return (command_row_detail::read_one<Params, Context>(
                            std::get<I>(values), std::get<I>(params), context, call, failure)
                    && ...);
            }
            (std::index_sequence_for<Params...> {});
            if (!read) {
                call.responder.respond(CommandReply::failure(std::move(failure)));
                return;
            }
            result.emplace(std::apply([&](auto&... value) { return body(std::move(*value)...); }, values));
        }
        respond_result(call.responder, std::move(*result));
    };
    auto run = [run_unguarded = std::move(run_unguarded)](Context& context, CommandCall& call) {
        try {
            run_unguarded(context, call);
        } catch (...) {
            respond_to_exception(call.responder, std::current_exception());
        }
    };
    return BasicCommandRow<Context> { std::move(name), kind, std::move(run) };
}

// One catalogue row.
template <typename Body, typename... Params>
CommandRow make_command(std::string name, CommandKind kind, Body body, Params... params)
{
    return make_row<App>(std::move(name), kind, std::move(body), std::move(params)...);
}
