#pragma once

#include "rdp/rdp_control.h"

#include <map>
#include <string>
#include <vector>

// A control for tests. Records every typed put and call in order (secrets as their text), answers
// gets from a table, fails what the test names, and raises events on demand, also from inside a
// method such as "Connect" or "Disconnect". UI thread (the test's thread).
class FakeRdpObject : public RdpObject {
public:
    struct Entry {
        std::string object; // the name this object was reached by ("top" for the control)
        std::string member;
        std::string kind; // "put", "call"
        std::string type; // "I4", "UI4", "BOOL", "BSTR", "" (empty)
        std::string value; // the value as text; arguments of a call joined with ","
        bool operator==(Entry const&) const = default;
    };

    FakeRdpObject(std::string name, std::vector<Entry>& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }

    RdpResult<RdpValue> get(std::string_view name) override;
    RdpResult<void> put(std::string_view name, RdpValue value) override;
    RdpResult<RdpValue> call(std::string_view name, std::vector<RdpValue> arguments) override;

    // A member whose put, get or call fails with this error.
    std::map<std::string, RdpError, std::less<>> failing;
    // Get answers; a name missing here fails with unknown_name (after the settings objects).
    std::map<std::string, RdpValue, std::less<>> values;
    // Settings objects by property name; a name missing here is not offered.
    std::map<std::string, std::shared_ptr<FakeRdpObject>, std::less<>> children;
    // Methods answered by a function of their arguments; other methods answer an empty value.
    std::map<std::string, std::function<RdpResult<RdpValue>(std::vector<RdpValue> const&)>, std::less<>>
        methods;

protected:
    std::string m_name;
    std::vector<Entry>& m_log;
};

class FakeRdpControl final : public RdpControl {
public:
    // The usual control: AdvancedSettings9, SecuredSettings3, TransportSettings4,
    // IMsRdpClientNonScriptable5; "Connected" answers 1 after "Connect" and 0 after "Disconnect".
    FakeRdpControl();

    RdpResult<RdpValue> get(std::string_view name) override { return top.get(name); }
    RdpResult<void> put(std::string_view name, RdpValue value) override
    {
        return top.put(name, std::move(value));
    }
    RdpResult<RdpValue> call(std::string_view name, std::vector<RdpValue> arguments) override;

    std::shared_ptr<RdpObject> query_interface(std::string_view name) override;
    RdpResult<void> advise(EventHandler handler) override;
    void unadvise() override;
    void place(RdpRect rect) override;
    void show(bool visible) override;
    void raise() override;
    void focus() override;
    RdpRect client_rect() override;
    void set_cutouts(std::vector<RdpRect> const& holes) override;
    void destroy_window() override;

    // Raises an event now, as the control would on the UI thread; true when a handler took it.
    bool raise_event(std::int32_t dispid, std::optional<std::int32_t> argument = std::nullopt,
        bool* allow_close = nullptr);

    std::vector<FakeRdpObject::Entry> log;
    // The control's own members.
    FakeRdpObject top { "top", log };
    // Events raised from inside these methods, before they return.
    std::map<std::string, std::vector<RdpControlEvent>, std::less<>> events_during;
    std::map<std::string, std::shared_ptr<FakeRdpObject>, std::less<>> interfaces;
    std::optional<RdpError> advise_failure;

    bool advised = false;
    bool window_destroyed = false;
    bool visible = false;
    int raised = 0;
    int focused = 0;
    RdpRect rect;
    std::vector<RdpRect> cutouts;

private:
    EventHandler m_handler;
};
