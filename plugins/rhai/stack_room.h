// How much of the calling thread's stack is left. The parser and the
// evaluator recurse as deep as a script's structure; before each descent
// they compare their frame with a floor, and stop with an error while the
// thread still has `reserve` bytes, whatever stack size it was given (a
// pool's thread, the main thread, a Qt worker).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarnel::plugins::rhai {

// Builds with AddressSanitizer take several times the stack per frame
// (printing a value nested kMaxValueNesting deep: some 32 KB, and 470 KB
// with it).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kStackScale = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr std::size_t kStackScale = 4;
#else
inline constexpr std::size_t kStackScale = 1;
#endif
#else
inline constexpr std::size_t kStackScale = 1;
#endif

// What the evaluator leaves below its last check, for the work that does
// not check: host and built-in functions (printing and comparing values
// recurse up to kMaxValueNesting levels), throwing the error that ends the
// run, the C library.
inline constexpr std::size_t kEvalStackReserve = kStackScale * 256 * 1024;

// Where the calling function's stack is now (stacks grow down on every
// platform we build for).
inline std::uintptr_t frame_address() {
#if defined(__x86_64__)
  // The stack pointer itself: asking for the frame's address would make
  // every function that checks keep a frame pointer.
  std::uintptr_t sp;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  return sp;
#else
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
}

// The address below which fewer than `reserve` bytes of the calling
// thread's stack remain; 0 (never below) when the thread's stack cannot be
// told, or the caller runs on a stack that is not the thread's own.
std::uintptr_t stack_floor(std::size_t reserve);

}  // namespace quarnel::plugins::rhai
