#include "command_test_support.h"

#include "ssh/host_key_prompt.h"
#include "term/term_input.h"

#include <future>
#include <poll.h>

namespace {

using namespace std::chrono_literals;

bool readable(int fd)
{
    pollfd entry { fd, POLLIN, 0 };
    return poll(&entry, 1, 0) == 1;
}

std::vector<std::uint8_t> data_of(std::optional<TermInput> const& input)
{
    if (!input || !std::holds_alternative<TermData>(*input))
        return {};
    return std::get<TermData>(*input).bytes;
}

bool is_close(std::optional<TermInput> const& input)
{
    return input && std::holds_alternative<TermClose>(*input);
}

class TermCommands : public CommandFixture { };

TEST_F(TermCommands, CarryInputInOrderAndEndTheChannelOnClose)
{
    auto receiver = register_terminal_input(app_->terms(), "s:1");
    EXPECT_FALSE(readable(receiver.wake_fd()));
    EXPECT_FALSE(receiver.try_next());

    EXPECT_EQ(call("term_write", R"({"sessionId":"s:1","data":"ä\u0003"})"), "null");
    EXPECT_EQ(call("term_resize", R"({"sessionId":"s:1","cols":0,"rows":4294967295})"), "null");
    EXPECT_TRUE(readable(receiver.wake_fd()));

    EXPECT_EQ(data_of(receiver.try_next()), (std::vector<std::uint8_t> { 0xC3, 0xA4, 0x03 }));
    auto const resize = receiver.try_next();
    ASSERT_TRUE(resize && std::holds_alternative<TermResize>(*resize));
    EXPECT_EQ(std::get<TermResize>(*resize).cols, 0u);
    EXPECT_EQ(std::get<TermResize>(*resize).rows, 4294967295u);
    EXPECT_FALSE(readable(receiver.wake_fd())) << "drained queue still wakes the session";
    EXPECT_FALSE(receiver.closing());

    EXPECT_EQ(call("term_close", R"({"sessionId":"s:1"})"), "null");
    EXPECT_TRUE(receiver.closing());
    EXPECT_TRUE(is_close(receiver.try_next()));
    // The entry is gone, so the channel has ended: the session keeps seeing Close and is woken.
    EXPECT_TRUE(readable(receiver.wake_fd()));
    EXPECT_TRUE(is_close(receiver.try_next()));
    EXPECT_FALSE(app_->terms().find("s:1"));
    EXPECT_EQ(call("term_close", R"({"sessionId":"s:1"})"), "null");
}

TEST_F(TermCommands, AnswerNullForUnknownIdsAndRejectMistypedArguments)
{
    EXPECT_EQ(call("term_write", R"({"sessionId":"none","data":"x"})"), "null");
    EXPECT_EQ(call("term_resize", R"({"sessionId":"none","cols":1,"rows":1})"), "null");
    EXPECT_EQ(call("term_close", R"({"sessionId":"none"})"), "null");
    EXPECT_EQ(call("ssh_hostkey_answer", R"({"sessionId":"none","accept":true})"), "null");

    auto const failed = dispatch("term_resize", R"({"sessionId":"s","cols":-1,"rows":1})");
    ASSERT_EQ(failed->size(), 1u);
    EXPECT_FALSE(failed->front().ok);
    EXPECT_NE(failed->front().text.find("cols"), std::string::npos) << failed->front().text;
}

TEST_F(TermCommands, ASecondRegistrationClosesTheFirstAndKeepsItsOwnEntry)
{
    auto first = register_terminal_input(app_->terms(), "s");
    auto second = register_terminal_input(app_->terms(), "s");
    EXPECT_TRUE(is_close(first.try_next()));

    call("term_write", R"({"sessionId":"s","data":"b"})");
    EXPECT_EQ(data_of(second.try_next()), std::vector<std::uint8_t> { 'b' });
    EXPECT_TRUE(is_close(first.try_next())) << "input after the replacement reached the first session";

    // The first session ends and tidies up: the second's entry stays.
    unregister_own_terminal(app_->terms(), "s", first);
    EXPECT_TRUE(app_->terms().find("s"));
    unregister_own_terminal(app_->terms(), "s", second);
    EXPECT_FALSE(app_->terms().find("s"));
    EXPECT_TRUE(is_close(second.try_next()));
}

TEST_F(TermCommands, BlockingReceiveWakesForInputFromAnotherThread)
{
    auto receiver = register_terminal_input(app_->terms(), "s");
    auto next = std::async(std::launch::async, [&] { return receiver.next(); });
    call("term_write", R"({"sessionId":"s","data":"q"})");
    EXPECT_EQ(data_of(next.get()), std::vector<std::uint8_t> { 'q' });
}

class HostKeyAnswers : public CommandFixture {
protected:
    // Waits on a thread of its own, as a handshake does.
    std::future<bool> ask(std::string const& session_id)
    {
        auto wait = register_host_key_prompt(app_->host_key_prompts(), session_id);
        return std::async(std::launch::async,
            [wait = std::move(wait)] { return wait.wait_until(std::chrono::steady_clock::now() + 60s); });
    }
};

TEST_F(HostKeyAnswers, ReachOnlyTheirOwnQuestion)
{
    auto a = ask("a");
    auto b = ask("b");
    EXPECT_EQ(call("ssh_hostkey_answer", R"({"sessionId":"b","accept":true})"), "null");
    EXPECT_TRUE(b.get());
    EXPECT_EQ(a.wait_for(0s), std::future_status::timeout);
    EXPECT_EQ(call("ssh_hostkey_answer", R"({"sessionId":"a","accept":false})"), "null");
    EXPECT_FALSE(a.get());
    EXPECT_FALSE(app_->host_key_prompts().find("a"));
}

TEST_F(HostKeyAnswers, CloseAndANewerQuestionRefuseAtOnce)
{
    auto closed = ask("t");
    call("term_close", R"({"sessionId":"t"})");
    EXPECT_FALSE(closed.get());

    auto older = ask("t");
    auto newer = register_host_key_prompt(app_->host_key_prompts(), "t");
    EXPECT_FALSE(older.get());
    // The older question, withdrawing its slot, must not take the newer one's.
    auto stale = register_host_key_prompt(app_->host_key_prompts(), "u");
    withdraw_host_key_prompt(app_->host_key_prompts(), "t", stale);
    call("ssh_hostkey_answer", R"({"sessionId":"t","accept":true})");
    EXPECT_TRUE(newer.wait_until(std::chrono::steady_clock::now()));
}

TEST(HostKeyWait, RefusesAtItsDeadline)
{
    HostKeyPrompts prompts;
    auto wait = register_host_key_prompt(prompts, "s");
    EXPECT_FALSE(wait.wait_until(std::chrono::steady_clock::now() + 20ms));
    EXPECT_TRUE(prompts.find("s")) << "the slot is the asker's to withdraw";
    withdraw_host_key_prompt(prompts, "s", wait);
    EXPECT_FALSE(prompts.find("s"));
}

} // namespace
