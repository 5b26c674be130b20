#pragma once

#include "sftp/sftp_task.h"
#include "sftp/sftp_wire.h"

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <expected>
#include <libssh/libssh.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

// A failure of the SFTP client: the text the error rule frames, and the status code when the server
// answered with an error status.
struct SftpError {
    std::string text;
    std::optional<std::uint32_t> status;

    bool is_status(std::uint32_t code) const { return status && *status == code; }
};

template <typename T>
using SftpResult = std::expected<T, SftpError>;

// One reply message: its type and the body after the request id.
struct SftpReply {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> body;
};

struct ReplySlot {
    bool done = false;
    SftpResult<SftpReply> result;
    std::coroutine_handle<> waiter;
};

// A sent request whose reply may be awaited later, so that many can be in flight.
class PendingReply {
public:
    explicit PendingReply(std::shared_ptr<ReplySlot> slot)
        : m_slot(std::move(slot))
    {
    }
    bool await_ready() const noexcept { return m_slot->done; }
    void await_suspend(std::coroutine_handle<> waiting) noexcept { m_slot->waiter = waiting; }
    SftpResult<SftpReply> await_resume() { return std::move(m_slot->result); }
    bool done() const { return m_slot->done; }

private:
    std::shared_ptr<ReplySlot> m_slot;
};

// Our SFTP version 3 client over one session channel of libssh. libssh 0.10 keeps only one request in
// flight in its own sftp_read/sftp_write, so requests are numbered and matched here, many in flight.
// Ids are never reused: a late reply to a timed-out request finds no slot and is dropped.
// Session thread only; others reach it through the session's post().
class SftpClient {
public:
    using Clock = std::chrono::steady_clock;

    SftpClient(ssh_session session, ssh_channel channel);

    // Sends INIT; the VERSION reply arrives through pump().
    void start();
    // True once VERSION arrived.
    bool started() const { return m_started; }
    bool offers(std::string_view extension) const { return m_extensions.contains(std::string(extension)); }
    void set_timeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Writes what is queued, reads what arrived and resumes the coroutines whose replies came; fails every
    // waiting request when the channel has ended.
    void pump();
    // Fails the requests whose time is up with "Timeout".
    void expire(Clock::time_point now);
    // The earliest deadline of a waiting request or of the version exchange.
    std::optional<Clock::time_point> next_deadline() const;
    bool wants_write() const { return m_out_offset < m_out.size(); }
    // Fails every waiting and later request with the text.
    void fail_all(std::string const& text);
    bool failed() const { return m_failure.has_value(); }
    // Awaits the version exchange.
    Task<SftpResult<void>> handshake(std::chrono::milliseconds timeout);

    // Queues a finished packet whose id is `id`; the reply is awaited later.
    PendingReply send(std::uint32_t id, std::vector<std::uint8_t> packet);
    std::uint32_t next_id() { return m_next_id++; }

    // Requests awaited at once.
    Task<SftpResult<std::string>> realpath(std::string path);
    Task<SftpResult<sftp::Attrs>> stat(std::string path);
    Task<SftpResult<sftp::Attrs>> lstat(std::string path);
    Task<SftpResult<std::vector<sftp::NameEntry>>> read_dir(std::string path);
    Task<SftpResult<void>> mkdir(std::string path);
    Task<SftpResult<void>> rmdir(std::string path);
    Task<SftpResult<void>> remove(std::string path);
    Task<SftpResult<void>> rename(std::string from, std::string to);
    // posix-rename@openssh.com, which replaces an existing target.
    Task<SftpResult<void>> posix_rename(std::string from, std::string to);
    Task<SftpResult<std::string>> open(std::string path, std::uint32_t flags);
    Task<SftpResult<void>> close(std::string handle);

    // Requests sent now and awaited later.
    PendingReply send_path(std::uint8_t type, std::string_view path);
    PendingReply send_open(std::string_view path, std::uint32_t flags);
    PendingReply send_read(std::string_view handle, std::uint64_t offset, std::uint32_t length);
    PendingReply send_write(
        std::string_view handle, std::uint64_t offset, std::span<std::uint8_t const> data);
    PendingReply send_close(std::string_view handle);
    PendingReply send_rename(std::string_view from, std::string_view to, bool posix);

    // Reply readers.
    static SftpResult<void> expect_status(SftpResult<SftpReply> reply);
    static SftpResult<std::string> expect_handle(SftpResult<SftpReply> reply);
    static SftpResult<sftp::Attrs> expect_attrs(SftpResult<SftpReply> reply);
    static SftpResult<std::vector<sftp::NameEntry>> expect_names(SftpResult<SftpReply> reply);
    // DATA gives the bytes; EOF gives an empty result with no failure.
    static SftpResult<std::vector<std::uint8_t>> expect_data(SftpResult<SftpReply> reply);

private:
    void write_out();
    bool read_in();
    void dispatch(std::span<std::uint8_t const> message);
    void complete(std::shared_ptr<ReplySlot> const& slot, SftpResult<SftpReply> result);

    struct Waiting {
        std::shared_ptr<ReplySlot> slot;
        Clock::time_point deadline;
    };

    ssh_session m_session;
    ssh_channel m_channel;
    std::vector<std::uint8_t> m_out;
    std::size_t m_out_offset = 0;
    std::vector<std::uint8_t> m_in;
    std::size_t m_in_offset = 0;
    std::unordered_map<std::uint32_t, Waiting> m_waiting;
    // Ids in sending order; all have the same timeout, so the front holds the earliest deadline.
    std::deque<std::pair<Clock::time_point, std::uint32_t>> m_deadlines;
    std::uint32_t m_next_id = 1;
    std::chrono::milliseconds m_timeout { 30'000 };
    bool m_started = false;
    std::shared_ptr<ReplySlot> m_version;
    std::optional<Clock::time_point> m_version_deadline;
    std::set<std::string, std::less<>> m_extensions;
    std::optional<std::string> m_failure;
    std::vector<std::uint8_t> m_read_buffer;
};
