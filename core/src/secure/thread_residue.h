#pragma once

// Overwrites what the calling thread's returned calls left of a secret outside the buffers that wipe
// themselves: the stack below the caller's frame (locals of parsers and key readers, registers they
// spilled, the vector state the dynamic linker saves while it binds a symbol) and the vector
// registers, which keep the last bytes memcpy or strlen moved until other code reuses them. A core
// image shows both of a thread that waits, and a thread inherits the registers of the one that
// starts it. Call it where a thread is done with a secret: after a request, before it waits, right
// after a library call that handled one. It writes at most 64 KiB below the caller and never past
// the end of the thread's stack, so it is safe on any thread, one with little stack left included.
void scrub_thread_residue();
