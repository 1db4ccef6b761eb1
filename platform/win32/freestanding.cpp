// What a compiler may call on its own in a program built without the C library (MirelMenu.dll,
// MirelSetup.dll and the tests' menutest.exe): filling, copying and comparing memory (the zeroed
// and copied structures, the interface IDs). The first two are written as byte loops through
// volatile pointers, so that the compiler does not make them calls of themselves.
#include <stddef.h>

extern "C" void* memset(void* destination, int value, size_t size) {
    volatile unsigned char* to = static_cast<unsigned char*>(destination);
    while (size--) *to++ = static_cast<unsigned char>(value);
    return destination;
}

extern "C" void* memcpy(void* destination, const void* source, size_t size) {
    volatile unsigned char* to = static_cast<unsigned char*>(destination);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    while (size--) *to++ = *from++;
    return destination;
}

// For the comparison of interface IDs (IsEqualGUID).
extern "C" int memcmp(const void* one, const void* other, size_t size) {
    const unsigned char* a = static_cast<const unsigned char*>(one);
    const unsigned char* b = static_cast<const unsigned char*>(other);
    for (; size--; ++a, ++b)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}
