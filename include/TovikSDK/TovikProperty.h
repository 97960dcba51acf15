#pragma once
// The pairs of a braced property list, the form a C++ host writes first:
//   Tovik::mainInstance().track("Checkout", {{"items", 3}, {"coupon", "SPRING"}});
// Flat values only (text, integers, floating-point numbers, booleans); nested values go through JSON
// text or a value of the host's JSON library (Tovik.h shows each form).
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tovik {

// One flat value of a braced property list.
class TovikPropertyValue {
public:
    using Storage = std::variant<std::string, std::int64_t, std::uint64_t, double, bool>;

    TovikPropertyValue(const char* text) : storage_(std::string(text ? text : "")) {}
    TovikPropertyValue(std::string text) : storage_(std::move(text)) {}
    TovikPropertyValue(std::string_view text) : storage_(std::string(text)) {}
    TovikPropertyValue(bool value) : storage_(value) {}
    template <std::signed_integral T>
        requires(!std::same_as<T, bool>)
    TovikPropertyValue(T value) : storage_(static_cast<std::int64_t>(value)) {}
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    TovikPropertyValue(T value) : storage_(static_cast<std::uint64_t>(value)) {}
    template <std::floating_point T>
    TovikPropertyValue(T value) : storage_(static_cast<double>(value)) {}

    const Storage& storage() const { return storage_; }

private:
    Storage storage_;
};

// One key-value pair of a braced property list.
struct TovikProperty {
    std::string key;
    TovikPropertyValue value;
};

}  // namespace tovik
