// Owns one resource that the system handed out (a handle, a key, a block of memory, an interface)
// and gives it back, once, with the function that belongs to its kind, when its owner goes.
// Handle is the resource's type, Close the function that gives it back, and Invalid the value
// that holds none (0, or -1 for the handles of files and searches). It needs nothing of the C++
// library, so that the handler, which is built without one, has its owners too.
#pragma once

namespace platform {

namespace owned {
template <typename T>
struct IsPointer {
    static constexpr bool value = false;
};
template <typename T>
struct IsPointer<T*> {
    static constexpr bool value = true;
};
}  // namespace owned

template <typename Handle, auto Close, __INTPTR_TYPE__ Invalid = 0>
class Owned {
public:
    Owned() = default;
    explicit Owned(Handle handle) : handle_(handle) {}
    ~Owned() {
        if (valid()) Close(handle_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    // An owner handed on leaves the one it came from holding none.
    Owned(Owned&& other) noexcept : handle_(other.release()) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    static Handle none() {
        if constexpr (owned::IsPointer<Handle>::value) return reinterpret_cast<Handle>(Invalid);
        else return static_cast<Handle>(Invalid);
    }
    bool valid() const { return handle_ != none(); }
    Handle get() const { return handle_; }
    Handle operator->() const { return handle_; }
    // Gives back what it holds now, and holds the one given (or none).
    void reset(Handle handle = none()) {
        if (valid()) Close(handle_);
        handle_ = handle;
    }
    // Hands what it holds to the caller, who gives it back from now on; holds none.
    [[nodiscard]] Handle release() {
        const Handle handle = handle_;
        handle_ = none();
        return handle;
    }
    // Where a call that hands out a resource writes it (typed, or untyped for the COM calls that
    // take void**): what the owner held is given back first, so nothing is lost by reuse.
    Handle* put() {
        reset();
        return &handle_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

private:
    Handle handle_ = none();
};

}  // namespace platform
