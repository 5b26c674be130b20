#include "shell/bridge/bridge.h"
#include "shell/bridge/invoke_key.h"
#include "shell/bridge/pipe_channel.h"
#include "web_extension/channel_stream_reader.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

std::vector<std::uint8_t> read_to_end(int fd)
{
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 4096> buffer;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
    ::close(fd);
    return bytes;
}

std::uint32_t u32_at(std::vector<std::uint8_t> const& bytes, std::size_t at)
{
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t { bytes[at + 3] } << 24);
}

class ShellChannel : public testing::Test {
protected:
    static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }
};

} // namespace

TEST(InvokeKey, IsZ85OfSixteenRandomBytes)
{
    std::array<std::uint8_t, 8> hello { 0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B };
    EXPECT_EQ(z85_encode(hello), "HelloWorld");
    std::string key = make_invoke_key();
    EXPECT_EQ(key.size(), 20u);
    EXPECT_EQ(key.find_first_of("'\"\\ "), std::string::npos) << "the key is embedded in a script literal";
    EXPECT_NE(key, make_invoke_key());
}

TEST(InvokeKey, PageScriptCarriesTheKeyInsteadOfThePlaceholder)
{
    AppContext context;
    ShellWindows windows([] {});
    Bridge bridge("0123456789abcdefghij", context, windows);
    std::string script = bridge.page_script();
    EXPECT_NE(script.find(R"("0123456789abcdefghij")"), std::string::npos);
    EXPECT_EQ(script.find("__VANTOREL_IPC_KEY__"), std::string::npos);
}

TEST_F(ShellChannel, MessagesAreFramedAndTheEndMarkCarriesTheCount)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<std::uint8_t> large(300000, 0xab);
    std::thread writer([fd = fds[1], &large] {
        PipeChannelWriter channel { UniqueFd(fd) };
        std::array<std::uint8_t, 3> small { 1, 2, 3 };
        EXPECT_TRUE(channel.send(small));
        EXPECT_TRUE(channel.send({}));
        EXPECT_TRUE(channel.send(large)) << "larger than the pipe: the writer waits for the reader";
        channel.end();
        EXPECT_FALSE(channel.send(small)) << "nothing may follow the end";
    });
    std::vector<std::uint8_t> stream = read_to_end(fds[0]);
    writer.join();

    ASSERT_EQ(stream.size(), 4 + 3 + 4 + 4 + large.size() + 8);
    EXPECT_EQ(u32_at(stream, 0), 3u);
    EXPECT_EQ((std::vector<std::uint8_t>(stream.begin() + 4, stream.begin() + 7)),
        (std::vector<std::uint8_t> { 1, 2, 3 }));
    EXPECT_EQ(u32_at(stream, 7), 0u);
    EXPECT_EQ(u32_at(stream, 11), large.size());
    std::size_t end = 15 + large.size();
    EXPECT_EQ(u32_at(stream, end), channel_end_mark);
    EXPECT_EQ(u32_at(stream, end + 4), 3u);
}

TEST_F(ShellChannel, SendFailsOnceThePageStoppedReading)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    PipeChannelWriter channel { UniqueFd(fds[1]) };
    std::array<std::uint8_t, 1> byte { 7 };
    EXPECT_FALSE(channel.send(byte));
}

// What the web process does with a channel's messages, recorded.
class RecordingTarget final : public ChannelStreamReader::Target {
public:
    std::span<std::uint8_t> begin_message(std::size_t length) override
    {
        messages.emplace_back(length, 0xee);
        return messages.back();
    }
    bool message_done() override { return ++done != hold_after; }
    void end_mark(std::uint32_t index) override { end = index; }

    std::vector<std::vector<std::uint8_t>> messages;
    std::size_t done = 0;
    // The message after which the target asks the reader to hold (0: never).
    std::size_t hold_after = 0;
    std::optional<std::uint32_t> end;
};

std::vector<std::uint8_t> framed(std::vector<std::uint8_t> const& bytes)
{
    std::vector<std::uint8_t> out(4 + bytes.size());
    for (std::size_t i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(bytes.size() >> (8 * i));
    std::copy(bytes.begin(), bytes.end(), out.begin() + 4);
    return out;
}

// Writes the stream into a pipe `cut` bytes at a time and lets the reader take what each write left.
ChannelStreamReader::Status read_in_cuts(
    std::vector<std::uint8_t> const& stream, std::size_t cut, RecordingTarget& target, bool close_after)
{
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    (void)::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    ChannelStreamReader reader(target);
    auto status = ChannelStreamReader::Status::Open;
    for (std::size_t at = 0; at < stream.size(); at += cut) {
        std::size_t const part = std::min(cut, stream.size() - at);
        EXPECT_EQ(::write(fds[1], stream.data() + at, part), static_cast<ssize_t>(part));
        status = reader.read_available(fds[0], 1 << 20);
        EXPECT_EQ(status, ChannelStreamReader::Status::Open);
    }
    if (close_after) {
        ::close(fds[1]);
        fds[1] = -1;
        status = reader.read_available(fds[0], 1 << 20);
    }
    ::close(fds[0]);
    if (fds[1] >= 0)
        ::close(fds[1]);
    return status;
}

class ChannelStreamCuts : public testing::TestWithParam<std::size_t> { };

TEST_P(ChannelStreamCuts, MessagesArriveWholeAndInOrderThenTheEnd)
{
    std::vector<std::uint8_t> large(70000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> stream;
    for (auto const& message : { std::vector<std::uint8_t> { 1, 2, 3 }, std::vector<std::uint8_t> {}, large,
             std::vector<std::uint8_t> { 42 } }) {
        auto part = framed(message);
        stream.insert(stream.end(), part.begin(), part.end());
    }
    for (std::uint8_t byte : { 0xff, 0xff, 0xff, 0xff, 4, 0, 0, 0 })
        stream.push_back(byte);

    RecordingTarget target;
    EXPECT_EQ(read_in_cuts(stream, GetParam(), target, true), ChannelStreamReader::Status::Closed);
    ASSERT_EQ(target.messages.size(), 4u);
    EXPECT_EQ(target.done, 4u);
    EXPECT_EQ(target.messages[0], (std::vector<std::uint8_t> { 1, 2, 3 }));
    EXPECT_TRUE(target.messages[1].empty());
    EXPECT_EQ(target.messages[2], large);
    EXPECT_EQ(target.messages[3], (std::vector<std::uint8_t> { 42 }));
    EXPECT_EQ(target.end, 4u);
}

INSTANTIATE_TEST_SUITE_P(All, ChannelStreamCuts, testing::Values(1, 3, 5, 4096, 4100, 1 << 20),
    [](auto const& info) { return "cut_" + std::to_string(info.param); });

TEST_F(ShellChannel, StreamThatBreaksOffEndsWithTheWholeMessagesOnly)
{
    RecordingTarget target;
    std::vector<std::uint8_t> stream = framed({ 7 });
    stream.insert(stream.end(), { 9, 0 });
    EXPECT_EQ(read_in_cuts(stream, stream.size(), target, true), ChannelStreamReader::Status::Closed);
    EXPECT_EQ(target.done, 1u);
    EXPECT_EQ(target.messages.front(), (std::vector<std::uint8_t> { 7 }));
    EXPECT_FALSE(target.end);
}

TEST_F(ShellChannel, ReaderStaysOpenWhileThePipeHasNothingYet)
{
    RecordingTarget target;
    std::vector<std::uint8_t> stream = framed(std::vector<std::uint8_t>(10000, 5));
    stream.resize(6000);
    EXPECT_EQ(read_in_cuts(stream, 1000, target, false), ChannelStreamReader::Status::Open);
    EXPECT_EQ(target.done, 0u) << "half a message is not handed on";
}

// The writer's framing read back by the web process's reader, through a pipe smaller than a message.
TEST_F(ShellChannel, ReaderTakesWhatTheWriterFramed)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<std::uint8_t> sent(300 * 1000);
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::thread writer([&] {
        PipeChannelWriter channel { UniqueFd(fds[1]) };
        EXPECT_TRUE(channel.send(sent));
        EXPECT_TRUE(channel.send({}));
        channel.end();
    });
    RecordingTarget target;
    ChannelStreamReader reader(target);
    while (reader.read_available(fds[0], 1 << 16) == ChannelStreamReader::Status::Open) { }
    writer.join();
    ::close(fds[0]);
    ASSERT_EQ(target.done, 2u);
    EXPECT_EQ(target.messages[0], sent);
    EXPECT_EQ(target.end, 2u);
}

TEST_F(ShellChannel, ReaderHoldsAfterTheMessageItsTargetHeldAndGoesOnWhenCalledAgain)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    (void)::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    for (std::uint8_t i = 0; i < 3; ++i) {
        auto part = framed(std::vector<std::uint8_t>(10000, i));
        ASSERT_EQ(::write(fds[1], part.data(), part.size()), static_cast<ssize_t>(part.size()));
    }
    RecordingTarget target;
    target.hold_after = 1;
    ChannelStreamReader reader(target);
    EXPECT_EQ(reader.read_available(fds[0], 1 << 20), ChannelStreamReader::Status::Held);
    EXPECT_EQ(target.done, 1u);
    EXPECT_EQ(reader.read_available(fds[0], 1 << 20), ChannelStreamReader::Status::Open);
    ASSERT_EQ(target.done, 3u);
    EXPECT_EQ(target.messages[2], std::vector<std::uint8_t>(10000, 2));
    ::close(fds[0]);
    ::close(fds[1]);
}

// A writer that must never wait: a pipe nobody reads takes what fits, the rest waits in the writer, and
// flushing once the reader is back delivers the stream unchanged.
TEST_F(ShellChannel, OfferNeverWaitsAndFlushingDeliversTheQueuedStreamInOrder)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    PipeChannelWriter channel { UniqueFd(fds[1]) };
    std::vector<std::vector<std::uint8_t>> sent;
    bool queued = false;
    for (std::size_t i = 0; !queued && i < 1000; ++i) {
        sent.emplace_back(10001 + i, static_cast<std::uint8_t>(i));
        auto taken = channel.offer(sent.back());
        ASSERT_TRUE(taken);
        queued = !*taken;
    }
    ASSERT_TRUE(queued) << "the pipe took a megabyte and more";
    sent.push_back({ 9, 9, 9 });
    auto behind = channel.offer(sent.back());
    ASSERT_TRUE(behind);
    EXPECT_FALSE(*behind) << "a message offered while others wait queues behind them";
    auto still = channel.flush();
    ASSERT_TRUE(still);
    EXPECT_FALSE(*still) << "nobody has read yet";

    RecordingTarget target;
    std::thread reader([&] {
        ChannelStreamReader stream(target);
        while (stream.read_available(fds[0], 1 << 16) == ChannelStreamReader::Status::Open) { }
    });
    while (true) {
        auto flushed = channel.flush();
        ASSERT_TRUE(flushed);
        if (*flushed)
            break;
        pollfd writable { channel.flush_fd(), POLLOUT, 0 };
        ASSERT_GE(::poll(&writable, 1, -1), 0);
    }
    channel.end();
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(target.messages, sent);
    EXPECT_EQ(target.end, sent.size());
}
