// The host's own draw module: memory surfaces, colour-keyed copies, and presentation through the
// platform backend.
#include "plugin/native_draw.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "base/host.h"

namespace tov {

namespace {

// Surfaces above this many bytes are refused: no game image comes near it, and a damaged size
// must not turn into an allocation of gigabytes.
constexpr uint64_t kMaxSurfaceBytes = 256ull << 20;

// Pixel memory starts on a cache line, so that rows the blending loops read and write a line at
// a time do not straddle two lines each.
constexpr std::align_val_t kPixelAlignment{64};

struct PixelRelease {
    void operator()(uint8_t* p) const { ::operator delete[](p, kPixelAlignment); }
};
using PixelBuffer = std::unique_ptr<uint8_t[], PixelRelease>;

// Zeroed pixel memory, or null when it cannot be had.
PixelBuffer allocatePixels(size_t size) {
    auto* p = static_cast<uint8_t*>(::operator new[](size, kPixelAlignment, std::nothrow));
    if (p) std::memset(p, 0, size);
    return PixelBuffer(p);
}

struct NativeSurface {
    PixelBuffer pixels;
    int bpp = 0;
    int width = 0;
    int height = 0;
    int pitch = 0;
    uint64_t version = 0;  // the module's write count at the last write into this surface
};

struct NativeDraw {
    bool started = false;
    std::vector<std::unique_ptr<NativeSurface>> surfaces;  // handle = index + 1
    uint32_t screen = 0;                                   // handle of the screen surface
    int depth = 32;
    std::thread::id owner;
    // The part of the screen surface written since its rows last went into the frame (empty:
    // none). Every write the module sees marks it: copies and fills into the screen, uploads,
    // and locks (by the rectangle locked), so a Flip of an unchanged screen (a game waiting for
    // a click) does nothing at all.
    abi::Rect32 damage{0, 0, 0, 0};
    // Writes into any surface (made, copied or filled into, uploaded, locked): each one stamps
    // its surface with the count, so a surface's stamp changes exactly when it may have changed.
    uint64_t writes = 0;
    uint64_t presented = 0;

    // A backend that keeps lent frames shows the screen's own pixels, presented without a copy.
    // The screen then writes into its second buffer (spare), brought up to date first from the
    // lent one where the two differ (sinceSwitch), except where the writes to come cover what
    // they write without reading it (cover, see nativeScreenCovers). After the switch the spare
    // is the lent frame, which the backend may still show: it is never written.
    bool screenLent = false;    // the screen's pixels are the frame lent last
    bool backendHolds = false;  // the backend may still show a lent frame (screen or spare)
    bool spareIsLent = false;   // spare holds the frame lent before the screen's pixels changed
    PixelBuffer spare;
    // The screen's writes since the buffers switched: where its pixels may differ from spare's.
    abi::Rect32 sinceSwitch{0, 0, 0, 0};
    abi::Rect32 cover{0, 0, 0, 0};

    // The frame shown, 0x00RRGGBB (the top byte is ignored), sized like the screen surface: the
    // one hand-off between the thread that flips and the one that owns the backend. The flipping
    // thread writes only the changed rows into it, and the owner presents from it directly,
    // naming the part (rows [handTop, handBottom), columns [handLeft, handRight)) that changed
    // since it presented last. While the
    // owner presents (presenting), a Flip leaves its rows in the screen's damage for the next.
    std::mutex slotLock;  // guards everything below
    std::vector<uint32_t> frame;
    int frameWidth = 0;
    int frameHeight = 0;
    int handTop = 0;
    int handBottom = 0;
    int handLeft = 0;
    int handRight = 0;
    bool presenting = false;
    // The owner presented the screen surface itself since the frame was last brought up to
    // date (see showScreen).
    bool frameBehind = false;
    std::condition_variable presentDone;
};

NativeDraw& native() {
    static NativeDraw state;
    return state;
}

int bytesPerPixel(int bpp) {
    return bpp / 8;
}

bool supportedDepth(int bpp) {
    return bpp == 16 || bpp == 24 || bpp == 32;
}

uint32_t toPixel(uint32_t rgb, int bpp) {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (bpp == 16) return ((31 * r / 255) << 11) | ((63 * g / 255) << 5) | (31 * b / 255);
    return rgb & 0xFFFFFF;
}

uint32_t toRgb(uint32_t pixel, int bpp) {
    if (bpp == 16) {
        const uint32_t r = (pixel >> 11) & 31, g = (pixel >> 5) & 63, b = pixel & 31;
        return ((r * 255 / 31) << 16) | ((g * 255 / 63) << 8) | (b * 255 / 31);
    }
    return pixel & 0xFFFFFF;
}

uint32_t readPixel(const uint8_t* p, int bpp) {
    if (bpp == 16) return static_cast<uint32_t>(p[0] | (p[1] << 8));
    if (bpp == 24) return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) |
           (static_cast<uint32_t>(p[3]) << 24);
}

void writePixel(uint8_t* p, int bpp, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    if (bpp >= 24) p[2] = static_cast<uint8_t>(value >> 16);
    if (bpp == 32) p[3] = static_cast<uint8_t>(value >> 24);
}

NativeSurface* surfaceOf(const abi::DrawSurface* record) {
    NativeDraw& n = native();
    if (!record || record->handle == 0 || record->handle > n.surfaces.size()) return nullptr;
    return n.surfaces[record->handle - 1].get();
}

// Clips r to the surface; false when nothing is left.
bool clipTo(const NativeSurface& s, abi::Rect32& r) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, s.width);
    r.bottom = std::min(r.bottom, s.height);
    return r.left < r.right && r.top < r.bottom;
}

// Stamps s as written.
void touch(NativeSurface& s) {
    s.version = ++native().writes;
}

bool emptyRect(const abi::Rect32& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

void unite(abi::Rect32& into, const abi::Rect32& r) {
    if (emptyRect(r)) return;
    if (emptyRect(into)) {
        into = r;
        return;
    }
    into.left = std::min(into.left, r.left);
    into.top = std::min(into.top, r.top);
    into.right = std::max(into.right, r.right);
    into.bottom = std::max(into.bottom, r.bottom);
}

// The backend takes its own copy of any frame it was lent: the lent pixels are to change or go.
void takeBackLentFrame() {
    NativeDraw& n = native();
    if (n.backendHolds && host().backend) host().backend->reclaimFrame();
    n.backendHolds = false;
    n.screenLent = false;
}

// Forgets the screen's second buffer (the screen surface goes or is made anew).
void dropSpare() {
    NativeDraw& n = native();
    takeBackLentFrame();
    n.spare.reset();
    n.spareIsLent = false;
    n.sinceSwitch = n.cover = {0, 0, 0, 0};
}

void freeSurface(abi::DrawSurface* record) {
    NativeDraw& n = native();
    if (record->handle != 0 && record->handle == n.screen) dropSpare();
    if (surfaceOf(record)) n.surfaces[record->handle - 1].reset();
    if (record->handle == n.screen) n.screen = 0;
    record->handle = 0;
}

NativeSurface* screenSurface() {
    NativeDraw& n = native();
    return n.screen && n.screen <= n.surfaces.size() ? n.surfaces[n.screen - 1].get() : nullptr;
}

bool isScreen(const abi::DrawSurface* record) {
    return record && record->handle != 0 && record->handle == native().screen;
}

// Adds r (clipped to the screen surface) to the screen's damage.
void markScreen(abi::Rect32 r) {
    NativeDraw& n = native();
    const NativeSurface* screen = screenSurface();
    if (!screen) return;
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, screen->width);
    r.bottom = std::min(r.bottom, screen->height);
    if (r.left >= r.right || r.top >= r.bottom) return;
    unite(n.damage, r);
    unite(n.sinceSwitch, r);
}

bool contains(const abi::Rect32& outer, const abi::Rect32& inner) {
    return emptyRect(inner) || (outer.left <= inner.left && outer.top <= inner.top &&
                                outer.right >= inner.right && outer.bottom >= inner.bottom);
}

// Called before anything writes into the screen surface: while its pixels are lent to the
// backend, the writes go to the second buffer, brought up to date first.
void prepareScreenWrite() {
    NativeDraw& n = native();
    if (!n.screenLent) return;
    NativeSurface* screen = screenSurface();
    if (!screen) {
        takeBackLentFrame();
        return;
    }
    const size_t size = static_cast<size_t>(screen->pitch) * static_cast<size_t>(screen->height);
    if (!n.spare) {
        n.spare = allocatePixels(size);
        if (!n.spare) {
            // No second buffer: the backend copies what it shows, the screen is written in place.
            takeBackLentFrame();
            return;
        }
        n.spareIsLent = false;
    }
    abi::Rect32 sync =
        n.spareIsLent ? n.sinceSwitch : abi::Rect32{0, 0, screen->width, screen->height};
    if (!clipTo(*screen, sync) || contains(n.cover, sync)) sync = {0, 0, 0, 0};
    const int bytes = bytesPerPixel(screen->bpp);
    for (int row = sync.top; row < sync.bottom; ++row) {
        const size_t at =
            static_cast<size_t>(row) * screen->pitch + static_cast<size_t>(sync.left) * bytes;
        std::memcpy(n.spare.get() + at, screen->pixels.get() + at,
                    static_cast<size_t>(sync.right - sync.left) * bytes);
    }
    std::swap(screen->pixels, n.spare);
    n.spareIsLent = true;
    n.screenLent = false;
    n.sinceSwitch = {0, 0, 0, 0};
}

void markWholeScreen() {
    markScreen({0, 0, INT32_MAX, INT32_MAX});
}

// Makes the memory behind record at depth bpp; record gets its handle, pitch and full rectangle.
bool makeSurface(abi::DrawSurface* record, int bpp) {
    if (record->handle) freeSurface(record);
    const int width = record->width, height = record->height;
    if (!supportedDepth(bpp) || width <= 0 || height <= 0) return false;
    const int pitch = (width * bytesPerPixel(bpp) + 3) & ~3;
    const uint64_t size = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(height);
    if (size > kMaxSurfaceBytes) return false;
    auto surface = std::unique_ptr<NativeSurface>(new (std::nothrow) NativeSurface);
    if (!surface) return false;
    surface->pixels = allocatePixels(size);
    if (!surface->pixels) return false;
    surface->bpp = bpp;
    surface->width = width;
    surface->height = height;
    surface->pitch = pitch;
    touch(*surface);

    NativeDraw& n = native();
    size_t slot = 0;
    while (slot < n.surfaces.size() && n.surfaces[slot]) ++slot;
    if (slot == n.surfaces.size()) n.surfaces.emplace_back();
    n.surfaces[slot] = std::move(surface);
    record->handle = static_cast<uint32_t>(slot + 1);
    record->bitsPerPixel = static_cast<int16_t>(bpp);
    record->pitch = pitch;
    record->full = {0, 0, width, height};
    return true;
}

// The frame sized like the screen surface (or like s when there is none). Call with slotLock held.
void sizeFrame(int width, int height) {
    NativeDraw& n = native();
    if (n.frameWidth == width && n.frameHeight == height && !n.frame.empty()) return;
    n.frame.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    n.frameWidth = width;
    n.frameHeight = height;
    n.handTop = n.handLeft = 0;
    n.handBottom = height;
    n.handRight = width;
    markWholeScreen();
}

// Adds a part of the frame to the hand-off. Call with slotLock held.
void handPart(int left, int top, int right, int bottom) {
    NativeDraw& n = native();
    if (top >= bottom || left >= right) return;
    if (n.handTop >= n.handBottom) {
        n.handTop = top;
        n.handBottom = bottom;
        n.handLeft = left;
        n.handRight = right;
    } else {
        n.handTop = std::min(n.handTop, top);
        n.handBottom = std::max(n.handBottom, bottom);
        n.handLeft = std::min(n.handLeft, left);
        n.handRight = std::max(n.handRight, right);
    }
}

// Presents the frame's handed rows on the thread that owns the backend, or wakes that thread.
// Call without slotLock.
void present() {
    NativeDraw& n = native();
    platform::Backend* backend = host().backend;
    if (!backend) return;
    if (std::this_thread::get_id() != n.owner) {
        backend->wakeUp();
        return;
    }
    presentPendingFrame();
}

// Copies the rectangle r of s to (x, y) of the frame (sized like the screen surface).
void showRect(const NativeSurface& s, abi::Rect32 r, int x, int y) {
    NativeDraw& n = native();
    const NativeSurface* screen = screenSurface();
    const int width = screen ? screen->width : s.width, height = screen ? screen->height : s.height;
    std::unique_lock<std::mutex> lock(n.slotLock);
    n.presentDone.wait(lock, [&n] { return !n.presenting; });
    sizeFrame(width, height);
    // The frame no longer follows the screen surface alone: the next Flip takes all of it.
    markWholeScreen();
    if (!clipTo(s, r)) return;
    for (int row = r.top; row < r.bottom; ++row) {
        const int vy = y + row - r.top;
        if (vy < 0 || vy >= height) continue;
        const uint8_t* src = s.pixels.get() + static_cast<size_t>(row) * s.pitch;
        uint32_t* dst = n.frame.data() + static_cast<size_t>(vy) * width;
        for (int col = r.left; col < r.right; ++col) {
            const int vx = x + col - r.left;
            if (vx < 0 || vx >= width) continue;
            dst[vx] = toRgb(readPixel(src + col * bytesPerPixel(s.bpp), s.bpp), s.bpp);
        }
    }
    handPart(std::max(x, 0), std::max(y, 0), std::min(x + (r.right - r.left), width),
             std::min(y + (r.bottom - r.top), height));
}

// The rectangle r of the screen surface into the frame: a copy of each row at 32 bits (the
// frame's own layout), a widening at 24 and 16. Call with slotLock held.
void convertRect(const NativeSurface& s, const abi::Rect32& r) {
    NativeDraw& n = native();
    static const auto expand = [] {
        struct Tables {
            uint8_t five[32];
            uint8_t six[64];
        } t{};
        for (uint32_t i = 0; i < 32; ++i) t.five[i] = static_cast<uint8_t>(i * 255 / 31);
        for (uint32_t i = 0; i < 64; ++i) t.six[i] = static_cast<uint8_t>(i * 255 / 63);
        return t;
    }();
    const int bytes = bytesPerPixel(s.bpp);
    const int count = r.right - r.left;
    for (int y = r.top; y < r.bottom; ++y) {
        const uint8_t* src =
            s.pixels.get() + static_cast<size_t>(y) * s.pitch + static_cast<size_t>(r.left) * bytes;
        uint32_t* dst = n.frame.data() + static_cast<size_t>(y) * s.width + r.left;
        if (s.bpp == 32) {
            std::memcpy(dst, src, static_cast<size_t>(count) * 4);
        } else if (s.bpp == 24) {
            for (int x = 0; x < count; ++x, src += 3)
                dst[x] = static_cast<uint32_t>(src[0] | (src[1] << 8) | (src[2] << 16));
        } else {
            for (int x = 0; x < count; ++x, src += 2) {
                const uint32_t v = static_cast<uint32_t>(src[0] | (src[1] << 8));
                dst[x] = (static_cast<uint32_t>(expand.five[v >> 11]) << 16) |
                         (static_cast<uint32_t>(expand.six[(v >> 5) & 63]) << 8) |
                         expand.five[v & 31];
            }
        }
    }
}

bool showScreen() {
    NativeDraw& n = native();
    NativeSurface* screen = screenSurface();
    if (!screen) return false;
    platform::Backend* backend = host().backend;
    if (backend && screen->bpp == 32 && std::this_thread::get_id() == n.owner) {
        // On the thread that owns the backend a 32-bit screen is in the frame's own layout and
        // is presented as it is: no copy at all. The frame falls behind meanwhile.
        const abi::Rect32 d = n.damage;
        if (d.left >= d.right || d.top >= d.bottom) return true;  // nothing changed
        platform::FrameView view{reinterpret_cast<const uint32_t*>(screen->pixels.get()),
                                 screen->width, screen->height, screen->pitch / 4};
        view.changedTop = d.top;
        view.changedBottom = d.bottom;
        view.changedLeft = d.left;
        view.changedRight = d.right;
        n.damage = {0, 0, 0, 0};
        // Lent: until the screen is written again the backend may show these very pixels.
        view.lent = backend->keepsLentFrames();
        if (view.lent) {
            n.screenLent = true;
            n.backendHolds = true;
        } else {
            n.backendHolds = false;
        }
        {
            std::lock_guard<std::mutex> lock(n.slotLock);
            n.frameBehind = true;
        }
        backend->present(view);
        ++n.presented;
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(n.slotLock);
        // The owner is presenting from the frame: the damage waits for the next Flip.
        if (n.presenting) return true;
        if (n.frameBehind) {
            // What the owner presented straight from the screen goes into the frame first.
            markWholeScreen();
            n.frameBehind = false;
        }
        sizeFrame(screen->width, screen->height);
        const abi::Rect32 d = n.damage;
        if (d.left >= d.right || d.top >= d.bottom) return true;  // nothing changed
        convertRect(*screen, d);
        handPart(d.left, d.top, d.right, d.bottom);
        n.damage = {0, 0, 0, 0};
    }
    present();
    return true;
}

void copyKeyed(const NativeSurface& src, abi::Rect32 r, uint32_t key, NativeSurface& dst, int x,
               int y) {
    // Clip the source, then the destination, moving the source with it.
    const int shiftX = r.left, shiftY = r.top;
    if (!clipTo(src, r)) return;
    x += r.left - shiftX;
    y += r.top - shiftY;
    abi::Rect32 d{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    const abi::Rect32 before = d;
    if (!clipTo(dst, d)) return;
    r.left += d.left - before.left;
    r.top += d.top - before.top;
    const int bpp = src.bpp, bytes = bytesPerPixel(bpp);
    for (int row = 0; row < d.bottom - d.top; ++row) {
        const uint8_t* s = src.pixels.get() + static_cast<size_t>(r.top + row) * src.pitch +
                           static_cast<size_t>(r.left) * bytes;
        uint8_t* t = dst.pixels.get() + static_cast<size_t>(d.top + row) * dst.pitch +
                     static_cast<size_t>(d.left) * bytes;
        for (int col = 0; col < d.right - d.left; ++col, s += bytes, t += bytes)
            if (readPixel(s, bpp) != key) std::memcpy(t, s, bytes);
    }
}

uint32_t TOV_STDCALL nativeInit(abi::DrawInitRecord* record) {
    platform::Backend* backend = host().backend;
    if (!record || !backend) return 0;
    NativeDraw& n = native();
    n.started = true;
    n.owner = std::this_thread::get_id();
    n.depth = supportedDepth(record->bitCount) ? record->bitCount : 32;

    const uint32_t request = record->requestFlags;
    uint32_t modes = request & (abi::kDrawWindowAvailable | abi::kDrawFullScreenAvailable);
    if (modes == 0) modes = abi::kDrawWindowAvailable | abi::kDrawFullScreenAvailable;
    uint32_t depths = request & abi::kDrawDepthBits;
    if (depths == 0) depths = abi::kDrawDepthBits;
    bool full = (request & abi::kDrawFullScreenMode) != 0;
    if (full && !(modes & abi::kDrawFullScreenAvailable)) full = false;
    if (!full && !(modes & abi::kDrawWindowAvailable)) full = true;
    if (backend->fullScreen() != full && !backend->setFullScreen(full))
        full = backend->fullScreen();
    return modes | depths | (full ? abi::kDrawFullScreenMode : abi::kDrawWindowMode);
}

int32_t TOV_STDCALL nativeRelease() {
    NativeDraw& n = native();
    dropSpare();
    n.surfaces.clear();
    n.screen = 0;
    n.damage = {0, 0, 0, 0};
    n.started = false;
    std::lock_guard<std::mutex> lock(n.slotLock);
    n.frame.clear();
    n.frameBehind = false;
    n.frameWidth = n.frameHeight = 0;
    n.handTop = n.handBottom = n.handLeft = n.handRight = 0;
    return 1;
}

int32_t TOV_STDCALL nativeCreateData(abi::DrawSurface* surface) {
    if (!surface) return 0;
    return makeSurface(surface, surface->bitsPerPixel) ? 1 : 0;
}

int32_t TOV_STDCALL nativeReleaseData(abi::DrawSurface* surface) {
    if (surface) freeSurface(surface);
    return 0;
}

void* TOV_STDCALL nativeGetHDC(abi::DrawSurface*) {
    return nullptr;
}
int32_t TOV_STDCALL nativeReleaseHDC(abi::DrawSurface*, void*) {
    return 0;
}

int32_t TOV_STDCALL nativeBlt(abi::DrawSurface* destination, int32_t x, int32_t y,
                              abi::DrawSurface* source, abi::Rect32* sourceRect) {
    if (source == abi::backBufferSource()) {
        // The visible screen always shows the whole back buffer: the position is the offset of a
        // Windows menu bar inside the window, which this window does not have.
        return destination == nullptr && showScreen() ? 1 : 0;
    }
    const NativeSurface* src = surfaceOf(source);
    if (!src) return 0;
    const abi::Rect32 r = sourceRect ? *sourceRect : abi::Rect32{0, 0, src->width, src->height};
    if (!destination) {
        showRect(*src, r, x, y);
        present();
        return 1;
    }
    NativeSurface* dst = surfaceOf(destination);
    if (!dst || dst->bpp != src->bpp) return 0;
    if (isScreen(destination)) prepareScreenWrite();
    touch(*dst);
    if (isScreen(destination)) markScreen({x, y, x + (r.right - r.left), y + (r.bottom - r.top)});
    copyKeyed(*src, r, toPixel(source->colorKey, src->bpp), *dst, x, y);
    return 1;
}

int32_t TOV_STDCALL nativeFlip() {
    return showScreen() ? 1 : 0;
}

uint32_t lock(abi::DrawSurface* surface) {
    NativeSurface* s = surfaceOf(surface);
    const abi::Rect32* r = static_cast<const abi::Rect32*>(surface->data);
    surface->data = nullptr;
    if (!s) return 0;
    const int left = r ? r->left : 0, top = r ? r->top : 0;
    if (left < 0 || top < 0 || left >= s->width || top >= s->height) return 0;
    if (r && (r->right > s->width || r->bottom > s->height)) return 0;
    // What the holder of the lock writes is not seen: the whole area locked counts as changed.
    if (isScreen(surface)) prepareScreenWrite();
    touch(*s);
    if (isScreen(surface)) markScreen(r ? *r : abi::Rect32{0, 0, s->width, s->height});
    surface->data = s->pixels.get() + static_cast<size_t>(top) * s->pitch +
                    static_cast<size_t>(left) * bytesPerPixel(s->bpp);
    return 1;
}

uint32_t fill(abi::DrawSurface* surface) {
    NativeSurface* s = surfaceOf(surface);
    if (!s) return 0;
    abi::Rect32 r = surface->data ? *static_cast<const abi::Rect32*>(surface->data)
                                  : abi::Rect32{0, 0, s->width, s->height};
    if (!clipTo(*s, r)) return 1;
    if (isScreen(surface)) prepareScreenWrite();
    touch(*s);
    if (isScreen(surface)) markScreen(r);
    const uint32_t value = toPixel(surface->colorKey, s->bpp);
    const int bytes = bytesPerPixel(s->bpp);
    for (int row = r.top; row < r.bottom; ++row) {
        uint8_t* p = s->pixels.get() + static_cast<size_t>(row) * s->pitch +
                     static_cast<size_t>(r.left) * bytes;
        for (int col = r.left; col < r.right; ++col, p += bytes) writePixel(p, s->bpp, value);
    }
    return 1;
}

uint32_t pixelFormat(void* parameter) {
    abi::PixelFormatRecord* format = *static_cast<abi::PixelFormatRecord**>(parameter);
    if (!format) return 0;
    NativeDraw& n = native();
    const NativeSurface* screen =
        n.screen && n.screen <= n.surfaces.size() ? n.surfaces[n.screen - 1].get() : nullptr;
    const int bpp = screen ? screen->bpp : n.depth;
    *format = abi::PixelFormatRecord{};
    format->size = sizeof *format;
    format->flags = 0x40;  // the masks below are valid (RGB)
    format->bitCount = static_cast<uint32_t>(bpp);
    if (bpp == 16) {
        format->redMask = 0xF800;
        format->greenMask = 0x07E0;
        format->blueMask = 0x001F;
    } else {
        format->redMask = 0xFF0000;
        format->greenMask = 0x00FF00;
        format->blueMask = 0x0000FF;
    }
    return 1;
}

uint32_t setFullScreen(bool on) {
    platform::Backend* backend = host().backend;
    if (!backend) return 0;
    if (backend->fullScreen() == on) return 1;
    return backend->setFullScreen(on) ? 1 : 0;
}

uint32_t TOV_STDCALL nativeControl(void* parameter, uint32_t operation) {
    NativeDraw& n = native();
    auto* surface = static_cast<abi::DrawSurface*>(parameter);
    switch (operation) {
        case abi::kDrawOpRestore:
            // Memory surfaces are never lost: the display can always be restored, and contents
            // are always kept.
            return surface ? abi::kDrawContentsKept : 0x11;
        case abi::kDrawOpLock:
            return surface ? lock(surface) : 0;
        case abi::kDrawOpUnlock:
            return surface ? 1 : 0;
        case abi::kDrawOpFullScreen:
        case abi::kDrawOpReapplyFullScreen: {
            if (parameter) {
                const uint32_t flags = static_cast<abi::DrawModeRecord*>(parameter)->flags;
                if (flags & abi::kDrawDepth16)
                    n.depth = 16;
                else if (flags & abi::kDrawDepth24)
                    n.depth = 24;
                else if (flags & abi::kDrawDepth32)
                    n.depth = 32;
            }
            return setFullScreen(true);
        }
        case abi::kDrawOpWindow:
        case abi::kDrawOpReapplyWindow:
            return setFullScreen(false);
        case abi::kDrawOpCreateScreen:
            dropSpare();
            if (!surface || !makeSurface(surface, n.depth)) return 0;
            n.screen = surface->handle;
            markWholeScreen();
            return 1;
        case abi::kDrawOpUpload: {
            NativeSurface* s = surfaceOf(surface);
            if (!s || !surface->data) return 0;
            if (isScreen(surface)) prepareScreenWrite();
            touch(*s);
            if (isScreen(surface)) markWholeScreen();
            std::memcpy(s->pixels.get(), surface->data,
                        static_cast<size_t>(s->pitch) * static_cast<size_t>(s->height));
            return 1;
        }
        case abi::kDrawOpFill:
            return surface ? fill(surface) : 0;
        case abi::kDrawOpPixelFormat:
            return parameter ? pixelFormat(parameter) : 0;
        default:
            return 0;
    }
}

}  // namespace

void installNativeDrawSystem(DrawSystemEntry& entry) {
    clearDrawSystemEntry(entry);
    entry.Init_DrawSystem = nativeInit;
    entry.Release_DrawSystem = nativeRelease;
    entry.CreateData = nativeCreateData;
    entry.ReleaseData = nativeReleaseData;
    entry.GetHDC = nativeGetHDC;
    entry.ReleaseHDC = nativeReleaseHDC;
    entry.Blt = nativeBlt;
    entry.Flip = nativeFlip;
    entry.Control = nativeControl;
    entry.kind = ModuleKind::Native;
}

namespace {

// Presents the frame on the owner's thread: the handed rows, or all of it. The lock is not held
// while the backend works, so a Flip meanwhile is never kept waiting (see presenting).
bool presentFrame(bool whole) {
    NativeDraw& n = native();
    platform::Backend* backend = host().backend;
    if (!backend) return false;
    platform::FrameView view;
    {
        std::lock_guard<std::mutex> lock(n.slotLock);
        const NativeSurface* screen = screenSurface();
        if (whole && n.frameBehind && screen) {
            sizeFrame(screen->width, screen->height);
            convertRect(*screen, {0, 0, screen->width, screen->height});
            n.frameBehind = false;
        }
        if (n.frame.empty()) return false;
        if (!whole && n.handTop >= n.handBottom) return false;
        view = {n.frame.data(), n.frameWidth, n.frameHeight, n.frameWidth};
        if (!whole) {
            view.changedTop = n.handTop;
            view.changedBottom = n.handBottom;
            view.changedLeft = n.handLeft;
            view.changedRight = n.handRight;
        }
        n.handTop = n.handBottom = n.handLeft = n.handRight = 0;
        n.presenting = true;
    }
    backend->present(view);
    // A frame of its own shown: the backend took back what it was lent.
    n.backendHolds = false;
    n.screenLent = false;
    {
        std::lock_guard<std::mutex> lock(n.slotLock);
        n.presenting = false;
    }
    n.presentDone.notify_all();
    ++n.presented;
    return true;
}

}  // namespace

bool presentPendingFrame() {
    return presentFrame(false);
}

uint64_t nativeSurfaceVersion(const abi::DrawSurface& surface) {
    const NativeSurface* s = surfaceOf(&surface);
    return s ? s->version : 0;
}

int64_t nativeScreenPixelsChanged() {
    const abi::Rect32 d = native().damage;
    if (d.left >= d.right || d.top >= d.bottom) return 0;
    return int64_t{d.right - d.left} * (d.bottom - d.top);
}

bool nativeScreenLent(const abi::DrawSurface& surface) {
    return isScreen(&surface) && native().screenLent;
}

void nativeScreenCovers(const abi::DrawSurface& surface, const abi::Rect32& area) {
    if (isScreen(&surface)) native().cover = area;
}

uint64_t nativeFramesPresented() {
    return native().presented;
}

bool presentVisibleFrame() {
    return presentFrame(true);
}

}  // namespace tov
