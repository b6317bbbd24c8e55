// Values and their coercions.
#include <limits>

#include "platform/automation/automation.h"

namespace platform::automation {

// Gives types and errors their text names and converts variants between types. A coercion reads
// the source through numeric as an int64_t and then narrows it with fitted, which refuses values
// out of range rather than wrapping them. Strings and bytes have no conversions; they pass through
// only when the target is their own type or Variant.
std::string_view type_name(Type type) {
    switch (type) {
        case Type::Empty:
            return "VOID";
        case Type::I2:
            return "I2";
        case Type::I4:
            return "I4";
        case Type::UI2:
            return "UI2";
        case Type::UI4:
            return "UI4";
        case Type::Bool:
            return "BOOL";
        case Type::String:
            return "BSTR";
        case Type::Bytes:
            return "BYTES";
        case Type::Variant:
            return "VARIANT";
    }
    return "?";
}

std::string_view error_name(Error error) {
    switch (error) {
        case Error::None:
            return "none";
        case Error::MemberNotFound:
            return "member-not-found";
        case Error::BadArgumentCount:
            return "bad-argument-count";
        case Error::TypeMismatch:
            return "type-mismatch";
        case Error::PutNotSupported:
            return "put-not-supported";
    }
    return "?";
}

namespace {

// The numeric value of an integer or BOOL variant, widened so every source
// fits; nullopt for anything else.
std::optional<int64_t> numeric(const Variant& v) {
    switch (v.type()) {
        case Type::I2:
            return v.i2();
        case Type::I4:
            return v.i4();
        case Type::UI2:
            return v.ui2();
        case Type::UI4:
            return v.ui4();
        case Type::Bool:
            return v.boolean() ? 1 : 0;
        default:
            return std::nullopt;
    }
}

template <class T>
std::optional<Variant> fitted(int64_t n) {
    // An int64_t holds the limits of all four integer types used here, so the comparison is exact.
    // For example, 40000 fits UI2 but not I2, whose maximum is 32767, and -1 fits neither UI2 nor
    // UI4.
    if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
        return std::nullopt;
    }
    return Variant(static_cast<T>(n));
}

}  // namespace

std::optional<Variant> Variant::coerced(Type to) const {
    const Type from = type();
    // A Variant target accepts any value unchanged, including Empty, which numeric would reject.
    if (to == Type::Variant || to == from) return *this;
    const std::optional<int64_t> n = numeric(*this);
    if (!n) return std::nullopt;
    switch (to) {
        case Type::I2:
            return fitted<int16_t>(*n);
        case Type::I4:
            return fitted<int32_t>(*n);
        case Type::UI2:
            return fitted<uint16_t>(*n);
        case Type::UI4:
            return fitted<uint32_t>(*n);
        case Type::Bool:
            // Any nonzero number becomes true, so 5 turned into BOOL and back to I4 comes out as
            // 1.
            return Variant(*n != 0);
        default:
            return std::nullopt;
    }
}

}  // namespace platform::automation
