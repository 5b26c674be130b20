#pragma once

#include "handle/freer.h"

#include <glib-object.h>
#include <memory>

// Owning pointers for GLib allocations and GObjects, so each is released from the line that makes it.
template <typename T>
using GObjectPtr = std::unique_ptr<T, Freer<g_object_unref>>;

using GChars = std::unique_ptr<char, Freer<g_free>>;
using GErrorPtr = std::unique_ptr<GError, Freer<g_error_free>>;
using GVariantPtr = std::unique_ptr<GVariant, Freer<g_variant_unref>>;
using GUriPtr = std::unique_ptr<GUri, Freer<g_uri_unref>>;
