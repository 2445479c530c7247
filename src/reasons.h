// Why something failed, in the one shape that every unit below the dialogue
// and the command line hands up, and the results that the messages unit
// words beside it. Types only: the words are built in messages.cpp, which
// puts a reason's line in front of its detail ("line 3: missing score").
#ifndef REASONS_H
#define REASONS_H

#include <string>

// ---- The reason ----

enum Failed { FAILED_NOTHING, FAILED_OPEN, FAILED_READ, FAILED_WRITE };

// Line and detail come first, so that a fault found at a line is written
// {line, detail}; each field has its value for none, so that any of those
// after it may be left out.
struct Reason {
    int line = 0;         // the line of the file where it stands, from 1; 0 for none
    std::string detail{}; // what is wrong, in a few words, without the line
    Failed what = FAILED_NOTHING;
    std::string file{}; // the file it concerns, where the result does not say
    int error = 0;      // the errno of the call that failed; 0 for none
};

// ---- The results that the messages word ----

// How loading a score file went: loaded; it could not be opened; it does not
// follow the layout; or, where its name was to be typed or a question
// answered first, the input ended first.
enum LoadResult { LOAD_DONE, LOAD_OPEN_FAILED, LOAD_REJECTED, LOAD_INPUT_ENDED };

// How a save went. WRITE_NAME_LEFT and WRITE_NOT_FLUSHED are written all
// the same: see countsAsWritten.
enum WriteResult {
    WRITE_DONE,
    WRITE_OPEN_FAILED,  // nothing could be created, or the name may not be written
    WRITE_FAILED,       // not written whole: the old file, if any, is as it was
    WRITE_EXISTS,       // refused: the name is taken, and the file was to be new
    WRITE_NAME_LEFT,    // written whole, but a second, temporary name of it stays
    WRITE_NOT_FLUSHED,  // written whole, but the folder not synced: a crash could undo it
    WRITE_NOT_PUT_BACK, // written in place, failed, the old text not put back: neither may stand
    WRITE_OTHER_FILE    // refused: the file to replace no longer stands at its name
};

// What a save to a name must wait for: nothing; the teacher's yes, since
// another file stands there; or nothing helps, since the name is the opened
// file and it could not be read at the start, another program changed it
// since, or it cannot be read now to tell.
enum SaveCheck {
    SAVE_GOES_AHEAD,
    SAVE_ASKS_FIRST,
    SAVE_KEEPS_UNREAD,
    SAVE_KEEPS_CHANGED,
    SAVE_KEEPS_UNCHECKED
};

// How an append to a history went: its rows are in (or there were none);
// the history could not be written (the reason says why); it is larger than
// MOST_HISTORY_BYTES; it is not the class's own (ownfile), so nothing was
// written to it.
enum HistoryAppend { APPEND_DONE, APPEND_FAILED, APPEND_TOO_LARGE, APPEND_NOT_OWN };

enum Platform { PLATFORM_CANVAS, PLATFORM_MOODLE };

#endif
