#pragma once

#include <gtk/gtk.h>

// Bands along the edges and corners of a window without a system frame that resize it as a frame
// would: the cursor shows the direction and a press hands the drag to the window manager. Laid on the
// window's overlay, above the views added later; hidden while the window is maximised or full screen.
void add_resize_edges(GtkWindow* window, GtkOverlay* overlay);
