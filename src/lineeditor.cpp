// Line editing on a terminal with libedit: the editor's state, the character
// set, the keys the editor is given, the line read with it or without it,
// and Tab completion.
#include "lineeditor.h"

#include "signals.h"
#include "textinput.h"

#include <histedit.h>
#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <dirent.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

// ---- The editor's state ----

// Everything the line editor keeps from one call to the next, in one place;
// libedit hands it to the functions it calls back as its client data.
struct EditorState {
    EditLine *editor = nullptr;
    HistoryW *typedLines = nullptr;
    struct termios terminalAtStart {};
    // The terminal's settings while the editor reads a line, taken at its
    // first key, so that they can be put back after Ctrl-Z and fg.
    bool editingLine = false;
    bool settingsTaken = false;
    struct termios editingSettings {};
    int heldByte = -1;        // a byte read but not used yet, or -1
    std::wstring pendingKeys; // keys decoded but not yet handed to the editor
    int ambiguousTabs = 0;    // Tabs pressed in a row while several completions stayed open
    Completion offered = COMPLETE_NOTHING; // what Tab completes in the line being read
    std::wstring shownPrompt;              // the prompt, as the editor shows it
};

static EditorState editing;

static EditorState *stateOf(EditLine *el)
{
    void *state = nullptr;
    el_get(el, EL_CLIENTDATA, &state);
    return static_cast<EditorState *>(state);
}

// ---- The character set ----

// Takes the character type (and nothing else: numbers keep their point)
// from the environment; where it names plain ASCII (the C or POSIX locale,
// or no locale at all), UTF-8, which is what terminals send today.
static void chooseCharacterSet()
{
    std::setlocale(LC_CTYPE, "");
    const char *codeset = nl_langinfo(CODESET);
    if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0 ||
        std::strcmp(codeset, "US-ASCII") == 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Returns the columns a character takes on the terminal, as every other
// width in the program is measured (displayWidth), or -1 for a control
// character, which takes none of its own.
static int columnsOf(wchar_t character)
{
    bool control = character < 0x20 || (character >= 0x7F && character < 0xA0);
    utf8proc_uint8_t bytes[4];
    utf8proc_ssize_t length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(character), bytes);
    if (control || length <= 0)
        return -1;
    return displayWidth(
        std::string(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length)));
}

// Decodes text in the editor's character set into *wide. False when text is
// not valid there, or holds a character narrower than leastWidth columns: a
// control character (-1), or with leastWidth 1, one that takes no column of
// its own, which the editor would draw over.
static bool decodeText(const std::string &text, int leastWidth, std::wstring *wide)
{
    std::mbstate_t state{};
    wide->clear();
    size_t at = 0;
    while (at < text.size()) {
        wchar_t character = 0;
        size_t used = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0 ||
            columnsOf(character) < leastWidth)
            return false;
        wide->push_back(character);
        at += used;
    }
    return true;
}

static std::string encodeText(const std::wstring &wide)
{
    std::string text;
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    for (wchar_t character : wide) {
        size_t length = std::wcrtomb(bytes, character, &state);
        if (length != static_cast<size_t>(-1))
            text.append(bytes, length);
    }
    return text;
}

// ---- Reading the terminal ----
//
// The editor reads its keys through readKey below, which waits with the
// one wait for input (so that a signal is never missed), decodes the
// character set, and turns each escape sequence a terminal sends into one
// the editor is bound to, or into nothing.

// How long the rest of an escape sequence may take to come, in milliseconds.
const int ESCAPE_WAIT = 100;

// Takes the terminal back after Ctrl-Z and fg, or after the window changed,
// and draws the line again.
static void takeTerminalBack(EditorState *state)
{
    if (!state->editingLine)
        return;
    if (state->settingsTaken)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &state->editingSettings);
    el_resize(state->editor);
    el_set(state->editor, EL_REFRESH);
}

// Reads one byte of the terminal into *byte, waiting at most timeout
// milliseconds (for ever when negative). Returns 1 when it read one, 0 when
// none came in time, -1 when the input ended or a signal stopped or
// cancelled the line (signals.h tells which).
static int readByte(EditorState *state, int timeout, unsigned char *byte)
{
    if (state->heldByte >= 0) {
        *byte = static_cast<unsigned char>(state->heldByte);
        state->heldByte = -1;
        return 1;
    }
    for (;;) {
        switch (waitForInput(STDIN_FILENO, timeout)) {
        case WAIT_TIMED_OUT:
            return 0;
        case WAIT_STOPPED:
        case WAIT_CANCELLED:
            return -1;
        case WAIT_RESUMED:
            takeTerminalBack(state);
            continue;
        case WAIT_READY:
            break;
        }
        ssize_t got = read(STDIN_FILENO, byte, 1);
        if (got == 1)
            return 1;
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return -1;
    }
}

// A key that edits: its name, the one escape sequence the editor is bound
// to for it, and the editor's command. Every terminal's forms of these keys
// (below) are turned into these sequences.
struct EditingKey {
    const char *name;
    const char *sequence;
    const char *command;
};

static const EditingKey EDITING_KEYS[] = {
    {"Up", "\033[A", "ed-prev-history"},         {"Down", "\033[B", "ed-next-history"},
    {"Right", "\033[C", "ed-next-char"},         {"Left", "\033[D", "ed-prev-char"},
    {"Home", "\033[H", "ed-move-to-beg"},        {"End", "\033[F", "ed-move-to-end"},
    {"Delete", "\033[3~", "ed-delete-next-char"}};

// A form that terminals send for a key that edits: ESC [ or ESC O and a
// letter, with no parameter or 1, or ESC [ number ~.
struct KeyForm {
    char final;         // the letter, or '~'
    const char *number; // the number before a '~'
    const char *key;    // the name of the key in EDITING_KEYS
};

static const KeyForm KEY_FORMS[] = {{'A', "", "Up"},    {'B', "", "Down"},   {'C', "", "Right"},
                                    {'D', "", "Left"},  {'H', "", "Home"},   {'F', "", "End"},
                                    {'~', "1", "Home"}, {'~', "7", "Home"},  {'~', "4", "End"},
                                    {'~', "8", "End"},  {'~', "3", "Delete"}};

static const char *sequenceOfKey(const char *name)
{
    for (const EditingKey &key : EDITING_KEYS)
        if (std::strcmp(key.name, name) == 0)
            return key.sequence;
    return nullptr;
}

// The editing key's sequence for the sequence ESC introducer parameters
// final, or nullptr for a key that edits nothing (Insert, Page Up and Down,
// F5 to F12, pasted text's markers).
static const char *editingKeyOf(unsigned char introducer, const std::string &parameters,
                                unsigned char final)
{
    for (const KeyForm &form : KEY_FORMS) {
        bool letter = form.final != '~' && final == static_cast<unsigned char>(form.final) &&
                      (parameters.empty() || parameters == "1");
        bool numbered =
            form.final == '~' && introducer == '[' && final == '~' && parameters == form.number;
        if (letter || numbered)
            return sequenceOfKey(form.key);
    }
    return nullptr;
}

// Hands the editor the wide characters of an ASCII sequence.
static void pendKeys(EditorState *state, const char *sequence)
{
    while (*sequence != '\0')
        state->pendingKeys.push_back(static_cast<unsigned char>(*sequence++));
}

// Reads the rest of a sequence that began ESC introducer ('[' or 'O') and
// pends its editing key, if it has one. False when the read gave up.
static bool readControlSequence(EditorState *state, unsigned char introducer)
{
    std::string parameters;
    unsigned char byte = 0;
    for (int length = 0; length < 32; length++) {
        int got = readByte(state, ESCAPE_WAIT, &byte);
        if (got <= 0)
            return got == 0; // cut short: dropped
        if (introducer == '[' && length == 0 && byte == '[') {
            // The Linux console's F1 to F5: ESC [ [ and a letter.
            return readByte(state, ESCAPE_WAIT, &byte) >= 0;
        }
        if (introducer == '[' && byte >= 0x20 && byte <= 0x3F) {
            parameters += static_cast<char>(byte);
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            state->heldByte = byte; // not part of a sequence after all (Enter, say)
            return true;
        }
        const char *key = editingKeyOf(introducer, parameters, byte);
        if (key != nullptr)
            pendKeys(state, key);
        return true;
    }
    return true;
}

// Reads what follows an escape and pends what it stands for: an editing
// key, Alt and a letter (which the editor knows as ESC and the letter), or
// nothing. False when the read gave up.
static bool readEscape(EditorState *state)
{
    unsigned char next = 0;
    int got = readByte(state, ESCAPE_WAIT, &next);
    if (got <= 0)
        return got == 0; // Escape alone: nothing
    if (next == '[' || next == 'O')
        return readControlSequence(state, next);
    if (next >= 0x20 && next < 0x7F) {
        state->pendingKeys.push_back(L'\033');
        state->pendingKeys.push_back(next);
    } else if (next < 0x20) {
        state->heldByte = next; // a key of its own: Enter, or another escape
    }
    return true;
}

// Reads one character, in the editor's character set, starting with first,
// and pends it; bytes that are not valid there are dropped. False when the
// read gave up.
static bool readCharacter(EditorState *state, unsigned char first)
{
    std::mbstate_t decoding{};
    unsigned char byte = first;
    for (int length = 1;; length++) {
        wchar_t character = 0;
        char text = static_cast<char>(byte);
        size_t used = std::mbrtowc(&character, &text, 1, &decoding);
        if (used != static_cast<size_t>(-2)) {
            if (used != static_cast<size_t>(-1))
                state->pendingKeys.push_back(character);
            else if (length > 1)
                state->heldByte = byte; // may begin the next character
            return true;
        }
        if (readByte(state, -1, &byte) < 0)
            return false;
    }
}

// The editor's read of one key: 1 with *key, -1 when the read gave up.
static int readKey(EditLine *el, wchar_t *key)
{
    EditorState *state = stateOf(el);
    if (!state->settingsTaken)
        state->settingsTaken = tcgetattr(STDIN_FILENO, &state->editingSettings) == 0;
    while (state->pendingKeys.empty()) {
        unsigned char byte = 0;
        if (readByte(state, -1, &byte) < 0)
            return -1;
        bool read = byte == 0x1B ? readEscape(state) : readCharacter(state, byte);
        if (!read)
            return -1;
    }
    *key = state->pendingKeys[0];
    state->pendingKeys.erase(0, 1);
    if (*key != L'\t')
        state->ambiguousTabs = 0;
    return 1;
}

// ---- Tab completion ----

static void matchEntries(const Completion &offered, const std::wstring &typed,
                         std::vector<std::wstring> *matches)
{
    std::wstring entry;
    for (int index = 0; index < offered.count; index++)
        if (decodeText(offered.entries[index], 0, &entry) &&
            entry.compare(0, typed.size(), typed) == 0)
            matches->push_back(entry);
}

// Adds to *matches every file name that begins with typed, as a shell
// completes it: in the folder typed, hidden names only when asked for, a
// folder with a slash behind it.
static void matchFileNames(const std::wstring &typed, std::vector<std::wstring> *matches)
{
    size_t slash = typed.rfind(L'/');
    std::wstring folder = slash == std::wstring::npos ? L"" : typed.substr(0, slash + 1);
    std::wstring beginning = typed.substr(folder.size());
    std::string folderName = folder.empty() ? "." : encodeText(folder);
    DIR *directory = opendir(folderName.c_str());
    if (directory == nullptr)
        return;
    std::wstring name;
    while (const struct dirent *entry = readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
            (entry->d_name[0] == '.' && (beginning.empty() || beginning[0] != L'.')) ||
            !decodeText(entry->d_name, 0, &name) ||
            name.compare(0, beginning.size(), beginning) != 0)
            continue;
        struct stat info {};
        std::string path = folderName + "/" + entry->d_name;
        bool isFolder = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        matches->push_back(folder + name + (isFolder ? L"/" : L""));
    }
    closedir(directory);
}

static std::wstring sharedBeginning(const std::vector<std::wstring> &matches)
{
    std::wstring shared = matches[0];
    for (const std::wstring &match : matches) {
        size_t length = 0;
        while (length < shared.size() && length < match.size() && shared[length] == match[length])
            length++;
        shared.resize(length);
    }
    return shared;
}

// Lists matches below the line, in as many columns as the terminal holds.
static void listMatches(EditLine *el, const std::vector<std::wstring> &matches)
{
    int columns = 80;
    el_get(el, EL_GETTC, "co", &columns, nullptr);
    int widest = 1;
    for (const std::wstring &match : matches)
        widest = std::max(widest, wcswidth(match.c_str(), match.size()));
    int perRow = std::max(1, columns / (widest + 2));
    std::fputs("\n", stdout);
    for (size_t index = 0; index < matches.size(); index++) {
        int width = std::max(0, wcswidth(matches[index].c_str(), matches[index].size()));
        bool rowEnds =
            (index + 1) % static_cast<size_t>(perRow) == 0 || index + 1 == matches.size();
        std::fputs(encodeText(matches[index]).c_str(), stdout);
        if (rowEnds)
            std::fputs("\n", stdout);
        else
            std::fprintf(stdout, "%*s", widest + 2 - width, "");
    }
    std::fflush(stdout);
}

// Tab: completes the typed beginning of the line to the one text it begins,
// or as far as all those it begins agree; a second Tab lists them.
static unsigned char completeTyped(EditLine *el, int)
{
    EditorState *state = stateOf(el);
    const LineInfoW *line = el_wline(el);
    std::wstring typed(line->buffer, line->cursor);
    std::vector<std::wstring> matches;
    if (state->offered.texts == COMPLETE_FILES)
        matchFileNames(typed, &matches);
    else
        matchEntries(state->offered, typed, &matches);
    std::sort(matches.begin(), matches.end());
    matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
    if (matches.empty())
        return CC_ERROR;
    std::wstring shared = sharedBeginning(matches);
    if (shared.size() > typed.size()) {
        el_winsertstr(el, shared.c_str() + typed.size());
        state->ambiguousTabs = matches.size() > 1 ? 1 : 0;
        return CC_REFRESH;
    }
    if (matches.size() == 1)
        return CC_NORM;
    if (++state->ambiguousTabs < 2)
        return CC_ERROR;
    listMatches(el, matches);
    return CC_REDISPLAY;
}

// ---- Editing a line ----

static wchar_t *promptText(EditLine *el)
{
    return &stateOf(el)->shownPrompt[0];
}

// Keeps line, when the editor can show it, for the up key.
static void rememberLine(const EditorState &state, const std::string &line)
{
    std::wstring wide;
    HistEventW event;
    if (!line.empty() && decodeText(line, 0, &wide))
        history_w(state.typedLines, &event, H_ENTER, wide.c_str());
}

bool startLineEditor()
{
    if (editing.editor != nullptr)
        return true;
    chooseCharacterSet();
    tcgetattr(STDIN_FILENO, &editing.terminalAtStart);
    EditLine *editor = el_init("gradebook", stdin, stdout, stderr);
    if (editor == nullptr)
        return false;
    editing.editor = editor;
    el_set(editor, EL_CLIENTDATA, &editing);
    el_set(editor, EL_EDITOR, "emacs");
    el_set(editor, EL_SIGNAL, 0); // the signals are the dialogue's own
    el_wset(editor, EL_PROMPT, promptText);
    el_wset(editor, EL_GETCFN, readKey);
    editing.typedLines = history_winit();
    HistEventW event;
    history_w(editing.typedLines, &event, H_SETSIZE, 1000);
    el_wset(editor, EL_HIST, history_w, editing.typedLines);
    for (const EditingKey &key : EDITING_KEYS)
        el_set(editor, EL_BIND, key.sequence, key.command, nullptr);
    // Wide, so that libedit keeps these texts rather than copies it never frees.
    el_wset(editor, EL_ADDFN, L"gradebook-complete", L"Complete a name, a title or a file name",
            completeTyped);
    el_set(editor, EL_BIND, "^I", "gradebook-complete", nullptr);
    catchSuspend(STDIN_FILENO);
    return true;
}

void stopLineEditor()
{
    if (editing.editor == nullptr)
        return;
    el_end(editing.editor);
    history_wend(editing.typedLines);
    editing.editor = nullptr;
    editing.typedLines = nullptr;
    // libedit gives the terminal back as it found it, but not when a signal
    // cut a line short.
    tcsetattr(STDIN_FILENO, TCSANOW, &editing.terminalAtStart);
}

// Shows prompt byte for byte and reads one line as the terminal's own line
// discipline edits it: for a prompt the editor could not show as it is.
static bool readUnedited(const std::string &prompt, std::string *line)
{
    std::fwrite(prompt.data(), 1, prompt.size(), stdout);
    std::fflush(stdout);
    for (;;) {
        switch (waitForInput(STDIN_FILENO, -1)) {
        case WAIT_STOPPED:
        case WAIT_CANCELLED:
            return false;
        case WAIT_TIMED_OUT:
        case WAIT_RESUMED:
            continue;
        case WAIT_READY:
            break;
        }
        char bytes[4096];
        ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return !line->empty();
        line->append(bytes, static_cast<size_t>(got));
        if (line->back() == '\n') {
            line->pop_back();
            return true;
        }
    }
}

bool editLine(const std::string &prompt, const Completion &completion, std::string *line)
{
    EditorState *state = &editing;
    line->clear();
    if (!decodeText(prompt, 1, &state->shownPrompt)) {
        bool read = readUnedited(prompt, line);
        if (read)
            rememberLine(*state, *line);
        return read;
    }
    state->offered = completion;
    state->heldByte = -1;
    state->pendingKeys.clear();
    state->ambiguousTabs = 0;
    state->editingLine = true;
    state->settingsTaken = false;
    int count = 0;
    const wchar_t *typed = el_wgets(state->editor, &count);
    state->editingLine = false;
    state->offered = COMPLETE_NOTHING;
    if (typed == nullptr)
        return false;
    std::wstring wide(typed, static_cast<size_t>(count));
    if (!wide.empty() && wide.back() == L'\n')
        wide.pop_back();
    *line = encodeText(wide);
    rememberLine(*state, *line);
    return true;
}
