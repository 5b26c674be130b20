#include "term/term_input.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

// The shared state of one channel. The eventfd is readable exactly while messages wait or the
// channel has ended, because both are changed under the one mutex.
class TermInputQueue {
public:
    TermInputQueue()
        : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }
    TermInputQueue(TermInputQueue const&) = delete;
    TermInputQueue& operator=(TermInputQueue const&) = delete;
    ~TermInputQueue()
    {
        if (m_wake >= 0)
            close(m_wake);
    }

    void push(TermInput input)
    {
        std::scoped_lock lock(m_mutex);
        if (m_receiver_gone)
            return;
        if (std::holds_alternative<TermClose>(input)) {
            m_close_queued = true;
            m_cut.cut();
        }
        m_items.push_back(std::move(input));
        signal();
    }

    void end_senders()
    {
        std::scoped_lock lock(m_mutex);
        m_ended = true;
        m_cut.cut();
        signal();
    }

    void drop_receiver()
    {
        std::scoped_lock lock(m_mutex);
        m_receiver_gone = true;
        m_items.clear();
    }

    std::optional<TermInput> try_next()
    {
        std::scoped_lock lock(m_mutex);
        return take();
    }

    TermInput next()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return !m_items.empty() || m_ended; });
        return *take();
    }

    bool closing() const
    {
        std::scoped_lock lock(m_mutex);
        return m_close_queued || m_ended;
    }

    int wake_fd() const { return m_wake; }
    SessionCut& cut() { return m_cut; }

private:
    std::optional<TermInput> take()
    {
        if (m_items.empty()) {
            if (m_ended)
                return TermClose {};
            return std::nullopt;
        }
        auto input = std::move(m_items.front());
        m_items.pop_front();
        if (m_items.empty() && !m_ended) {
            eventfd_t ignored = 0;
            eventfd_read(m_wake, &ignored);
        }
        return input;
    }

    void signal()
    {
        eventfd_write(m_wake, 1);
        m_ready.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<TermInput> m_items;
    bool m_ended = false;
    bool m_close_queued = false;
    bool m_receiver_gone = false;
    int m_wake;
    SessionCut m_cut;
};

TermInputSender::TermInputSender(std::shared_ptr<TermInputQueue> queue)
    : m_queue(std::move(queue))
{
}

TermInputSender::~TermInputSender()
{
    m_queue->end_senders();
}

void TermInputSender::send(TermInput input) const
{
    m_queue->push(std::move(input));
}

TermInputReceiver::TermInputReceiver(std::shared_ptr<TermInputQueue> queue)
    : m_queue(std::move(queue))
{
}

TermInputReceiver::~TermInputReceiver()
{
    if (m_queue)
        m_queue->drop_receiver();
}

std::optional<TermInput> TermInputReceiver::try_next()
{
    return m_queue->try_next();
}

TermInput TermInputReceiver::next()
{
    return m_queue->next();
}

int TermInputReceiver::wake_fd() const
{
    return m_queue->wake_fd();
}

bool TermInputReceiver::closing() const
{
    return m_queue->closing();
}

SessionCut& TermInputReceiver::cut() const
{
    return m_queue->cut();
}

TermInputReceiver register_terminal_input(Terms& terms, std::string session_id)
{
    auto queue = std::make_shared<TermInputQueue>();
    auto replaced = terms.replace(std::move(session_id), std::make_shared<TermInputSender>(queue));
    if (replaced && *replaced)
        (*replaced)->send(TermClose {});
    return TermInputReceiver(std::move(queue));
}

void send_terminal_input(Terms& terms, std::string_view session_id, TermInput input)
{
    if (auto sender = terms.find(session_id); sender && *sender)
        (*sender)->send(std::move(input));
}

void unregister_terminal(Terms& terms, std::string_view session_id)
{
    terms.take(session_id);
}

void unregister_own_terminal(Terms& terms, std::string_view session_id, TermInputReceiver const& receiver)
{
    terms.take_if(session_id, [&](auto const& sender) { return sender && sender->feeds(receiver.queue()); });
}
