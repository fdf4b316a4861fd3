// Variables as save files and the system data file keep them.
#include "core/stored_values.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tov {
namespace {

// StoredOf takes a whole record, so the bare value gets one under a fixed name.
VariableRecord recordOf(const Value& v) {
    VariableRecord r;
    std::strcpy(r.name, "x");
    r.value.assign(v);
    return r;
}

TEST(StoredValues, NumbersAndTextsComeBackAsTheyWere) {
    Value flag, integer, real, text;
    flag.setFlag(1);
    integer.setInt(-123456);
    real.setFloat(2.5f);
    text.setString("第一章");
    for (const Value* v : {&flag, &integer, &real, &text}) {
        const Value back = ValueOf(StoredOf(recordOf(*v)));
        EXPECT_EQ(back.type, v->type);
        // Only the string is compared through s; the flag, the integer and the float are all
        // compared through i.
        if (v->type == kTypeString)
            EXPECT_EQ(back.s, v->s);
        else
            EXPECT_EQ(back.i, v->i);
    }
}

TEST(StoredValues, ADoubleIsKeptAsTheNearestFloat) {
    Value d;
    d.setDouble(1234.5678);
    const StoredVariable stored = StoredOf(recordOf(d));
    // A double comes back with another type: 1234.5678 is stored as a float, so it returns at
    // float precision only.
    EXPECT_EQ(stored.type, kTypeFloat);
    const Value back = ValueOf(stored);
    EXPECT_EQ(back.type, kTypeFloat);
    EXPECT_FLOAT_EQ(back.f, 1234.5678f);
}

}  // namespace
}  // namespace tov
