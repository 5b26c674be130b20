/*
 * Checks the session state event twice: first the JSON text built for it, then the event as the
 * host receives it. Emitting builds the payload and broadcasts it under one fixed name, and a text
 * that cannot be encoded produces no event at all.
 */
#include "command_test_support.h"

#include "fixtures/row_label.h"

#include "commands/session_state.h"

#include <nlohmann/json.hpp>

namespace {

using row_label::PrintTo;

struct PayloadCase {
    char const* label;
    char const* session_id;
    char const* state;
    // Without a value the key stays in the payload as null, so a listener can count on finding it.
    std::optional<std::string> message;
    char const* payload;
};
class SessionStatePayload : public testing::TestWithParam<PayloadCase> { };

TEST_P(SessionStatePayload, IsCompactWithMessageAlwaysPresent)
{
    auto const& row = GetParam();
    // Compared as text, which pins the order of the keys and the absence of spaces as well as the
    // values.
    EXPECT_EQ(session_state_payload(row.session_id, row.state, row.message), row.payload);
}

INSTANTIATE_TEST_SUITE_P(All, SessionStatePayload,
    testing::Values(PayloadCase { "connected", "term:1a2b3c4d", "connected", std::nullopt,
                        R"({"sessionId":"term:1a2b3c4d","state":"connected","message":null})" },
        PayloadCase { "disconnected_with_text", "s", "disconnected", "Die Shell wurde mit Code 2 beendet.",
            R"({"sessionId":"s","state":"disconnected","message":"Die Shell wurde mit Code 2 beendet."})" },
        PayloadCase { "escaped_id", R"(a"b\c)", "error", "x",
            R"({"sessionId":"a\"b\\c","state":"error","message":"x"})" }),
    [](auto const& info) { return std::string(info.param.label); });

class SessionStateEvent : public CommandFixture { };

TEST_F(SessionStateEvent, IsBroadcastFromAnyThreadAndReadsBackUnchanged)
{
    std::thread worker(
        [&] { emit_session_state(*app_, R"(id "quoted" \ here)", "error", "Zeitüberschreitung"); });
    // Joined before the events are read, so the worker's event is already in the list.
    worker.join();
    // Not UTF-8: the event is dropped, and the caller is not told.
    emit_session_state(*app_, "bad", "error", std::string("\xff"));

    auto const events = host.events();
    // Two events were emitted, so a count of one shows that the second was dropped.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "session://state");
    // Parsed instead of compared as text, because what matters is that quotes, backslashes and
    // umlauts come back as they went in.
    auto const payload = nlohmann::json::parse(events[0].payload);
    EXPECT_EQ(payload["sessionId"], R"(id "quoted" \ here)");
    EXPECT_EQ(payload["message"], "Zeitüberschreitung");
}

} // namespace
