#pragma once

#include "sftp/bulk_window.h"
#include "sftp/request_group.h"
#include "sftp/sftp_error.h"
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
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    bool offers(std::string_view extension) const { return m_extensions.contains(std::string(extension)); }
    void set_timeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Writes what is queued, reads what arrived and resumes the coroutines whose replies came; fails every
    // waiting request when the channel has ended.
    void pump();
    // Fails the requests whose time is up with "Timeout".
    void expire(Clock::time_point now);
    // The earliest deadline of a waiting request or of the version exchange.
    std::optional<Clock::time_point> next_deadline() const;
    // Something is queued that libssh has not taken yet.
    bool wants_write() const
    {
        return m_head_offset < m_head.size() || !m_small.empty() || (!m_bulk.empty() && m_foreground == 0);
    }
    // Fails every waiting and later request with the error.
    void fail_all(SftpFault fault);
    void fail_all(SftpError const& error);
    bool failed() const { return m_failure.has_value(); }
    // What failed every request, once one has.
    std::optional<SftpError> const& failure() const { return m_failure; }
    // A group lives from begin_group to end_group; ids are never used twice.
    void begin_group(RequestGroup group) { m_groups.emplace(group, false); }
    void end_group(RequestGroup group) { m_groups.erase(group); }
    // Fails the living group's waiting and later requests with "Cancelled"; the session's others go on.
    // Packets already queued still reach the server.
    void cancel_group(RequestGroup group);
    // Fails every waiting read and write of file data and drops those not yet handed to libssh, so that
    // a closing session's clean-up waits behind no more of them than are already on the way.
    void drop_bulk();
    bool group_cancelled(RequestGroup group) const
    {
        auto const found = m_groups.find(group);
        return found != m_groups.end() && found->second;
    }
    // Whether the group may send a READ of, or a WRITE with, this many bytes now: bulk data waits for
    // room in the session's window and for the answers of foreground requests, every other request goes
    // ahead of it.
    bool may_send_bulk(RequestGroup group, std::size_t bytes) const
    {
        return m_foreground == 0 && m_window.may_send(group, bytes);
    }
    BulkWindow const& window() const { return m_window; }
    // Awaits the version exchange.
    Task<SftpResult<void>> handshake(std::chrono::milliseconds timeout);

    // Requests awaited at once.
    Task<SftpResult<std::string>> realpath(std::string path);
    Task<SftpResult<sftp::Attrs>> stat(std::string path, RequestGroup group = 0);
    Task<SftpResult<sftp::Attrs>> lstat(std::string path);
    Task<SftpResult<void>> mkdir(std::string path, RequestGroup group = 0);
    Task<SftpResult<void>> rmdir(std::string path);
    Task<SftpResult<void>> remove(std::string path);
    Task<SftpResult<void>> rename(std::string from, std::string to);
    // posix-rename@openssh.com, which replaces an existing target.
    Task<SftpResult<void>> posix_rename(std::string from, std::string to);
    Task<SftpResult<std::string>> open(std::string path, std::uint32_t flags, RequestGroup group = 0);

    // Requests sent now and awaited later. send_path's one field is a path, or READDIR's handle.
    PendingReply send_path(std::uint8_t type, std::string_view path, RequestGroup group = 0);
    PendingReply send_open(std::string_view path, std::uint32_t flags, RequestGroup group = 0);
    PendingReply send_read(
        std::string_view handle, std::uint64_t offset, std::uint32_t length, RequestGroup group = 0);
    PendingReply send_write(std::string_view handle, std::uint64_t offset, std::span<std::uint8_t const> data,
        RequestGroup group = 0);
    PendingReply send_close(std::string_view handle, RequestGroup group = 0);
    PendingReply send_rename(std::string_view from, std::string_view to, bool posix);

    // Reply readers.
    static SftpResult<void> expect_status(SftpResult<SftpReply> reply);
    static SftpResult<std::string> expect_handle(SftpResult<SftpReply> reply);
    static SftpResult<sftp::Attrs> expect_attrs(SftpResult<SftpReply> reply);
    static SftpResult<std::vector<sftp::NameEntry>> expect_names(SftpResult<SftpReply> reply);
    // DATA gives the bytes; EOF gives an empty result with no failure.
    static SftpResult<std::vector<std::uint8_t>> expect_data(SftpResult<SftpReply> reply);

private:
    // Numbers the request, adds the fields `write` puts after the id and queues it.
    // `bulk`: the bytes of file data the request moves (0 for all but READ and WRITE).
    template <typename Write>
    PendingReply request(std::uint8_t type, RequestGroup group, Write const& write, std::size_t bulk = 0)
    {
        auto const id = m_next_id++;
        sftp::PacketWriter packet(type);
        packet.u32(id);
        write(packet);
        return send(id, packet.finish(), group, bulk);
    }
    // Queues a finished packet whose id is `id`; the reply is awaited later.
    PendingReply send(
        std::uint32_t id, std::vector<std::uint8_t> packet, RequestGroup group, std::size_t bulk);
    // Fails the waiting requests for which `chosen` holds, in the order they were sent.
    template <typename Chosen>
    void fail_waiting(Chosen const& chosen, SftpError const& error);
    void write_out();
    bool read_in();
    void dispatch(std::span<std::uint8_t const> message);
    void complete(std::shared_ptr<ReplySlot> const& slot, SftpResult<SftpReply> result);

    struct Waiting {
        std::shared_ptr<ReplySlot> slot;
        Clock::time_point deadline;
        RequestGroup group = 0;
        Clock::time_point queued;
        std::size_t bulk = 0;
    };

    ssh_session m_session;
    ssh_channel m_channel;
    // Packets not yet handed to libssh: the other requests go before bulk data. m_head is the packet
    // being written, which is finished before another is begun.
    std::deque<std::vector<std::uint8_t>> m_small;
    std::deque<std::vector<std::uint8_t>> m_bulk;
    std::vector<std::uint8_t> m_head;
    std::size_t m_head_offset = 0;
    BulkWindow m_window;
    std::vector<std::uint8_t> m_in;
    std::size_t m_in_offset = 0;
    std::unordered_map<std::uint32_t, Waiting> m_waiting;
    // Requests of the foreground group in m_waiting.
    std::size_t m_foreground = 0;
    // Ids in sending order; all have the same timeout, so the front holds the earliest deadline.
    std::deque<std::pair<Clock::time_point, std::uint32_t>> m_deadlines;
    std::uint32_t m_next_id = 1;
    std::chrono::milliseconds m_timeout { 30'000 };
    std::shared_ptr<ReplySlot> m_version;
    std::optional<Clock::time_point> m_version_deadline;
    std::set<std::string, std::less<>> m_extensions;
    std::optional<SftpError> m_failure;
    // Living groups and whether they are cancelled.
    std::unordered_map<RequestGroup, bool> m_groups;
    std::vector<std::uint8_t> m_read_buffer;
};
