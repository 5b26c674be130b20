#pragma once

#include "commands/catalogue.h"
#include "commands/command_call.h"
#include "commands/dispatcher.h"
#include "commands/host.h"
#include "state/app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A host that records what the command layer sends it. Any thread.
class RecordingHost final : public Host {
public:
    struct Event {
        std::string name;
        std::string payload;
    };

    class Window final : public HostWindow {
    public:
        explicit Window(Result<double> scale)
            : m_scale(std::move(scale))
        {
        }
        std::string const& label() const override { return m_label; }
        Result<double> scale_factor() const override { return m_scale; }
        GtkOverlay* overlay() const override { return nullptr; }

    private:
        std::string m_label = "main";
        Result<double> m_scale;
    };

    struct Channel {
        std::uint32_t id;
        std::string view;
    };

    void broadcast(std::string_view event, std::string_view payload_json) override
    {
        std::scoped_lock lock(m_mutex);
        m_events.push_back({ std::string(event), std::string(payload_json) });
    }

    Result<std::unique_ptr<ChannelWriter>> open_channel(
        std::string_view view_label, std::uint32_t id) override
    {
        std::scoped_lock lock(m_mutex);
        m_channels.push_back({ id, std::string(view_label) });
        return std::unique_ptr<ChannelWriter>(nullptr);
    }

    // Only the main window's own view is a window's view here.
    std::shared_ptr<HostWindow> calling_window(std::string_view view_label) override
    {
        if (view_label != "main")
            return nullptr;
        std::scoped_lock lock(m_mutex);
        return std::make_shared<Window>(m_scale);
    }

    // The scale factor the main window reports from now on.
    void set_scale(Result<double> scale)
    {
        std::scoped_lock lock(m_mutex);
        m_scale = std::move(scale);
    }

    std::vector<Event> events()
    {
        std::scoped_lock lock(m_mutex);
        return m_events;
    }
    std::vector<Channel> channels()
    {
        std::scoped_lock lock(m_mutex);
        return m_channels;
    }

private:
    std::mutex m_mutex;
    std::vector<Event> m_events;
    std::vector<Channel> m_channels;
    Result<double> m_scale = 1.0;
};

// The protector is never reached by these tests; a call would be a fault.
class UnusedProtector final : public KeyProtector {
public:
    Result<std::vector<std::uint8_t>> protect(
        std::span<std::uint8_t const>, std::span<std::uint8_t const>) override
    {
        ADD_FAILURE() << "protector used";
        return std::unexpected(CoreError::crypto("unused"));
    }
    Result<std::optional<SecretBytes>> unprotect(
        std::span<std::uint8_t const>, std::span<std::uint8_t const>) override
    {
        ADD_FAILURE() << "protector used";
        return std::unexpected(CoreError::crypto("unused"));
    }
};

// One reply as the host received it, with the thread it arrived on.
struct ReceivedReply {
    bool ok;
    std::string text; // success: the JSON text; failure: the error value as JSON
    std::thread::id thread;
};

// An App on a fresh data folder with a UI context owned by the test thread.
class CommandFixture : public testing::Test {
protected:
    void SetUp() override
    {
        auto pattern = (std::filesystem::temp_directory_path() / "vantorel-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_context = g_main_context_new();
        g_main_context_acquire(m_context);
        auto app = App::create(host, protector, m_dir, make_table(), m_context);
        ASSERT_TRUE(app) << core_error_text(app.error());
        app_ = std::move(*app);
    }

    void TearDown() override
    {
        app_.reset();
        g_main_context_release(m_context);
        g_main_context_unref(m_context);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    virtual CommandTable make_table() { return build_command_table(); }

    // Dispatches and collects the replies of this call (normally exactly one).
    std::shared_ptr<std::vector<ReceivedReply>> dispatch(
        std::string name, std::string const& args_json, std::string view = "main", bool* handled = nullptr)
    {
        auto parsed = parse_json_text(args_json);
        EXPECT_TRUE(parsed) << args_json;
        return dispatch_payload(std::move(name), std::move(parsed->value), std::move(view),
            std::move(parsed->duplicates), handled);
    }

    std::shared_ptr<std::vector<ReceivedReply>> dispatch_payload(std::string name, CommandPayload payload,
        std::string view = "main", std::vector<DuplicateKey> duplicates = {}, bool* handled = nullptr)
    {
        auto replies = std::make_shared<std::vector<ReceivedReply>>();
        Responder responder(
            [replies](CommandReply reply) {
                replies->push_back({ reply.ok(), reply.ok() ? reply.json_text() : reply.error().dump(),
                    std::this_thread::get_id() });
            },
            m_context);
        bool const was_handled = dispatch_command(*app_,
            CommandCall(std::move(name), std::move(payload), std::move(view), std::move(responder),
                std::move(duplicates)));
        if (handled)
            *handled = was_handled;
        return replies;
    }

    // Runs the UI context until the call has its reply (asynchronous ones arrive through it).
    ReceivedReply wait(std::shared_ptr<std::vector<ReceivedReply>> const& replies)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (replies->empty() && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(m_context, FALSE);
        if (replies->empty()) {
            ADD_FAILURE() << "no reply";
            return { false, "", {} };
        }
        return replies->front();
    }

    // Delivers whatever replies are queued for the UI thread.
    void drain()
    {
        while (g_main_context_iteration(m_context, FALSE)) { }
    }

    // The reply text of a synchronous command.
    std::string call(std::string name, std::string const& args_json = "{}")
    {
        auto replies = dispatch(std::move(name), args_json);
        EXPECT_EQ(replies->size(), 1u);
        return replies->empty() ? std::string() : replies->front().text;
    }

    RecordingHost host;
    UnusedProtector protector;
    std::unique_ptr<App> app_;

private:
    std::filesystem::path m_dir;
    GMainContext* m_context = nullptr;
};
