/*
 * Runs many SFTP requests at once over one SSH channel and resumes the coroutine waiting on each
 * reply. A request gets an id, a reply slot in m_waiting and a place in one of two queues; pump()
 * writes the queues out, cuts the incoming bytes into messages and completes the slot with the
 * matching id. Timeouts, cancels and a broken channel complete slots the same way, with an error.
 * Completing a slot runs the waiting coroutine at once, inside the call, so the shared state is
 * brought up to date first.
 */
#include "sftp/sftp_client.h"

#include "error/result.h"

#include <algorithm>
#include <fmt/format.h>

using namespace sftp;

namespace {

// Limits one read, not one message: m_in gathers a longer message over several reads.
constexpr std::size_t read_chunk = 128 * 1024;
// What one write to the channel takes at most; small packets go out together.
constexpr std::size_t write_batch = 256 * 1024;

SftpError unexpected_packet()
{
    return sftp_fault(SftpFault::UnexpectedReply);
}

// A reply whose fields do not parse.
SftpError bad_message()
{
    return sftp_fault(SftpFault::MalformedReply);
}

} // namespace

// The session and channel are only borrowed: this class frees neither, so both must outlive it.
SftpClient::SftpClient(ssh_session session, ssh_channel channel)
    : m_session(session)
    , m_channel(channel)
    , m_read_buffer(read_chunk)
{
}

void SftpClient::start()
{
    // INIT carries no request id, so it skips request() and send(), and its reply has the
    // m_version slot instead of an entry in m_waiting.
    auto packet = PacketWriter(FXP_INIT).u32(3);
    m_small.push_back(packet.finish());
    m_version = std::make_shared<ReplySlot>();
}

Task<SftpResult<void>> SftpClient::handshake(std::chrono::milliseconds timeout)
{
    // start() must have run before this, since it makes the slot awaited here. The deadline is set
    // before the wait because expire() ends it when no VERSION comes.
    m_version_deadline = Clock::now() + timeout;
    auto reply = co_await PendingReply(m_version);
    m_version_deadline.reset();
    if (!reply)
        co_return std::unexpected(std::move(reply).error());
    PacketReader reader(reply->body);
    // The body starts after the version number; extension pairs follow.
    while (reader.remaining() > 0) {
        auto name = reader.text();
        auto data = reader.text();
        // A cut-off pair ends the list without failing the handshake; the names read before it
        // stay.
        if (!name || !data)
            break;
        m_extensions.insert(std::move(*name));
    }
    co_return SftpResult<void> {};
}

PendingReply SftpClient::send(
    std::uint32_t id, std::vector<std::uint8_t> packet, RequestGroup group, std::size_t bulk)
{
    auto slot = std::make_shared<ReplySlot>();
    // A request refused here gets a slot that is already done, so awaiting it goes on at once with
    // the error. The client's own failure goes before the cancel, and nothing is queued or
    // counted.
    if (m_failure || (group != 0 && group_cancelled(group))) {
        slot->done = true;
        slot->result = std::unexpected(m_failure ? *m_failure : sftp_fault(SftpFault::Cancelled));
        return PendingReply(std::move(slot));
    }
    (bulk > 0 ? m_bulk : m_small).push_back(std::move(packet));
    auto const now = Clock::now();
    auto const deadline = now + m_timeout;
    // Every count added here must be taken back once, by answered() or dropped(), when the entry
    // leaves m_waiting; otherwise the window would stay partly filled. The foreground count
    // follows the same rule, and a missed decrement would hold bulk data back for good.
    if (bulk > 0)
        m_window.sent(group, bulk);
    m_waiting.emplace(id, Waiting { slot, deadline, group, now, bulk });
    if (group == foreground_group)
        ++m_foreground;
    m_deadlines.emplace_back(deadline, id);
    return PendingReply(std::move(slot));
}

void SftpClient::complete(std::shared_ptr<ReplySlot> const& slot, SftpResult<SftpReply> result)
{
    // The result is stored before the coroutine resumes, because it reads it straight away. With
    // no waiter yet, the result stays in the slot for a later await. The waiter is taken out
    // first, so it cannot be resumed twice.
    slot->done = true;
    slot->result = std::move(result);
    if (auto waiter = std::exchange(slot->waiter, {}))
        waiter.resume();
}

template <typename Chosen>
void SftpClient::fail_waiting(Chosen const& chosen, SftpError const& error)
{
    // The map has no order, so the chosen slots are gathered with their ids and sorted; ids rise
    // in the order of sending.
    std::vector<std::pair<std::uint32_t, std::shared_ptr<ReplySlot>>> ordered;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (!chosen(it->second)) {
            ++it;
            continue;
        }
        m_window.dropped(it->second.group, it->second.bulk);
        if (it->second.group == foreground_group)
            --m_foreground;
        ordered.emplace_back(it->first, std::move(it->second.slot));
        it = m_waiting.erase(it);
    }
    // Resumed coroutines may send more, so every slot is taken out of the map first.
    std::ranges::sort(ordered, {}, &decltype(ordered)::value_type::first);
    for (auto& [id, slot] : ordered)
        complete(slot, std::unexpected(error));
}

void SftpClient::fail_all(SftpFault fault)
{
    fail_all(sftp_fault(fault));
}

void SftpClient::fail_all(SftpError const& error)
{
    // The first error stays the reason for everything that fails later. It is set before any
    // coroutine resumes, so a request sent by one of them is refused in send() and does not land
    // in the queues being cleared.
    if (!m_failure)
        m_failure = error;
    m_small.clear();
    m_bulk.clear();
    m_head.clear();
    m_head_offset = 0;
    m_deadlines.clear();
    if (m_version && !m_version->done)
        complete(m_version, std::unexpected(*m_failure));
    fail_waiting([](Waiting const&) { return true; }, *m_failure);
}

void SftpClient::cancel_group(RequestGroup group)
{
    auto found = m_groups.find(group);
    // A group that was never begun or has ended is left alone, and a second cancel does nothing.
    // The flag is set before the requests fail, so that a resumed coroutine cannot send another
    // one in this group.
    if (found == m_groups.end() || std::exchange(found->second, true))
        return;
    // Their packets may already be on the way; the replies find no slot and are dropped.
    fail_waiting(
        [group](Waiting const& waiting) { return waiting.group == group; }, sftp_fault(SftpFault::Cancelled));
}

void SftpClient::drop_bulk()
{
    // m_head stays as it is, even with file data in it: part of a packet may have gone out, and
    // dropping the rest would make the server take the next packet's bytes for its remainder.
    m_bulk.clear();
    fail_waiting([](Waiting const& waiting) { return waiting.bulk > 0; }, sftp_fault(SftpFault::Cancelled));
}

void SftpClient::expire(Clock::time_point now)
{
    if (m_version && !m_version->done && m_version_deadline && now >= *m_version_deadline)
        complete(m_version, std::unexpected(sftp_fault(SftpFault::Timeout)));
    // The front is read anew on each round, since a coroutine resumed below may add deadlines or
    // clear them all.
    while (!m_deadlines.empty() && m_deadlines.front().first <= now) {
        auto const id = m_deadlines.front().second;
        m_deadlines.pop_front();
        auto it = m_waiting.find(id);
        // Already answered, cancelled or dropped: only its deadline was left.
        if (it == m_waiting.end())
            continue;
        auto slot = std::move(it->second.slot);
        m_window.dropped(it->second.group, it->second.bulk);
        if (it->second.group == foreground_group)
            --m_foreground;
        // The entry goes before the slot is completed, as the coroutine may send and so change
        // m_waiting. A packet still queued is written all the same, and its reply then finds no
        // entry.
        m_waiting.erase(it);
        complete(slot, std::unexpected(sftp_fault(SftpFault::Timeout)));
    }
}

std::optional<SftpClient::Clock::time_point> SftpClient::next_deadline() const
{
    // Stays empty when nothing has a deadline, so there is no time to wake for.
    std::optional<Clock::time_point> next;
    if (m_version && !m_version->done && m_version_deadline)
        next = m_version_deadline;
    // Entries whose request already got its reply are skipped lazily by expire(); their deadline only
    // makes the loop wake early.
    if (!m_deadlines.empty() && (!next || m_deadlines.front().first < *next))
        next = m_deadlines.front().first;
    return next;
}

void SftpClient::write_out()
{
    while (true) {
        // A new batch is begun only when the last byte of the old one is taken, which keeps
        // packets whole and in order on the channel.
        if (m_head_offset == m_head.size()) {
            m_head.clear();
            m_head_offset = 0;
            while (!m_small.empty() && m_head.size() + m_small.front().size() <= write_batch) {
                m_head.insert(m_head.end(), m_small.front().begin(), m_small.front().end());
                m_small.pop_front();
            }
            // Bulk data follows once no other request waits to be written or answered in the foreground;
            // the window bounds what libssh may hold.
            if (!m_bulk.empty() && m_small.empty() && m_foreground == 0) {
                // An empty batch takes a bulk packet of any size, so one above write_batch cannot
                // get stuck. With 300 bytes of small packets already in the batch, a bulk packet
                // of 262,144 bytes would make 262,444, over the limit, and waits for the next
                // round.
                while (!m_bulk.empty()
                    && (m_head.empty() || m_head.size() + m_bulk.front().size() <= write_batch)) {
                    m_head.insert(m_head.end(), m_bulk.front().begin(), m_bulk.front().end());
                    m_bulk.pop_front();
                }
            }
            // A single small packet above the batch size still goes.
            if (m_head.empty() && !m_small.empty()) {
                m_head = std::move(m_small.front());
                m_small.pop_front();
            }
            if (m_head.empty())
                return;
        }
        // With no room in the server's window the rest stays in m_head, and a later pump() goes on
        // from m_head_offset.
        auto const window = ssh_channel_window_size(m_channel);
        if (window == 0)
            return;
        auto const count = std::min<std::size_t>({ m_head.size() - m_head_offset, window, write_batch });
        int const written
            = ssh_channel_write(m_channel, m_head.data() + m_head_offset, static_cast<std::uint32_t>(count));
        if (written < 0) {
            fail_all(SftpFault::ConnectionBroken);
            return;
        }
        if (written == 0)
            return;
        // libssh may take less than was offered; the next round offers the remainder.
        m_head_offset += static_cast<std::size_t>(written);
    }
}

// False once the channel has ended.
bool SftpClient::read_in()
{
    while (true) {
        // The server's standard error is read and dropped: libssh would keep all of it. It goes first,
        // since taking it in may take in replies that the read below then finds.
        while (ssh_channel_read_nonblocking(
                   m_channel, m_read_buffer.data(), static_cast<std::uint32_t>(m_read_buffer.size()), 1)
            > 0) { }
        int const count = ssh_channel_read_nonblocking(
            m_channel, m_read_buffer.data(), static_cast<std::uint32_t>(m_read_buffer.size()), 0);
        if (count == SSH_ERROR) {
            fail_all(SftpFault::ConnectionBroken);
            return false;
        }
        // Nothing to read and the end of the stream both stop the loop; the check after it tells
        // them apart.
        if (count <= 0)
            break;
        m_in.insert(m_in.end(), m_read_buffer.begin(), m_read_buffer.begin() + count);
        // Whole messages are handed on as they complete.
        while (m_in.size() - m_in_offset >= 4) {
            auto const* head = m_in.data() + m_in_offset;
            // The length is big-endian and leaves out its own four bytes: 00 00 01 02 gives 258,
            // so 262 bytes are used up.
            std::uint32_t const length = (std::uint32_t(head[0]) << 24) | (std::uint32_t(head[1]) << 16)
                | (std::uint32_t(head[2]) << 8) | head[3];
            // Refused before anything of it is kept.
            if (length > max_message_length) {
                fail_all(sftp_message_too_long(length));
                ssh_channel_close(m_channel);
                return false;
            }
            // The loop condition guarantees four bytes, so the subtraction cannot wrap. An
            // incomplete message stays in m_in until more arrives.
            if (m_in.size() - m_in_offset - 4 < length)
                break;
            auto const message = std::span<std::uint8_t const>(head + 4, length);
            // The offset moves on before dispatch() runs coroutines. The message only points into
            // m_in, so dispatch() copies the body it hands on.
            m_in_offset += 4 + length;
            dispatch(message);
            // A coroutine resumed by dispatch() may have failed the client.
            if (m_failure)
                return false;
        }
        // Used bytes are cut off only once they make up more than half of the buffer, so each cut
        // moves fewer bytes than it frees: at 60 of 100 used, 40 are moved; at 40 of 100, none.
        if (m_in_offset == m_in.size()) {
            m_in.clear();
            m_in_offset = 0;
        } else if (m_in_offset > m_in.size() / 2) {
            m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_in_offset));
            m_in_offset = 0;
        }
    }
    // Asked only after the read loop, so replies that came before the channel ended still reach
    // their requests.
    if (ssh_channel_is_eof(m_channel) || ssh_channel_is_closed(m_channel) || !ssh_is_connected(m_session)) {
        fail_all(SftpFault::ChannelEnded);
        return false;
    }
    return true;
}

void SftpClient::dispatch(std::span<std::uint8_t const> message)
{
    PacketReader reader(message);
    auto const type = reader.u8();
    if (!type)
        return;
    if (*type == FXP_VERSION) {
        auto const version = reader.u32();
        // A VERSION before start(), after the timeout or for a second time is ignored.
        if (!m_version || m_version->done)
            return;
        if (!version) {
            complete(m_version, std::unexpected(bad_message()));
            return;
        }
        // Five bytes are skipped: one for the type and four for the version, which was just read,
        // so the message is at least that long.
        SftpReply reply { *type, std::vector<std::uint8_t>(message.begin() + 5, message.end()) };
        complete(m_version, std::move(reply));
        return;
    }
    auto const id = reader.u32();
    if (!id)
        return;
    auto it = m_waiting.find(*id);
    // A late reply (its request timed out) or one nobody asked for.
    if (it == m_waiting.end())
        return;
    auto slot = std::move(it->second.slot);
    // Only requests that move file data are reported to the window, with the time since they were
    // queued, which includes any wait in m_bulk.
    if (it->second.bulk > 0) {
        auto const now = Clock::now();
        m_window.answered(it->second.group, it->second.bulk, now - it->second.queued, now);
    }
    if (it->second.group == foreground_group)
        --m_foreground;
    // Erased before complete(), because the resumed coroutine may send a request and so change the
    // map.
    m_waiting.erase(it);
    SftpReply reply { *type, std::vector<std::uint8_t>(message.begin() + 5, message.end()) };
    complete(slot, std::move(reply));
}

void SftpClient::pump()
{
    if (m_failure)
        return;
    write_out();
    if (m_failure)
        return;
    if (!read_in())
        return;
    // Replies just read may have made coroutines queue new requests, and the server may have
    // widened its window; writing again spares them the wait for the next pump().
    write_out();
    // Pushes on what libssh still holds for the socket; the timeout of 0 keeps this from blocking
    // the session thread.
    if (ssh_get_poll_flags(m_session) & SSH_WRITE_PENDING)
        (void)ssh_blocking_flush(m_session, 0);
}

SftpResult<void> SftpClient::expect_status(SftpResult<SftpReply> reply)
{
    auto const status = TRY(std::move(reply));
    if (status.type != FXP_STATUS)
        return std::unexpected(unexpected_packet());
    PacketReader reader(status.body);
    auto const code = reader.u32();
    if (!code)
        return std::unexpected(bad_message());
    if (*code == FX_OK)
        return {};
    // The message is optional here: without one, the code alone makes the error.
    auto const message = reader.text().value_or("");
    return std::unexpected(sftp_status_error(*code, message));
}

namespace {

// The reply when it has the type asked for; an error status in its place gives that error.
SftpResult<SftpReply> reply_of_type(SftpResult<SftpReply> reply, std::uint8_t type)
{
    if (!reply || reply->type == type)
        return reply;
    // An error status returns from here. A status of OK falls through to the unexpected packet,
    // since it does not carry what was asked for.
    if (reply->type == FXP_STATUS)
        TRY(SftpClient::expect_status(std::move(reply)));
    return std::unexpected(unexpected_packet());
}

} // namespace

SftpResult<std::string> SftpClient::expect_handle(SftpResult<SftpReply> reply)
{
    auto const handle_reply = TRY(reply_of_type(std::move(reply), FXP_HANDLE));
    auto handle = PacketReader(handle_reply.body).text();
    if (!handle)
        return std::unexpected(bad_message());
    return std::move(*handle);
}

SftpResult<sftp::Attrs> SftpClient::expect_attrs(SftpResult<SftpReply> reply)
{
    auto const attrs_reply = TRY(reply_of_type(std::move(reply), FXP_ATTRS));
    auto attrs = PacketReader(attrs_reply.body).attrs();
    if (!attrs)
        return std::unexpected(bad_message());
    return *attrs;
}

SftpResult<std::vector<NameEntry>> SftpClient::expect_names(SftpResult<SftpReply> reply)
{
    auto const names_reply = TRY(reply_of_type(std::move(reply), FXP_NAME));
    PacketReader reader(names_reply.body);
    auto const count = reader.u32();
    if (!count)
        return std::unexpected(bad_message());
    std::vector<NameEntry> entries;
    // Each entry needs at least 12 bytes, so a hostile count cannot make us reserve much.
    entries.reserve(std::min<std::size_t>(*count, reader.remaining() / 12));
    // One entry that does not parse fails the whole list, so a caller never takes a part of it for
    // all of it.
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto name = reader.text();
        // Read only to move the reader on to the attributes; it is not kept.
        auto long_name = reader.text();
        auto attrs = reader.attrs();
        if (!name || !long_name || !attrs)
            return std::unexpected(bad_message());
        entries.push_back(NameEntry { std::move(*name), *attrs });
    }
    return entries;
}

SftpResult<std::vector<std::uint8_t>> SftpClient::expect_data(SftpResult<SftpReply> reply)
{
    auto data_reply = reply_of_type(std::move(reply), FXP_DATA);
    // End of file comes as an error status, so it is picked out before TRY would return it as a
    // failure. An empty result therefore tells the caller to stop reading.
    if (!data_reply && data_reply.error().is_status(FX_EOF))
        return std::vector<std::uint8_t> {};
    auto const bytes_reply = TRY(std::move(data_reply));
    auto data = PacketReader(bytes_reply.body).bytes();
    if (!data)
        return std::unexpected(bad_message());
    return std::vector<std::uint8_t>(data->begin(), data->end());
}

PendingReply SftpClient::send_path(std::uint8_t type, std::string_view path, RequestGroup group)
{
    return request(type, group, [&](PacketWriter& packet) {
        packet.text(path);
        // MKDIR has an attributes field after the path, which the other requests sent through here
        // do not have.
        if (type == FXP_MKDIR)
            packet.no_attrs();
    });
}

PendingReply SftpClient::send_open(std::string_view path, std::uint32_t flags, RequestGroup group)
{
    return request(FXP_OPEN, group, [&](PacketWriter& packet) { packet.text(path).u32(flags).no_attrs(); });
}

PendingReply SftpClient::send_read(
    std::string_view handle, std::uint64_t offset, std::uint32_t length, RequestGroup group)
{
    // The packet is small, but it counts as bulk with the length it asks for, because the data
    // coming back is what fills the connection. It therefore waits in m_bulk behind the small
    // requests.
    return request(
        FXP_READ, group, [&](PacketWriter& packet) { packet.text(handle).u64(offset).u32(length); }, length);
}

PendingReply SftpClient::send_write(
    std::string_view handle, std::uint64_t offset, std::span<std::uint8_t const> data, RequestGroup group)
{
    // Counts the file data alone, without the packet's header. A write of no data counts 0 and so
    // goes out with the small requests.
    return request(
        FXP_WRITE, group, [&](PacketWriter& packet) { packet.text(handle).u64(offset).bytes(data); },
        data.size());
}

PendingReply SftpClient::send_close(std::string_view handle, RequestGroup group)
{
    return request(FXP_CLOSE, group, [&](PacketWriter& packet) { packet.text(handle); });
}

PendingReply SftpClient::send_rename(std::string_view from, std::string_view to, bool posix)
{
    // An extended request names its extension first, then gives that extension's own fields. Both
    // forms use group 0, so no group's cancel can fail a rename.
    if (posix)
        return request(FXP_EXTENDED, 0,
            [&](PacketWriter& packet) { packet.text("posix-rename@openssh.com").text(from).text(to); });
    return request(FXP_RENAME, 0, [&](PacketWriter& packet) { packet.text(from).text(to); });
}

// The path is taken by value here and in the calls below, so the coroutine owns its copy however
// late it starts.
Task<SftpResult<std::string>> SftpClient::realpath(std::string path)
{
    auto names = expect_names(co_await send_path(FXP_REALPATH, path));
    if (!names)
        co_return std::unexpected(std::move(names).error());
    // A reply may parse well and still hold no names, so this is tested before front() is used.
    if (names->empty())
        co_return std::unexpected(sftp_fault(SftpFault::NoName));
    co_return valid_utf8(names->front().name);
}

Task<SftpResult<sftp::Attrs>> SftpClient::stat(std::string path, RequestGroup group)
{
    co_return expect_attrs(co_await send_path(FXP_STAT, path, group));
}

Task<SftpResult<sftp::Attrs>> SftpClient::lstat(std::string path)
{
    co_return expect_attrs(co_await send_path(FXP_LSTAT, path));
}

Task<SftpResult<void>> SftpClient::mkdir(std::string path, RequestGroup group)
{
    co_return expect_status(co_await send_path(FXP_MKDIR, path, group));
}

Task<SftpResult<void>> SftpClient::rmdir(std::string path)
{
    co_return expect_status(co_await send_path(FXP_RMDIR, path));
}

Task<SftpResult<void>> SftpClient::remove(std::string path)
{
    co_return expect_status(co_await send_path(FXP_REMOVE, path));
}

Task<SftpResult<void>> SftpClient::rename(std::string from, std::string to)
{
    co_return expect_status(co_await send_rename(from, to, false));
}

Task<SftpResult<void>> SftpClient::posix_rename(std::string from, std::string to)
{
    // Support is not checked here; offers() tells whether the server named the extension in its
    // VERSION reply.
    co_return expect_status(co_await send_rename(from, to, true));
}

Task<SftpResult<std::string>> SftpClient::open(std::string path, std::uint32_t flags, RequestGroup group)
{
    // Gives the bare handle: the caller must send its close, which RemoteFile otherwise does.
    co_return expect_handle(co_await send_open(path, flags, group));
}
