// The block scrambler's operations and the key's file form.
#include "config/scramble.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

#include "base/byte_order.h"
#include "base/host.h"
#include "config/scramble_kernels.h"
#include "config/scramble_variant.h"

namespace tov {

namespace {

void xorWords(uint8_t* buffer, size_t words, uint32_t p) {
    for (size_t i = 0; i < words; ++i) putU32(buffer + 4 * i, getU32(buffer + 4 * i) ^ p);
}

void chainXor(uint8_t* buffer, size_t words, uint32_t p) {
    uint32_t v = p;
    for (size_t i = 0; i < words; ++i) {
        v ^= getU32(buffer + 4 * i);
        putU32(buffer + 4 * i, v);
    }
}

void unchainXor(uint8_t* buffer, size_t words, uint32_t p) {
    uint32_t v = p;
    for (size_t i = 0; i < words; ++i) {
        uint32_t old = getU32(buffer + 4 * i);
        putU32(buffer + 4 * i, old ^ v);
        v = old;
    }
}

// Source bit of each result bit: ((i + 1) * p) mod 32. The product is taken modulo 2^32, which
// leaves its remainder modulo 32 unchanged. Forward, result bit i takes source bit map[i]; the
// inverse puts source bit i at map[i], a later i winning where an even p maps two bits to one.
// Either way each source bit lands in fixed result bits, so a table per source byte gives the
// bits that byte contributes, and a word is four look-ups instead of 32 bit steps.
void buildByteTables(uint32_t p, bool inverse, scramble_detail::ByteTables& table) {
    std::array<uint32_t, 32> map{};
    for (uint32_t i = 0; i < 32; ++i) map[i] = ((i + 1) * p) % 32;
    // targets[s]: the result bits that source bit s goes to.
    std::array<uint32_t, 32> targets{};
    if (!inverse) {
        for (uint32_t i = 0; i < 32; ++i) targets[map[i]] |= 1u << i;
    } else {
        std::array<int, 32> writer{};
        writer.fill(-1);
        for (uint32_t i = 0; i < 32; ++i) writer[map[i]] = static_cast<int>(i);
        for (uint32_t d = 0; d < 32; ++d)
            if (writer[d] >= 0) targets[static_cast<uint32_t>(writer[d])] |= 1u << d;
    }
    for (uint32_t byte = 0; byte < 4; ++byte) {
        for (uint32_t v = 0; v < 256; ++v) {
            uint32_t bits = 0;
            for (uint32_t b = 0; b < 8; ++b)
                if (v & (1u << b)) bits |= targets[8 * byte + b];
            table[byte][v] = bits;
        }
    }
}

void bitStride(uint8_t* buffer, size_t words, uint32_t p, bool inverse) {
    scramble_detail::ByteTables table{};
    buildByteTables(p, inverse, table);
    for (size_t k = 0; k < words; ++k) {
        const uint8_t* w = buffer + 4 * k;
        putU32(buffer + 4 * k, table[0][w[0]] | table[1][w[1]] | table[2][w[2]] | table[3][w[3]]);
    }
}

// Byte i of the result is byte ((i + 1) * p) mod length of the source (or the other way round
// for the inverse). The index is stepped by p mod length, so no product can overflow.
//
// Walked in i order, j runs through the buffer in step-byte strides once per wrap, and a buffer
// larger than the cache is read step times over. The walk splits into passes between wraps, all
// of about the same length, and the passes' j values at the same position t lie within one
// step-wide row: so the pairs are visited row by row (t outer, pass inner), which reads and
// writes each row of j once while the i side advances in one sequential stream per pass.
int byteStride(uint8_t* buffer, size_t length, uint32_t p, bool inverse) {
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (!copy) {
        reportOutOfMemory();
        return 0;
    }
    std::memcpy(copy.get(), buffer, length);
    const size_t step = static_cast<size_t>(p) % length;
    auto pair = [&](size_t i, size_t j) {
        if (!inverse) {
            buffer[i] = copy[j];
        } else {
            buffer[j] = copy[i];
        }
    };
    constexpr size_t kMaxPasses = 4096;
    if (step == 0 || step > kMaxPasses || length / step < 64) {
        size_t j = step;  // ((i + 1) * p) mod length for i = 0
        for (size_t i = 0; i < length; ++i) {
            pair(i, j);
            j += step;
            if (j >= length) j -= length;
        }
        return 1;
    }
    struct Pass {
        size_t i, j, count;
    };
    std::vector<Pass> passes;
    passes.reserve(step + 1);
    size_t i = 0, j = step, longest = 0;
    while (i < length) {
        const size_t count = std::min((length - j + step - 1) / step, length - i);
        passes.push_back({i, j, count});
        longest = std::max(longest, count);
        i += count;
        j = j + count * step - length;
    }
    for (size_t t = 0; t < longest; ++t) {
        const size_t row = t * step;
        for (const Pass& pass : passes) {
            if (t < pass.count) pair(pass.i + t, pass.j + row);
        }
    }
    return 1;
}

int apply(uint8_t code, uint32_t p, uint8_t* buffer, size_t length, bool inverse) {
    const size_t words = length / 4;
    switch (code) {
        case kScrambleXor:
            xorWords(buffer, words, p);
            return 1;
        case kScrambleChainXor:
            if (inverse) {
                unchainXor(buffer, words, p);
            } else {
                chainXor(buffer, words, p);
            }
            return 1;
        case kScrambleBitStride:
            bitStride(buffer, words, p, inverse);
            return 1;
        case kScrambleByteStride:
            return byteStride(buffer, length, p, inverse);
        default:
            return 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Large buffers: the word operations between two byte strides run as one pass of chunks, and a
// byte stride whose step is prime to the length as a blocked transposition.

// Below this the plain loops above are as fast, and the block plan would only cost its set-up.
constexpr size_t kBlockBytes = 4096;
// A byte stride moves as a matrix only with this many rows or more: the column table it needs
// (one entry per column) then stays a small part of the buffer.
constexpr size_t kMinRows = 64;

bool avx2Available() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::atomic<const scramble_detail::KernelTable*> activeTable{nullptr};

uint32_t oddInverse(uint32_t p) {
    uint32_t x = p;  // Newton steps: each doubles the correct low bits (p * p == 1 mod 8)
    for (int i = 0; i < 4; ++i) x *= 2 - p * x;
    return x;
}

// The word step of a bit stride. For an odd p each bit moves from position x to
// (m * x + r) mod 32, m odd: the inverse has m = r = p, the forward m = 1 / p and r = -1. Written
// as byte B and bit b (x = 8 * B + b), bit b lands in bit (m * b + r) mod 8 of byte
// (m * B + g) mod 4, where g = ((m * b + r) / 8) mod 4 depends on b alone: the bits of equal g
// move whole bytes alike, and then every byte has the same bit move.
scramble_detail::WordStep bitStep(uint32_t p, bool inverse, const scramble_detail::ByteTables* t) {
    scramble_detail::WordStep step;
    step.kind = scramble_detail::WordStep::kBits;
    step.table = t;
    if ((p & 1) == 0) return step;
    step.permutes = true;
    const uint32_t m = (inverse ? p : oddInverse(p)) % 32;
    const uint32_t r = inverse ? p % 32 : 31;
    for (uint32_t b = 0; b < 8; ++b) {
        const uint32_t to = (m * b + r) % 32;
        step.groupBits[(to / 8) % 4] |= static_cast<uint8_t>(1u << b);
        const uint8_t bit = static_cast<uint8_t>(1u << (to % 8));
        for (uint32_t v = 0; v < 16; ++v) {
            if (v & (1u << (b % 4))) (b < 4 ? step.lowNibble : step.highNibble)[v] |= bit;
        }
    }
    for (uint32_t g = 0; g < 4; ++g) {
        for (uint32_t word = 0; word < 4; ++word) {
            for (uint32_t source = 0; source < 4; ++source) {
                step.groupShuffle[g][4 * word + (m * source + g) % 4] =
                    static_cast<uint8_t>(4 * word + source);
            }
        }
    }
    return step;
}

// Byte t * s + c of the row side is byte base[c] + t of the column side (see StrideLayout): walks
// the passes of the stride once, one per column, column 0 in two (row 0 comes last).
void strideBases(size_t length, size_t s, ptrdiff_t* base) {
    size_t i = 0, j = s;
    while (i < length) {
        const size_t count = std::min((length - j + s - 1) / s, length - i);
        if (j % s != 0 || i == 0)
            base[j % s] = static_cast<ptrdiff_t>(i) - static_cast<ptrdiff_t>(j / s);
        i += count;
        j = j + count * s - length;
    }
}

// The operations between two byte strides: a byte stride (or none, before the first), then the
// word operations that follow it.
struct Stage {
    bool stride = false;
    uint32_t p = 0;
    std::array<scramble_detail::WordStep, 8> steps;
    size_t count = 0;
};

// Runs a stage's word steps over words [from, to) of buffer, carrying the running values on.
struct WordRun {
    const scramble_detail::KernelTable& kernels;
    const Stage& stage;
    uint8_t* buffer;
    std::array<uint32_t, 8> carry{};
    size_t done = 0;

    WordRun(const scramble_detail::KernelTable& k, const Stage& st, uint8_t* b)
        : kernels(k), stage(st), buffer(b) {
        for (size_t i = 0; i < st.count; ++i) carry[i] = st.steps[i].p;
    }
    void upTo(size_t words) {
        if (stage.count == 0 || words <= done) return;
        kernels.runWords(stage.steps.data(), stage.count, buffer + 4 * done, words - done,
                         carry.data());
        done = words;
    }
};

// Rows moved by the kernel between the word steps that follow them, so that those steps find
// the rows still in the cache.
constexpr size_t kBandRows = 64;

// A byte stride prime to the length, as a matrix: from src (the bytes before the stride; not
// buffer) into buffer, with the stage's word steps run over the rows as they are done (the
// forward stride fills columns, so its words are only complete at the end). Returns -1 when the
// stride does not take this form (nothing is done then), 0 when memory ran out.
int strideStage(const scramble_detail::KernelTable& kernels, const Stage& stage, const uint8_t* src,
                uint8_t* buffer, size_t length, bool inverse) {
    const size_t s = static_cast<size_t>(stage.p) % length;
    std::unique_ptr<ptrdiff_t[]> base(new (std::nothrow) ptrdiff_t[s]);
    if (!base) {
        reportOutOfMemory();
        return 0;
    }
    strideBases(length, s, base.get());
    const scramble_detail::StrideLayout layout{length, s, length / s, base.get()};
    const size_t rows = layout.rows, rest = length % s;
    auto column = [&](size_t c, size_t t) { return static_cast<size_t>(base[c]) + t; };
    WordRun words(kernels, stage, buffer);
    // Row 0 (where column 0 is the column side's last byte) and the short last row here, the
    // full rows between them by the kernel.
    if (inverse) {
        buffer[0] = src[length - 1];
        for (size_t c = 1; c < s; ++c) buffer[c] = src[column(c, 0)];
        for (size_t t = 1; t < rows;) {
            const size_t end = rows - t < 2 * kBandRows ? rows : t + kBandRows;
            kernels.transpose(layout, src, buffer, false, t, end);
            words.upTo(end * s / 4);
            t = end;
        }
        for (size_t c = 0; c < rest; ++c) buffer[rows * s + c] = src[column(c, rows)];
    } else {
        buffer[length - 1] = src[0];
        for (size_t c = 1; c < s; ++c) buffer[column(c, 0)] = src[c];
        for (size_t c = 0; c < rest; ++c) buffer[column(c, rows)] = src[rows * s + c];
        kernels.transpose(layout, src, buffer, true, 1, rows);
    }
    words.upTo(length / 4);
    return 1;
}

bool matrixStride(uint32_t p, size_t length) {
    const size_t s = static_cast<size_t>(p) % length;
    return s != 0 && std::gcd(s, length) == 1 && length / s >= kMinRows;
}

// The key's operations in the order they are applied, from the bytes at in (which may be buffer
// itself) into buffer.
int runBlocks(const ScrambleKey& key, const uint8_t* in, uint8_t* buffer, size_t length,
              bool inverse) {
    const scramble_detail::KernelTable& kernels = scramble_detail::activeScrambleKernels();
    std::array<Stage, 9> stages;
    size_t stageCount = 1, bitSteps = 0;
    for (size_t n = 0; n < key.op.size(); ++n) {
        const size_t i = inverse ? key.op.size() - 1 - n : n;
        Stage& last = stages[stageCount - 1];
        const uint32_t p = key.param[i];
        switch (key.op[i]) {
            case kScrambleXor:
                last.steps[last.count++] = {scramble_detail::WordStep::kXor, p};
                break;
            case kScrambleChainXor:
                last.steps[last.count++] = {inverse ? scramble_detail::WordStep::kUnchain
                                                    : scramble_detail::WordStep::kChain,
                                            p};
                break;
            case kScrambleBitStride:
                last.steps[last.count++] = {scramble_detail::WordStep::kBits, p};
                ++bitSteps;
                break;
            case kScrambleByteStride:
                stages[stageCount].stride = true;
                stages[stageCount++].p = p;
                break;
            default:
                break;
        }
    }
    std::unique_ptr<scramble_detail::ByteTables[]> tables;
    if (bitSteps > 0) {
        tables.reset(new (std::nothrow) scramble_detail::ByteTables[bitSteps]);
        if (!tables) {
            reportOutOfMemory();
            return 0;
        }
        size_t used = 0;
        for (size_t st = 0; st < stageCount; ++st) {
            for (size_t k = 0; k < stages[st].count; ++k) {
                scramble_detail::WordStep& step = stages[st].steps[k];
                if (step.kind != scramble_detail::WordStep::kBits) continue;
                buildByteTables(step.p, inverse, tables[used]);
                step = bitStep(step.p, inverse, &tables[used++]);
            }
        }
    }
    // Until an operation has written buffer, the bytes are still at in.
    const uint8_t* source = in;
    auto settle = [&] {
        if (source != buffer) std::memcpy(buffer, source, length);
        source = buffer;
    };
    for (size_t st = 0; st < stageCount; ++st) {
        const Stage& stage = stages[st];
        if (!stage.stride && stage.count == 0) continue;
        if (!stage.stride || !matrixStride(stage.p, length)) {
            settle();
            if (stage.stride && !byteStride(buffer, length, stage.p, inverse)) return 0;
            WordRun(kernels, stage, buffer).upTo(length / 4);
            continue;
        }
        std::unique_ptr<uint8_t[]> copy;
        if (source == buffer) {
            copy.reset(new (std::nothrow) uint8_t[length]);
            if (!copy) {
                reportOutOfMemory();
                return 0;
            }
            std::memcpy(copy.get(), buffer, length);
            source = copy.get();
        }
        if (!strideStage(kernels, stage, source, buffer, length, inverse)) return 0;
        source = buffer;
    }
    settle();
    return 1;
}

}  // namespace

namespace scramble_detail {

const KernelTable& activeScrambleKernels() {
    const KernelTable* t = activeTable.load(std::memory_order_acquire);
    if (t == nullptr) {
        t = avx2Available() ? &kAvx2ScrambleKernels : &kPortableScrambleKernels;
        activeTable.store(t, std::memory_order_release);
    }
    return *t;
}

}  // namespace scramble_detail

bool scrambleVariantSupported(ScrambleVariant variant) {
    return variant == ScrambleVariant::portable || avx2Available();
}

ScrambleVariant activeScrambleVariant() {
    return &scramble_detail::activeScrambleKernels() == &scramble_detail::kAvx2ScrambleKernels
               ? ScrambleVariant::avx2
               : ScrambleVariant::portable;
}

bool selectScrambleVariant(ScrambleVariant variant) {
    if (!scrambleVariantSupported(variant)) return false;
    activeTable.store(variant == ScrambleVariant::avx2 ? &scramble_detail::kAvx2ScrambleKernels
                                                       : &scramble_detail::kPortableScrambleKernels,
                      std::memory_order_release);
    return true;
}

void ScrambleKey::serialise(uint8_t* out) const {
    std::memcpy(out, op.data(), op.size());
    for (size_t i = 0; i < param.size(); ++i) putU32(out + 8 + 4 * i, param[i]);
}

ScrambleKey ScrambleKey::deserialise(const uint8_t* in) {
    ScrambleKey key;
    std::memcpy(key.op.data(), in, key.op.size());
    for (size_t i = 0; i < key.param.size(); ++i) key.param[i] = getU32(in + 8 + 4 * i);
    return key;
}

int Scramble(const ScrambleKey& key, uint8_t* buffer, size_t length) {
    if (!buffer || length == 0) return 1;
    if (length >= kBlockBytes) return runBlocks(key, buffer, buffer, length, false);
    for (size_t i = 0; i < key.op.size(); ++i) {
        if (!apply(key.op[i], key.param[i], buffer, length, false)) return 0;
    }
    return 1;
}

int Unscramble(const ScrambleKey& key, uint8_t* buffer, size_t length) {
    if (!buffer || length == 0) return 1;
    if (length >= kBlockBytes) return runBlocks(key, buffer, buffer, length, true);
    for (size_t i = key.op.size(); i-- > 0;) {
        if (!apply(key.op[i], key.param[i], buffer, length, true)) return 0;
    }
    return 1;
}

int UnscrambleInto(const ScrambleKey& key, const uint8_t* in, uint8_t* out, size_t length) {
    if (!in || !out || length == 0) return 1;
    if (length >= kBlockBytes) return runBlocks(key, in, out, length, true);
    std::memcpy(out, in, length);
    return Unscramble(key, out, length);
}

}  // namespace tov
