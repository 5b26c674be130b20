#include "state/app.h"

#include "backup/backup.h"
#include "sftp/sftp_session.h"
#include "state/data_folder.h"

#include <cstdlib>
#include <thread>

Result<std::unique_ptr<App>> App::create(Host& host, KeyProtector& protector,
    std::filesystem::path const& data_dir, CommandTable commands, GMainContext* ui_context)
{
    TRY(prepare_private_folder(data_dir));
    // A restore that a crash cut off leaves the previous or the restored data, never none.
    TRY(settle_cut_off_restore(data_dir));
    auto store = TRY(store_open(data_dir / "vantorel.db"));
    return std::unique_ptr<App>(
        new App(host, protector, std::move(commands), ui_context, data_dir, std::move(store)));
}

App::App(Host& host, KeyProtector& protector, CommandTable commands, GMainContext* ui_context,
    std::filesystem::path const& data_dir, Store store)
    : m_host(host)
    , m_protector(protector)
    , m_commands(std::move(commands))
    , m_ui_context(ui_context)
    , m_state(data_dir, std::move(store))
{
}

App::~App()
{
    // Transfers and SFTP sessions end first: their threads use this handle.
    end_sftp_sessions(*this);
    if (m_pool)
        m_pool->join();
}

asio::thread_pool& App::pool()
{
    std::call_once(m_pool_once, [this] {
        auto const threads = std::max(4u, std::thread::hardware_concurrency());
        m_pool = std::make_unique<asio::thread_pool>(threads);
    });
    return *m_pool;
}

std::filesystem::path data_directory()
{
    if (char const* value = std::getenv("VANTOREL_DATA_DIR"))
        return std::filesystem::path(value);
    return std::filesystem::path(g_get_user_data_dir()) / "com.vantorel.app";
}
