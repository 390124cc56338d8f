#pragma once
// An optional value kept on the heap: one pointer where it is empty, for a member that records
// hold by the thousand and set only now and then. It reads as std::optional does; a copy copies
// the value, a move hands over the pointer.

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace common {

template <class T>
class Boxed {
public:
    using value_type = T;

    Boxed() noexcept = default;
    Boxed(std::nullopt_t) noexcept {}
    Boxed(const T& v) : p_(std::make_unique<T>(v)) {}
    Boxed(T&& v) : p_(std::make_unique<T>(std::move(v))) {}
    Boxed(const std::optional<T>& v) : p_(v ? std::make_unique<T>(*v) : nullptr) {}
    Boxed(std::optional<T>&& v) : p_(v ? std::make_unique<T>(std::move(*v)) : nullptr) {}
    Boxed(const Boxed& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    Boxed(Boxed&& o) noexcept = default;

    Boxed& operator=(const Boxed& o) {
        if (this != &o) assign_from(o.p_.get());
        return *this;
    }
    Boxed& operator=(Boxed&& o) noexcept = default;
    Boxed& operator=(std::nullopt_t) noexcept {
        p_.reset();
        return *this;
    }
    Boxed& operator=(const std::optional<T>& v) {
        assign_from(v ? &*v : nullptr);
        return *this;
    }
    Boxed& operator=(std::optional<T>&& v) {
        if (!v) p_.reset();
        else if (p_) *p_ = std::move(*v);
        else p_ = std::make_unique<T>(std::move(*v));
        return *this;
    }
    // A value of T, or anything T is made from (a string from a literal, a pair from its parts).
    template <class U = T>
        requires(!std::is_same_v<std::remove_cvref_t<U>, Boxed> &&
                 !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
                 !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> && std::is_constructible_v<T, U> &&
                 std::is_assignable_v<T&, U>)
    Boxed& operator=(U&& v) {
        if (p_) *p_ = std::forward<U>(v);
        else p_ = std::make_unique<T>(std::forward<U>(v));
        return *this;
    }

    bool has_value() const noexcept { return p_ != nullptr; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    T& operator*() & { return *p_; }
    const T& operator*() const& { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }

    T& value() & {
        if (!p_) throw std::bad_optional_access();
        return *p_;
    }
    const T& value() const& {
        if (!p_) throw std::bad_optional_access();
        return *p_;
    }
    template <class U>
    T value_or(U&& dflt) const& {
        return p_ ? *p_ : static_cast<T>(std::forward<U>(dflt));
    }

    template <class... A>
    T& emplace(A&&... a) {
        p_ = std::make_unique<T>(std::forward<A>(a)...);
        return *p_;
    }
    void reset() noexcept { p_.reset(); }

    // The value as a std::optional, for a caller that takes one.
    operator std::optional<T>() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

    friend bool operator==(const Boxed& a, const Boxed& b) {
        return a.p_ && b.p_ ? *a.p_ == *b.p_ : !a.p_ && !b.p_;
    }
    friend bool operator==(const Boxed& a, std::nullopt_t) noexcept { return !a.p_; }
    friend bool operator==(const Boxed& a, const std::optional<T>& b) {
        return a.p_ && b ? *a.p_ == *b : !a.p_ && !b;
    }
    template <class U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, Boxed> &&
                 !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
                 !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t>)
    friend bool operator==(const Boxed& a, const U& b) {
        return a.p_ && *a.p_ == b;
    }

private:
    void assign_from(const T* v) {
        if (!v) p_.reset();
        else if (p_) *p_ = *v;
        else p_ = std::make_unique<T>(*v);
    }

    std::unique_ptr<T> p_;
};

}  // namespace common
