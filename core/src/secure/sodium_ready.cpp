/*
 * Keeps the result of the first sodium_init call, a failure included.
 */
#include "secure/sodium_ready.h"

#include <sodium.h>

bool sodium_ready()
{
    static bool const ready = sodium_init() >= 0;
    return ready;
}
