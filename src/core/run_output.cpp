// The headless run's outputs: variables as JSON and the shown picture as PNG.
#include "core/run_output.h"

#include <png.h>

#include <nlohmann/json.hpp>

#include "core/engine_system.h"
#include "platform/platform.h"
#include "script/script_state.h"

namespace tov {

namespace {

// The type as a word a reader of the dump understands.
const char* typeName(uint32_t type) {
    switch (type) {
        case kTypeFlag:
            return "flag";
        case kTypeInt:
            return "int";
        case kTypeFloat:
            return "float";
        case kTypeDouble:
            return "double";
        case kTypeString:
            return "text";
        default:
            return "none";
    }
}

// Builds one object keyed by variable name. The JSON library keeps object keys sorted, so the dump
// does not depend on the order of the table.
nlohmann::json tableJson(const VariableTable& table) {
    nlohmann::json out = nlohmann::json::object();
    for (uint32_t i = 0; i < table.count(); ++i) {
        const VariableRecord* r = table.at(i);
        // Empty slots of the table are passed over.
        if (!r) continue;
        const Value& v = r->value;
        nlohmann::json value;
        switch (v.type) {
            case kTypeFlag:
            case kTypeInt:
                value = v.i;
                break;
            case kTypeFloat:
                value = v.f;
                break;
            case kTypeDouble:
                value = v.d;
                break;
            case kTypeString:
                value = platform::sjisToUtf8(v.s);
                break;
            default:
                // A variable without a usable type is still listed, with the type "none" and a
                // null value.
                value = nullptr;
                break;
        }
        out[platform::sjisToUtf8(r->name)] = {{"type", typeName(v.type)}, {"value", value}};
    }
    return out;
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the vector that encodePng registered with png_set_write_fn.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// There is nothing to flush in memory, but a function must be given: for a null one libpng falls
// back to its own, which treats the pointer as a C FILE.
void flushNothing(png_structp) {}

}  // namespace

std::string variablesJson(const ScriptState& state) {
    // Indented by two spaces, and non-ASCII characters stay as UTF-8 instead of being escaped.
    nlohmann::json doc = {{"normal", tableJson(state.normalVariables)},
                          {"system", tableJson(state.systemVariables)}};
    // Invalid bytes never abort the dump: they become U+FFFD.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool writeVariablesJson(const ScriptState& state, const std::string& path) {
    const std::string text = variablesJson(state);
    return platform::writeFileAtomic(path, text.data(), text.size());
}

// Pixels are rows from top to bottom with red, green and blue in the low 24 bits; the top byte is
// dropped. An empty result means failure, either from bad dimensions, too few pixels or a libpng
// error.
std::vector<uint8_t> encodePng(const std::vector<uint32_t>& pixels, int width, int height) {
    std::vector<uint8_t> out;
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
        return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    // Created before setjmp so that a long jump does not skip its construction and the error
    // return still frees it.
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    // libpng reports its errors by a long jump back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        // Returns a fresh vector because out may already hold part of a picture.
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint32_t* src = pixels.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // 0x00FF8040 becomes the bytes FF, 80, 40.
            row[x * 3 + 0] = static_cast<uint8_t>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(src[x]);
        }
        png_write_row(png, row.data());
    }
    // Writes the closing chunk, so it must come before the structures are destroyed.
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool writeScreenshot(EngineSystem& engine, const std::string& path) {
    if (!engine.backend) return false;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    if (!engine.backend->readBack(&pixels, &width, &height)) {
        // The window is gone: what it showed last was kept when it was destroyed.
        pixels = engine.lastFrame;
        width = engine.lastFrameWidth;
        height = engine.lastFrameHeight;
    }
    std::vector<uint8_t> png = encodePng(pixels, width, height);
    // A failed encoding leaves the target path untouched.
    return !png.empty() && platform::writeFileAtomic(path, png.data(), png.size());
}

// Puts a 44-byte WAV header in front of the 16-bit samples. The buffer gets its full size first,
// and the helpers fill it through the shared index, so the order of the calls below is the file
// layout.
std::vector<uint8_t> encodeWave(const std::vector<int16_t>& samples) {
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out(44 + static_cast<size_t>(dataSize));
    size_t at = 0;
    const auto put16 = [&](uint32_t v) {
        // Low byte first, as WAV requires, whatever the byte order of the machine.
        out[at++] = static_cast<uint8_t>(v);
        out[at++] = static_cast<uint8_t>(v >> 8);
    };
    const auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out[at++] = static_cast<uint8_t>(t[i]);
    };
    tag("RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36. Two samples give a
    // dataSize of 4, a value of 40 here and a file of 48 bytes.
    put32(36 + dataSize);
    tag("WAVE");
    tag("fmt ");
    // The format chunk has 16 bytes: format 1 (plain PCM), channels, sample rate, bytes per
    // second, bytes per sample frame and bits per sample.
    put32(16);
    put16(1);
    put16(platform::kAudioChannels);
    put32(platform::kAudioRate);
    put32(platform::kAudioRate * platform::kAudioChannels * 2);
    put16(platform::kAudioChannels * 2);
    put16(16);
    tag("data");
    put32(dataSize);
    // The cast keeps the bit pattern of negative samples: -2 becomes 0xFFFE, stored as FE FF.
    for (int16_t s : samples) put16(static_cast<uint16_t>(s));
    return out;
}

bool writeAudioOut(EngineSystem& e, const std::string& path) {
    if (!e.backend) return false;
    // A run that recorded no sound still gets a valid file consisting of the header alone.
    const std::vector<uint8_t> bytes = encodeWave(platform::recordedAudio(*e.backend));
    return platform::writeFileAtomic(path, bytes.data(), bytes.size());
}

}  // namespace tov
