#include "common/key_walk.h"

namespace key_walk {

namespace {

constexpr unsigned kLongestKeyName = 255;

// Opens one key below parent as itself; a link in its place is closed again and named.
Walk OpenItself(platform::TreeKey parent, const char16_t* name, std::uint32_t access, platform::OpenedTreeKey& key,
                std::int32_t& error) {
    error = platform::OpenKeyItself(parent, name, access, key.put());
    if (error == platform::kTreeNotFound) return Walk::kNothingThere;
    if (error != 0) return Walk::kFailed;
    bool link = false;
    error = platform::IsRegistryLink(key.get(), &link);
    if (error == 0 && !link) return Walk::kDone;
    key.reset();
    return error == 0 ? Walk::kALink : Walk::kFailed;
}

}  // namespace

Walk OpenPath(platform::TreeKey at, const char16_t* path, std::uint32_t access, platform::OpenedTreeKey& key,
              std::int32_t& error) {
    error = 0;
    platform::OpenedTreeKey current;
    platform::TreeKey parent = at;
    for (const char16_t* start = path;;) {
        char16_t name[kLongestKeyName + 1];
        unsigned length = 0;
        while (start[length] != u'\0' && start[length] != u'\\') {
            if (length == kLongestKeyName) {
                error = 87;  // ERROR_INVALID_PARAMETER: no key has such a name
                return Walk::kFailed;
            }
            name[length] = start[length];
            ++length;
        }
        name[length] = u'\0';
        const bool last = start[length] == u'\0';
        platform::OpenedTreeKey next;
        const Walk opened = OpenItself(parent, name, last ? access : platform::kTreeEnumerateSubKeys, next, error);
        if (opened != Walk::kDone) return opened;
        current = static_cast<platform::OpenedTreeKey&&>(next);
        parent = current.get();
        if (last) break;
        start += length + 1;
    }
    key = static_cast<platform::OpenedTreeKey&&>(current);
    return Walk::kDone;
}

Walk RemoveValuesAndEmptyKey(platform::TreeKey key, const char16_t* const* ours, unsigned count, std::int32_t& error) {
    for (unsigned i = 0; i < count; ++i) {
        error = platform::DeleteKeyValue(key, ours[i]);
        if (error != 0 && error != platform::kTreeNotFound) return Walk::kFailed;
    }
    std::uint32_t subKeys = 0, values = 0;
    error = platform::CountKeyEntries(key, &subKeys, &values);
    if (error != 0) return Walk::kFailed;
    error = subKeys == 0 && values == 0 ? platform::DeleteOpenedKey(key) : 0;
    return error == 0 ? Walk::kDone : Walk::kFailed;
}

}  // namespace key_walk
