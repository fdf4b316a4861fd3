// Sound decoding: every container the games use, converted to 44.1 kHz stereo, and bad bytes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/child_run.h"

namespace tov::platform {
namespace {

// An unreadable file comes back as an empty vector, so a caller that must not pass without its
// data has to check for that itself.
std::vector<uint8_t> fixture(const char* name) {
    std::optional<std::vector<uint8_t>> bytes =
        readFile(std::string(TOV_SOURCE_DIR) + "/tests/data/sound/" + name);
    return bytes ? *bytes : std::vector<uint8_t>{};
}

// A 16-bit PCM wave of a sine (amplitude 16000).
std::vector<uint8_t> sineWave(int rate, int channels, int frames, double hz = 441.0) {
    std::vector<uint8_t> w;
    // Low byte first, the order RIFF uses. Bits above 16 are dropped, which lets put32 pass its
    // low half and then its high half.
    const auto put16 = [&](uint32_t v) {
        w.push_back(static_cast<uint8_t>(v));
        w.push_back(static_cast<uint8_t>(v >> 8));
    };
    const auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // Two bytes per sample: 4410 mono frames give 8820 bytes of data.
    const uint32_t data = static_cast<uint32_t>(frames * channels * 2);
    for (char c : std::string("RIFF")) w.push_back(static_cast<uint8_t>(c));
    // The RIFF size counts everything after this field: 36 more header bytes plus the samples.
    // With the 8 bytes before them the header is 44 bytes, the offset at which the tests below
    // split a wave.
    put32(36 + data);
    for (char c : std::string("WAVEfmt ")) w.push_back(static_cast<uint8_t>(c));
    // The format chunk's body is 16 bytes and starts at offset 20 with the format tag, 1 for PCM.
    // That puts the channel count at offset 22 and the rate at offset 24, where the bad-bytes test
    // patches them.
    put32(16);
    put16(1);
    put16(static_cast<uint32_t>(channels));
    put32(static_cast<uint32_t>(rate));
    put32(static_cast<uint32_t>(rate * channels * 2));
    put16(static_cast<uint32_t>(channels * 2));
    put16(16);
    for (char c : std::string("data")) w.push_back(static_cast<uint8_t>(c));
    put32(data);
    for (int i = 0; i < frames; ++i) {
        const double s = 16000.0 * std::sin(2 * M_PI * hz * i / rate);
        for (int c = 0; c < channels; ++c)
            put16(static_cast<uint16_t>(static_cast<int16_t>(std::lrint(s))));
    }
    return w;
}

// read counts in frames and each frame is a left and a right sample, so n frames append 2 * n
// values. A count of zero or less ends the loop, leaving the decoder at its end; a second pass
// needs rewind first.
std::vector<int16_t> decodeAll(AudioDecoder& d) {
    std::vector<int16_t> out;
    int16_t block[2 * 512];
    for (int n; (n = d.read(block, 512)) > 0;) out.insert(out.end(), block, block + 2 * n);
    return out;
}

// Largest absolute sample over both interleaved channels.
int16_t peak(const std::vector<int16_t>& s) {
    int16_t p = 0;
    for (int16_t v : s) p = std::max<int16_t>(p, static_cast<int16_t>(std::abs(v)));
    return p;
}

TEST(AudioDecoder, PcmWaveComesOutAsItWasWithMonoOnBothSides) {
    std::string error;
    auto d =
        AudioDecoder::open(memoryReader(sineWave(44100, 1, 4410)), AudioContainer::Wave, &error);
    ASSERT_TRUE(d) << error;
    const std::vector<int16_t> out = decodeAll(*d);
    ASSERT_EQ(out.size(), 2u * 4410);
    for (size_t i = 0; i < 4410; ++i) {
        // The same formula as sineWave uses. At 441 Hz a period is 100 frames, so frame 25 expects
        // the full 16000.
        const int16_t want =
            static_cast<int16_t>(std::lrint(16000.0 * std::sin(2 * M_PI * 441.0 * i / 44100)));
        ASSERT_NEAR(out[2 * i], want, 1) << i;
        ASSERT_EQ(out[2 * i], out[2 * i + 1]) << i;
    }
    // Rewinding plays it again from the first frame.
    ASSERT_TRUE(d->rewind());
    EXPECT_EQ(decodeAll(*d), out);
}

TEST(AudioDecoder, EveryContainerDecodesToTheOutputRate) {
    struct Case {
        const char* file;
        AudioContainer container;
    } cases[] = {{"tone.ogg", AudioContainer::Ogg},
                 {"tone.mp3", AudioContainer::Mp3},
                 {"tone.wma", AudioContainer::Asf},
                 {"tone_adpcm.wav", AudioContainer::Wave}};
    for (const Case& c : cases) {
        std::string error;
        auto d = AudioDecoder::open(memoryReader(fixture(c.file)), c.container, &error);
        ASSERT_TRUE(d) << c.file << ": " << error;
        const std::vector<int16_t> out = decodeAll(*d);
        // Half a second at 22 050 Hz becomes about 22 050 frames at 44 100 Hz (codecs pad).
        EXPECT_GT(out.size() / 2, 20000u) << c.file;
        EXPECT_LT(out.size() / 2, 25000u) << c.file;
        EXPECT_NEAR(peak(out), 4096, 400) << c.file;  // the tone at its level (1/8 of full)
        // A rewound sound plays the same frames again, through the resampler it had.
        ASSERT_TRUE(d->rewind()) << c.file;
        EXPECT_TRUE(decodeAll(*d) == out) << c.file;
        // A second rewind shows that replaying leaves no state behind that would change the next
        // pass.
        ASSERT_TRUE(d->rewind()) << c.file;
        EXPECT_TRUE(decodeAll(*d) == out) << c.file;
    }
}

TEST(AudioDecoder, ResamplesOtherRatesOnce) {
    auto d =
        AudioDecoder::open(memoryReader(sineWave(22050, 2, 2205)), AudioContainer::Wave, nullptr);
    ASSERT_TRUE(d);
    const std::vector<int16_t> out = decodeAll(*d);
    // 2205 frames at 22050 Hz last 0.1 s, which is 4410 frames at 44100 Hz. Converting the rate
    // twice would give about 8820, far outside the margin of 64.
    EXPECT_NEAR(static_cast<double>(out.size() / 2), 4410.0, 64.0);
    EXPECT_NEAR(peak(out), 16000, 400);
}

TEST(AudioDecoder, BadBytesFailToOpenOrEndEarlyWithoutHarm) {
    const std::vector<uint8_t> wave = sineWave(44100, 1, 4410);
    std::vector<uint8_t> absurdRate = wave;
    const uint32_t rate = 7;
    // Overwrites the sample rate field with 7 Hz and leaves the rest of the header as it was.
    std::memcpy(absurdRate.data() + 24, &rate, 4);
    std::vector<uint8_t> manyChannels = wave;
    // Only the low byte of the channel count changes; the high byte is already 0, so the header
    // now declares 200 channels. The byte rate and block size still describe one.
    manyChannels[22] = 200;
    std::vector<uint8_t> garbage(5000);
    // A fixed pattern, so each run sees the same bytes: 7, 138, 13 and so on. As 131 is odd, every
    // 256 bytes in a row hold each byte value once.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    // The "header only" row keeps 20 bytes, which ends just before the format tag.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        AudioContainer container;
    } refused[] = {
        {"empty", {}, AudioContainer::Wave},
        {"garbage as Ogg", garbage, AudioContainer::Ogg},
        {"garbage as WMA", garbage, AudioContainer::Asf},
        {"a wave named Ogg", wave, AudioContainer::Ogg},
        {"an Ogg named a wave", fixture("tone.ogg"), AudioContainer::Wave},
        {"header only", std::vector<uint8_t>(wave.begin(), wave.begin() + 20),
         AudioContainer::Wave},
        {"absurd rate", absurdRate, AudioContainer::Wave},
        {"200 channels", manyChannels, AudioContainer::Wave},
    };
    for (Case& c : refused) {
        std::string error;
        auto d = AudioDecoder::open(memoryReader(c.bytes), c.container, &error);
        if (d) {
            // A container that opens anyway must still decode to an end without harm.
            decodeAll(*d);
        } else {
            // A refusal must also say why, through the error string.
            EXPECT_FALSE(error.empty()) << c.what;
        }
        // Only Mp3 may open on bad bytes. No row in the table uses it, so as the table stands
        // every row has to be refused.
        EXPECT_TRUE(!d || c.container == AudioContainer::Mp3) << c.what;
    }
    // Truncated files decode what is there and end.
    for (const char* file : {"tone.ogg", "tone.mp3", "tone.wma"}) {
        std::vector<uint8_t> bytes = fixture(file);
        bytes.resize(bytes.size() / 2);
        // file[5] is the first letter after "tone.", which tells the three extensions apart.
        auto d = AudioDecoder::open(memoryReader(bytes),
                                    file[5] == 'o'   ? AudioContainer::Ogg
                                    : file[5] == 'm' ? AudioContainer::Mp3
                                                     : AudioContainer::Asf,
                                    nullptr);
        // Either outcome is accepted for half a file: a refusal, or a decode that ends within the
        // upper limit used for the whole sound.
        if (d) {
            EXPECT_LT(decodeAll(*d).size() / 2, 25000u) << file;
        }
    }
}

// 258 bytes of a damaged wave whose header makes the demuxer ask for one 1.4 GB block, which it
// then clears. Opened in a child, whose peak resident set tells what it took.
TEST(AudioDecoder, ADeclaredSizeCannotMakeTheDecoderTakeGigabytes) {
    const std::vector<uint8_t> bytes = fixture("declares_a_huge_block.wav");
    // Without this check a missing fixture would arrive as empty bytes, take hardly any memory and
    // let the test pass for nothing.
    ASSERT_EQ(bytes.size(), 258u);
    // The peak resident set belongs to a whole process and does not fall again, so measuring it
    // here would mix in what earlier tests used.
    const int status = test::RunInChild(
        [&] {
            std::string error;
            auto d = AudioDecoder::open(memoryReader(bytes), AudioContainer::Wave, &error);
            // Whether the wave opens does not matter here; only the memory taken on the way is
            // judged.
            if (d) decodeAll(*d);
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            // 256 * 1024 KiB is 256 MiB. A 1.4 GB block counts in full once it is cleared, since
            // writing to its pages makes them resident.
            return usage.ru_maxrss < 256 * 1024 ? 0 : 1;  // in KiB
        },
        std::chrono::seconds(60));
    EXPECT_EQ(status, 0) << "the child's peak resident set passed 256 MiB (1) or it failed";
}

TEST(AudioDecoder, FileReaderStreamsAPartOfAFileBehindAPrefix) {
    const std::vector<uint8_t> wave = sineWave(44100, 1, 1000);
    // The samples sit inside a larger file; the reader sees the header, then them.
    std::vector<uint8_t> file(100 + (wave.size() - 44) + 50, 0xEE);
    // 1000 mono frames are 2000 bytes, so the file is 100 filler bytes, the samples, then 50 more
    // filler bytes.
    std::memcpy(file.data() + 100, wave.data() + 44, wave.size() - 44);
    const std::string path = std::string(::testing::TempDir()) + "/tov_reader_test.bin";
    ASSERT_TRUE(writeFileAtomic(path, file.data(), file.size()));
    std::unique_ptr<File> f = File::open(path, File::Mode::Read);
    ASSERT_TRUE(f);
    // The 44 header bytes come from memory and the samples from offset 100 of the file. The
    // header's sizes still fit, because the part has the length they declare. f is declared before
    // d and so outlives it.
    auto d = AudioDecoder::open(fileReader(*f, 100, wave.size() - 44,
                                           std::vector<uint8_t>(wave.begin(), wave.begin() + 44)),
                                AudioContainer::Wave, nullptr);
    ASSERT_TRUE(d);
    // 1000 mono frames come out as 2000 values, one for each side.
    EXPECT_EQ(decodeAll(*d).size(), 2000u);
    removeFile(path);
}

}  // namespace
}  // namespace tov::platform
