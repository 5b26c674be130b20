/*
 * Carries the answer of serve_asset over into WebKit's response objects, or ends a request with an
 * error. Each function finishes the request it is given, so a request should go through just one
 * of them successfully.
 */
#include "shell/bridge/asset_request.h"

#include "gobject/gobject_ptr.h"
#include "shell/assets/serve_asset.h"
#include "shell/config/app_config.h"

void answer_with_asset(WebKitURISchemeRequest* request, AssetTable const& assets)
{
    AssetResponse response = serve_asset(
        assets, content_security_policy, webkit_uri_scheme_request_get_uri(request), app_origin);
    // g_bytes_new copies the body, which lets WebKit read the stream after the local response is
    // gone.
    std::unique_ptr<GBytes, Freer<g_bytes_unref>> bytes(
        g_bytes_new(response.body.data(), response.body.size()));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> answer(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    // With no reason phrase given, WebKit fills in the standard one for a known status.
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
    webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (auto const& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // The response takes the headers over.
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void answer_with_error(WebKitURISchemeRequest* request, char const* message)
{
    // The message is copied into the error, so the caller's text needn't outlive the call.
    GErrorPtr failure(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
    webkit_uri_scheme_request_finish_error(request, failure.get());
}
