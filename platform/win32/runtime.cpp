// The C++ library's few ways of failing, for a program that traps nothing. Where the library
// would throw (no memory left, a string past its limits) the run ends at once, as any other
// error beneath the program's own routines does; and the library's exception machinery, which
// would be most of the program's size, stays out of it.
#include <windows.h>

#include <cstdlib>
#include <new>

#include "platform/win32/late_binding.h"

namespace {

[[noreturn]] void OutOfMemory() { platform::win32::EndRun(ERROR_NOT_ENOUGH_MEMORY); }

[[noreturn]] void LimitExceeded() { platform::win32::EndRun(ERROR_INVALID_PARAMETER); }

void* Allocate(std::size_t size) {
    void* memory = std::malloc(size ? size : 1);
    if (!memory) OutOfMemory();
    return memory;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace std {

void __throw_bad_alloc() { OutOfMemory(); }
void __throw_bad_array_new_length() { OutOfMemory(); }
void __throw_length_error(const char*) { LimitExceeded(); }
void __throw_logic_error(const char*) { LimitExceeded(); }
void __throw_out_of_range_fmt(const char*, ...) { LimitExceeded(); }

}  // namespace std
