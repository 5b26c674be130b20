#pragma once

#include <functional>

class App;

// Runs a session's body on a thread of its own that the program's end waits for (App ends every
// session first, so each body returns soon). The body and what it holds are released before the
// thread counts as ended, so nothing of it outlives the application. Throws std::system_error when no
// thread can be made.
void start_session_thread(App& app, std::move_only_function<void()> body);
