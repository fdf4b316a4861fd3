// The draw host: loading the draw system, the Default system, the surface set-up, flip parity.
#include "plugin/draw_host.h"

#include <cstring>
#include <new>

#include "plugin/mix_blend.h"
#include "plugin/native_draw.h"

namespace tov {

namespace {

// The inert Default system: it accepts every call and shows nothing.
struct DefaultDrawBlock {
    uint32_t requestFlags;
};
std::unique_ptr<DefaultDrawBlock> gDefaultBlock;

// The block's existence is the sign of success. The allocation does not throw but gives null,
// which turns into the answer 0, and a second initialisation replaces the earlier block.
uint32_t TOV_STDCALL defaultInit(abi::DrawInitRecord* record) {
    if (!record) return 0;
    gDefaultBlock.reset(new (std::nothrow) DefaultDrawBlock{record->requestFlags});
    return gDefaultBlock ? 1 : 0;
}
int32_t TOV_STDCALL defaultRelease() {
    gDefaultBlock.reset();
    return 1;
}
// Creating a surface is reported as done, while the drawing calls below answer 0, so a caller can
// go through its normal path without a real surface.
int32_t TOV_STDCALL defaultCreateData(abi::DrawSurface*) {
    return 1;
}
int32_t TOV_STDCALL defaultNothing(abi::DrawSurface*) {
    return 0;
}
void* TOV_STDCALL defaultGetHDC(abi::DrawSurface*) {
    return nullptr;
}
int32_t TOV_STDCALL defaultReleaseHDC(abi::DrawSurface*, void*) {
    return 0;
}
int32_t TOV_STDCALL defaultBlt(abi::DrawSurface*, int32_t, int32_t, abi::DrawSurface*,
                               abi::Rect32*) {
    return 0;
}
int32_t TOV_STDCALL defaultFlip() {
    return 0;
}
// Every operation answers 1. setUpScreenSurface therefore gets through with this system too: its
// lock yields a null pixel address, and the format query leaves the record as it was given.
uint32_t TOV_STDCALL defaultControl(void* parameter, uint32_t operation) {
    // A lock that left the rectangle's address in data would have the caller write pixels over
    // the rectangle; with no surface behind it the lock answers none.
    if (operation == abi::kDrawOpLock && parameter)
        static_cast<abi::DrawSurface*>(parameter)->data = nullptr;
    return 1;
}

template <class Fn>
Fn as(void* symbol) {
    return reinterpret_cast<Fn>(symbol);
}

// The indexes follow the order of abi::kDrawExports, because findModule stores the addresses in
// the order of the names it was given; changing that list means changing this function. Call it
// only after a successful search, which guarantees that none of the addresses is null. ready and
// resultFlags are left to loadDrawSystem.
void takeModule(DrawSystemEntry& entry, FoundModule& found, const char* name) {
    entry.module = std::move(found.library);
    const std::vector<void*>& s = found.symbols;
    entry.Init_DrawSystem = as<abi::InitDrawSystemFn>(s[0]);
    entry.Release_DrawSystem = as<abi::ReleaseDrawSystemFn>(s[1]);
    entry.CreateData = as<abi::CreateDataFn>(s[2]);
    entry.ReleaseData = as<abi::ReleaseDataFn>(s[3]);
    entry.GetHDC = as<abi::GetHDCFn>(s[4]);
    entry.ReleaseHDC = as<abi::ReleaseHDCFn>(s[5]);
    entry.Blt = as<abi::BltFn>(s[6]);
    entry.Flip = as<abi::FlipFn>(s[7]);
    entry.Control = as<abi::DrawControlFn>(s[8]);
    entry.kind = ModuleKind::External;
    copyName64(entry.name, name);
}

}  // namespace

// Frees the module without calling its Release_DrawSystem; a system that was started has to go
// through releaseDrawSystem instead. The function pointers are reset as well, since they would
// otherwise point into a freed library.
void clearDrawSystemEntry(DrawSystemEntry& entry) {
    entry.ready = 0;
    std::memset(entry.name, 0, sizeof entry.name);
    entry.module.reset();
    entry.Init_DrawSystem = nullptr;
    entry.Release_DrawSystem = nullptr;
    entry.CreateData = nullptr;
    entry.ReleaseData = nullptr;
    entry.GetHDC = nullptr;
    entry.ReleaseHDC = nullptr;
    entry.Blt = nullptr;
    entry.Flip = nullptr;
    entry.Control = nullptr;
    entry.kind = ModuleKind::None;
    entry.resultFlags = 0;
}

namespace {

uint32_t setOrClear(uint32_t flags, uint32_t bit, bool on) {
    return on ? flags | bit : flags & ~bit;
}

}  // namespace

// Clearing first also frees a module the entry may still hold, so none of its functions can remain
// among the new ones.
void installDefaultDrawSystem(DrawSystemEntry& entry) {
    clearDrawSystemEntry(entry);
    entry.Init_DrawSystem = defaultInit;
    entry.Release_DrawSystem = defaultRelease;
    entry.CreateData = defaultCreateData;
    entry.ReleaseData = defaultNothing;
    entry.GetHDC = defaultGetHDC;
    entry.ReleaseHDC = defaultReleaseHDC;
    entry.Blt = defaultBlt;
    entry.Flip = defaultFlip;
    entry.Control = defaultControl;
    entry.kind = ModuleKind::Default;
}

// The name is borrowed from config and not copied, so config must outlive the returned record.
DrawStart drawStartFrom(const Configuration& config, bool refresh60, void* window) {
    DrawStart start;
    start.drawSystemName = config.drawSystemName.data();
    start.drawFlags = config.drawFlags;
    start.screenMode = config.screenMode;
    start.bitCount = config.bitCount;
    start.refresh60 = refresh60;
    start.clientWidth = config.window.clientWidth;
    start.clientHeight = config.window.clientHeight;
    start.window = window;
    return start;
}

// Writes back only the two settings that loading may change. The menu states and followPluginMode
// stay in outcome for the caller to act on.
void applyDrawOutcome(Configuration& config, const DrawOutcome& outcome) {
    config.drawFlags = outcome.drawFlags;
    config.bitCount = outcome.bitCount;
}

uint32_t drawRequestFlags(uint32_t drawFlags, int32_t screenMode, bool refresh60) {
    uint32_t flags = 0;
    if (drawFlags & kDrawFlagWindow) flags |= abi::kDrawWindowAvailable;
    if (drawFlags & kDrawFlagFullScreen) flags |= abi::kDrawFullScreenAvailable;
    if (drawFlags & kDrawFlagVideoMemory) flags |= abi::kDrawVideoMemory;
    // Exactly one mode is requested: screenMode 1 asks for the window, any other value for the
    // full screen. loadDrawSystem later compares the system's choice with this bit.
    flags |= screenMode == 1 ? abi::kDrawWindowMode : abi::kDrawFullScreenMode;
    if (drawFlags & kDrawFlagFlip) flags |= abi::kDrawFlip;
    if (refresh60) flags |= abi::kDrawRefresh60;
    return flags;
}

// Other depths give 0, meaning no request bit. adjustBitCount asks only for 16, 24 and 32.
uint32_t depthRequestBit(int32_t bitCount) {
    switch (bitCount) {
        case 8:
            return abi::kDrawDepth8;
        case 16:
            return abi::kDrawDepth16;
        case 24:
            return abi::kDrawDepth24;
        case 32:
            return abi::kDrawDepth32;
        default:
            return 0;
    }
}

// The replacement is the lowest depth offered among 16, 24 and 32. If 32 is wanted and only 24 is
// offered, the result is 24; if none is offered it is 16. Other values, such as 8, pass through
// unchanged.
int32_t adjustBitCount(int32_t bitCount, uint32_t resultFlags) {
    int32_t first = 16;
    if (resultFlags & abi::kDrawDepth16)
        first = 16;
    else if (resultFlags & abi::kDrawDepth24)
        first = 24;
    else if (resultFlags & abi::kDrawDepth32)
        first = 32;
    // A wanted depth the system offers is kept. (Read as a fall-through over 16, 24 and 32, the
    // original also replaced an offered 16 or 24 whenever 32 was missing.)
    if ((bitCount == 16 || bitCount == 24 || bitCount == 32) &&
        !(resultFlags & depthRequestBit(bitCount)))
        bitCount = first;
    return bitCount;
}

// Tries up to three systems in turn: the configured module, the native one, and the Default
// system. The answer of the one that was kept then decides the menu items, the draw flags and the
// colour depth handed back in outcome.
int loadDrawSystem(DrawSystemEntry& entry, const DrawStart& start, DrawOutcome* outcome) {
    clearDrawSystemEntry(entry);
    ModuleList list = listModuleFiles();
    FoundModule found;
    if (findModule(list, start.drawSystemName, NameMatch::CompareNames, abi::kDrawExports,
                   abi::kDrawExportCount, &found)) {
        takeModule(entry, found, start.drawSystemName);
    } else {
        installNativeDrawSystem(entry);
    }

    abi::DrawInitRecord record{};
    record.clientWidth = static_cast<uint16_t>(start.clientWidth);
    record.clientHeight = static_cast<uint16_t>(start.clientHeight);
    // All the depth bits are requested whatever is configured; the wanted depth itself travels in
    // record.bitCount, and adjustBitCount settles it against the answer.
    const uint32_t request =
        abi::kDrawDepthBits | drawRequestFlags(start.drawFlags, start.screenMode, start.refresh60);
    record.requestFlags = request;
    record.window = start.window;
    record.bitCount = static_cast<uint16_t>(start.bitCount);

    // Each attempt gets a fresh copy, because Init_DrawSystem receives a writable record and a
    // failed system may have changed it.
    abi::DrawInitRecord copy = record;
    uint32_t result = entry.Init_DrawSystem(&copy);
    if (result == 0 && entry.kind == ModuleKind::External) {
        // Init failed, so there is nothing to release inside the module: only free it.
        installNativeDrawSystem(entry);
        copy = record;
        result = entry.Init_DrawSystem(&copy);
    }
    // A separate test rather than an else, so a native system that was itself tried as the
    // replacement for a failed module can still give way to the Default one.
    if (result == 0 && entry.kind == ModuleKind::Native) {
        installDefaultDrawSystem(entry);
        copy = record;
        result = entry.Init_DrawSystem(&copy);
    }
    entry.resultFlags = result;

    DrawOutcome out;
    const int commands[5] = {kMenuWindowMode, kMenuFullScreenMode, kMenuDepth16, kMenuDepth24,
                             kMenuDepth32};
    // Paired by index with commands above: each menu item is enabled only if the bit at the same
    // position is in the answer.
    const uint32_t bits[5] = {abi::kDrawWindowAvailable, abi::kDrawFullScreenAvailable,
                              abi::kDrawDepth16, abi::kDrawDepth24, abi::kDrawDepth32};
    for (int i = 0; i < 5; ++i)
        out.menu[i] = {commands[i], (result & bits[i]) ? kMenuEnabled : kMenuGrey};
    uint32_t flags = start.drawFlags;
    // From here the flags describe what the system offers, not what was configured. A flag that
    // was set is cleared when the answer lacks its bit, and the reverse.
    flags = setOrClear(flags, kDrawFlagVideoMemory, result & abi::kDrawVideoMemory);
    // A set parity flag means that the number of flips so far is even, which is true before the
    // first frame.
    flags |= kDrawFlagParity;
    // Only a module that names the mode it chose is followed: the Default system answers no mode
    // bit at all, and following that would switch the screen mode for nothing.
    const uint32_t chosen = result & abi::kDrawModeBits;
    // The mode bits are compared for equality, so an answer naming both modes at once counts as no
    // choice. A mode equal to the requested one needs no switch either.
    out.followPluginMode = (chosen == abi::kDrawWindowMode || chosen == abi::kDrawFullScreenMode) &&
                           chosen != (request & abi::kDrawModeBits);
    flags = setOrClear(flags, kDrawFlagWindow, result & abi::kDrawWindowAvailable);
    flags = setOrClear(flags, kDrawFlagFullScreen, result & abi::kDrawFullScreenAvailable);
    out.drawFlags = flags;
    out.bitCount = adjustBitCount(start.bitCount, result);
    entry.ready = 1;
    if (outcome) *outcome = out;
    return 1;
}

void releaseDrawSystem(DrawSystemEntry& entry) {
    if (!entry.loaded()) return;
    // The module's own release has to run before the entry is cleared, because clearing frees the
    // library that contains its code.
    if (entry.Release_DrawSystem) entry.Release_DrawSystem();
    clearDrawSystemEntry(entry);
}

// Makes the number of flips even. After three calls of flipFrame the flag is clear, so one more
// flip follows and the flag is set; a second call then does nothing. Without flip mode only the
// flag is set.
void flipParity(const DrawSystemEntry& entry, uint32_t& drawFlags) {
    if ((drawFlags & kDrawFlagFlip) && !(drawFlags & kDrawFlagParity) && entry.Flip) entry.Flip();
    drawFlags |= kDrawFlagParity;
}

// Each flip toggles the flag, so it goes from set to clear and back every two frames. The flag
// changes even when the system has no Flip function.
void flipFrame(const DrawSystemEntry& entry, uint32_t& drawFlags) {
    if (!(drawFlags & kDrawFlagFlip)) return;
    if (entry.Flip) entry.Flip();
    drawFlags ^= kDrawFlagParity;
}

void prepareScreenForDialog(const DrawSystemEntry& entry, uint32_t& drawFlags,
                            abi::DrawSurface* screen, uint8_t** pixelAddress, int clientWidth,
                            int clientHeight, int menuHeight) {
    if (!screen || !(drawFlags & kDrawFlagFlip) || !entry.Control) return;
    // After an odd number of flips, the back buffer is first blitted, offset by the menu height,
    // and then flipped once, which makes the parity even before the surface is locked.
    if (!(drawFlags & kDrawFlagParity)) {
        abi::Rect32 client{0, 0, clientWidth, clientHeight};
        if (entry.Blt) entry.Blt(nullptr, 0, menuHeight, abi::backBufferSource(), &client);
        if (entry.Flip) entry.Flip();
        drawFlags |= kDrawFlagParity;
    }
    abi::Rect32 whole = screen->full;
    // data works in both directions: it takes the address of the rectangle to lock in, and brings
    // the pixel address out. whole is a copy, so the system is not handed the surface's own
    // rectangle.
    screen->data = &whole;
    entry.Control(screen, abi::kDrawOpLock);
    if (pixelAddress) *pixelAddress = static_cast<uint8_t*>(screen->data);
    entry.Control(screen, abi::kDrawOpUnlock);
    // data may still hold the address of the local rectangle or of pixels that are no longer
    // locked, so it must not survive the call.
    screen->data = nullptr;
}

int canRestoreDisplay(const DrawSystemEntry& entry) {
    if (!entry.Control) return 0;
    const uint32_t answer = entry.Control(nullptr, abi::kDrawOpRestore);
    // Both groups of bits must have at least one bit set. 0x11 gives 1, while the Default system's
    // answer of 1 has nothing in 0x30 and gives 0.
    return (answer & 0x30) && (answer & 0x3) ? 1 : 0;
}

// Counts the zero bits below the lowest set one: 0xF800 gives 11 and 0x07E0 gives 5. An empty mask
// also gives 0, the same as a mask starting at bit 0, so callers who care must test for it first.
uint8_t lowestBit(uint32_t mask) {
    uint8_t index = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++index;
    }
    return index;
}

// The steps depend on their order: the surface must be created before it can be locked, and the
// pixel format is asked of the finished surface. A return of 0 comes before format or pixelAddress
// has been touched.
int setUpScreenSurface(const DrawSystemEntry& entry, abi::DrawSurface& screen,
                       abi::PixelFormatRecord& format, uint8_t** pixelAddress) {
    if (!entry.Control) return 0;
    if (entry.Control(&screen, abi::kDrawOpCreateScreen) == 0) return 0;
    abi::Rect32 whole = screen.full;
    screen.data = &whole;
    entry.Control(&screen, abi::kDrawOpLock);
    if (pixelAddress) *pixelAddress = static_cast<uint8_t*>(screen.data);
    entry.Control(&screen, abi::kDrawOpUnlock);
    screen.data = nullptr;

    format = abi::PixelFormatRecord{};
    // Set after the record is zeroed and before the query, so the system receives a record that
    // states its own size.
    format.size = sizeof format;
    // The query goes through a copy of the surface, so screen.data stays null and never points at
    // the format record.
    abi::DrawSurface query = screen;
    query.data = &format;
    entry.Control(&query, abi::kDrawOpPixelFormat);
    // The position of each colour is derived from its mask and stored in fourCC. Masks 0xF800,
    // 0x07E0 and 0x001F give 11, 5 and 0. An empty mask leaves its byte as the system answered it.
    const uint32_t masks[3] = {format.redMask, format.greenMask, format.blueMask};
    for (int i = 0; i < 3; ++i)
        if (masks[i]) format.fourCC[i] = lowestBit(masks[i]);
    format.fourCC[3] = 0;
    // Comes last, so that the format is passed on with its colour positions already filled in.
    setScreenPixelFormat(&format);
    return 1;
}

}  // namespace tov
