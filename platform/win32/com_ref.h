// Owns one COM interface pointer, released once when its owner goes. Shared by the link library
// and the first-menu command.
#pragma once

namespace platform::win32 {

template <typename Interface>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (pointer_) pointer_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    // Where a call that hands out a reference writes it, typed or (for QueryInterface and
    // CoCreateInstance) untyped. The reference is empty until then.
    Interface** put() { return &pointer_; }
    void** put_void() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

}  // namespace platform::win32
