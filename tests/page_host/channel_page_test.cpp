// Byte channels through the real transport: the bridge's pipe, the web-process extension and the page
// script's Channel, in a real web view.
#include "fixtures/process_memory.h"
#include "fixtures/process_tree.h"
#include "page_host.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// The title "start" matches none of the prefixes the tests wait for, so a wait cannot end before
// the script has set a title of its own.
constexpr char const* page
    = "<!doctype html><title>start</title><script type=module src=/channel.js></script>";

// The page announces one channel, records what it hands on, and shows its state in the title.
constexpr char const* script = R"js(
const ipc = window.__VANTOREL_IPC__
const received = []
const channel = new ipc.Channel((bytes) => {
  let sum = 0
  for (const byte of bytes) sum = (sum * 31 + byte) % 1000003
  received.push([bytes.length, sum, bytes instanceof Uint8Array])
  document.title = `got ${received.length}`
})
channel.onend = () => { document.title = `done ${JSON.stringify(received)}` }
window.channel = channel
JSON.stringify({ onData: channel })
document.title = `ready ${channel.id}`
)js";

// Reads the id behind the six characters of "ready ": "ready 7" gives 7. std::stoul throws when no
// digits follow, so the prefix is asserted before a title comes here.
std::uint32_t ready_id(std::string_view title)
{
    return static_cast<std::uint32_t>(std::stoul(std::string(title.substr(6))));
}

// Has to stay the same sum as the page script's, with the same factor and modulus, because the
// tests compare the two as text. For {1, 2, 3} it runs 1, 1*31+2 = 33, 33*31+3 = 1026; an empty
// message gives 0. Since each step depends on the one before, swapped bytes change the result.
int checksum(std::vector<std::uint8_t> const& bytes)
{
    long sum = 0;
    for (auto byte : bytes)
        sum = (sum * 31 + byte) % 1000003;
    return static_cast<int>(sum);
}

class ChannelPage : public testing::Test {
protected:
    // wait_for_title returns the last title even when its time ran out, so the prefix is asserted
    // again. The tests take the channel's id from m_title afterwards.
    void SetUp() override
    {
        m_host = std::make_unique<PageHost>(
            std::map<std::string, std::string> { { "/index.html", page }, { "/channel.js", script } });
        m_host->load("app://localhost/index.html");
        m_title = m_host->wait_for_title([](std::string_view t) { return t.starts_with("ready "); });
        ASSERT_TRUE(m_title.starts_with("ready ")) << m_title;
    }

    // Succeeds for an id the page never announced too; such a channel shows its refusal only
    // later, when a send fails. Null, with a failure recorded, when the bridge opens nothing.
    std::unique_ptr<ChannelWriter> open(std::uint32_t id)
    {
        auto writer = m_host->bridge().open_channel("main", id);
        EXPECT_TRUE(writer);
        return writer ? std::move(*writer) : nullptr;
    }

    // Sends 64 KiB messages on a thread of its own until the channel refuses one; the count sent.
    struct Flood {
        // Atomic because the sending thread sets it while the test's thread polls it inside
        // run_until.
        std::atomic<bool> refused = false;
        std::atomic<int> sent = 0;
        std::thread thread;
    };
    // Sending from another thread leaves the test's thread free to run the main loop. The writer
    // moves into that thread and is destroyed with it. The Flood is captured by reference, so it
    // must outlive the thread, which the caller joins.
    void flood(Flood& flood, std::unique_ptr<ChannelWriter> writer)
    {
        flood.thread = std::thread([&flood, writer = std::move(writer)] {
            std::vector<std::uint8_t> message(64 * 1024, 1);
            while (writer->send(message))
                ++flood.sent;
            flood.refused = true;
        });
    }

    std::unique_ptr<PageHost> m_host;
    std::string m_title;
};

TEST_F(ChannelPage, MessagesArriveWholeAndInOrderThenTheEnd)
{
    // The i / 251 term keeps the pattern from repeating every 256 bytes: index 256 holds 1 where
    // index 0 holds 0. A piece put in the wrong place therefore changes the checksum.
    std::vector<std::uint8_t> large(300000);
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::vector<std::uint8_t> frame(8294400, 0x5a);
    auto writer = open(ready_id(m_title));
    ASSERT_TRUE(writer);
    // The page's titles reach the test only while the main loop runs, so the messages are sent
    // beside it and the thread is joined after the wait.
    std::thread sender([&] {
        for (auto const& message : { std::vector<std::uint8_t> { 1, 2, 3 }, std::vector<std::uint8_t> {},
                 large, frame, std::vector<std::uint8_t> { 42 } })
            EXPECT_TRUE(writer->send(message));
        writer->end();
    });
    // Only the channel's onend writes "done", so this title lists whatever arrived before the end.
    // The empty message must appear as an entry of its own, [0,0,true].
    std::string title = m_host->wait_for_title([](std::string_view t) { return t.starts_with("done "); });
    sender.join();
    EXPECT_EQ(title,
        fmt::format("done [[3,{},true],[0,0,true],[300000,{},true],[8294400,{},true],[1,42,true]]",
            checksum({ 1, 2, 3 }), checksum(large), checksum(frame)));
}

TEST_F(ChannelPage, AHeldChannelIsNotReadSoItsWriterQueuesUntilThePageLetsGo)
{
    // Set before anything is sent, so the page takes one message and then holds.
    ASSERT_EQ(m_host->evaluate("window.channel.held = true"), "true");
    auto writer = open(ready_id(m_title));
    ASSERT_TRUE(writer);
    std::vector<std::uint8_t> const message(64 * 1024, 3);
    std::atomic<bool> queued = false;
    std::atomic<bool> released = false;
    std::size_t sent = 0;
    std::thread sender([&] {
        while (true) {
            // A false answer still means the message was taken, only that it could not all be
            // written yet. It is therefore counted before the loop stops, and the page must
            // receive it later.
            auto taken = writer->offer(message);
            ASSERT_TRUE(taken);
            ++sent;
            if (!*taken)
                break;
        }
        queued = true;
        // Returns at once if released is already true, so a notification sent before this wait
        // begins is not lost.
        released.wait(false);
        while (true) {
            auto flushed = writer->flush();
            ASSERT_TRUE(flushed);
            if (*flushed)
                break;
            // Sleeps until the pipe has room again, which keeps the flush loop from spinning.
            pollfd writable { writer->flush_fd(), POLLOUT, 0 };
            ::poll(&writable, 1, -1);
        }
        writer->end();
    });
    EXPECT_TRUE(m_host->run_until([&] { return queued.load(); })) << "the page went on reading";
    // The first message may still be on its way into the page when the pipe is full.
    EXPECT_EQ(m_host->wait_for_title([](std::string_view t) { return t.starts_with("got "); }), "got 1")
        << "the page holds after its first message";

    // evaluate gives the assignment's own value as JSON, hence "false" for a script that worked.
    EXPECT_EQ(m_host->evaluate("window.channel.held = false"), "false");
    released = true;
    released.notify_one();
    std::string title = m_host->wait_for_title([](std::string_view t) { return t.starts_with("done "); });
    sender.join();
    std::string expected = "done [";
    // sent is a plain integer written by the other thread; it may be read here because the join
    // came first.
    for (std::size_t i = 0; i < sent; ++i)
        expected += fmt::format("{}[65536,{},true]", i == 0 ? "" : ",", checksum(message));
    EXPECT_EQ(title, expected + "]");
}

enum class Closing { EndMark, PipeClosed };

// PrintToStringParamName builds the test names from this text, so it may hold only letters, digits
// and underscores.
void PrintTo(Closing closing, std::ostream* out)
{
    *out << (closing == Closing::EndMark ? "EndMark" : "PipeClosed");
}

class ChannelLetGo : public ChannelPage, public testing::WithParamInterface<Closing> { };

// A page that lets go wants more output now: what the pipe holds, up to the channel's end, reaches it
// before its own call returns.
TEST_P(ChannelLetGo, ReadsWhatThePipeHoldsWithinThePagesCall)
{
    ASSERT_EQ(m_host->evaluate("window.channel.held = true"), "true");
    auto writer = open(ready_id(m_title));
    ASSERT_TRUE(writer);
    std::vector<std::uint8_t> const message(64 * 1024, 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer->send(message));
    // With PipeClosed no end mark is written, and destroying the writer below is the only sign of
    // the end.
    if (GetParam() == Closing::EndMark)
        writer->end();
    writer.reset();
    // Waits until the page has its first message and holds, so that the other two are still
    // undelivered when it lets go.
    ASSERT_EQ(m_host->wait_for_title([](std::string_view t) { return t == "got 1"; }), "got 1");

    int const sum = checksum(message);
    // The comma expression reads the title in the same script run that lets go. Seeing "done" with
    // three messages there proves that the two left over and the end were handed on inside the
    // assignment. The escaped quotes come from the JSON form of a string.
    EXPECT_EQ(m_host->evaluate("(window.channel.held = false, document.title)"),
        fmt::format("\"done [[65536,{0},true],[65536,{0},true],[65536,{0},true]]\"", sum));
}

INSTANTIATE_TEST_SUITE_P(All, ChannelLetGo, testing::Values(Closing::EndMark, Closing::PipeClosed),
    testing::PrintToStringParamName());

TEST_F(ChannelPage, PipeClosedWithoutEndMarkEndsTheChannelAfterItsWholeMessages)
{
    auto writer = open(ready_id(m_title));
    ASSERT_TRUE(writer);
    std::array<std::uint8_t, 1> seven { 7 };
    EXPECT_TRUE(writer->send(seven));
    // Destroys the writer without calling end(), so the channel ends by the closing of the pipe
    // alone.
    writer.reset();
    EXPECT_EQ(m_host->wait_for_title([](std::string_view t) { return t.starts_with("done "); }),
        "done [[1,7,true]]");
}

TEST_F(ChannelPage, ReloadInTheMiddleEndsTheChannelForTheWriterAndTheNewPageStartsAfresh)
{
    Flood sending;
    flood(sending, open(ready_id(m_title)));
    // At least one message has arrived before the reload, so the reload hits a stream that is
    // running.
    ASSERT_TRUE(
        m_host->wait_for_title([](std::string_view t) { return t.starts_with("got "); }).starts_with("got "));
    webkit_web_view_reload(m_host->view());
    EXPECT_TRUE(m_host->run_until([&] { return sending.refused.load(); })) << "the writer still waits";
    sending.thread.join();
    std::string title = m_host->wait_for_title([](std::string_view t) { return t.starts_with("ready "); });
    EXPECT_TRUE(title.starts_with("ready ")) << title;
}

TEST_F(ChannelPage, PipeForAChannelThePageNeverAnnouncedIsClosed)
{
    Flood sending;
    // One above the page's only id, so no channel on the page answers to it.
    flood(sending, open(ready_id(m_title) + 1));
    EXPECT_TRUE(m_host->run_until([&] { return sending.refused.load(); }));
    sending.thread.join();
    EXPECT_TRUE(m_host->evaluate("document.title").starts_with("\"ready "))
        << "the page's own channel is untouched";
}

TEST_F(ChannelPage, PageOffTheAppOriginGetsNoRegistrationAndNoPipe)
{
    // The base URI gives this document an origin other than the app's, so neither script object
    // may exist in it.
    webkit_web_view_load_html(m_host->view(), "<!doctype html><title>outside</title>", "http://127.0.0.1/");
    m_host->wait_for_title([](std::string_view t) { return t == "outside"; });
    EXPECT_EQ(m_host->evaluate("typeof window.__VANTOREL_CHANNELS__ + ' ' + typeof window.__VANTOREL_IPC__"),
        "\"undefined undefined\"");
    Flood sending;
    flood(sending, open(1));
    EXPECT_TRUE(m_host->run_until([&] { return sending.refused.load(); }));
    sending.thread.join();
}

// A lent channel hands on views of the web process's buffer: a stream of large messages, as a large
// screen's updates are, leaves no garbage of its size behind. The page holds what a view of an 8K
// screen holds, its picture, so that the engine lets garbage grow as it would there.
constexpr char const* lent_page
    = "<!doctype html><title>start</title><script type=module src=/lent.js></script>";
// Filling the picture makes its 128 MiB resident before the test measures. Each 512 KiB message
// goes to slot count % 256, and 256 slots fill the picture exactly: message 300 lands in slot 44,
// at 22 MiB. The first and last byte must equal count % 251, so a lost, reordered or overwritten
// message raises wrong.
constexpr char const* lent_script = R"js(
const picture = new Uint8Array(128 << 20).fill(1)
let count = 0
let wrong = 0
const channel = new window.__VANTOREL_IPC__.Channel((bytes) => {
  if (bytes[0] !== count % 251 || bytes[bytes.length - 1] !== count % 251) wrong++
  picture.set(bytes, (count % 256) * bytes.length)
  count++
}, { lent: true })
channel.onend = () => { document.title = `done ${count} ${wrong}` }
JSON.stringify({ onData: channel })
document.title = `ready ${channel.id}`
)js";

// The web processes the test started.
std::vector<pid_t> web_processes()
{
    std::vector<pid_t> found;
    for (auto const pid : descendants(::getpid())) {
        // A process that has ended meanwhile has no such file; the read then fails and it is
        // passed over.
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        // The kernel keeps only 15 characters of a process name, so the last "s" is missing.
        if (std::getline(comm, name) && name == "WebKitWebProces")
            found.push_back(pid);
    }
    return found;
}

TEST(LentChannel, AGigabyteOfLargeMessagesAddsNoCopiesToThePage)
{
#ifdef VANTOREL_SANITIZED
    GTEST_SKIP() << "the sanitizer's quarantine keeps freed memory resident, so a peak says nothing here";
#endif
    PageHost host(
        std::map<std::string, std::string> { { "/index.html", lent_page }, { "/lent.js", lent_script } });
    host.load("app://localhost/index.html");
    auto const title = host.wait_for_title([](std::string_view t) { return t.starts_with("ready "); });
    ASSERT_TRUE(title.starts_with("ready ")) << title;
    auto const web = web_processes();
    // With exactly one web process, the memory measured below is surely this page's.
    ASSERT_EQ(web.size(), 1u);
    // Done after the page is ready, so that the peak of loading it and filling its picture does
    // not count.
    ASSERT_TRUE(reset_peak_resident(web[0]));
    auto const before = resident_bytes(web[0]);

    auto writer = host.bridge().open_channel("main", ready_id(title));
    ASSERT_TRUE(writer);
    // 2048 messages of 512 KiB make 1 GiB.
    constexpr int messages = 2048;
    std::thread sender([&] {
        std::vector<std::uint8_t> band(512 << 10);
        for (int i = 0; i < messages; ++i) {
            // Has to match the script's count % 251, message for message.
            std::ranges::fill(band, static_cast<std::uint8_t>(i % 251));
            ASSERT_TRUE((*writer)->send(band));
        }
        (*writer)->end();
    });
    auto const done = host.wait_for_title([](std::string_view t) { return t.starts_with("done "); });
    sender.join();
    EXPECT_EQ(done, fmt::format("done {} 0", messages));
    auto const grown = peak_resident_bytes(web[0]) - before;
    // The channel's buffer and the engine's own change (4-57 MiB here); a copy of each message kept
    // over 400 MiB of garbage alive at once.
    EXPECT_LT(grown, std::size_t { 128 } << 20) << "peak grew by " << (grown >> 20) << " MiB";
    std::cout << "web process peak grew by " << (grown >> 20) << " MiB for " << messages
              << " messages of 512 KiB\n";
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Writing to a pipe whose reader has gone would otherwise end the program; ignored, the signal
    // leaves a failed write, which the tests of refused channels need.
    std::signal(SIGPIPE, SIG_IGN);
    // Must come before any view is made. Unlike gtk_init it returns when there is no display, so
    // the program can report that and exit with 1.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
