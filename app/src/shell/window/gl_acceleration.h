#pragma once

#include <optional>
#include <string_view>

// Whether GL on this machine is drawn by a graphics device or by the CPU. WebKit falls back to a
// software GL without telling the page, which then cannot know that its GPU renderer is the slow one.
enum class GlAcceleration { Hardware, Software };

// The software rasterisers of Mesa, by the renderer string they report.
bool is_software_renderer(std::string_view renderer);

// Hardware only with a DRM render node and a GL renderer that is not a software one; an unknown
// renderer (no GL context could be made) counts as software.
GlAcceleration gl_acceleration(bool has_render_node, std::optional<std::string_view> renderer);

// Probes this machine: a render node under /dev/dri, then the renderer of a GL context that GTK makes.
// UI thread, after GTK is initialised.
GlAcceleration probe_gl_acceleration();

// "hardware" or "software", as the page reads it.
std::string_view gl_acceleration_name(GlAcceleration acceleration);
