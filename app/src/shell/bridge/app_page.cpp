/*
 * Matches the view's address against the origin plus "/", so longer host names fail.
 */
#include "shell/bridge/app_page.h"

#include "shell/config/app_config.h"

#include <string>

bool view_shows_app_page(WebKitWebView* view)
{
    char const* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && std::string_view(uri).starts_with(std::string(app_origin) + "/");
}
