// The typed script value (flag, integer, float, double, string) and its conversions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tov {

// Value types; the numeric order is the promotion order.
enum ValueType : uint32_t {
    kTypeNone = 0,  // created and never assigned
    kTypeFlag = 1,
    kTypeInt = 2,
    kTypeFloat = 4,
    kTypeDouble = 8,
    kTypeString = 16,
};

// The longest string a value may hold; longer results fail the operation that would make them,
// so that a script cannot grow a text without bound.
inline constexpr size_t kMaxStringValue = 1u << 24;

// One script value. Flags and integers use `i`, floats `f`, doubles `d`, strings `s` (owned).
// Copying copies the text. Numbers never touch the heap.
struct Value {
    uint32_t type = kTypeNone;
    union {
        int32_t i;
        float f;
        double d;
    };
    std::string s;

    Value() : d(0) {}

    uint32_t length() const { return type == kTypeString ? static_cast<uint32_t>(s.size()) : 0; }

    // Frees the text (keeping small buffers for reuse) and makes the value type 0 with payload 0.
    void reset();
    // Clearing as variables are cleared: no text, flag 0.
    void clearToFlag();
    void setFlag(int32_t v);
    void setInt(int32_t v);
    void setFloat(float v);
    void setDouble(double v);
    void setString(std::string_view text);
    void assign(const Value& other);

    // Non-zero test used by conditions: numbers by value, strings when not empty, type 0 false.
    bool isTrue() const;
};

// Converts in place to the given type; 1 on success, 0 when not possible (a string never
// becomes a number; unknown target types fail).
int ConvertValue(Value& value, uint32_t to);

// The text form used by ConvertValue to string: "%d" for flags and integers, "%f" for floats and
// doubles, the text itself for strings, empty for type 0.
void ValueToText(const Value& value, std::string& out);

}  // namespace tov
