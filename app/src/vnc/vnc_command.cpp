#include "vnc/vnc_command.h"

#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

// The shared state of one channel. The eventfd is readable exactly while commands wait or the
// channel has ended, because both change under the one mutex.
class VncCommandQueue {
public:
    VncCommandQueue()
        : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    VncCommandQueue(VncCommandQueue const&) = delete;
    VncCommandQueue& operator=(VncCommandQueue const&) = delete;
    ~VncCommandQueue()
    {
        if (m_wake >= 0)
            close(m_wake);
    }

    void push(VncCommand command)
    {
        std::scoped_lock lock(m_mutex);
        if (m_receiver_gone || m_ended)
            return;
        if (std::holds_alternative<VncClose>(command)) {
            m_close_sent = true;
            m_cut.cut();
        }
        m_items.push_back(std::move(command));
        eventfd_write(m_wake, 1);
    }

    void end_senders()
    {
        std::scoped_lock lock(m_mutex);
        m_ended = true;
        m_cut.cut();
        eventfd_write(m_wake, 1);
    }

    void drop_receiver()
    {
        std::scoped_lock lock(m_mutex);
        m_receiver_gone = true;
        m_items.clear();
    }

    std::optional<VncCommand> try_next()
    {
        std::scoped_lock lock(m_mutex);
        if (m_items.empty()) {
            if (m_ended)
                return VncClose {};
            return std::nullopt;
        }
        auto command = std::move(m_items.front());
        m_items.pop_front();
        if (m_items.empty() && !m_ended) {
            eventfd_t ignored = 0;
            eventfd_read(m_wake, &ignored);
        }
        return command;
    }

    bool closing() const
    {
        std::scoped_lock lock(m_mutex);
        return m_close_sent || m_ended;
    }

    int wake_fd() const { return m_wake; }
    SessionCut& cut() { return m_cut; }

private:
    mutable std::mutex m_mutex;
    std::deque<VncCommand> m_items;
    bool m_ended = false;
    bool m_close_sent = false;
    bool m_receiver_gone = false;
    int m_wake;
    SessionCut m_cut;
};

VncCommandSender::VncCommandSender(std::shared_ptr<VncCommandQueue> queue)
    : m_queue(std::move(queue))
{
}

VncCommandSender::~VncCommandSender()
{
    m_queue->end_senders();
}

void VncCommandSender::send(VncCommand command) const
{
    m_queue->push(std::move(command));
}

VncCommandReceiver::VncCommandReceiver(std::shared_ptr<VncCommandQueue> queue)
    : m_queue(std::move(queue))
{
}

VncCommandReceiver::~VncCommandReceiver()
{
    if (m_queue)
        m_queue->drop_receiver();
}

std::optional<VncCommand> VncCommandReceiver::try_next()
{
    return m_queue->try_next();
}

int VncCommandReceiver::wake_fd() const
{
    return m_queue->wake_fd();
}

SessionCut& VncCommandReceiver::cut() const
{
    return m_queue->cut();
}

bool VncCommandReceiver::closing() const
{
    return m_queue->closing();
}

VncCommandReceiver register_vnc_session(VncSessions& sessions, std::string session_id)
{
    auto queue = std::make_shared<VncCommandQueue>();
    // The replaced sender is released here, outside the registry's lock.
    auto replaced = sessions.replace(std::move(session_id), std::make_shared<VncCommandSender>(queue));
    replaced.reset();
    return VncCommandReceiver(std::move(queue));
}

void send_vnc_command(VncSessions& sessions, std::string_view session_id, VncCommand command)
{
    if (auto sender = sessions.find(session_id); sender && *sender)
        (*sender)->send(std::move(command));
}

void unregister_own_vnc_session(
    VncSessions& sessions, std::string_view session_id, VncCommandReceiver const& receiver)
{
    sessions.take_if(
        session_id, [&](auto const& sender) { return sender && sender->feeds(receiver.queue()); });
}
