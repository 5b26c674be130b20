#pragma once

#include "commands/shared_args.h"

#include <gtk/gtk.h>

// Native children laid over a window's own web view (the overlay's base child). Each is placed at a
// rectangle in CSS pixels of that view; GTK places children in logical pixels, page_scale of them to
// a CSS pixel. UI thread.

// Makes the overlay place its children by their rectangles; once per overlay, before any child.
void attach_overlay_layout(GtkOverlay* overlay);

// Adds child at css (its size at least 1 x 1) and shows it.
void add_overlay_child(GtkOverlay* overlay, GtkWidget* child, Bounds const& css);
// Adds child where the overlay's alignment puts it, above every child added with add_overlay_child
// now or later, and shows it.
void add_overlay_top_child(GtkOverlay* overlay, GtkWidget* child);
// Moves a child added with add_overlay_child.
void set_overlay_child_bounds(GtkWidget* child, Bounds const& css);

// Shows or hides a child added with add_overlay_child. A shown child takes the keyboard; a hidden one
// that had it gives it to the base view, whose page then shows what comes instead.
void set_overlay_child_shown(GtkWidget* child, bool shown);
// Gives the keyboard to the base view and the key pressed in child with it; whether the base view
// took the key.
bool pass_key_to_base(GtkWidget* child, GdkEventKey* event);

// Logical pixels per CSS pixel of the overlay's base web view: its zoom and the screen's text scale
// (1 when it has no web view).
double overlay_page_scale(GtkOverlay* overlay);
// The rectangle of a child in logical pixels of the window.
GdkRectangle overlay_child_rectangle(Bounds const& css, double scale);
