#pragma once

#include <webkit2/webkit2.h>

// Whether the view shows a page of the app origin now; only such a page may talk to the back end.
bool view_shows_app_page(WebKitWebView* view);
