#pragma once

// Overwrites what the calling thread freed last without wiping. For the few library calls that copy a
// secret on the heap and free the copy as it was (libssh decoding a key text, OpenSSL reading a PEM
// key): call it on the same thread right after them. It reaches glibc's per-thread cache and bins,
// which hand back the chunks freed last first; what it cannot reach is named where it is called.
void scrub_freed_heap();
