#include "secure/thread_residue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#else
#include <sodium.h>
#endif

namespace {

// Deeper than the calls that touch a secret go (JSON lexing, key decoding in libssh and OpenSSL,
// Argon2), far less than a thread's 8 MiB.
constexpr std::uintptr_t scrub_depth = 64 * 1024;
// Left alone above the stack's end: a signal taken while the scrub holds the stack still needs room.
constexpr std::uintptr_t signal_room = 8 * 1024;
// The kernel grows the main thread's stack down to RLIMIT_STACK, but no closer to the mapping below
// than its guard gap (256 pages unless booted otherwise); glibc's end for it leaves the gap out.
constexpr std::uintptr_t main_stack_guard_gap = 256 * 4096;

// The lowest address of the calling thread's stack that may be written, as the thread reports it:
// above a thread's guard page; for the main thread, whose stack glibc reads from its mapping in
// /proc/self/maps and the limit, the end it may grow to. Without an answer nothing is written.
std::uintptr_t read_stack_end()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return UINTPTR_MAX;
    void* lowest = nullptr;
    std::size_t size = 0;
    int const read = pthread_attr_getstack(&attr, &lowest, &size);
    pthread_attr_destroy(&attr);
    if (read != 0)
        return UINTPTR_MAX;
    auto const end = reinterpret_cast<std::uintptr_t>(lowest);
    return ::getpid() == ::gettid() ? end + main_stack_guard_gap : end;
}

} // namespace

// How many bytes below `top` the scrub may clear: its depth, cut short where the thread's stack
// ends. A multiple of 8, for the assembly below.
extern "C" {
[[gnu::used]] static std::size_t vantorel_scrub_depth(std::uintptr_t top)
{
    thread_local std::uintptr_t const stack_end = read_stack_end();
    if (stack_end > UINTPTR_MAX - signal_room || top <= stack_end + signal_room)
        return 0;
    return std::min(scrub_depth, top - stack_end - signal_room) & ~std::uintptr_t { 7 };
}
}

#if defined(__x86_64__)

namespace {

// glibc's string functions for AVX-512 work in the registers above 15, which VZEROALL leaves.
[[gnu::target("avx512f")]] void clear_upper_vector_registers()
{
    asm volatile("vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
                 "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
                 "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
                 "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
                 "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
                 "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
                 "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
                 "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31" ::
                     : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24",
                 "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
}

// VZEROALL clears registers 0 to 15 at their full width, AVX-512's included.
[[gnu::target("avx")]] void clear_avx_registers()
{
    _mm256_zeroall();
}

void clear_sse_registers()
{
    asm volatile("pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
                 "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
                 "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\tpxor %%xmm8, %%xmm8\n\t"
                 "pxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
                 "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\t"
                 "pxor %%xmm15, %%xmm15" ::
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                 "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

} // namespace

// Reached only from the assembly below, under its plain name. Every vector register is the caller's
// to save, so none of them holds anything the caller still needs.
extern "C" {
[[gnu::used]] static void vantorel_clear_vector_registers()
{
    if (__builtin_cpu_supports("avx512f"))
        clear_upper_vector_registers();
    if (__builtin_cpu_supports("avx"))
        clear_avx_registers();
    else
        clear_sse_registers();
}
}

// Without a frame of its own: the zeroed area starts right below its return address, so no slot of
// the returned calls' frames is left between them and the caller. The stack pointer is moved below
// the area before it is written, as a function reserving a frame would: the writes then fall on the
// thread's own stack, which memcheck accepts (it reports writes below the stack pointer), and under
// valgrind the main thread's stack grows only for a fault at the stack pointer. Then the registers,
// by a tail call that returns to the caller.
[[gnu::naked]] void scrub_thread_residue()
{
    asm("mov %rsp, %rdi\n\t"
        "sub $8, %rsp\n\t"
        "call vantorel_scrub_depth\n\t"
        "add $8, %rsp\n\t"
        "mov %rsp, %rdx\n\t"
        "sub %rax, %rsp\n\t"
        "mov %rsp, %rdi\n\t"
        "mov %rax, %rcx\n\t"
        "shr $3, %rcx\n\t"
        "xor %eax, %eax\n\t"
        "rep stosq\n\t"
        "mov %rdx, %rsp\n\t"
        "jmp vantorel_clear_vector_registers");
}

#else

void scrub_thread_residue()
{
    // The registers of other processors are left; the bytes nearest the caller may be this call's own.
    char here = 0;
    std::size_t const depth = vantorel_scrub_depth(reinterpret_cast<std::uintptr_t>(&here));
    sodium_memzero(__builtin_alloca(depth), depth);
}

#endif
