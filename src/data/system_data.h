// The system data file "tovsys.dat": the data index with its description records and every
// system variable, scrambled under a key made afresh for each write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "data/stored_variable.h"

namespace tov {

struct DataIndex;

inline constexpr char kSystemDataFile[] = "tovsys.dat";
inline constexpr char kSystemDataTag[] = "TOVSYS_VER1.20";

// Why a system data file was not read.
enum class SystemDataError {
    Short,        // fewer bytes than the header or a count needs
    BadTag,       // not a version tag, or version 0
    BadIndex,     // the index records are short or inconsistent
    BadVariable,  // a variable record is short or inconsistent
    NoMemory      // the working copy could not be allocated (reported to the host)
};
const char* systemDataErrorText(SystemDataError error);

// The version number of a tag ("TOV" or "XVT", then "SYS_VER", then digits with '.' skipped):
// "TOVSYS_VER1.20" gives 120. 0 when the text is not a tag; *end (when given) gets the position
// after the number. Reads at most length bytes.
uint32_t ParseVersionTag(const char* text, size_t length, size_t* end = nullptr);

// A 32-bit key word in which each 4-bit group has one to three bits set, drawn from random.
uint32_t RandomKeyWord(std::mt19937& random);

// The whole file: tag, key and the padded, scrambled payload of the index and the variables.
std::vector<uint8_t> EncodeSystemData(const DataIndex& index,
                                      const std::vector<StoredVariable>& systemVariables,
                                      std::mt19937& random);

// Reads a file's bytes into index (which should be empty) and variables. On an error in the
// index part nothing is put in variables; on an error in the variables, those read before it
// are there. Records read before a damaged spot stay in the index (the caller rebuilds it).
Result<void, SystemDataError> DecodeSystemData(const std::vector<uint8_t>& bytes, DataIndex& index,
                                               std::vector<StoredVariable>* variables);

}  // namespace tov
