/*
 * Decides whether GL on this machine is drawn by a device or by the CPU. The probe looks for a
 * render node, then asks a short-lived GTK context for its renderer string, and a function without
 * side effects turns both findings into the answer. A failure at any step counts as software.
 */
#include "shell/window/gl_acceleration.h"

#include "gobject/gobject_ptr.h"
#include "text/ascii_text.h"

#include <algorithm>
#include <array>
#include <epoxy/gl.h>
#include <filesystem>
#include <gtk/gtk.h>
#include <string>

namespace {

bool has_render_node()
{
    // With the error code overload a missing /dev/dri gives an empty range instead of an
    // exception, so the answer is false.
    std::error_code error;
    for (auto const& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD"))
            return true;
    }
    return false;
}

// The renderer string of a GL context made for a window that is realised but never shown.
std::optional<std::string> gtk_gl_renderer()
{
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_realize(window);
    std::optional<std::string> renderer;
    GError* error = nullptr;
    GdkWindow* gdk = gtk_widget_get_window(window);
    GObjectPtr<GdkGLContext> context(gdk ? gdk_window_create_gl_context(gdk, &error) : nullptr);
    // Frees the error and sets it back to null, as GLib requires before the next call may fill it.
    g_clear_error(&error);
    if (context && gdk_gl_context_realize(context.get(), &error)) {
        gdk_gl_context_make_current(context.get());
        // The text is copied while the context is still current, since the GL implementation owns
        // the returned string.
        if (auto const* text = reinterpret_cast<char const*>(glGetString(GL_RENDERER)))
            renderer = text;
        gdk_gl_context_clear_current();
    }
    g_clear_error(&error);
    // The context is released before the window it was made for is destroyed.
    context.reset();
    gtk_widget_destroy(window);
    return renderer;
}

} // namespace

bool is_software_renderer(std::string_view renderer)
{
    // Names are searched as substrings in lower case, so "LLVMpipe (256 bits)" matches "llvmpipe".
    auto const lower = ascii_lower(renderer);
    constexpr std::array<std::string_view, 4> software { "llvmpipe", "softpipe", "swrast",
        "software rasterizer" };
    return std::ranges::any_of(software, [&](std::string_view name) { return lower.contains(name); });
}

GlAcceleration gl_acceleration(bool render_node, std::optional<std::string_view> renderer)
{
    if (!render_node || !renderer || is_software_renderer(*renderer))
        return GlAcceleration::Software;
    return GlAcceleration::Hardware;
}

GlAcceleration probe_gl_acceleration()
{
    // Without a render node no GL is made by a device, and no context needs to be tried.
    if (!has_render_node())
        return GlAcceleration::Software;
    auto renderer = gtk_gl_renderer();
    // The view points into the local string, which lives until the call has returned.
    return gl_acceleration(true, renderer ? std::optional<std::string_view>(*renderer) : std::nullopt);
}

std::string_view gl_acceleration_name(GlAcceleration acceleration)
{
    return acceleration == GlAcceleration::Hardware ? "hardware" : "software";
}
