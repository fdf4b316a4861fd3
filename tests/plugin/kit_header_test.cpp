// The authors' kit header and the host's ABI header describe the same records: every size and
// offset must agree on this build (the 32-bit figures are pinned by both headers' own checks).
#include <gtest/gtest.h>

#include <cstddef>

#include "plugin/abi.h"
#include "tov_module.h"

namespace tov {
namespace {

// Holds the module authors' plain structures against the host's abi records while compiling, so a
// layout that drifts apart stops the build instead of failing a run. SAME_SIZE compares whole
// records and SAME_AT one field's offset, which needs the field to have the same name in both
// headers. The single test at the end then compares constant values and one special pointer at run
// time.
#define SAME_SIZE(kit, host) static_assert(sizeof(kit) == sizeof(abi::host), #kit)
// The macro adds abi:: itself, so the lines below give the host's record without it. A mismatch is
// reported by the authors' name: SAME_AT(TovDrawSurface, DrawSurface, pitch) fails with
// "TovDrawSurface.pitch".
#define SAME_AT(kit, host, field) \
    static_assert(offsetof(kit, field) == offsetof(abi::host, field), #kit "." #field)

SAME_SIZE(TovRect32, Rect32);
SAME_SIZE(TovDrawInitRecord, DrawInitRecord);
// A size check alone would miss two fields of equal width that changed places, so chosen fields
// have their offsets compared as well.
SAME_AT(TovDrawInitRecord, DrawInitRecord, window);
SAME_AT(TovDrawInitRecord, DrawInitRecord, bitCount);
SAME_SIZE(TovDrawSurface, DrawSurface);
SAME_AT(TovDrawSurface, DrawSurface, palette);
SAME_AT(TovDrawSurface, DrawSurface, pitch);
SAME_AT(TovDrawSurface, DrawSurface, full);
SAME_AT(TovDrawSurface, DrawSurface, colorKey);
SAME_AT(TovDrawSurface, DrawSurface, mask);
SAME_SIZE(TovPixelFormatRecord, PixelFormatRecord);
SAME_SIZE(TovDrawModeRecord, DrawModeRecord);
SAME_SIZE(TovKeyState, KeyState);
SAME_SIZE(TovPointerState, PointerState);
SAME_AT(TovPointerState, PointerState, buttonsReleased);
SAME_SIZE(TovInputDeviceBlock, InputDeviceBlock);
SAME_SIZE(TovInputInitRecord, InputInitRecord);
SAME_AT(TovInputInitRecord, InputInitRecord, keyTable);
SAME_AT(TovInputInitRecord, InputInitRecord, keyCount);
SAME_SIZE(TovInputPollRecord, InputPollRecord);
SAME_AT(TovInputPollRecord, InputPollRecord, aux);
SAME_AT(TovInputPollRecord, InputPollRecord, deviceFlags);
SAME_AT(TovInputPollRecord, InputPollRecord, pointerY);
SAME_SIZE(TovSoundInitRecord, SoundInitRecord);
SAME_AT(TovSoundInitRecord, SoundInitRecord, free);
SAME_SIZE(TovSoundRecord, SoundRecord);
SAME_AT(TovSoundRecord, SoundRecord, format);
SAME_AT(TovSoundRecord, SoundRecord, sizeOrVolume);
SAME_AT(TovSoundRecord, SoundRecord, pool);
SAME_SIZE(TovSoundSettingsRecord, SoundSettingsRecord);
SAME_SIZE(TovEffectParams, EffectParams);
SAME_AT(TovEffectParams, EffectParams, mask);
SAME_AT(TovEffectParams, EffectParams, flags);
SAME_AT(TovEffectParams, EffectParams, speed);
SAME_AT(TovEffectParams, EffectParams, state54);
SAME_AT(TovEffectParams, EffectParams, param1);
SAME_AT(TovEffectParams, EffectParams, state64);
SAME_SIZE(TovEffectMask, EffectMask);
SAME_AT(TovEffectMask, EffectMask, format);
SAME_AT(TovEffectMask, EffectMask, byteSize);
SAME_SIZE(TovCommandHostTable, CommandHostTable);
SAME_AT(TovCommandHostTable, CommandHostTable, setVariable);
SAME_AT(TovCommandHostTable, CommandHostTable, getArgNumberText);
SAME_AT(TovCommandHostTable, CommandHostTable, getArgInt);

TEST(KitHeader, ConstantsMatchTheHosts) {
    EXPECT_EQ(TOV_DRAW_FLIP, abi::kDrawFlip);
    EXPECT_EQ(TOV_DRAW_OP_PIXEL_FORMAT, abi::kDrawOpPixelFormat);
    EXPECT_EQ(TOV_SOUND_OP_QUERY, abi::kSoundOpQuery);
    EXPECT_EQ(TOV_EFFECT_NEEDS_SAVED_COPY, abi::kEffectNeedsSavedCopy);
    EXPECT_EQ(TOV_VARIABLE_STRING, abi::kVariableString);
    EXPECT_EQ(TOV_KEY_STATE_RECORDS, abi::kKeyStateRecords);
    // Casting both sides to void* gives them one type, so the address values are compared and
    // nothing is read through them.
    EXPECT_EQ(reinterpret_cast<void*>(TOV_DRAW_BACK_BUFFER),
              reinterpret_cast<void*>(abi::backBufferSource()));
}

}  // namespace
}  // namespace tov
