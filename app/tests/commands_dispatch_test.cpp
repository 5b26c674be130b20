/*
 * Sends calls by name, with JSON or bytes as arguments, through a small command table and checks
 * the replies that come back. Synchronous commands have answered by the time dispatch returns;
 * asynchronous ones run their body on the pool and answer once the test thread runs the UI
 * context. The other cases cover decoding: a failed argument becomes an error reply that names the
 * argument and the command, and the body does not run. Reply texts are compared as JSON, so a
 * plain string carries its quotes.
 */
#include "command_test_support.h"

#include "fixtures/row_label.h"

#include "commands/command_row.h"

#include <atomic>

using row_label::PrintTo;

namespace {

class Dispatch : public CommandFixture {
protected:
    CommandTable make_table() override
    {
        // Replaces the fixture's table with three probes whose replies show what was decoded.
        // Parameter readers are listed in the order of the body's arguments.
        CommandTable table;
        table.add(make_command(
            "echo_sync", CommandKind::Sync,
            [](std::string text, std::uint32_t number) {
                return json_reply(nlohmann::ordered_json { { "text", text }, { "number", number } });
            },
            param::text("text"), param::u32("number")));
        // The body captures this and notes its thread and its runs in the fixture, so a test can
        // tell whether and where it ran, which the reply alone does not show.
        table.add(make_command(
            "echo_async", CommandKind::Async,
            [this](std::string text) {
                m_body_thread = std::this_thread::get_id();
                ++m_body_runs;
                return json_reply(text);
            },
            param::text("text")));
        // The channel writer is left unnamed because only its decoding matters; the reply carries
        // the window's label, and the opened channel shows up in the host's list.
        table.add(make_command(
            "probe_args", CommandKind::Sync,
            [](std::shared_ptr<HostWindow> window, std::unique_ptr<ChannelWriter>) {
                return json_reply(window->label());
            },
            param::window(), param::channel("onData")));
        return table;
    }

    std::thread::id m_body_thread;
    // Atomic because bodies count here from pool threads while the test thread owns the fixture.
    std::atomic<int> m_body_runs = 0;
};

} // namespace

TEST_F(Dispatch, AnswersASynchronousCommandOnceBeforeItReturns)
{
    bool handled = false;
    // The quote in the text has to survive decoding and encoding, and the key that no parameter
    // reads must neither fail the call nor appear in the reply.
    auto replies = dispatch("echo_sync", R"({"text":"a\"b","number":7,"ignored":[1]})", "main", &handled);
    EXPECT_TRUE(handled);
    ASSERT_EQ(replies->size(), 1u);
    EXPECT_TRUE(replies->front().ok);
    EXPECT_EQ(replies->front().text, R"({"text":"a\"b","number":7})");
    EXPECT_EQ(replies->front().thread, std::this_thread::get_id());
}

TEST_F(Dispatch, RunsAnAsynchronousCommandOnThePoolAndRepliesOnTheUiThread)
{
    bool handled = false;
    auto replies = dispatch("echo_async", R"({"text":"x"})", "main", &handled);
    // True says that the name was found, not that an answer exists yet.
    EXPECT_TRUE(handled);
    // The reply can only arrive through the UI context, which this thread has not run yet.
    EXPECT_TRUE(replies->empty());
    auto const reply = wait(replies);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.text, "\"x\"");
    EXPECT_EQ(reply.thread, std::this_thread::get_id());
    EXPECT_NE(m_body_thread, std::this_thread::get_id());
}

TEST_F(Dispatch, AnswersEveryAsynchronousCallExactlyOnce)
{
    std::vector<std::shared_ptr<std::vector<ReceivedReply>>> calls;
    // Odd calls carry the text and succeed; even ones send an empty object and fail to decode,
    // which makes 32 of each.
    for (int i = 0; i < 64; ++i)
        calls.push_back(dispatch("echo_async", i % 2 ? R"({"text":"x"})" : "{}"));
    for (auto const& replies : calls)
        wait(replies);
    // Waiting for a first reply would not reveal a second one. So the pool finishes its tasks
    // first, and then the loop runs what they queued, without blocking, until nothing is left;
    // only after that does a count of one prove anything.
    app_->pool().wait();
    while (g_main_context_iteration(nullptr, FALSE)
        || g_main_context_pending(g_main_context_get_thread_default())) { }
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(calls[i]->size(), 1u) << i;
        // Decoding failures are answered by the task as well, before the body would run.
        EXPECT_EQ(calls[i]->front().ok, i % 2 == 1) << i;
    }
    // Only the 32 odd calls get past decoding, so a higher count would mean that a body ran
    // without its argument.
    EXPECT_EQ(m_body_runs, 32);
    EXPECT_EQ(calls[0]->front().text,
        R"("invalid args `text` for command `echo_async`: command echo_async missing required key text")");
}

TEST_F(Dispatch, AnswersAnUnknownNameWithTheNotFoundText)
{
    // Starts as true so that the check below fails if dispatch leaves the flag untouched.
    bool handled = true;
    // Differs from the registered name only in its capital letter: names match by exact case, and
    // an unknown one still gets a reply.
    auto replies = dispatch("Echo_sync", "{}", "main", &handled);
    EXPECT_FALSE(handled);
    ASSERT_EQ(replies->size(), 1u);
    EXPECT_EQ(replies->front().text, R"("Command Echo_sync not found")");
}

struct U32Case {
    char const* label;
    // Raw JSON, pasted into the arguments as it stands, so that 80.0 reaches the parser as a float
    // and "5" as a string.
    char const* number;
    char const* reply;
};
class DispatchU32 : public Dispatch, public testing::WithParamInterface<U32Case> { };

TEST_P(DispatchU32, ReadsOnlyIntegersInRange)
{
    EXPECT_EQ(call("echo_sync", std::string(R"({"text":"t","number":)") + GetParam().number + "}"),
        GetParam().reply);
}

// 4294967295 is 2^32 - 1, the last value that fits; one more is refused as an invalid value, as is
// -1. A number written with a fraction is refused by its type instead, even 80.0, which is whole.
INSTANTIATE_TEST_SUITE_P(All, DispatchU32,
    testing::Values(U32Case { "zero", "0", R"({"text":"t","number":0})" },
        U32Case { "largest", "4294967295", R"({"text":"t","number":4294967295})" },
        U32Case { "fraction", "80.5",
            R"("invalid args `number` for command `echo_sync`: invalid type: floating point `80.5`, expected u32")" },
        U32Case { "whole_float", "80.0",
            R"("invalid args `number` for command `echo_sync`: invalid type: floating point `80.0`, expected u32")" },
        U32Case { "negative", "-1",
            R"("invalid args `number` for command `echo_sync`: invalid value: integer `-1`, expected u32")" },
        U32Case { "too_large", "4294967296",
            R"("invalid args `number` for command `echo_sync`: invalid value: integer `4294967296`, expected u32")" },
        U32Case { "text", "\"5\"",
            R"("invalid args `number` for command `echo_sync`: invalid type: string \"5\", expected u32")" }),
    [](auto const& info) { return std::string(info.param.label); });

TEST_F(Dispatch, RefusesABytesPayloadForEveryKeyedArgument)
{
    // Bytes have no keys to look up, so the first keyed parameter, text, already fails and number
    // is not named.
    auto replies = dispatch_payload("echo_sync", CommandBytes { 1, 2, 3 });
    ASSERT_EQ(replies->size(), 1u);
    EXPECT_EQ(replies->front().text,
        R"("invalid args `text` for command `echo_sync`: command echo_sync expected a value for key text but the IPC call used a bytes payload")");
}

TEST_F(Dispatch, ReadsTheCallingWindowAndTheChannelOfTheCallingView)
{
    // The number after the prefix becomes the channel's id, here 17, and the calling view is
    // recorded with it.
    EXPECT_EQ(call("probe_args", R"({"onData":"__CHANNEL__:17"})"), "\"main\"");
    ASSERT_EQ(host.channels().size(), 1u);
    EXPECT_EQ(host.channels()[0].id, 17u);
    EXPECT_EQ(host.channels()[0].view, "main");

    // A child web view is no window's own view; the window is read first, so no channel is opened.
    auto replies = dispatch("probe_args", R"({"onData":"__CHANNEL__:18"})", "web:1234");
    ASSERT_EQ(replies->size(), 1u);
    EXPECT_EQ(replies->front().text, R"("current webview is not a WebviewWindow")");
    EXPECT_EQ(host.channels().size(), 1u);
}

struct ChannelCase {
    char const* label;
    char const* value;
    char const* reply;
};
class DispatchChannel : public Dispatch, public testing::WithParamInterface<ChannelCase> { };

TEST_P(DispatchChannel, RefusesAnythingButTheChannelForm)
{
    EXPECT_EQ(call("probe_args", std::string(R"({"onData":)") + GetParam().value + "}"), GetParam().reply);
    EXPECT_TRUE(host.channels().empty());
}

// A string of the wrong form is quoted back without its key, while a value of another type gets
// the general text for invalid arguments. The row named missing sends an explicit null, so it is
// refused for its type and not for an absent key.
INSTANTIATE_TEST_SUITE_P(All, DispatchChannel,
    testing::Values(
        ChannelCase { "not_a_number", R"("__CHANNEL__:x")",
            R"("invalid channel value `__CHANNEL__:x`, expected a string in the `__CHANNEL__:ID` format")" },
        ChannelCase { "bare_number_text", R"("17")",
            R"("invalid channel value `17`, expected a string in the `__CHANNEL__:ID` format")" },
        ChannelCase { "other_prefix", R"("CHANNEL:17")",
            R"("invalid channel value `CHANNEL:17`, expected a string in the `__CHANNEL__:ID` format")" },
        ChannelCase { "number", "17",
            R"("invalid args `onData` for command `probe_args`: invalid type: integer `17`, expected a string")" },
        ChannelCase { "missing", "null",
            R"("invalid args `onData` for command `probe_args`: invalid type: null, expected a string")" }),
    [](auto const& info) { return std::string(info.param.label); });
