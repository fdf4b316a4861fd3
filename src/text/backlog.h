// The backlog: the ring of revealed message lines and voice marks, its page layout, and the port
// through which a marked voice is played again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tov {

struct TextWindow;

inline constexpr uint32_t kBacklogCapacity = 0x20000;
// A page shows 14 records; a page step goes 13 back, so the newest line of the last page stays.
inline constexpr int kBacklogPageLines = 14;
inline constexpr int kBacklogPageBack = 13;
inline constexpr size_t kBacklogVoiceField = 64;

// The bytes that structure the ring.
namespace backlog_byte {
inline constexpr uint8_t End = 0x00;     // ends every record
inline constexpr uint8_t Voice = 0x09;   // starts a voice record
inline constexpr uint8_t Newest = 0x0A;  // after the newest data, and before the oldest
inline constexpr uint8_t Wrap = 0x0D;    // where the data written before the last wrap ends
}  // namespace backlog_byte

// Plays a voice of the backlog again (the sound subsystem implements it).
struct VoiceReplayPort {
    virtual ~VoiceReplayPort() = default;
    // Loads the voice file as a voice request and plays it on the voice slot at volume (0..1).
    virtual void playVoice(std::string_view name, float volume) = 0;
    // Stops the voice slot.
    virtual void stopVoice() = 0;
};

// Reports once that voices cannot be heard in this build.
VoiceReplayPort& nullVoiceReplay();

// The ring. Text records are Shift-JIS lines ending in 0x00; a voice record is 0x09, 32 + the
// name's length, the name and 0x00, and belongs to the text record after it.
struct Backlog {
    // (Re)allocates capacity + 1 bytes (the last stays 0) and clears; 0 with fatalError 1 when
    // memory runs out. Capacities below 16 bytes are raised to 16.
    int init(uint32_t capacity = kBacklogCapacity);
    void release();
    // All zero but a 0x0A at the start; the write position is the start.
    void clear();
    void clearVoices();

    // Appends to the open line (or opens one). A single zero byte ("", 1) ends the line and
    // leaves an empty open line after it. A text that cannot fit the ring at all keeps its
    // first capacity - 3 bytes, cut before a half character.
    void appendText(const char* text, size_t length);
    // Appends the text and ends the line.
    void appendLine(const char* text, size_t length);
    // A voice record in place of the open line; names longer than 63 bytes are cut (before a
    // half character).
    void addVoice(std::string_view name);

    // The start of the record count + scroll records back from the newest; scroll is reduced by
    // the records that could not be gone back (so scrolling stops at the oldest data).
    uint32_t findLineBack(int32_t count, int32_t* scroll) const;

    const uint8_t* data() const { return buffer.get(); }
    bool ready() const { return buffer != nullptr; }

    uint32_t capacity = 0;
    std::unique_ptr<uint8_t[]> buffer;
    uint32_t write = 0;  // offset of the write position
    // The voices of the records of the page laid out last (an empty field: no voice).
    char voices[kBacklogPageLines][kBacklogVoiceField] = {};

  private:
    // Makes room for a write of need bytes; carry says whether an open line may move along.
    void makeRoom(size_t need, bool carry, size_t length);
    void clearBehind(uint32_t marker);
};

// Lays a page of 14 records from scroll records back into the window (whose text it replaces)
// and records their voices; the window takes the font flags of message when there is one.
// 1, or 0 when the window's buffer cannot be had. scroll may be reduced as in findLineBack.
int RenderBacklogPage(Backlog& backlog, TextWindow& window, const TextWindow* message,
                      int32_t* scroll);

// Writes the whole ring to the debug log (F9); 1, or 0 when the log cannot be written.
int DumpBacklog(const Backlog& backlog);

}  // namespace tov
