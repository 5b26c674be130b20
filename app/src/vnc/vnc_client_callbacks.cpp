/*
 * Connects libvncclient's C callbacks to the C++ objects of a session. A pointer stored in the
 * client leads each static callback back to its instance, and one wrapper runs the body, turns
 * exceptions into a stored fault and skips the body once a fault exists. Screen callbacks pass
 * their rectangles to the frame sink, whose errors become the same kind of fault. The size
 * callback also gives the library the buffer it decodes into.
 */
#include "vnc/vnc_client_callbacks.h"

#include "vnc/vnc_handshake.h"
#include "vnc/vnc_text.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <new>

namespace {

// Its address serves as the key for the client data; the value is not used.
int tag_storage;
void* const client_tag = &tag_storage;

} // namespace

VncClientCallbacks::VncClientCallbacks(
    VncFrameSink& frames, SecretString const& password, std::function<void(std::string)> on_cut_text)
    : m_frames(frames)
    , m_password(password)
    , m_on_cut_text(std::move(on_cut_text))
{
}

void VncClientCallbacks::hook(rfbClient* client)
{
    // Every callback finds its instance through this pointer, and of dereferences it unchecked, so
    // it must be set before the library can call one.
    rfbClientSetClientData(client, client_tag, this);
    client->MallocFrameBuffer = on_size;
    client->GotFrameBufferUpdate = on_update;
    client->GotCopyRect = on_copy;
    client->GotFillRect = on_fill;
    client->GotBitmap = on_bitmap;
    client->GotJpeg = on_jpeg;
    client->GotXCutText = on_cut_text;
    client->GetPassword = on_password;
}

VncClientCallbacks& VncClientCallbacks::of(rfbClient* client)
{
    return *static_cast<VncClientCallbacks*>(rfbClientGetClientData(client, client_tag));
}

// The return type is deduced, so the body must return exactly the type of failed; that is why some
// lambdas spell out rfbBool and the void callbacks return a dummy 0. The value of failed is what
// the library gets after an exception, and also when a fault was already stored.
template <typename Body>
auto VncClientCallbacks::guarded(rfbClient* client, auto failed, Body&& body)
{
    auto& self = of(client);
    if (self.m_fault)
        return failed;
    try {
        // bad_alloc is caught first because it derives from std::exception, and the handler below
        // would otherwise take it.
        return body(self);
    } catch (std::bad_alloc const&) {
        self.fail("Verbindung unterbrochen: nicht genug Speicher für den Bildschirm des VNC-Servers.");
    } catch (std::exception const& error) {
        self.fail(fmt::format("Verbindung unterbrochen: {}", error.what()));
    }
    return failed;
}

void VncClientCallbacks::fail(std::string text)
{
    // Later faults are dropped, so the end text names the first cause.
    if (!m_fault)
        m_fault = std::move(text);
}

bool VncClientCallbacks::drawn(std::expected<void, std::string> result)
{
    if (result)
        return true;
    fail(std::move(result.error()));
    return false;
}

rfbBool VncClientCallbacks::on_size(rfbClient* client)
{
    return guarded(client, rfbBool { FALSE }, [client](VncClientCallbacks& self) -> rfbBool {
        // Cleared first, so a resize that fails or throws leaves the client with null and not with
        // the old buffer.
        client->frameBuffer = nullptr;
        auto const pixels = self.m_frames.resize(client->width, client->height);
        if (!pixels) {
            self.fail(pixels.error());
            return FALSE;
        }
        client->frameBuffer = *pixels;
        // exchange returns the old value, so this runs at the first successful size and not again
        // at later ones.
        if (!std::exchange(self.m_library_encodings_held, true))
            hold_back_library_encodings(client);
        return TRUE;
    });
}

// The library reports every rectangle here once decoded into its framebuffer, copies and JPEG
// rectangles too: the sink sent those as messages of their own already.
void VncClientCallbacks::on_update(rfbClient* client, int x, int y, int w, int h)
{
    guarded(client, 0, [=](VncClientCallbacks& self) {
        self.drawn(self.m_frames.decoded(x, y, w, h));
        return 0;
    });
}

void VncClientCallbacks::on_copy(
    rfbClient* client, int src_x, int src_y, int w, int h, int dest_x, int dest_y)
{
    guarded(client, 0, [=](VncClientCallbacks& self) {
        self.drawn(self.m_frames.copy(src_x, src_y, w, h, dest_x, dest_y));
        return 0;
    });
}

// Subrectangles of RRE, Hextile and the tiles of the other encodings: the library's own versions skip
// one outside the screen quietly, these end the session.
void VncClientCallbacks::on_fill(rfbClient* client, int x, int y, int w, int h, std::uint32_t colour)
{
    // The colour goes on as the library gives it; this layer converts nothing.
    guarded(client, 0, [=](VncClientCallbacks& self) {
        self.drawn(self.m_frames.fill(x, y, w, h, colour));
        return 0;
    });
}

void VncClientCallbacks::on_bitmap(rfbClient* client, std::uint8_t const* buffer, int x, int y, int w, int h)
{
    guarded(client, 0, [=](VncClientCallbacks& self) {
        self.drawn(self.m_frames.bitmap(buffer, x, y, w, h));
        return 0;
    });
}

rfbBool VncClientCallbacks::on_jpeg(
    rfbClient* client, std::uint8_t const* buffer, int length, int x, int y, int w, int h)
{
    return guarded(client, rfbBool { FALSE }, [=](VncClientCallbacks& self) -> rfbBool {
        // A negative length becomes an empty span; cast directly, -1 would turn into the largest
        // size_t.
        std::span const image { buffer, static_cast<std::size_t>(std::max(length, 0)) };
        return self.drawn(self.m_frames.jpeg(image, x, y, w, h)) ? TRUE : FALSE;
    });
}

void VncClientCallbacks::on_cut_text(rfbClient* client, char const* text, int length)
{
    guarded(client, 0, [=](VncClientCallbacks& self) {
        // The same clamp as for JPEG data; the text is converted before the session's handler sees
        // it.
        self.m_on_cut_text(cut_text_from_server({ text, static_cast<std::size_t>(std::max(length, 0)) }));
        return 0;
    });
}

// The library wipes and frees what this returns.
char* VncClientCallbacks::on_password(rfbClient* client)
{
    // strdup allocates with malloc, as a C library that frees the copy requires. After a fault the
    // library gets null instead of a password.
    return guarded(client, static_cast<char*>(nullptr),
        [](VncClientCallbacks& self) { return strdup(self.m_password.c_str()); });
}
