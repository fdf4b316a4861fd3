/*
 * CommandExample.tdl: an example command module, written against the kit header alone.
 *
 *   #ExampleAdd(name, a, b)     name := a + b (an existing variable; integer)
 *   #ExampleWait(name, frames)  waits the given number of frames, then name := the frames waited
 *
 * The host calls a handler without parameters; the arguments and variables are reached through
 * the callbacks copied from the host table in InitCommand.
 */
#include "tov_module.h"

static TovCommandHostTable host;

static const char* const commandNames[] = {"ExampleAdd", "ExampleWait"};

TOV_MODULE_EXPORT const char* TOV_MODULE_CALL GetDllName(void) {
    return "Command0";
}

TOV_MODULE_EXPORT const char* const* TOV_MODULE_CALL GetDllNames(tov_u32* count) {
    *count = 2;
    return commandNames;
}

TOV_MODULE_EXPORT tov_u32 TOV_MODULE_CALL GetCommandFlag(tov_u32 index) {
    /* ExampleAdd lets the script go on in the same frame; ExampleWait ends the frame. */
    return index == 0 ? TOV_COMMAND_NEEDS_ARGS | TOV_COMMAND_CONTINUES
                      : TOV_COMMAND_NEEDS_ARGS | TOV_COMMAND_WAITING;
}

TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL InitCommand(TovCommandHostTable* table) {
    if (table->interfaceNumber != 0 || !table->setVariable || !table->getArgInt) return 0;
    host = *table;
    return 1;
}

TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL ExampleAddProc(void) {
    char name[64];
    tov_i32 a, b;
    if (!host.getArgRaw(name, sizeof name) || !host.getArgInt(&a) || !host.getArgInt(&b))
        return TOV_COMMAND_FAILED;
    return host.setVariable(name, (tov_word)((tov_u32)a + (tov_u32)b), TOV_VARIABLE_INTEGER)
               ? TOV_COMMAND_FINISHED
               : TOV_COMMAND_FAILED;
}

/* A handler keeps what it needs across frames itself: the host calls it again, without
 * arguments left to read, for as long as it answers TOV_COMMAND_RUNNING. */
static char waitName[64];
static tov_i32 waitFrames = -1;
static tov_i32 waited = 0;

TOV_MODULE_EXPORT tov_i32 TOV_MODULE_CALL ExampleWaitProc(void) {
    if (waitFrames < 0) {
        if (!host.getArgRaw(waitName, sizeof waitName) || !host.getArgInt(&waitFrames) ||
            waitFrames < 0) {
            waitFrames = -1;
            return TOV_COMMAND_FAILED;
        }
        waited = 0;
    }
    if (waited < waitFrames) {
        ++waited;
        return TOV_COMMAND_RUNNING;
    }
    waitFrames = -1;
    return host.setVariable(waitName, (tov_word)(tov_u32)waited, TOV_VARIABLE_INTEGER)
               ? TOV_COMMAND_FINISHED
               : TOV_COMMAND_FAILED;
}
