// Tests of the input host: choosing the input system, the built-in and native systems fed by
// window events, and the clicks derived from keys.
#include "plugin/input_host.h"

#include <gtest/gtest.h>

#include "base/host.h"
#include "plugin_modules.h"
#include "support/plugin_fixture.h"

namespace tov {
namespace {

using platform::EventType;
using platform::WindowEvent;
using test::PluginFixture;
using test::testModule;

struct Input {
    explicit Input(uint32_t request, uint16_t aux = 0) {
        InputStart start;
        start.inputRequest = request;
        start.inputAux = aux;
        start.pointerX = &x;
        start.pointerY = &y;
        result = loadInputSystem(entry, start);
    }
    ~Input() { releaseInputSystem(entry); }
    const abi::KeyState& keys(int record = 0) const { return entry.keys[record]; }

    int32_t x = -1, y = -1;
    InputSystemEntry entry;
    int result = 0;
};

void send(EventType type, int key = 0, int button = 0, int x = 0, int y = 0, int value = 0) {
    WindowEvent event;
    event.type = type;
    event.key = key;
    event.button = button;
    event.x = x;
    event.y = y;
    event.value = value;
    inputWindowEvent(event);
}

TEST(InputHost, DerivedClicks) {
    struct Case {
        uint32_t pressed;
        uint32_t down;
        uint8_t buttons;
    };
    const Case cases[] = {
        {kKeyBitEnter, kKeyBitEnter, 0x1},      {kKeyBit137, kKeyBit137, 0x1},
        {kKeyBitEscape, kKeyBitEscape, 0x2},    {kKeyBitEnter | kKeyBitEscape, 0, 0x3},
        {0, kKeyBitEnter | kKeyBitEscape, 0x0},  // held, not newly pressed
        {kKeyBitCtrl, kKeyBitCtrl, 0x0},
    };
    for (const Case& c : cases) {
        abi::KeyState keys{};
        keys.keysPressed = c.pressed;
        keys.keysDown = c.down;
        abi::PointerState pointer{};
        applyDerivedClicks(keys, pointer);
        EXPECT_EQ(pointer.buttonsPressed, c.buttons) << c.pressed;
    }
}

TEST(InputHost, WithoutADeviceRequestTheBuiltInSystemRunsEvenBesideAModule) {
    PluginFixture game;
    game.installModule(testModule("input_device"), "input.tdl");
    Input input(0x1);
    ASSERT_EQ(input.result, 1);
    EXPECT_EQ(input.entry.kind, ModuleKind::Default);
    EXPECT_EQ(input.entry.module, nullptr);
    EXPECT_EQ(keyboardFromWindow(), 1);
    EXPECT_EQ(mouseFromWindow(), 1);
    releaseInputSystem(input.entry);
    EXPECT_EQ(keyboardFromWindow(), 0);
    EXPECT_EQ(mouseFromWindow(), 0);
}

TEST(InputHost, BuiltInSystemKeysButtonsPointerAndWheel) {
    PluginFixture game;
    Input input(0);
    ASSERT_EQ(input.entry.kind, ModuleKind::Default);

    send(EventType::KeyDown, 'Z');  // entry 16
    pollInput(input.entry);
    EXPECT_EQ(input.keys().keysDown, 1u << 16);
    EXPECT_EQ(input.keys().keysPressed, 1u << 16);
    pollInput(input.entry);  // held across two polls: pressed only the first time
    EXPECT_EQ(input.keys().keysDown, 1u << 16);
    EXPECT_EQ(input.keys().keysPressed, 0u);
    send(EventType::KeyUp, 'Z');
    pollInput(input.entry);
    EXPECT_EQ(input.keys().keysReleased, 1u << 16);

    // F10 is entry 40: it shares bit 8 with Ctrl, so it acts as the skip key.
    send(EventType::KeyDown, 0x79);
    pollInput(input.entry);
    EXPECT_EQ(input.keys().keysDown, kKeyBitCtrl);
    send(EventType::KeyUp, 0x79);

    // Enter is a left click; the pointer and the wheel come from the window's events.
    send(EventType::MouseMove, 0, 0, 10, 20);
    pollInput(input.entry);
    send(EventType::KeyDown, 0x0D);
    send(EventType::MouseDown, 0, 2);  // right button
    send(EventType::MouseMove, 0, 0, 13, 24);
    send(EventType::MouseWheel, 0, 0, 0, 0, -1);
    pollInput(input.entry);
    EXPECT_EQ(input.entry.pointer.buttonsDown, 0x2);
    EXPECT_EQ(input.entry.pointer.buttonsPressed, 0x3);
    EXPECT_EQ(input.x, 13);
    EXPECT_EQ(input.y, 24);
    EXPECT_EQ(input.entry.pointer.moveX, 3);
    EXPECT_EQ(input.entry.pointer.moveY, 4);
    EXPECT_EQ(input.entry.pointer.wheel, -120);
    pollInput(input.entry);  // one wheel turn is reported once
    EXPECT_EQ(input.entry.pointer.wheel, 0);
    EXPECT_EQ(input.entry.pointer.moveX, 0);

    // Losing activation lets go of everything.
    clearInputTables();
    pollInput(input.entry);
    EXPECT_EQ(input.keys().keysDown, 0u);
    EXPECT_EQ(input.entry.pointer.buttonsDown, 0);
}

TEST(InputHost, ADeviceModuleIsFoundByNameWithoutRegardToCase) {
    PluginFixture game;
    game.installModule(testModule("input_device"), "input.tdl");
    Input input(0x202, 7);
    ASSERT_EQ(input.result, 1);
    EXPECT_EQ(input.entry.kind, ModuleKind::External);
    EXPECT_EQ(test::moduleId(input.entry.module.get()), 7);
    EXPECT_EQ(input.entry.request, 0x20202u);
    EXPECT_STREQ(input.entry.name, "DirectInput");

    auto init = test::moduleFunction<const abi::InputInitRecord*(TOV_STDCALL*)()>(
        input.entry.module.get(), "TestLastInitRecord")();
    // 0x20202 was added, so the joystick is asked for too.
    EXPECT_EQ(init->deviceFlags, abi::kInputPointer | abi::kInputKeyboard | abi::kInputJoystick);
    EXPECT_EQ(init->aux, 7);
    EXPECT_EQ(init->keyTable, kKeyTable);
    EXPECT_EQ(init->keyCount, 100u);
    EXPECT_EQ(input.entry.poll.aux, 0x55);  // the word as the module left it

    test::moduleFunction<void(TOV_STDCALL*)(uint32_t)>(input.entry.module.get(),
                                                       "TestSetPressed")(kKeyBitEnter);
    pollInput(input.entry);
    EXPECT_EQ(input.x, 100 + 0x55);
    EXPECT_EQ(input.y, 200);
    EXPECT_EQ(input.entry.pointer.buttonsPressed, 0x1);
}

TEST(InputHost, AFailingDeviceModuleGivesWayToTheNativeModule) {
    PluginFixture game;
    game.installModule(testModule("input_failing"), "input.tdl");
    Input input(0x200);
    ASSERT_EQ(input.result, 1);
    EXPECT_EQ(input.entry.kind, ModuleKind::Native);
    EXPECT_EQ(input.entry.module, nullptr);
    // A device module takes no window messages.
    EXPECT_EQ(keyboardFromWindow(), 0);
}

TEST(InputHost, NativeModuleReportsLikeADeviceModule) {
    PluginFixture game;
    Input input(0x202);
    ASSERT_EQ(input.entry.kind, ModuleKind::Native);
    EXPECT_EQ(input.entry.poll.deviceFlags, abi::kInputPointer | abi::kInputKeyboard);

    send(EventType::KeyDown, 0x79);  // F10: entry 40, record 1 bit 8
    send(EventType::KeyDown, 0x1B);  // Escape: entry 18
    send(EventType::MouseMove, 0, 0, 5, 5);
    send(EventType::MouseMove, 0, 0, 9, 2);
    send(EventType::MouseDown, 0, 1);
    send(EventType::MouseWheel, 0, 0, 0, 0, 2);
    pollInput(input.entry);
    EXPECT_EQ(input.keys(0).keysDown, kKeyBitEscape);
    EXPECT_EQ(input.keys(1).keysDown, 1u << 8);
    EXPECT_EQ(input.keys(1).keysPressed, 1u << 8);
    EXPECT_EQ(input.x, 9);
    EXPECT_EQ(input.y, 2);
    EXPECT_EQ(input.entry.pointer.moveX, 4);
    EXPECT_EQ(input.entry.pointer.moveY, -3);
    EXPECT_EQ(input.entry.pointer.wheel, 240);
    EXPECT_EQ(input.entry.pointer.buttonsDown, 0x1);
    EXPECT_EQ(input.entry.pointer.buttonsPressed, 0x3);  // left, and Escape's right click

    send(EventType::MouseUp, 0, 1);
    pollInput(input.entry);
    EXPECT_EQ(input.entry.pointer.buttonsReleased, 0x1);
    EXPECT_EQ(input.entry.pointer.wheel, 0);
    EXPECT_EQ(input.keys(1).keysPressed, 0u);
}

// A press and its release between two polls (a quick tap) count as a press in that poll and a
// release in the next, for the buttons and for keys of every record of the key table.
TEST(InputHost, APressAndReleaseBetweenTwoPollsIsLatched) {
    struct Case {
        const char* system;
        uint32_t request;
        ModuleKind kind;
    };
    for (const Case& c :
         {Case{"built-in", 0, ModuleKind::Default}, Case{"native", 0x202, ModuleKind::Native}}) {
        SCOPED_TRACE(c.system);
        PluginFixture game;
        Input input(c.request);
        ASSERT_EQ(input.entry.kind, c.kind);
        pollInput(input.entry);

        send(EventType::MouseDown, 0, 1);
        send(EventType::MouseUp, 0, 1);
        send(EventType::KeyDown, 'Z');  // entry 16
        send(EventType::KeyUp, 'Z');
        send(EventType::KeyDown, 'Y');  // entry 79: record 2 on a device module, bit 15
        send(EventType::KeyUp, 'Y');
        pollInput(input.entry);
        EXPECT_EQ(input.entry.pointer.buttonsPressed, 0x1);
        EXPECT_EQ(input.keys().keysPressed & (1u << 16), 1u << 16);
        const int yRecord = c.kind == ModuleKind::Native ? 2 : 0;
        EXPECT_EQ(input.keys(yRecord).keysPressed & (1u << 15), 1u << 15);

        pollInput(input.entry);
        EXPECT_EQ(input.entry.pointer.buttonsDown, 0);
        EXPECT_EQ(input.entry.pointer.buttonsReleased, 0x1);
        EXPECT_EQ(input.keys().keysReleased & (1u << 16), 1u << 16);
        EXPECT_EQ(input.keys(yRecord).keysReleased & (1u << 15), 1u << 15);

        pollInput(input.entry);  // the latch is gone once seen
        EXPECT_EQ(input.entry.pointer.buttonsPressed | input.entry.pointer.buttonsReleased, 0);
        EXPECT_EQ(input.keys().keysChanged, 0u);

        // A tap while the window loses activation is forgotten with everything else.
        send(EventType::MouseDown, 0, 2);
        send(EventType::MouseUp, 0, 2);
        clearInputTables();
        pollInput(input.entry);
        EXPECT_EQ(input.entry.pointer.buttonsPressed, 0);
    }
}

TEST(InputHost, WithoutABackendTheBuiltInSystemIsTheFallback) {
    PluginFixture game(false);
    Input input(0x202);
    EXPECT_EQ(input.result, 1);
    EXPECT_EQ(input.entry.kind, ModuleKind::Default);
}

TEST(InputHost, PointerPositionIsRequired) {
    PluginFixture game;
    InputSystemEntry entry;
    EXPECT_EQ(loadInputSystem(entry, InputStart{}), 0);
    EXPECT_EQ(entry.kind, ModuleKind::None);
}

}  // namespace
}  // namespace tov
