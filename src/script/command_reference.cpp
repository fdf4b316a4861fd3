// The built-in commands as authors use them, and the Markdown page made from them.
#include "script/command_reference.h"
#include "base/name_table.h"

#include <cctype>

namespace tov {

namespace {

// Holds one fixed table of the script commands, a row giving a name, its least and greatest
// argument count, an argument list, a summary and an example, and serves it in three forms: the
// whole table, one row found by name, and a Markdown page. The page builder walks the table twice,
// first for an index whose entries link down, then for a section per command, and words the counts
// through one shared helper so both places agree. The table is constant and nothing here keeps
// other state, so the functions can be called in any order. kAny, short to keep the rows readable,
// stands for no upper limit.
constexpr int kAny = kAnyArgumentCount;

// clang-format off
const CommandReference kReference[] = {
    {"Null", 0, 0, "", "Does nothing. The frame ends after it.", "#Null"},
    {"Start", 0, 0, "", "Marks where a script starts to run. The text before it holds the script's defines and macros.", "#Define(HERO,\"太郎\")\n#Start"},
    {"End", 0, 0, "", "Ends the running macro or script; the one that called it goes on.", "#End"},
    {"Lock", 0, 0, "", "Runs everything up to the next Unlock within one frame; waits end at once.", "#Lock\n#SetSprPos(bg,0,0)\n#Unlock"},
    {"Unlock", 0, 0, "", "Ends Lock and drops the clicks and Enter presses of the frame.", "#Unlock"},
    {"Click", 0, 0, "", "Waits for a left or right click (skip mode does not wait).", "#Click"},
    {"Text", 0, 0, "", "Shows the message text that follows. Text that is not a command is shown the same way, so the command itself is rarely written.", "#Textこんにちは。"},
    {"Return", 0, 0, "", "Ends a line of message text; when the page is full it waits for a click first.", "こんにちは。#Return"},
    {"Page", 0, 0, "", "Waits for a click with the page mark shown, then clears the message window.", "またね。#Page"},
    {"Hit", 0, 0, "", "Waits for a click with the hit mark shown; the text stays.", "……#Hit"},
    {"Wait", 0, 0, "", "Like Page, but skip mode and auto mode do not end it: only a click does.", "#Wait"},
    {"Time", 1, 1, "frames", "Waits the number of frames (60 to a second); a left click ends the wait early, and skip mode does not wait.", "#Time(60)"},
    {"SkipOn", 0, 0, "", "Switches skip mode on.", "#SkipOn"},
    {"SkipOff", 0, 0, "", "Switches skip mode off (auto mode is left as it is).", "#SkipOff"},
    {"AutoOn", 0, 0, "", "Switches auto mode on: pages turn by themselves after a delay.", "#AutoOn"},
    {"AutoOff", 0, 0, "", "Switches auto mode off (skip mode is left as it is).", "#AutoOff"},
    {"SetNumber", 1, kAny, "assignment, ...", "Evaluates each assignment in turn, creating the normal variables it names.", "#SetNumber(a=1,b=a+1,name=\"花子\")"},
    {"Number", 1, kAny, "expression, ...", "Evaluates each expression for its side effects; creates no variable.", "#Number(++count)"},
    {"IfNumber", 2, kAny, "statement, condition, ...", "Evaluates the statement when every condition is a non-zero number.", "#IfNumber(flag=1,count>3,money>=100)"},
    {"RandomNumber", 2, 2, "variable, range", "Gives an existing variable a random number from 0 to range - 1.", "#RandomNumber(dice,6)"},
    {"SetSysNumber", 1, kAny, "assignment, ...", "Like SetNumber for system variables (kept in the system data file), but a variable only gets its first value: later calls leave it.", "#SetSysNumber(cleared=0)"},
    {"SetMacroNumber", 1, kAny, "assignment, ...", "Like SetSysNumber for variables local to the running macro; outside a macro it does nothing.", "#SetMacroNumber(n=0)"},
    {"SetSymbol", 2, kAny, "variable, format, value, ...", "Builds a text in an existing variable from a format whose % pieces take the values in turn.", "#SetSymbol(title,\"第%d話\",chapter)"},
    {"GetStrLen", 2, 2, "text variable, variable", "Stores the length in bytes of a text variable's text.", "#GetStrLen(name,length)"},
    {"SceneName", 1, 1, "scene", "Starts a scene: Jump and IfJump find it by this name, and read-skip remembers how far it was read.", "#SceneName(morning)"},
    {"IfJump", 1, kAny, "target, condition, ...", "Jumps as Jump does when every condition is a non-zero number; without a condition it warns and jumps.", "#IfJump(goodend,love>=10)"},
    {"Jump", 1, 1, "target", "Goes to a scene of the running script, or else runs the script file of that name. NULL does nothing.", "#Jump(morning)"},
    {"RandomJump", 2, 33, "history variable, target, ...", "Jumps to one of up to 32 targets at random, never twice until all have been taken (the variable remembers them).", "#RandomJump(seen,talk1,talk2,talk3)"},
    {"NoSaveOn", 0, 0, "", "Kept for old scripts; does nothing.", "#NoSaveOn"},
    {"NoSaveOff", 0, 0, "", "Kept for old scripts; does nothing.", "#NoSaveOff"},
    {"SetSprite", 5, 12, "name, parent, layer options, x, y, source, rectangle, sprite options, load options", "Creates a sprite under its parent (empty: the root) at x, y, showing a picture, a colour or a text; a GROUP sprite takes only the first five arguments. DISPON shows it at once.", "#SetSprite(bg,,FORWORD,0,0,bg.bmp,Default,DISPON)"},
    {"SetSprAnm", 3, kAny, "sprite, options, sequence count, frames ...", "Gives a sprite a frame animation: per sequence a frame count, per frame a duration, hot spot, rectangle and frame kind.", "#SetSprAnm(eye,ANMON,1,2,30,0,0,0,0,32,32,NEXTANM,0,15,0,0,32,0,64,32,NEXTANM,0)"},
    {"SetSprMsg", 5, 12, "sprite, x, y, font face, size, width, height, keywords, text colour, shadow colour, frame colour, line height", "Makes a sprite's window the message window, with its font and layout.", "#SetSprMsg(window,16,16,\"ＭＳ ゴシック\",24,600,120)"},
    {"SetSprMtn", 2, kAny, "sprite, kind and options, arguments of the kind ...", "Appends a motion (move, fade, rotation, a pseudo-3D turn or move, and more) to a sprite's motion list.", "#SetSprMtn(mika,STRAIGHT,0,0,0,200,0,30)"},
    {"SetSprMsk", 3, 6, "sprite, rectangle, mask source", "Attaches a mask picture to a sprite's image.", "#SetSprMsk(bg,Default,mask.bmp)"},
    {"SpriteSwitch", 2, kAny, "sprite, options, ...", "Changes the state of sprites, given as pairs of a name and its options (DISPON, DISPOFF and more).", "#SpriteSwitch(mika,DISPON,sora,DISPOFF)"},
    {"ReLoadSprite", 2, 3, "sprite, source, load options", "Loads a new picture (or text) into an existing sprite.", "#ReLoadSprite(mika,mika_smile.bmp)"},
    {"SetSprPos", 3, 3, "sprite, x, y", "Moves a sprite.", "#SetSprPos(mika,200,80)"},
    {"ClearSprite", 1, 2, "sprite, colour", "Fills a sprite's rectangle with a colour (default: its colour key).", "#ClearSprite(canvas,0x000000)"},
    {"SetSprTrance", 2, 2, "sprite, level", "Sets a sprite's translucency, 0 (invisible) to 256 (opaque).", "#SetSprTrance(mika,128)"},
    {"SetSprRect", 2, 7, "sprite, rectangle, source, load options", "Chooses the part of the picture a sprite shows (Default keeps it, MSGSIZE takes a text window's size); with a source the picture is reloaded first.", "#SetSprRect(face,0,0,96,96)"},
    {"GetSprPos", 4, 4, "sprite, mode, variable x, variable y", "Stores a sprite's position (CLIENT: relative to its parent; MSGNEXT: where the next character goes) in two variables (NULL skips one).", "#GetSprPos(mika,CLIENT,mx,my)"},
    {"GetOnSpriteName", 3, 3, "variable, x, y", "Stores the name of the sprite shown at x, y (NULL when none).", "#GetOnSpriteName(hit,mouseX,mouseY)"},
    {"SetSprColor", 3, 4, "sprite, OVER or LIGHT or COLOR, colour, level", "Tints a sprite with a colour at a level (default 256).", "#SetSprColor(bg,COLOR,0x804020,128)"},
    {"SetSprReRect", 2, 6, "sprite, rectangle, load options", "Sets the rectangle a stretched sprite is drawn into (Default restores its mode).", "#SetSprReRect(bg,0,0,1280,960)"},
    {"SetSprTileRect", 2, 5, "sprite, rectangle", "Sets the area a TILE sprite is tiled over (Default: its own rectangle).", "#SetSprTileRect(floor,0,0,640,480)"},
    {"ReRectDraw", 3, 10, "destination, rectangle, source, rectangle", "Draws a stretched copy of a sprite's image (or WindowScreen, the whole screen) into another sprite.", "#ReRectDraw(thumb,Default,WindowScreen)"},
    {"ClearScreen", 1, 2, "sprite, colour", "Fills a sprite's whole image with a colour (default: its colour key).", "#ClearScreen(canvas)"},
    {"SwapScreen", 2, 2, "sprite, sprite", "Exchanges the images of two sprites.", "#SwapScreen(page1,page2)"},
    {"SetEffectReady", 1, 1, "sprite", "Freezes what a sprite shows, so that the changes that follow appear with the next Effect.", "#SetEffectReady(root)"},
    {"Effect", 1, kAny, "sprite, effect name, Default or numbers, NOWAIT, NOLOCK", "Runs a screen transition from the frozen picture to the new one.", "#Effect(root,WipeRight,30)"},
    {"SetMsgHit", 1, 2, "sprite, option", "Chooses the sprite shown as the hit (line) mark.", "#SetMsgHit(hitmark)"},
    {"SetMsgPage", 1, 2, "sprite, option", "Chooses the sprite shown as the page mark.", "#SetMsgPage(pagemark)"},
    {"SetSprText", 5, 12, "sprite, x, y, font face, size, width, height, keywords, text colour, shadow colour, frame colour, line height", "Gives a sprite a text window of its own (names, menus), laid out like the message window.", "#SetSprText(namebox,8,4,\"ＭＳ ゴシック\",20,200,28)"},
    {"SetSprTextFontFlag", 2, 2, "sprite, keywords", "Replaces the font keywords (shadow, frame, anti-aliasing) of a sprite's text window.", "#SetSprTextFontFlag(namebox,SHADOW)"},
    {"SprWriteText", 2, 2, "sprite, text", "Writes a text into a sprite's text window at once.", "#SprWriteText(namebox,\"美香\")"},
    {"ClearMessage", 0, 0, "", "Empties the message window.", "#ClearMessage"},
    {"Sound", 1, kAny, "file, options", "Plays a sound in a free channel of group 0, or as the voice.", "#Sound(door.wav)"},
    {"StopSound", 0, kAny, "options", "Stops sounds.", "#StopSound"},
    {"SetSoundInit", 1, 1, "channels", "Creates the sound channels (1 to 63).", "#SetSoundInit(8)"},
    {"SetSoundChGr", 2, 2, "channel, group", "Puts a channel into a group (0 to 15).", "#SetSoundChGr(1,2)"},
    {"SoundCh", 2, kAny, "channel, file, options", "Plays a sound in the given channel.", "#SoundCh(1,rain.wav,LOOP)"},
    {"SoundGr", 2, kAny, "group, file, options", "Plays a sound in a channel of the group.", "#SoundGr(2,step.wav)"},
    {"PlayCh", 1, 1, "channel", "Plays again what a channel holds (-1: the voice).", "#PlayCh(1)"},
    {"SetSndVolCh", 2, 2, "channel, volume", "Sets a channel's volume.", "#SetSndVolCh(1,0.5)"},
    {"SetSndVolGr", 2, 2, "group, volume", "Sets the volume of every channel of a group.", "#SetSndVolGr(2,0.8)"},
    {"WaitSound", 1, kAny, "options", "Waits until the named sounds have ended.", "#WaitSound(VOICE)"},
    {"Music", 1, 2, "file, parameter", "Plays music (NULL stops it); a text variable may give the file name.", "#Music(theme.ogg)"},
    {"StopMusic", 0, 1, "slot", "Stops the music (no argument or -1: all of it).", "#StopMusic"},
    {"FadeOutMusic", 1, 2, "delay, duration", "Fades the music out after a delay, over a duration in frames (default 180).", "#FadeOutMusic(0,120)"},
    {"GetPlayMusicInfo", 2, 2, "name variable, parameter variable", "Stores the name (NULL when none) and play parameter of the music playing.", "#GetPlayMusicInfo(bgm,param)"},
    {"RunAction", 1, kAny, "action, ...", "Runs the named actions now, in order.", "#RunAction(openmenu)"},
    {"DelRunAction", 1, kAny, "action, ...", "Empties the named actions.", "#DelRunAction(openmenu)"},
    {"SetAction", 3, kAny, "trigger, trigger keywords, object, action, ...", "Creates a trigger (a click on a sprite, a key, a variable's change and more) that runs the named actions.", "#SetAction(clickstart,SPRCLICK,startbutton,gostart)"},
    {"DelAction", 2, 3, "trigger, trigger keywords, object", "Removes a trigger.", "#DelAction(clickstart,SPRCLICK,startbutton)"},
    {"SetRunAction", 1, kAny, "action, step keywords and arguments ...", "Defines an action as a list of steps.", "#SetRunAction(gostart,SPRON,menu)"},
    {"ActionWait", 0, 1, "SELECTOFF", "Holds the script until an action releases it (choices, menus).", "#ActionWait"},
    {"SetCursol", 1, 3, "sprite, hot spot x, hot spot y", "Uses a sprite as the mouse pointer (NULL: the normal pointer again).", "#SetCursol(pointer,4,4)"},
    {"UnRag", 3, 3, "variable x, variable y, sprite", "Maps a screen point held by two variables into a rotated sprite's own frame.", "#UnRag(px,py,dial)"},
    {"SetSprF3D", 2, kAny, "sprite, pseudo-3D options, numbers ...", "Attaches or changes a sprite's pseudo-3D transform.", "#SetSprF3D(card,SCALE,1,1,1,0,0,0)"},
    {"ScriptEnd", 0, 0, "", "Ends the game.", "#ScriptEnd"},
    {"ScriptReset", 0, 0, "", "Returns to the title: the start script runs again.", "#ScriptReset"},
    {"BackLog", 1, kAny, "RESET, or sprites and rectangles", "Opens the backlog view of the text read so far (RESET forgets it).", "#BackLog(RESET)"},
    {"SetBackLog", 2, 2, "SOUND, file", "Adds a voice to the backlog entry being written.", "#SetBackLog(SOUND,v001.wav)"},
    {"MakeSave", 0, 0, "", "Remembers this point of the script as the one a save returns to.", "#MakeSave"},
    {"Save", 1, kAny, "slot, items ...", "Writes the save file of a slot, with the items shown in the save menu.", "#Save(1)"},
    {"Load", 1, 1, "slot", "Loads the save file of a slot.", "#Load(1)"},
    {"CheckSaveData", 1, kAny, "slot, items ...", "Reads a slot's save information into variables and sprites (for a save menu).", "#CheckSaveData(1)"},
    {"ReSetSaveData", 1, kAny, "slot, items ...", "Rewrites the information of an existing save.", "#ReSetSaveData(1)"},
    {"LockSelect", 0, 0, "", "Locks the choices until UnlockSelect.", "#LockSelect"},
    {"UnlockSelect", 0, 0, "", "Ends LockSelect.", "#UnlockSelect"},
    {"MessageBox", 1, 2, "text, caption", "Shows a message box (a text variable may give the text).", "#MessageBox(\"セーブしました\",確認)"},
    {"GetStringMessage", 3, 3, "STRING or NUMBER or FLOAT, prompt, variable", "Asks the player for a text or a number and stores it in an existing variable.", "#GetStringMessage(STRING,\"名前を入力してください\",heroname)"},
    {"GetYesNoMessage", 4, 4, "kind, text, caption, variable", "Asks a yes/no question; the existing variable gets 1 for yes, 0 for no.", "#GetYesNoMessage(YESNO,\"終了しますか？\",確認,answer)"},
    {"SetOnListStr", 3, kAny, "variable, index, item, ...", "Gives an existing variable the item at the index (from 0).", "#SetOnListStr(day,weekday,月,火,水,木,金,土,日)"},
    {"SetOnCalListNumber", 3, kAny, "variable, placeholder, template, item, ...", "Evaluates a template once per item, with the placeholder standing for the item, and stores the result.", "#SetOnCalListNumber(total,X,total+X,1,2,3)"},
    {"String", 1, 1, "variable", "Shows a variable's value as message text.", "所持金は#String(money)円です。"},
    {"Macro", 1, 1, "name", "Starts a macro: the text up to EndMacro runs wherever #name is written, with its arguments as 引数１, 引数２ ...", "#Macro(Speaker)\n#SprWriteText(namebox,引数１)\n#EndMacro"},
    {"EndMacro", 0, 0, "", "Ends a macro.", "#EndMacro"},
    {"Define", 2, 2, "name, value", "Replaces every later occurrence of the name by the value before the script runs.", "#Define(HERO,\"太郎\")"},
    {"ApearMenu", 1, 1, "AUTOSETTING or HERONAME", "Opens the auto-mode settings or the hero-name dialog.", "#ApearMenu(AUTOSETTING)"},
    {"Movie", 1, 1, "file", "Plays a movie.", "#Movie(op.mpg)"},
    {"SetMaskSelectSprite", 2, 2, "sprite, variable", "Makes a sprite's mask select by its levels; the variable reports what the pointer does on it.", "#SetMaskSelectSprite(map,mapchoice)"},
    {"ClearInterseptMacro", 0, 0, "", "Drops the intercept macros waiting to run and a pending load.", "#ClearInterseptMacro"},
};
// clang-format on

std::string countText(const CommandReference& c) {
    // Looks at the maximum alone, since a command that takes nothing has 0 for both counts in the
    // table. Without this test such a row, Null for example, would reach the equal-counts case
    // below and print "0" where the page says "none".
    if (c.maxArguments == 0) return "none";
    // The marker has to be caught before the two cases below, or its raw value would be printed as
    // if it were a real limit. SetNumber (1, kAny) gives "1 or more"; StopSound (0, kAny) gives "0
    // or more", which tells the reader that the whole block is optional.
    if (c.maxArguments == kAny) return std::to_string(c.minArguments) + " or more";
    // A fixed count is printed once: Time has 1 and 1 and gives "1", not "1 to 1".
    if (c.minArguments == c.maxArguments) return std::to_string(c.minArguments);
    // The counts are of single arguments, not of the items named in the row's argument list, so
    // the two can differ. SetSprite names nine items but gives "5 to 12": a rectangle written as
    // four numbers takes four arguments, so 5 + 1 + 4 + 1 + 1 = 12. Keep this in mind when
    // changing a row that has a rectangle. RandomJump's "2 to 33" is the history variable plus 1
    // to 32 targets.
    return std::to_string(c.minArguments) + " to " + std::to_string(c.maxArguments);
}

}  // namespace

// The way for other source files to walk the rows, as the array itself has internal linkage. The
// span is a view and owns nothing; the array lives as long as the program, so a caller may keep
// the span or pointers into it. Rows come in the order they are written in, which is also the
// order of the Markdown page.
std::span<const CommandReference> commandReference() {
    // The span takes its length from the array's type, so a row added to the table is included
    // without a count to update here.
    return kReference;
}

// Looks a command up by its bare name: the rows hold no leading '#', so a caller strips it first,
// and "Time" finds a row where "#Time" does not. The result points into the table itself, so it
// stays valid for the whole run and must not be freed. Letter case does not matter, in line with
// what the page tells authors.
const CommandReference* findCommandReference(std::string_view name) {
    // A plain scan from the top, as the rows are grouped by subject and not sorted, which rules
    // out a binary search unless the table is reordered. The first match wins, so a second row
    // with the same name would still appear on the page but could not be found here.
    for (const CommandReference& c : kReference)
        if (equalsNoCase(c.name, name)) return &c;
    // Reached for an unknown name and for an empty one, since no row has an empty name. Callers
    // have to test for null before reading the counts.
    return nullptr;
}

// Builds the whole page in memory and returns it; writing it to a file is left to the caller.
// Nothing but the table and the fixed text below goes into it, no time or path, so an unchanged
// table gives the same page again and a stored copy can be compared with it as text.
std::string commandReferenceMarkdown() {
    // The adjacent literals join into one string that ends with the index table's heading row and
    // its separator. The rows of the next loop must follow directly, since a blank line after the
    // separator would end the Markdown table. The heading has three columns, so a column added
    // here needs a matching cell in that loop. The rules for authors in this text are fixed
    // wording, not derived from the table, and have to be edited by hand when the syntax changes.
    std::string out =
        "# Script commands\n\n"
        "Generated from the engine's command table (`src/script/command_reference.cpp`); a test\n"
        "fails when the two differ. Regenerate with\n"
        "`TOV_REGENERATE_DOCS=1 build/tests/test_script --gtest_filter='CommandReference*'`.\n\n"
        "A command is `#` and its name, and most take an argument block in parentheses right\n"
        "after the name. Arguments are separated by `,` (or `:`, `;`, a line break); text in\n"
        "double quotes may hold those. Names of commands compare without regard to case. Text\n"
        "that is not a command is message text. `tov --check GAME_DIR` checks a game's scripts\n"
        "against this list.\n\n"
        "| Command | Arguments | Count |\n|---|---|---|\n";
    // First pass: one index line per command. The index has to be complete before the first
    // section starts, which is why the sections get a loop of their own.
    for (const CommandReference& c : kReference) {
        // A copy, because the link target needs lower case while the visible name keeps the
        // spelling of the table.
        std::string anchor = c.name;
        // Markdown renderers that give headings ids commonly make them from the heading text in
        // lower case, so "SetSprF3D" is linked as "#setsprf3d". Lowering is enough because the
        // names consist of ASCII letters and digits; a name with a space or punctuation would need
        // more. The cast to unsigned char matters as std::tolower is undefined for negative values
        // other than EOF, and plain char may be signed.
        for (char& ch : anchor)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // For Time this appends "| [`Time`](#time) | frames | 1 |". Starting from a std::string
        // makes every + a string concatenation, as two char pointers cannot be added. The
        // parentheses around the conditional are needed because + binds tighter than ?:. Reading
        // the first character is the test for an empty list, so a row without arguments must hold
        // "" and not a null pointer. The argument text goes in unescaped: a '|' in it would start
        // an extra cell.
        out += std::string("| [`") + c.name + "`](#" + anchor + ") | " +
               (*c.arguments ? c.arguments : "none") + " | " + countText(c) + " |\n";
    }
    // Second pass, in the same order as the index, for the sections that its links lead to.
    for (const CommandReference& c : kReference) {
        // The leading line feed gives the blank line that ends the index table before the first
        // section and separates each later section from the code block above it. The heading must
        // be the bare name, as the index links are derived from that alone; any word added to it
        // would change the id and break them. The summary is inserted as it stands, so Markdown
        // characters in it take effect.
        out += std::string("\n## ") + c.name + "\n\n" + c.summary + "\n\n";
        // Uses the same "none" fallback and the same count wording as the index. ClearSprite gives
        // "Arguments: sprite, colour (1 to 2)." and a command without arguments, such as Null,
        // gives "Arguments: none (none).".
        out += std::string("Arguments: ") + (*c.arguments ? c.arguments : "none") + " (" +
               countText(c) + ").\n\n";
        // The fence keeps the example literal, so its '#' signs, quotes and line breaks show as an
        // author would type them; Lock's example, for instance, spans three lines. The line feed
        // before the closing fence is added here, so an example should not end with one of its
        // own, or an empty line would show. An example containing three backticks at the start of
        // a line would close the block early.
        out += std::string("```\n") + c.example + "\n```\n";
    }
    // The page ends with the line feed after the last closing fence, which a stored copy must also
    // have to compare equal.
    return out;
}

}  // namespace tov
