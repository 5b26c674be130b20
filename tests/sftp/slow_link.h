#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A far, slow link on loopback: listens on 127.0.0.1 and carries every connection to the target port,
// each direction capped at a byte rate and delayed by a one-way delay, with a bounded queue in front of
// the bottleneck as a modem has. Its threads end with the object.
class SlowLink {
public:
    SlowLink(
        std::uint16_t target_port, std::chrono::milliseconds one_way_delay, std::size_t bytes_per_second);
    SlowLink(SlowLink const&) = delete;
    SlowLink& operator=(SlowLink const&) = delete;
    ~SlowLink();

    std::uint16_t port() const { return m_port; }
    // Bytes handed on so far, over all connections, toward the server and toward the client.
    std::uint64_t carried_to_server() const { return m_to_server.load(); }
    std::uint64_t carried_to_client() const { return m_to_client.load(); }

private:
    void accept_loop();
    void carry(int client, int server);

    std::uint16_t m_target;
    std::chrono::milliseconds m_delay;
    std::size_t m_rate;
    int m_listen = -1;
    int m_stop = -1;
    std::uint16_t m_port = 0;
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::atomic<std::uint64_t> m_to_server = 0;
    std::atomic<std::uint64_t> m_to_client = 0;
};
