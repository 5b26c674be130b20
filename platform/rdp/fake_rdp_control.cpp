/*
 * Imitates a remote desktop control by answering from maps that the test fills and by logging what
 * is done to it. The control forwards gets, puts and calls to its top object, which writes to the
 * same log as the settings objects, so one list shows the order across all of them. Calls can also
 * change the Connected value and raise prepared events, which reach the handler set by advise
 * until unadvise drops it.
 */
#include "rdp/fake_rdp_control.h"

#include <fmt/format.h>

namespace {

struct Typed {
    std::string type;
    std::string text;
};

// Turns a value into its type tag and text for the log: an int32 of 5 becomes I4 and 5, a true
// bool BOOL and TRUE. Types without a branch give two empty strings.
Typed typed(RdpValue const& value)
{
    return std::visit(
        [](auto const& v) -> Typed {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::int32_t>)
                return { "I4", std::to_string(v) };
            else if constexpr (std::is_same_v<V, std::uint32_t>)
                return { "UI4", std::to_string(v) };
            else if constexpr (std::is_same_v<V, bool>)
                return { "BOOL", v ? "TRUE" : "FALSE" };
            else if constexpr (std::is_same_v<V, std::string>)
                return { "BSTR", v };
            else if constexpr (std::is_same_v<V, SecretString>)
                return { "BSTR", std::string(v.view()) };
            else if constexpr (std::is_same_v<V, std::shared_ptr<RdpObject>>)
                return { "DISPATCH", "" };
            else
                return { "", "" };
        },
        value);
}

} // namespace

RdpResult<RdpValue> FakeRdpObject::get(std::string_view name)
{
    // A failure wins over a child, and a child over a value, so a put under a child's name is
    // stored but get keeps answering the child.
    if (auto failure = failing.find(name); failure != failing.end())
        return std::unexpected(failure->second);
    if (auto child = children.find(name); child != children.end())
        return RdpValue(std::shared_ptr<RdpObject>(child->second));
    if (auto value = values.find(name); value != values.end())
        return rdp_value_copy(value->second);
    return std::unexpected(RdpError { rdp_error::unknown_name, "Unbekannter Name." });
}

RdpResult<void> FakeRdpObject::put(std::string_view name, RdpValue value)
{
    // Taken before the value is moved into the map below. The entry is logged even when the put
    // then fails, and a failed put leaves the old value.
    auto const shown = typed(value);
    m_log.push_back({ m_name, std::string(name), "put", shown.type, shown.text });
    if (auto failure = failing.find(name); failure != failing.end())
        return std::unexpected(failure->second);
    values.insert_or_assign(std::string(name), std::move(value));
    return {};
}

RdpResult<RdpValue> FakeRdpObject::call(std::string_view name, std::vector<RdpValue> arguments)
{
    std::string types;
    std::string texts;
    for (auto const& argument : arguments) {
        auto const shown = typed(argument);
        types += (types.empty() ? "" : ",") + shown.type;
        texts += (texts.empty() ? "" : ",") + shown.text;
    }
    m_log.push_back({ m_name, std::string(name), "call", types, texts });
    if (auto failure = failing.find(name); failure != failing.end())
        return std::unexpected(failure->second);
    if (auto method = methods.find(name); method != methods.end())
        return method->second(arguments);
    return RdpValue {};
}

FakeRdpControl::FakeRdpControl()
{
    // Each object holds a reference to this control's log, so none may be used after the control
    // is gone.
    top.children["AdvancedSettings9"] = std::make_shared<FakeRdpObject>("advanced", log);
    top.children["SecuredSettings3"] = std::make_shared<FakeRdpObject>("secured", log);
    top.children["TransportSettings4"] = std::make_shared<FakeRdpObject>("transport", log);
    interfaces["IMsRdpClientNonScriptable5"] = std::make_shared<FakeRdpObject>("nonscriptable", log);
    top.values["Connected"] = std::int32_t { 0 };
}

RdpResult<RdpValue> FakeRdpControl::call(std::string_view name, std::vector<RdpValue> arguments)
{
    auto result = top.call(name, std::move(arguments));
    // Connected changes only after a successful call, and before the events, so a handler that
    // reads it sees the new state. The events are raised even when the call failed.
    if (result && name == "Connect")
        top.values["Connected"] = std::int32_t { 1 };
    if (result && name == "Disconnect")
        top.values["Connected"] = std::int32_t { 0 };
    if (auto during = events_during.find(name); during != events_during.end())
        for (auto event : during->second)
            raise_event(event.dispid, event.argument, event.allow_close);
    return result;
}

std::shared_ptr<RdpObject> FakeRdpControl::query_interface(std::string_view name)
{
    auto found = interfaces.find(name);
    return found == interfaces.end() ? nullptr : found->second;
}

RdpResult<void> FakeRdpControl::advise(EventHandler handler)
{
    if (advise_failure)
        return std::unexpected(*advise_failure);
    m_handler = std::move(handler);
    advised = true;
    return {};
}

void FakeRdpControl::unadvise()
{
    // Shares the log with puts, calls and destroy, so their order can be checked.
    log.push_back({ "top", "", "unadvise", "", "" });
    m_handler = nullptr;
    advised = false;
}

void FakeRdpControl::place(RdpRect r)
{
    rect = r;
}

void FakeRdpControl::show(bool shown)
{
    visible = shown;
}

void FakeRdpControl::raise()
{
    ++raised;
}

void FakeRdpControl::focus()
{
    ++focused;
}

RdpRect FakeRdpControl::client_rect()
{
    // In the control's own coordinates: placed at 10, 20 with 800 by 600, it answers 0, 0, 800,
    // 600.
    return { 0, 0, rect.width, rect.height };
}

void FakeRdpControl::set_cutouts(std::vector<RdpRect> const& holes)
{
    cutouts = holes;
}

void FakeRdpControl::destroy_window()
{
    log.push_back({ "top", "", "destroy", "", "" });
    window_destroyed = true;
}

bool FakeRdpControl::raise_event(std::int32_t dispid, std::optional<std::int32_t> argument, bool* allow_close)
{
    if (!m_handler)
        return false;
    RdpControlEvent event { dispid, argument, allow_close };
    // A copy, so a handler that unadvises does not destroy itself while it runs.
    auto handler = m_handler;
    handler(event);
    return true;
}
