// The typed script value and its conversions.
#include "script/value.h"

#include <cstdio>

namespace tov {

// Keeps a script value as a type tag, a union payload and an owned text, and converts between the
// types. The number setters first call reset, which drops the text and zeroes the whole union
// through d, and then write tag and payload. Readers such as isTrue and ValueToText choose the
// union member by the tag, so tag and payload must change together. ConvertValue makes texts
// through ValueToText and setString and changes numbers in place.
void Value::reset() {
    if (s.capacity() > 256) {
        std::string().swap(s);
    } else {
        s.clear();
    }
    type = kTypeNone;
    d = 0;
}

void Value::clearToFlag() {
    reset();
    type = kTypeFlag;
}

void Value::setFlag(int32_t v) {
    reset();
    type = kTypeFlag;
    i = v;
}

void Value::setInt(int32_t v) {
    reset();
    type = kTypeInt;
    i = v;
}

void Value::setFloat(float v) {
    reset();
    type = kTypeFloat;
    f = v;
}

void Value::setDouble(double v) {
    reset();
    type = kTypeDouble;
    d = v;
}

// Does not go through reset, so the capacity of s is kept for the new text even when it is large.
void Value::setString(std::string_view text) {
    d = 0;
    s.assign(text.data(), text.size());
    type = kTypeString;
}

void Value::assign(const Value& other) {
    // Without this test, assigning a number to itself would reset it before its payload was read.
    if (this == &other) return;
    if (other.type == kTypeString) {
        setString(other.s);
        return;
    }
    reset();
    type = other.type;
    // d spans the whole union, so this copy carries an integer or float payload too.
    d = other.d;
}

bool Value::isTrue() const {
    switch (type) {
        case kTypeFlag:
        case kTypeInt:
            return i != 0;
        case kTypeFloat:
            // NaN differs from zero and so counts as true; negative zero is false.
            return f != 0.0f;
        case kTypeDouble:
            return d != 0.0;
        case kTypeString:
            return !s.empty();
        default:
            return false;
    }
}

void ValueToText(const Value& value, std::string& out) {
    // Large enough for the longest "%f" text: the largest double has 309 digits before the point,
    // and sign, point and six decimals make 317 characters.
    char buffer[400];
    switch (value.type) {
        case kTypeFlag:
        case kTypeInt:
            std::snprintf(buffer, sizeof buffer, "%d", value.i);
            out = buffer;
            break;
        case kTypeFloat:
            std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value.f));
            out = buffer;
            break;
        case kTypeDouble:
            std::snprintf(buffer, sizeof buffer, "%f", value.d);
            out = buffer;
            break;
        case kTypeString:
            out = value.s;
            break;
        default:
            out.clear();
            break;
    }
}

namespace {

// Truncation toward zero that stays defined for values outside the 32-bit range.
int32_t truncateToInt(double v) {
    if (!(v == v)) return 0;
    // Limits are compared before the cast, so 3.9 gives 3, -3.9 gives -3 and 3e9 gives 2147483647.
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

int ConvertValue(Value& value, uint32_t to) {
    if (value.type == to) return 1;
    switch (to) {
        case kTypeString: {
            if (value.type == kTypeNone) return 0;
            std::string text;
            ValueToText(value, text);
            value.setString(text);
            return 1;
        }
        case kTypeFlag:
        case kTypeInt: {
            int32_t v;
            if (value.type == kTypeFlag || value.type == kTypeInt) {
                v = value.i;
            } else if (value.type == kTypeFloat) {
                v = truncateToInt(value.f);
            } else if (value.type == kTypeDouble) {
                v = truncateToInt(value.d);
            } else {
                // A string or type 0 ends here, before value has been touched.
                return 0;
            }
            value.type = to;
            // The old payload was already read into v; clearing d first leaves no stale bytes
            // beside the four of i.
            value.d = 0;
            value.i = v;
            return 1;
        }
        case kTypeFloat: {
            float v;
            if (value.type == kTypeFlag || value.type == kTypeInt) {
                // Large integers may round here: 16777217 becomes 16777216. The double case below
                // holds every int32_t exactly.
                v = static_cast<float>(value.i);
            } else if (value.type == kTypeDouble) {
                v = static_cast<float>(value.d);
            } else {
                return 0;
            }
            value.d = 0;
            value.f = v;
            value.type = kTypeFloat;
            return 1;
        }
        case kTypeDouble: {
            double v;
            if (value.type == kTypeFlag || value.type == kTypeInt) {
                v = value.i;
            } else if (value.type == kTypeFloat) {
                v = value.f;
            } else {
                return 0;
            }
            value.d = v;
            value.type = kTypeDouble;
            return 1;
        }
        default:
            return 0;
    }
}

}  // namespace tov
