#pragma once

#include <cstdint>

// A CSS length of the calling window's page in device pixels: round(css × scale), halves away from
// zero, saturated to the 32-bit range; not-a-number gives 0. scale is the window's GTK scale factor
// times page_scale.
std::int32_t device_pixels(double css, double scale);

// Logical (GTK) pixels per CSS pixel of a WebKit page: the page's zoom times the text scale WebKit
// lays pages out by, the screen's font resolution over 96 dpi (a desktop's text scaling, Xft.dpi,
// GDK_DPI_SCALE). A resolution that is not positive (unset) counts as 96 dpi.
double page_scale(double zoom, double font_dpi);
