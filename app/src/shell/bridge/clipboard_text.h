#pragma once

#include "commands/command_call.h"

#include <gtk/gtk.h>

// Answers with the text of the desktop's clipboard or primary selection, whichever program owns it,
// or null when it holds none. GTK asks the owner for every text target it knows; the web view's own
// reading takes only owners that offer its usual ones, and a program such as xclip offers
// UTF8_STRING alone. UI thread.
void read_clipboard_text(GdkAtom selection, Responder responder);
