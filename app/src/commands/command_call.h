#pragma once

#include "commands/json_text.h"
#include "secure/secret_string.h"

#include <cstdint>
#include <functional>
#include <glib.h>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

// The answer to one call: success carries the serialized result ("null" when the command returns
// nothing), failure a JSON value (always a string in this program).
class CommandReply {
public:
    static CommandReply success(std::string json_text)
    {
        return CommandReply(true, std::move(json_text), {});
    }
    static CommandReply failure(nlohmann::json error) { return CommandReply(false, {}, std::move(error)); }

    CommandReply(CommandReply&&) noexcept = default;
    CommandReply& operator=(CommandReply&&) noexcept = default;
    // A reply may carry a revealed secret, so its text is wiped on release.
    ~CommandReply() { wipe_string(m_json_text); }

    bool ok() const { return m_ok; }
    // Success only: the compact JSON text of the result.
    std::string const& json_text() const { return m_json_text; }
    // Failure only: the error value.
    nlohmann::json const& error() const { return m_error; }

private:
    CommandReply(bool ok, std::string json_text, nlohmann::json error)
        : m_ok(ok)
        , m_json_text(std::move(json_text))
        , m_error(std::move(error))
    {
    }

    bool m_ok;
    std::string m_json_text;
    nlohmann::json m_error;
};

// The one-shot reply channel of a call. respond() may be called from any thread; the host's send
// function always runs on the UI thread (the responder marshals it there through the UI main context).
class Responder {
public:
    using Send = std::move_only_function<void(CommandReply)>;

    // ui_context: the GMainContext of the UI thread (nullptr: the global default context).
    explicit Responder(Send send, GMainContext* ui_context = nullptr);
    Responder(Responder&&) noexcept;
    Responder& operator=(Responder&&) noexcept;
    Responder(Responder const&) = delete;
    Responder& operator=(Responder const&) = delete;
    ~Responder();

    // Sends the reply and consumes the responder; a second call, or a call on a moved-from responder,
    // does nothing.
    void respond(CommandReply reply);

private:
    Send m_send;
    GMainContext* m_ui_context;
};

using CommandBytes = std::vector<std::uint8_t>;
using CommandPayload = std::variant<nlohmann::json, CommandBytes>;

// One request as the host delivers it. Move-only; its payload is wiped when the call is released,
// since typed passwords travel in it.
struct CommandCall {
    std::string name;
    CommandPayload payload;
    // Label of the calling web view ("main" for the main window's own view).
    std::string view_label;
    Responder responder;
    // Keys given twice inside the payload (see parse_json_text); paths relative to the payload.
    std::vector<DuplicateKey> duplicates;

    CommandCall(std::string name, CommandPayload payload, std::string view_label, Responder responder,
        std::vector<DuplicateKey> duplicates = {});
    CommandCall(CommandCall&&) noexcept = default;
    // Assigning would drop the old payload unwiped.
    CommandCall& operator=(CommandCall&&) = delete;
    ~CommandCall();
};

// Overwrites every string inside the value with zeros (keys stay).
template <typename Json>
void wipe_json_strings(Json& value)
{
    if (value.is_string()) {
        wipe_string(value.template get_ref<std::string&>());
        return;
    }
    if (value.is_structured()) {
        for (auto& element : value)
            wipe_json_strings(element);
    }
}
