// The platform interface: the only way the engine reaches the operating system, the window and
// devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tov::platform {

// ---------------------------------------------------------------------------------------------
// Clock and sleep.
//
// The clock is real by default. A virtual clock (headless, deterministic runs) starts at 0 and
// moves only through advanceVirtualClock and sleepMs, so a run gives the same figures every time.

uint32_t nowMs();
void sleepMs(uint32_t ms);
void useVirtualClock(bool on);
bool virtualClockActive();
void advanceVirtualClock(uint32_t ms);

// ---------------------------------------------------------------------------------------------
// Events: auto- or manual-reset, built on a mutex and a condition variable.
//
// stop() is the cooperative stop of a thread: it wakes every waiter now and makes every later
// wait return Stopped at once, so no thread ever has to be killed. set() on an event that is
// already signalled changes nothing (an auto-reset event then lets one waiter through, not two).
// Timeouts count real time, with the virtual clock too, since they wait for other threads.
// Safe to call from any thread.

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult { Signalled, Timeout, Stopped };

class Event {
  public:
    enum class Reset { Auto, Manual };
    Event(Reset reset, bool initiallySignalled, std::string name = {});
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    WaitResult wait(uint32_t timeoutMs = kInfinite);
    void stop();
    bool stopped() const;
    const std::string& name() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// ---------------------------------------------------------------------------------------------
// Dynamic libraries.

class Library {
  public:
    // Loads the shared library at path; null with a reason in error when it cannot be loaded.
    static std::unique_ptr<Library> open(const std::string& path, std::string* error = nullptr);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    // The address of an exported symbol, or null.
    void* symbol(const char* name) const;

  private:
    explicit Library(void* handle);
    void* handle_;
};

// ---------------------------------------------------------------------------------------------
// Text conversion between the games' code page 932 (Shift-JIS) and UTF-8.
//
// Bytes that do not convert are replaced (U+FFFD one way, "?" the other), never dropped silently
// and never a failure, so that a damaged name still shows as something.

std::string sjisToUtf8(std::string_view sjis);
std::string utf8ToSjis(std::string_view utf8);
// True when the text is valid UTF-8 (used to decide which spelling of a name to try first).
bool isValidUtf8(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Files and directories. Paths here are host paths (UTF-8, '/' separated) except where stated.

// Why a game path was refused or not found.
enum class PathError { None, NotFound, Outside, Invalid };

struct Resolved {
    std::string path;  // the host path when error is None
    PathError error = PathError::None;
};

// Resolves a name written by a game (Shift-JIS bytes, '\' or '/' separators, any ASCII case)
// below root, relative to the engine's current directory dir (itself a game path relative to root,
// may be empty). Each component is matched against the disk without regard to ASCII case, trying
// the raw bytes and their UTF-8 spelling. ".." components, absolute paths and drive letters are
// refused with Outside. With mustExist false the last component may be missing (for creating it);
// its spelling is then the UTF-8 form of the name.
// Details: "." and empty components are skipped; the second byte of a Shift-JIS character is never
// a separator (a valid UTF-8 name that only splits right byte by byte is tried that way second);
// the exact spelling wins over other case spellings; a UTF-8 name also finds a raw Shift-JIS name
// on disk; a symbolic link is followed only when its target stays inside root's real path (else
// Outside), and a link to nothing is NotFound (Outside when it would be created); a component
// holding ':' or a NUL byte is Invalid; a missing or non-directory root is NotFound. Listings
// are cached per directory and re-read when the directory changes. Thread-safe.
Resolved resolveGamePath(const std::string& root, std::string_view dir, std::string_view name,
                         bool mustExist = true);

// Joins a game directory name onto a game path with '\' (the engine's own spelling of paths).
std::string joinGamePath(std::string_view dir, std::string_view name);

// An open file. RAII: closing happens in the destructor.
class File {
  public:
    // Read: an existing file. Write: created or emptied. Append: created, writes go to the end.
    // ReadWrite: created when missing, never emptied.
    enum class Mode { Read, Write, Append, ReadWrite };
    // Regular: only regular files, what every game file must be (a FIFO or a device named like
    // one would otherwise block or never end). Streams: pipes and devices too, for the paths a
    // user gives on the command line. Opening never waits for the other end of a pipe.
    enum class Kinds { Regular, Streams };
    // Null when the file cannot be opened, is a directory or is of a kind not asked for.
    static std::unique_ptr<File> open(const std::string& hostPath, Mode mode,
                                      Kinds kinds = Kinds::Regular);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Bytes read or written; a short count means end of file or an error.
    size_t read(void* out, size_t size);
    size_t write(const void* data, size_t size);
    bool seek(uint64_t offset);
    uint64_t tell() const;
    // The file's size, or nullopt when it cannot be read.
    std::optional<uint64_t> size() const;
    // Flushes the file to the disk; true for files that have nothing to flush (pipes).
    bool flush();

  private:
    explicit File(int fd);
    int fd_;
};

// The last-write time of a file as a Windows FILETIME (100-ns intervals since 1601), the form
// the engine's index records store; nullopt when it cannot be read.
std::optional<uint64_t> fileWriteTime(const std::string& hostPath);
bool fileExists(const std::string& hostPath);
bool isDirectory(const std::string& hostPath);
// True for a directory whose entries this process may list and open.
bool isReadableDirectory(const std::string& hostPath);
// True when the directory exists and this process may create files in it.
bool isWritableDirectory(const std::string& hostPath);
// Creates one directory; true when it exists afterwards.
bool makeDirectory(const std::string& hostPath);
bool removeFile(const std::string& hostPath);
struct DirEntry {
    std::string name;  // the name as the disk spells it
    bool directory = false;
};
// The entries of a directory in a stable order (sorted by name), without "." and "..".
std::vector<DirEntry> listDirectory(const std::string& hostPath);
// Reads a whole file; nullopt when it cannot be opened or read, or when it holds more than
// maxSize bytes (by default the engine's 32-bit limit), so that no file makes an unbounded
// allocation.
inline constexpr uint64_t kReadFileLimit = 0xFFFFFFFFu;
std::optional<std::vector<uint8_t>> readFile(const std::string& hostPath,
                                             uint64_t maxSize = kReadFileLimit,
                                             File::Kinds kinds = File::Kinds::Regular);
// Replaces a file safely: writes a temporary file beside it, flushes it to disk and renames it
// over the target, so that a crash or a full disk never loses the previous content.
bool writeFileAtomic(const std::string& hostPath, const void* data, size_t size);
// The process's working directory at start (used once, as the default game directory).
std::string workingDirectory();

// ---------------------------------------------------------------------------------------------
// The environment of the user.

std::optional<std::string> environment(const char* name);
// $XDG_CONFIG_HOME/tov (or ~/.config/tov), created on demand.
std::string userConfigDirectory();
// $XDG_DATA_HOME/tov (or ~/.local/share/tov), created on demand: the player's saves of games
// whose own directory cannot be written.
std::string userDataDirectory();
// $XDG_RUNTIME_DIR (or /tmp/tov-UID, created with mode 0700 and used only when it is ours and
// no link; else the configuration directory), for locks.
std::string userRuntimeDirectory();

// A lock held for the life of the process: the single-instance rule. Null when another holder
// (another process, or another lock object of this one) holds the lock of the same name, or when
// the lock file cannot be made. Any bytes may make up the name; distinct names stay distinct.
class InstanceLock {
  public:
    static std::unique_ptr<InstanceLock> acquire(std::string_view name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

  private:
    explicit InstanceLock(int fd);
    int fd_;
};

// A small persistent key-value store per user (the stand-in for the registry): keys are
// "PATH\NAME" texts (Shift-JIS bytes allowed, ASCII case ignored as the registry does), values
// 32-bit words. Stored in userConfigDirectory()/registry.txt as "KEY=VALUE" lines, replaced
// atomically on every write; lines it cannot read are ignored and kept. Thread-safe.
std::optional<uint32_t> readSetting(std::string_view key);
bool writeSetting(std::string_view key, uint32_t value);
// Tests point the store at their own file; "" returns to the default file.
void setSettingsFile(const std::string& hostPath);

// ---------------------------------------------------------------------------------------------
// Message boxes. Texts are Shift-JIS. type is the Windows message-box style word
// (0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No, plus icon bits); the answer is the Windows
// result (1 OK, 2 Cancel, 6 Yes, 7 No).

inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerAbort = 3;
inline constexpr int kAnswerRetry = 4;
inline constexpr int kAnswerIgnore = 5;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;
// What messageBox returns when no box could be shown at all (the engine then takes the safe
// answer and reports the question elsewhere).
inline constexpr int kAnswerNotShown = 0;

// The answers of the buttons of a message-box type, left to right (types 0 to 5; any other
// value of the low four bits is an OK box).
std::vector<int> messageBoxButtons(uint32_t type);
// The default button's answer for a message-box type: the first button, or the one that the
// default-button bits (0x100, 0x200) select when the box has it.
int defaultAnswer(uint32_t type);
// "OK", "Cancel", "Yes"... for an answer; "?" for anything else.
const char* answerName(int answer);
// The answer that lets nothing happen by itself: Cancel where the box has it, else No, else the
// default answer. Taken when no box could be shown.
int safeAnswer(uint32_t type);

// ---------------------------------------------------------------------------------------------
// Modal dialogs, described as data: controls with the identifiers of the game's resources.
// A handler reacts to what the player does (the part a Windows dialog procedure plays); the
// backend shows the dialog and calls it. Texts are Shift-JIS.

struct DialogControl {
    enum class Kind { Label, Button, Edit, Check, Group };
    Kind kind = Kind::Label;
    int id = 0;        // 0 for labels and groups that nothing refers to
    std::string text;  // the label, the button's text, the edit field's content
    // An edit field takes at most this many bytes (longer input is cut before a half character).
    size_t maxBytes = 255;
    bool enabled = true;
    bool checked = false;
    bool defaultButton = false;  // Enter presses it
    // Where it goes, in dialog units of the resource (x, y, width, height).
    int x = 0, y = 0, width = 0, height = 0;

    // A control of a resource's layout.
    static DialogControl at(Kind kind, int id, std::string text, int x, int y, int width,
                            int height) {
        DialogControl c;
        c.kind = kind;
        c.id = id;
        c.text = std::move(text);
        c.x = x;
        c.y = y;
        c.width = width;
        c.height = height;
        return c;
    }
};

struct Dialog {
    std::string title;
    int width = 0, height = 0;  // dialog units
    std::vector<DialogControl> controls;
    // Above 0: the handler's tick runs at this period while the dialog is up.
    uint32_t timerMs = 0;
    // Set by end(); the dialog closes when it is not 0.
    int result = 0;

    DialogControl* control(int id);
    const DialogControl* control(int id) const;
    void end(int code) { result = code; }
    // Sets an edit's text cut to its limit; what a typing player leaves there.
    void setText(int id, std::string_view sjis);
};

// Result codes of a dialog (the buttons' identifiers of the resources).
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;
// runDialog's result when the dialog could not be shown at all.
inline constexpr int kDialogNotShown = -1;

class DialogHandler {
  public:
    virtual ~DialogHandler() = default;
    // An edit field's text was changed by the player (the new text is in the control).
    virtual void edited(Dialog& dialog, int id) {}
    // A button was pressed or a check box toggled (its checked state is already the new one).
    // By default OK and Cancel end the dialog with their identifier.
    virtual void clicked(Dialog& dialog, int id) {
        if (id == kDialogOk || id == kDialogCancel) dialog.end(id);
    }
    // The dialog's timer.
    virtual void ticked(Dialog& dialog) {}
};

// The longest prefix of a Shift-JIS text of at most limit bytes that ends on a whole character.
size_t cutSjis(std::string_view sjis, size_t limit);

// ---------------------------------------------------------------------------------------------
// The display backend: window, events, presentation, message boxes; later menus, dialogs, audio.

// A frame to present: 32-bit pixels 0x00RRGGBB, top row first.
struct FrameView {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // in pixels
    // The rows [changedTop, changedBottom) and in them the columns [changedLeft, changedRight)
    // are all that differ from the frame presented before, when that one had the same size; a
    // backend may then take only those. The default: all.
    int changedTop = 0;
    int changedBottom = INT32_MAX;
    int changedLeft = 0;
    int changedRight = INT32_MAX;
    // The pixels stay valid and unchanged until the next present or reclaimFrame, so a backend
    // that keepsLentFrames may show them as they are instead of taking a copy.
    bool lent = false;
};

struct WindowSetup {
    std::string title;  // Shift-JIS
    int clientWidth = 640;
    int clientHeight = 480;
    int x = 0, y = 0;  // desktop position of the client area
    bool fullScreen = false;
    bool resizable = true;
    bool integerScale = false;  // letterbox with whole-number scale factors only
};

enum class EventType {
    None,
    Quit,      // the window's close button or the system asks the program to end
    Activate,  // value 1 active, 0 inactive
    KeyDown,   // key: a key code below, repeat: auto-repeat
    KeyUp,
    MouseMove,  // x, y in client (game) coordinates
    MouseDown,  // button 1 left, 2 right, 3 middle
    MouseUp,
    MouseWheel,  // value: steps, positive away from the user
    Resize,      // the window's size changed (x, y = new size in window pixels)
    Menu,        // value: menu command identifier
    Expose,      // the picture must be shown again
};

// Key codes are the Windows virtual-key codes, so the engine's key tables stay as games know them.
namespace key {
inline constexpr int Back = 0x08, Tab = 0x09, Return = 0x0D, Shift = 0x10, Control = 0x11,
                     Alt = 0x12, Escape = 0x1B, Space = 0x20, PageUp = 0x21, PageDown = 0x22,
                     End = 0x23, Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28,
                     Insert = 0x2D, Delete = 0x2E, F1 = 0x70, F9 = 0x78, F10 = 0x79, F11 = 0x7A,
                     F12 = 0x7B;
// Letters and digits use their upper-case ASCII codes ('A'..'Z', '0'..'9').
}  // namespace key

struct WindowEvent {
    EventType type = EventType::None;
    int key = 0;
    bool repeat = false;
    int button = 0;
    int x = 0, y = 0;
    int value = 0;
    uint32_t modifiers = 0;  // bit 0 shift, bit 1 control, bit 2 alt
};

// Scripted answers for message boxes and dialogs in headless runs.
struct Answer {
    enum class Kind { Ok, Cancel, Yes, No, Text, Abort, Retry, Ignore, Click } kind = Kind::Ok;
    std::string text;  // for Text, Shift-JIS
    int id = 0;        // for Click: the control pressed
};

enum class BackendKind { Headless, Sdl };

// ---------------------------------------------------------------------------------------------
// Audio: the output device and the decoding of sound files.
//
// The engine mixes its sounds itself and hands the mix to the backend: 44.1 kHz, 16-bit,
// interleaved stereo frames.

inline constexpr int kAudioRate = 44100;
inline constexpr int kAudioChannels = 2;

// What an audio output plays. fill is called by one thread at a time: the device's own thread
// (SDL) or the caller of renderAudio (headless); the source locks what it shares with others.
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Writes frames stereo frames (2 × frames samples).
    virtual void fill(int16_t* samples, int frames) = 0;
};

// Where a decoder reads its bytes. Reads come from one thread at a time.
class MediaReader {
  public:
    virtual ~MediaReader() = default;
    // Bytes read into out (up to size); 0 at the end or on an error.
    virtual size_t read(uint8_t* out, size_t size) = 0;
    virtual bool seek(uint64_t offset) = 0;
    virtual uint64_t size() const = 0;
};

// A reader over bytes it owns.
std::unique_ptr<MediaReader> memoryReader(std::vector<uint8_t> bytes);
// A reader over length bytes of an open file from offset (the file is borrowed and must outlive
// the reader; nobody else moves it meanwhile), seen behind the bytes of prefix.
std::unique_ptr<MediaReader> fileReader(File& file, uint64_t offset, uint64_t length,
                                        std::vector<uint8_t> prefix = {});

// The container a sound's bytes are in: RIFF WAVE (PCM or ADPCM), ASF (WMA), MP3, Ogg; Any is
// found by probing (the sound track of a movie file).
enum class AudioContainer { Wave, Asf, Mp3, Ogg, Any };

// Decodes one sound as it plays, converted once to the output's rate and layout. The bytes must
// be of the container named: anything else fails to open. Streams with more than 8 channels or a
// rate outside 1 000 ... 384 000 Hz are refused.
class AudioDecoder {
  public:
    // Null with the reason in error when the bytes cannot be decoded.
    static std::unique_ptr<AudioDecoder> open(std::unique_ptr<MediaReader> reader,
                                              AudioContainer container, std::string* error);
    virtual ~AudioDecoder() = default;
    // Up to frames frames into out; fewer only at the end (0 once the end or a damaged spot is
    // reached).
    virtual int read(int16_t* out, int frames) = 0;
    // True once the last frame has been read (the decoder looks one packet ahead for this).
    virtual bool atEnd() const = 0;
    // Back to the first frame; false when the stream cannot be moved.
    virtual bool rewind() = 0;
};

// ---------------------------------------------------------------------------------------------
// The game menu as a model: the bar's items in order, pop-ups holding their own items. The core
// keeps the model and hands a copy to the backend whenever it changes.

struct MenuItem {
    uint32_t id = 0;   // command identifier; 0 for pop-ups and separators
    std::string text;  // Shift-JIS, as a Windows menu takes it: "&" marks a mnemonic ("&&" is a
                       // literal "&"), a tab starts the right-aligned shortcut text
    bool checked = false;
    bool greyed = false;  // shown grey and cannot be chosen
    bool separator = false;
    bool popup = false;
    std::vector<MenuItem> children;  // the items of a pop-up
};

// Where an item was drawn, in window pixels (the top left of the window is 0, 0).
struct MenuItemPlace {
    int x = 0, y = 0, width = 0, height = 0;
};

// A display backend. The engine holds exactly one; the main thread calls it.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual BackendKind kind() const = 0;

    // The desktop size of the primary screen.
    virtual void desktopSize(int* width, int* height) const = 0;

    virtual bool openWindow(const WindowSetup& setup) = 0;
    virtual void closeWindow() = 0;
    virtual bool windowOpen() const = 0;
    virtual void setTitle(std::string_view sjisTitle) = 0;
    virtual bool setFullScreen(bool on) = 0;
    virtual bool fullScreen() const = 0;
    // Resizes the client area of the game picture (not the letterbox).
    virtual void setClientSize(int width, int height) = 0;
    virtual void setCursorVisible(bool visible) = 0;

    // Takes the next event without waiting; false when there is none. Events that arrive while
    // a round of polling (calls until false) runs may come in the next round, so that a stream
    // of mouse moves cannot keep a poll loop from ending.
    virtual bool pollEvent(WindowEvent* out) = 0;
    // Waits up to timeoutMs for an event; false when none came.
    virtual bool waitEvent(WindowEvent* out, uint32_t timeoutMs) = 0;
    // Wakes a waitEvent from another thread.
    virtual void wakeUp() = 0;

    // Shows a frame, scaled to the window with the aspect ratio kept. A frame with no pixels,
    // a side <= 0 or a pitch below its width is ignored.
    virtual void present(const FrameView& frame) = 0;
    // Whether present keeps a lent frame (FrameView::lent) instead of copying it. Its lender then
    // calls reclaimFrame, or presents again, before it changes or frees those pixels.
    virtual bool keepsLentFrames() const { return false; }
    // Takes a copy of the lent frame kept from the last present, which is shown from then on.
    virtual void reclaimFrame() {}
    // Reads back what the window shows, at the game's client size (tests, screenshots). False
    // when no window is open.
    virtual bool readBack(std::vector<uint32_t>* pixels, int* width, int* height) = 0;

    // The window itself, letterbox included, in window pixels. These have working defaults so
    // that a backend without a letterbox (or a test's own backend) need not define them.
    // The size of the window; the client size where there is no letterbox.
    virtual void windowSize(int* width, int* height) const {
        if (width) *width = 0;
        if (height) *height = 0;
    }
    // Resizes the window as a drag of its border would; the game's client size stays.
    virtual void setWindowSize(int width, int height) {}
    // Moves the system pointer to a point of the game's client area (keyboard navigation).
    virtual void warpPointer(int x, int y) {}
    // Maps a point of the window to game client coordinates through the letterbox, clamped to
    // the picture; mouse events are mapped the same way. False when the point is outside it.
    virtual bool windowToClient(int wx, int wy, int* x, int* y) const {
        if (x) *x = wx;
        if (y) *y = wy;
        return true;
    }
    // Reads back the whole window, bars included, in window pixels; false where unsupported.
    virtual bool readWindow(std::vector<uint32_t>* pixels, int* width, int* height) {
        return false;
    }

    // Shows a message box and returns the answer (kAnswer*): one of the type's buttons, or
    // kAnswerNotShown when no box could be shown at all. Modal: returns when the box is closed.
    // Called on the thread that opened the window.
    virtual int messageBox(std::string_view sjisText, std::string_view sjisCaption,
                           uint32_t type) = 0;

    // Runs a modal dialog until its handler ends it, and returns dialog.result; Escape and the
    // window's close button press Cancel (2), Enter the default button. kDialogNotShown when the
    // backend cannot show dialogs (then the dialog and its handler are untouched). The headless
    // backend takes its scripted answers: a text fills the next enabled edit field, a click
    // presses a control, OK the default button (else 1), Cancel / No 2, Yes 1; when they run
    // out, Cancel.
    virtual int runDialog(Dialog& dialog, DialogHandler& handler) { return kDialogNotShown; }

    // The game menu. Called on the thread that opened the window; the defaults make a backend
    // without a menu (nothing is shown, the height is 0).
    //
    // setMenu replaces the whole bar (the backend keeps its own copy; an empty bar removes the
    // menu). A chosen item comes back from pollEvent/waitEvent as an EventType::Menu event with
    // the item's identifier; greyed items, pop-ups and separators are never chosen. Items nested
    // deeper than 16 pop-ups are not shown.
    // In window mode the bar is shown whenever there is a menu: it sits above the picture and
    // the window grows by its height, so the picture keeps its size; mouse positions stay
    // client coordinates of the picture. In full screen the bar is shown only while
    // setMenuBarVisible(true) holds (the core shows it while the pointer is in the top band) and
    // covers the top of the picture then. Mouse and key events that go to the menu (the pointer
    // over the bar, a menu open, the click that closes one) do not reach the game.
    virtual void setMenu(const std::vector<MenuItem>& bar) {}
    virtual void setMenuBarVisible(bool visible) {}
    // True when the bar is on screen now (by the rules above).
    virtual bool menuBarShown() const { return false; }
    // The height of the bar in client pixels of the picture at the window's present scale,
    // rounded up; in full screen the band at the top of the picture that the bar covers when it
    // shows (the pre-frame step's pointer band), which is 0 when a letterbox bar above the
    // picture is at least as tall as the menu bar. 0 when there is no menu.
    virtual int menuBarHeight() const { return 0; }
    // Where the first item with this text (Shift-JIS, as given to setMenu) was drawn in the last
    // frame shown: the bar's pop-up titles and top-level items, and the items of open pop-ups.
    // False when it is not on screen or the backend does not draw a menu. For tests and
    // automation.
    virtual bool menuItemPlace(std::string_view sjisText, MenuItemPlace* place) const {
        return false;
    }

    // Audio output: from now on the backend pulls the mix from source (which must outlive
    // closeAudio). SDL opens the audio device and fills from its thread; headless fills in
    // renderAudio on the virtual clock. False when there is no output.
    virtual bool openAudio(AudioSource* source) { return false; }
    virtual void closeAudio() {}

    // Later additions keep to the same shape (the headless backend answers or records, the SDL
    // backend shows):
    // - Fonts and glyphs: face look-up by name through fontconfig, FreeType faces with the
    //   Windows cell metrics, 65-level grey glyph bitmaps; not tied to a backend.
};

struct HeadlessOptions {
    int desktopWidth = 1920;
    int desktopHeight = 1080;
    int menuBarHeight = 20;       // what menuBarHeight() reports while there is a menu
    std::vector<Answer> answers;  // taken in order; once used up every box takes its first button
    bool recordAudio = false;     // keep the mix for recordedAudio (else it is mixed and dropped)
    // Every message box and dialog fails to show, as on a display that cannot draw them (tests
    // of the safe answer).
    bool boxesFail = false;
    // Frames lent by their producer are shown as they are (see FrameView::lent); false: every
    // frame is copied, as a window's upload does (tests of both).
    bool keepLentFrames = true;
};

std::unique_ptr<Backend> createHeadlessBackend(const HeadlessOptions& options = {});
// Null when the SDL backend is not built or no display can be opened (error says why). SDL's
// stand-in drivers that show nothing ("offscreen", "dummy") are taken only when SDL_VIDEODRIVER
// names them.
std::unique_ptr<Backend> createSdlBackend(std::string* error = nullptr);
// True when this build has the SDL backend (built with TOV_SDL on).
bool sdlBackendBuilt();

// Headless-only controls for tests and the headless runner. They do nothing on other backends.
// Mixes the open audio source up to the time untilMs of the clock (nowMs), counted from when the
// audio was opened at 44 100 frames per second; nothing when that point was mixed already.
void renderAudio(Backend& backend, uint32_t untilMs);
// The frames mixed so far when recordAudio was set (interleaved stereo), and how many.
std::vector<int16_t> recordedAudio(const Backend& backend);
uint64_t audioFramesRendered(const Backend& backend);
void injectEvent(Backend& backend, const WindowEvent& event);
// What the message boxes shown so far said, in order (caption + "\n" + text, as UTF-8; a dialog
// as "dialog\n" + its title); empty on other backends.
std::vector<std::string> shownMessages(const Backend& backend);
// The menu bar last given to setMenu, and the visibility last given to setMenuBarVisible (false
// until then); empty and false on other backends.
std::vector<MenuItem> menuModel(const Backend& backend);
bool menuBarVisibleFlag(const Backend& backend);
// How many times setMenu was called (a test sees whether the core handed over a change).
int menuUpdates(const Backend& backend);
// Chooses a command item as a player would: queues its EventType::Menu event when the bar is
// shown and the item exists (at any depth) and is not greyed; false, and nothing queued,
// otherwise (also on other backends).
bool chooseMenuItem(Backend& backend, uint32_t id);

}  // namespace tov::platform

#include "platform/fonts.h"
#include "platform/movie.h"
