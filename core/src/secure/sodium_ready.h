#pragma once

// Initialises libsodium once per process; every user of its ciphers or random generator calls this
// first. Returns false only when the library cannot start (no usable random source).
bool sodium_ready();
