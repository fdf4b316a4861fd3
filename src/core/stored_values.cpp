// Script values as the engine's files keep them.
#include "core/stored_values.h"

#include <cstring>

namespace tov {

StoredVariable StoredOf(const VariableRecord& r) {
    StoredVariable v;
    v.name = r.name;
    v.type = r.value.type;
    if (v.type == kTypeString) {
        v.text = r.value.s;
    } else if (v.type == kTypeDouble) {
        // A record keeps 32 bits: the low half of a double would load as an unrelated number,
        // the nearest float keeps its value (every reader takes type 4 as a float).
        v.type = kTypeFloat;
        const float f = static_cast<float>(r.value.d);
        std::memcpy(&v.word, &f, sizeof v.word);
    } else {
        // The first 32 bits of the payload, as the files keep every number.
        std::memcpy(&v.word, &r.value.d, sizeof v.word);
    }
    return v;
}

Value ValueOf(const StoredVariable& v) {
    Value value;
    if (v.type == kTypeString) {
        value.setString(v.text);
        return value;
    }
    value.type = v.type;
    value.d = 0;
    std::memcpy(&value.d, &v.word, sizeof v.word);
    return value;
}

}  // namespace tov
