#pragma once

#include "rdp/rdp_control.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtk/gtk.h>
#include <memory>

// Where a FreeRDP control lives: the overlay of the calling window (its base child is the page),
// the window for the certificate question, the window's scale, and the folder of accepted
// certificates.
struct FreeRdpPlace {
    GtkOverlay* overlay = nullptr;
    GtkWindow* window = nullptr;
    int scale = 1;
    std::filesystem::path config_dir;
    // Lays the widget over the page at a device rectangle, and moves it there.
    std::function<void(GtkWidget*, RdpRect)> add_child;
    std::function<void(GtkWidget*, RdpRect)> move_child;
};

// A control on FreeRDP 2: one worker thread per control runs the connection and is libfreerdp's only
// caller; the picture is drawn by a GTK widget laid over the page. UI thread.
RdpResult<std::shared_ptr<RdpControl>> create_freerdp_control(FreeRdpPlace const& place, RdpRect rect);

// The FreeRDP settings a connect of a FreeRDP control would use, made from its properties.
struct rdp_settings;
using FreeRdpSettings = std::unique_ptr<rdp_settings, void (*)(rdp_settings*)>;
FreeRdpSettings freerdp_control_settings(RdpControl& control);

// Waits, up to the deadline, for the workers of released controls to end; true when none is left. At
// exit.
bool join_freerdp_workers(std::chrono::milliseconds deadline);
