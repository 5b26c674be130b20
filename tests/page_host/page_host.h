#pragma once

#include "shell/bridge/bridge.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The program's main view in miniature, for tests and benchmarks of what crosses into the page: a
// window whose web view has the real bridge, page script and channel extension, serving the pages
// given as text. Needs a display. UI thread.
class PageHost {
public:
    // pages: request path ("/index.html") to content. The web process loads the modules of
    // `extensions`, which holds the channel extension (default: the program's own folder of it).
    explicit PageHost(std::map<std::string, std::string> const& pages);
    PageHost(std::map<std::string, std::string> const& pages, std::filesystem::path const& extensions);
    PageHost(PageHost const&) = delete;
    PageHost& operator=(PageHost const&) = delete;
    ~PageHost();

    Bridge& bridge() { return *m_bridge; }
    WebKitWebView* view() { return m_view; }
    WebKitUserContentManager* content_manager() { return m_content; }

    void load(std::string const& uri);
    // Runs the main loop until the page's title passes `done` or `limit` has gone; the last title.
    std::string wait_for_title(std::function<bool(std::string_view)> const& done,
        std::chrono::seconds limit = std::chrono::seconds(60));
    // Runs a script in the page and waits for its value as JSON text ("" when it failed).
    std::string evaluate(std::string const& script);
    // Runs the main loop until `done` holds or `limit` has gone; whether it held.
    bool run_until(std::function<bool()> const& done, std::chrono::seconds limit = std::chrono::seconds(60));

private:
    std::list<std::vector<std::uint8_t>> m_compressed;
    AppContext m_context;
    std::unique_ptr<ShellWindows> m_windows;
    std::unique_ptr<Bridge> m_bridge;
    WebKitWebContext* m_web_context = nullptr;
    WebKitUserContentManager* m_content = nullptr;
    WebKitWebView* m_view = nullptr;
};
