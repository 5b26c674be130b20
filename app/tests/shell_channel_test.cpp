#include "shell/bridge/bridge.h"
#include "shell/bridge/channel_rendezvous.h"
#include "shell/bridge/channel_stream.h"
#include "shell/bridge/invoke_key.h"
#include "shell/bridge/pipe_channel.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <gtest/gtest.h>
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
        PipeChannelWriter channel(fd);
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
    PipeChannelWriter channel(fds[1]);
    std::array<std::uint8_t, 1> byte { 7 };
    EXPECT_FALSE(channel.send(byte));
}

TEST_F(ShellChannel, RendezvousPairsBothEndsInEitherOrder)
{
    ChannelRendezvous rendezvous;
    for (bool writer_first : { true, false }) {
        std::uint32_t id = writer_first ? 1 : 2;
        Result<int> write_end = writer_first ? rendezvous.take_writer(id) : Result<int>(-1);
        if (writer_first) {
            EXPECT_FALSE(rendezvous.take_writer(id)) << "a pending end is taken once";
        }
        Result<int> read_end = rendezvous.take_reader(id);
        if (!writer_first) {
            EXPECT_FALSE(rendezvous.take_reader(id)) << "a pending end is taken once";
            write_end = rendezvous.take_writer(id);
        }
        ASSERT_TRUE(write_end && read_end);
        std::thread writer([fd = *write_end] {
            PipeChannelWriter channel(fd);
            std::array<std::uint8_t, 2> bytes { 9, 8 };
            EXPECT_TRUE(channel.send(bytes));
            channel.end();
        });
        EXPECT_EQ(read_to_end(*read_end).size(), 4u + 2u + 8u);
        writer.join();
    }
}

TEST_F(ShellChannel, ClearedRendezvousClosesEndsNobodyTook)
{
    ChannelRendezvous rendezvous;
    Result<int> write_end = rendezvous.take_writer(5);
    ASSERT_TRUE(write_end);
    rendezvous.clear();
    PipeChannelWriter channel(*write_end);
    std::array<std::uint8_t, 1> byte { 1 };
    EXPECT_FALSE(channel.send(byte)) << "the page that would have read it is gone";

    Result<int> read_end = rendezvous.take_reader(5);
    ASSERT_TRUE(read_end) << "after a reload the id starts afresh";
    rendezvous.clear();
    EXPECT_TRUE(read_to_end(*read_end).empty());
}

// WebKit reads a response stream 8 KiB at a time; the channel stream must hand every byte on, in order,
// in reads small enough to travel inside one IPC message.
TEST_F(ShellChannel, StreamDeliversEveryByteInReadsUnderTheIpcMessageSize)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::vector<std::uint8_t> sent(300 * 1000);
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::thread writer([&] {
        PipeChannelWriter channel(fds[1]);
        EXPECT_TRUE(channel.send(sent));
    });

    GInputStream* stream = channel_stream_new(fds[0]);
    std::vector<std::uint8_t> received;
    std::array<std::uint8_t, 8192> buffer;
    gssize largest = 0;
    gssize n;
    while ((n = g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, nullptr)) > 0) {
        largest = std::max(largest, n);
        received.insert(received.end(), buffer.begin(), buffer.begin() + n);
    }
    writer.join();
    EXPECT_EQ(n, 0) << "the closed pipe reads as the end of the stream";
    EXPECT_LE(largest, 4000);
    ASSERT_EQ(received.size(), sent.size() + 4);
    EXPECT_EQ(u32_at(received, 0), sent.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), received.begin() + 4));
    g_object_unref(stream);
}
