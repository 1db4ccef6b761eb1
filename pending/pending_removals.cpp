#include "pending/pending_removals.h"

namespace pending {
namespace {

char16_t Folded(char16_t unit) { return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit; }

// A name as the system writes it, "\??\C:\...", or as it was given.
const char16_t* WithoutPrefix(const char16_t* name) {
    return name[0] == u'\\' && name[1] == u'?' && name[2] == u'?' && name[3] == u'\\' ? name + 4 : name;
}

bool SameName(const char16_t* one, const char16_t* other) {
    one = WithoutPrefix(one);
    other = WithoutPrefix(other);
    for (; *one && *other; ++one, ++other)
        if (Folded(*one) != Folded(*other)) return false;
    return *one == *other;
}

bool IsOurs(const char16_t* name, const char16_t* const* ours, unsigned long count) {
    for (unsigned long i = 0; i < count; ++i)
        if (ours[i] && SameName(name, ours[i])) return true;
    return false;
}

// The index just past the NUL that ends the name at start, or end when none does.
unsigned long PastName(const char16_t* text, unsigned long start, unsigned long end) {
    while (start < end && text[start] != u'\0') ++start;
    return start < end ? start + 1 : end;
}

}  // namespace

unsigned long WithoutRemovalsOf(char16_t* operations, unsigned long length, const char16_t* const* ours,
                                unsigned long count, unsigned long& removed) {
    removed = 0;
    unsigned long read = 0, written = 0;
    while (read < length && operations[read] != u'\0') {
        const unsigned long destination = PastName(operations, read, length);
        const unsigned long next = PastName(operations, destination, length);
        // A pair cut short by the end of the value is kept as it is.
        const bool whole = destination < length && next <= length && operations[next - 1] == u'\0';
        const bool aRemoval = whole && operations[destination] == u'\0';
        if (aRemoval && IsOurs(operations + read, ours, count)) {
            ++removed;
        } else {
            for (unsigned long at = read; at < next; ++at) operations[written++] = operations[at];
        }
        read = next;
    }
    // Whatever ended the list (its last NUL, or nothing in a value cut short) stays.
    while (read < length) operations[written++] = operations[read++];
    return written;
}

bool HoldsNothing(const char16_t* operations, unsigned long length) {
    for (unsigned long at = 0; at < length; ++at)
        if (operations[at] != u'\0') return false;
    return true;
}

unsigned long SplitNames(char16_t* names, unsigned long units, const char16_t** ours, unsigned long capacity) {
    unsigned long count = 0;
    for (unsigned long at = 0, start = 0; at <= units; ++at) {
        if (at < units && names[at] != u'|') continue;
        unsigned long end = at;
        if (end > start && names[end - 1] == u'\\') --end;
        if (at < units) names[at] = u'\0';
        if (end < at) names[end] = u'\0';
        if (end > start && count < capacity) ours[count++] = names + start;
        start = at + 1;
    }
    return count;
}

}  // namespace pending
