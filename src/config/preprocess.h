// The preprocessing passes of script and configuration texts: defines, macros, scenes, "#Start".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/script_info.h"
#include "config/script_tables.h"
#include "config/source_lines.h"

namespace tov {

// A growable text: the passes that may lengthen a text take it in this form. The text ends at
// its first zero byte; std::string keeps a terminating zero after size() bytes.
using TextBuffer = std::string;

// Adds every "#Define(name,value)" of the zero-terminated text to tables.defines (a later
// definition of a name replaces the value) and blanks each directive out with spaces in place.
// A directive without a readable block or name shows "デファイン情報の取得に失敗しました。" and
// the rest of the text is still processed. Returns 0 only when memory ran out (fatalError = 1).
int CollectDefines(ScriptTables& tables, char* text);

// Replaces every occurrence of every defined name (plain bytes, from the last name in table
// order to the first) by its value, then removes every carriage return. Returns 1, or 0 with
// host().fatalError = 1 when the text would exceed tables.substitutionLimit (the text is then
// left as it was before the call).
// lines, when given, holds the source line of each byte of text and is kept in step: a value
// takes the line of the name it replaces.
int SubstituteDefines(ScriptTables& tables, TextBuffer& text, LineOfByte* lines = nullptr);

// Moves every "#Macro(name) ... #EndMacro" block of the text into tables.macros, overwriting the
// block with line feeds in place. Returns 1, or 0 after a macro error (message shown; macros
// found before it stay registered) or when memory ran out.
int CollectMacros(ScriptTables& tables, char* text);

// Adds or redefines the macro name with the first length bytes of body (defines substituted
// once, scene list built). A redefinition keeps the record, its locals and its ScriptInfo.
// Returns 1, or 0 with host().fatalError = 1 when memory ran out.
int RegisterMacro(ScriptTables& tables, const char* name, const char* body, size_t length);

// Rebuilds info.scenes from the "#SceneName(name)" labels of the zero-terminated text: scene 0
// first, then each label whose block and name can be read. Returns 1 (0 is out of memory).
int BuildSceneList(ScriptInfo& info, const char* text);

// The first directive word ("#" and letters, compared without regard to case) of the text at a
// '#' that is not the second byte of a double-byte character, or null. The same positions as
// findTextNoCase gives for such a word ('#' is never a trail byte), in one linear pass.
const char* findDirective(const char* text, const char* word);

// The first "#Start" of the text (letters compared without regard to case), or null.
const char* FindStart(const char* text);
char* FindStart(char* text);

// The scene called name (byte for byte, the last of equal names), scene 0 for an empty or null
// name, null when absent or when the list was never built.
SceneRecord* FindScene(ScriptInfo& info, const char* name);
const SceneRecord* FindScene(const ScriptInfo& info, const char* name);

// "引数" + n in full-width digits, as Shift-JIS bytes ("引数１" for 1). n is meant to lie in
// 1..9999; larger values get all their digits, values below 0 are taken as 0.
std::string ParameterName(int n);

}  // namespace tov
