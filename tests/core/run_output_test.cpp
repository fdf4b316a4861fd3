// The headless run's outputs: the variables as JSON and the PNG encoder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/run_output.h"
#include "platform/platform.h"
#include "script/script_state.h"
#include "script/variables.h"
#include "support/core_png.h"

namespace tov {
namespace {

TEST(RunOutput, VariablesKeepTheirTypesAndTextsBecomeUtf8) {
    // One Value is reused throughout: each setter changes its type as well as its content, and
    // each variable keeps what it was created with.
    ScriptState state;
    Value v;
    v.setInt(-3);
    CreateVariable(state, state.normalVariables, "i", v);
    // 0.25 has an exact binary form, so the float survives the way through JSON and can be
    // compared for equality.
    v.setFloat(0.25f);
    CreateVariable(state, state.normalVariables, "f", v);
    v.setString(platform::utf8ToSjis("名前"));
    CreateVariable(state, state.normalVariables, platform::utf8ToSjis("変数"), v);
    v.setFlag(1);
    CreateVariable(state, state.normalVariables, "seen", v);
    v.setDouble(1.5);
    CreateVariable(state, state.normalVariables, "d", v);
    // Created without a value, the variable has no type yet and must appear as "none" with null.
    FindOrCreateVariable(state.systemVariables, "unset");
    v.setString("\x82");  // a lone lead byte: still a text in the dump
    CreateVariable(state, state.systemVariables, "broken", v);

    // parse throws on malformed JSON or invalid UTF-8, so the broken text above must be made valid
    // before it is written.
    nlohmann::json doc = nlohmann::json::parse(variablesJson(state));
    EXPECT_EQ(doc["normal"]["i"], nlohmann::json({{"type", "int"}, {"value", -3}}));
    EXPECT_EQ(doc["normal"]["f"], nlohmann::json({{"type", "float"}, {"value", 0.25}}));
    EXPECT_EQ(doc["normal"]["変数"], nlohmann::json({{"type", "text"}, {"value", "名前"}}));
    EXPECT_EQ(doc["normal"]["seen"]["type"], "flag");
    EXPECT_EQ(doc["normal"]["d"]["type"], "double");
    EXPECT_EQ(doc["system"]["unset"], nlohmann::json({{"type", "none"}, {"value", nullptr}}));
    EXPECT_TRUE(doc["system"]["broken"]["value"].is_string());
}

TEST(RunOutput, PngRoundTripsAndRefusesBadSizes) {
    // The colours differ in their red, green and blue parts, so swapped channels or rows would
    // show in the comparison.
    std::vector<uint32_t> pixels = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xFFFFFF, 0x000000};
    std::vector<uint8_t> png = encodePng(pixels, 3, 2);
    ASSERT_FALSE(png.empty());
    std::vector<uint32_t> back;
    int width = 0, height = 0;
    ASSERT_TRUE(
        test::decodePngForTest(std::string(png.begin(), png.end()), &back, &width, &height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(back, pixels);
    // A refused size gives an empty result. The last case asks for 4 * 2 = 8 pixels while the
    // vector holds 6, so encoding it would read past the end.
    EXPECT_TRUE(encodePng(pixels, 0, 2).empty());
    EXPECT_TRUE(encodePng(pixels, 3, -1).empty());
    EXPECT_TRUE(encodePng(pixels, 4, 2).empty());  // fewer pixels than the size says
}

}  // namespace
}  // namespace tov
