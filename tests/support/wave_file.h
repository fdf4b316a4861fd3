// The bytes of a plain RIFF wave (16-bit PCM, mono) around the samples a test chooses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tov::test {

inline std::string MonoWave16(const std::vector<int16_t>& samples, uint32_t rate = 44100) {
    std::string wave;
    const auto put = [&](uint32_t v, int bytes) {
        for (int b = 0; b < bytes; ++b) wave.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
    };
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    wave += "RIFF";
    put(36 + dataBytes, 4);
    wave += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    wave += "data";
    put(dataBytes, 4);
    for (int16_t s : samples) put(static_cast<uint16_t>(s), 2);
    return wave;
}

// A square wave of the amplitude: `half` samples up, `half` down, `periods` times.
inline std::string SquareWave16(int16_t amplitude, int half, int periods) {
    std::vector<int16_t> samples;
    for (int p = 0; p < periods; ++p)
        for (int i = 0; i < 2 * half; ++i)
            samples.push_back(static_cast<int16_t>(i < half ? amplitude : -amplitude));
    return MonoWave16(samples);
}

}  // namespace tov::test
