// Line editing on a terminal with libedit: the character set, the keys the
// editor is given, the line read with it or without it, and Tab completion.
#include "lineeditor.h"

#include "signals.h"

#include <histedit.h>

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

static EditLine *editor = nullptr;
static HistoryW *typedLines = nullptr;
static struct termios terminalAtStart {
};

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

// Decodes text in the editor's character set into *wide. False when text is
// not valid there, or holds a character narrower than leastWidth columns: a
// control character (no width at all, -1), or with leastWidth 1, one that
// takes no column of its own, which the editor would draw over.
static bool decodeText(const std::string &text, int leastWidth, std::wstring *wide)
{
    std::mbstate_t state{};
    wide->clear();
    size_t at = 0;
    while (at < text.size()) {
        wchar_t character = 0;
        size_t used = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2) || used == 0 ||
            wcwidth(character) < leastWidth)
            return false;
        wide->push_back(character);
        at += used;
    }
    return true;
}

// Encodes wide text in the editor's character set.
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

// Why the last read of the terminal gave up.
static EditResult interruption = EDIT_ENDED;

// The terminal's settings while the editor reads a line, taken at its first
// key, so that they can be put back after Ctrl-Z and fg.
static bool editingLine = false;
static bool settingsTaken = false;
static struct termios editingSettings {
};

// A byte read but not used yet, or -1.
static int heldByte = -1;

// Keys decoded but not yet handed to the editor.
static std::wstring pendingKeys;

// Tabs pressed in a row while several completions stayed open.
static int ambiguousTabs = 0;

// Takes the terminal back after Ctrl-Z and fg, or after the window changed,
// and draws the line again.
static void takeTerminalBack()
{
    if (!editingLine)
        return;
    if (settingsTaken)
        tcsetattr(STDIN_FILENO, TCSADRAIN, &editingSettings);
    el_resize(editor);
    el_set(editor, EL_REFRESH);
}

// Reads one byte of the terminal into *byte, waiting at most timeout
// milliseconds (for ever when negative). Returns 1 when it read one, 0 when
// none came in time, -1 when the input ended or a signal stopped or
// cancelled the line, which interruption then says.
static int readByte(int timeout, unsigned char *byte)
{
    if (heldByte >= 0) {
        *byte = static_cast<unsigned char>(heldByte);
        heldByte = -1;
        return 1;
    }
    for (;;) {
        switch (waitForInput(STDIN_FILENO, timeout)) {
        case WAIT_TIMED_OUT:
            return 0;
        case WAIT_STOPPED:
            interruption = EDIT_STOPPED;
            return -1;
        case WAIT_CANCELLED:
            interruption = EDIT_CANCELLED;
            return -1;
        case WAIT_RESUMED:
            takeTerminalBack();
            continue;
        case WAIT_READY:
            break;
        }
        ssize_t got = read(STDIN_FILENO, byte, 1);
        if (got == 1)
            return 1;
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        interruption = EDIT_ENDED;
        return -1;
    }
}

// An escape sequence that edits, and the editor's command for it.
struct EditingKey {
    const char *sequence;
    const char *command;
};

// The one sequence the editor is given for each key that edits; every
// terminal's variants of these keys are turned into these.
static const EditingKey EDITING_KEYS[] = {
    {"\033[A", "ed-prev-history"},     {"\033[B", "ed-next-history"}, {"\033[C", "ed-next-char"},
    {"\033[D", "ed-prev-char"},        {"\033[H", "ed-move-to-beg"},  {"\033[F", "ed-move-to-end"},
    {"\033[3~", "ed-delete-next-char"}};

// The editing key of the sequence ESC introducer parameters final, or
// nullptr for a key that edits nothing.
static const char *editingKeyOf(unsigned char introducer, const std::string &parameters,
                                unsigned char final)
{
    const char *arrows = "ABCDHF";
    const char *arrow = std::strchr(arrows, final);
    if (final != 0 && arrow != nullptr && (parameters.empty() || parameters == "1"))
        return EDITING_KEYS[arrow - arrows].sequence;
    if (introducer != '[' || final != '~')
        return nullptr;
    if (parameters == "1" || parameters == "7")
        return EDITING_KEYS[4].sequence;
    if (parameters == "4" || parameters == "8")
        return EDITING_KEYS[5].sequence;
    if (parameters == "3")
        return EDITING_KEYS[6].sequence;
    return nullptr; // Insert, Page Up and Down, F5 to F12, pasted text's markers
}

// Hands the editor the wide characters of an ASCII sequence.
static void pendKeys(const char *sequence)
{
    while (*sequence != '\0')
        pendingKeys.push_back(static_cast<unsigned char>(*sequence++));
}

// Reads the rest of a sequence that began ESC introducer ('[' or 'O') and
// pends its editing key, if it has one. False when the read gave up.
static bool readControlSequence(unsigned char introducer)
{
    std::string parameters;
    unsigned char byte = 0;
    for (int length = 0; length < 32; length++) {
        int got = readByte(ESCAPE_WAIT, &byte);
        if (got <= 0)
            return got == 0; // cut short: dropped
        if (introducer == '[' && length == 0 && byte == '[') {
            // The Linux console's F1 to F5: ESC [ [ and a letter.
            return readByte(ESCAPE_WAIT, &byte) >= 0;
        }
        if (introducer == '[' && byte >= 0x20 && byte <= 0x3F) {
            parameters += static_cast<char>(byte);
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) {
            heldByte = byte; // not part of a sequence after all (Enter, say)
            return true;
        }
        const char *key = editingKeyOf(introducer, parameters, byte);
        if (key != nullptr)
            pendKeys(key);
        return true;
    }
    return true;
}

// Reads what follows an escape and pends what it stands for: an editing
// key, Alt and a letter (which the editor knows as ESC and the letter), or
// nothing. False when the read gave up.
static bool readEscape()
{
    unsigned char next = 0;
    int got = readByte(ESCAPE_WAIT, &next);
    if (got <= 0)
        return got == 0; // Escape alone: nothing
    if (next == '[' || next == 'O')
        return readControlSequence(next);
    if (next >= 0x20 && next < 0x7F) {
        pendingKeys.push_back(L'\033');
        pendingKeys.push_back(next);
    } else if (next < 0x20) {
        heldByte = next; // a key of its own: Enter, or another escape
    }
    return true;
}

// Reads one character, in the editor's character set, starting with first,
// and pends it; bytes that are not valid there are dropped. False when the
// read gave up.
static bool readCharacter(unsigned char first)
{
    std::mbstate_t state{};
    unsigned char byte = first;
    for (int length = 1;; length++) {
        wchar_t character = 0;
        char text = static_cast<char>(byte);
        size_t used = std::mbrtowc(&character, &text, 1, &state);
        if (used != static_cast<size_t>(-2)) {
            if (used != static_cast<size_t>(-1))
                pendingKeys.push_back(character);
            else if (length > 1)
                heldByte = byte; // may begin the next character
            return true;
        }
        if (readByte(-1, &byte) < 0)
            return false;
    }
}

// The editor's read of one key: 1 with *key, -1 when the read gave up.
static int readKey(EditLine *, wchar_t *key)
{
    if (!settingsTaken)
        settingsTaken = tcgetattr(STDIN_FILENO, &editingSettings) == 0;
    while (pendingKeys.empty()) {
        unsigned char byte = 0;
        if (readByte(-1, &byte) < 0)
            return -1;
        bool read = byte == 0x1B ? readEscape() : readCharacter(byte);
        if (!read)
            return -1;
    }
    *key = pendingKeys[0];
    pendingKeys.erase(0, 1);
    if (*key != L'\t')
        ambiguousTabs = 0;
    return 1;
}

// ---- Tab completion ----

static Completion offered = COMPLETE_NOTHING;

// Adds to *matches every entry of the table offered that begins with typed.
static void matchEntries(const std::wstring &typed, std::vector<std::wstring> *matches)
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

// The longest beginning that every one of matches shares.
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
    const LineInfoW *line = el_wline(el);
    std::wstring typed(line->buffer, line->cursor);
    std::vector<std::wstring> matches;
    if (offered.fileNames)
        matchFileNames(typed, &matches);
    else
        matchEntries(typed, &matches);
    std::sort(matches.begin(), matches.end());
    matches.erase(std::unique(matches.begin(), matches.end()), matches.end());
    if (matches.empty())
        return CC_ERROR;
    std::wstring shared = sharedBeginning(matches);
    if (shared.size() > typed.size()) {
        el_winsertstr(el, shared.c_str() + typed.size());
        ambiguousTabs = matches.size() > 1 ? 1 : 0;
        return CC_REFRESH;
    }
    if (matches.size() == 1)
        return CC_NORM;
    if (++ambiguousTabs < 2)
        return CC_ERROR;
    listMatches(el, matches);
    return CC_REDISPLAY;
}

// ---- Editing a line ----

static std::wstring shownPrompt;

// The prompt, for the editor.
static wchar_t *promptText(EditLine *)
{
    return &shownPrompt[0];
}

// Keeps line, when the editor can show it, for the up key.
static void rememberLine(const std::string &line)
{
    std::wstring wide;
    HistEventW event;
    if (!line.empty() && decodeText(line, 0, &wide))
        history_w(typedLines, &event, H_ENTER, wide.c_str());
}

bool startLineEditor()
{
    if (editor != nullptr)
        return true;
    chooseCharacterSet();
    tcgetattr(STDIN_FILENO, &terminalAtStart);
    editor = el_init("gradebook", stdin, stdout, stderr);
    if (editor == nullptr)
        return false;
    el_set(editor, EL_EDITOR, "emacs");
    el_set(editor, EL_SIGNAL, 0); // the signals are the dialogue's own
    el_wset(editor, EL_PROMPT, promptText);
    el_wset(editor, EL_GETCFN, readKey);
    typedLines = history_winit();
    HistEventW event;
    history_w(typedLines, &event, H_SETSIZE, 1000);
    el_wset(editor, EL_HIST, history_w, typedLines);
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
    if (editor == nullptr)
        return;
    el_end(editor);
    history_wend(typedLines);
    editor = nullptr;
    typedLines = nullptr;
    // libedit gives the terminal back as it found it, but not when a signal
    // cut a line short.
    tcsetattr(STDIN_FILENO, TCSANOW, &terminalAtStart);
}

// Shows prompt byte for byte and reads one line as the terminal's own line
// discipline edits it: for a prompt the editor could not show as it is.
static EditResult readUnedited(const std::string &prompt, std::string *line)
{
    std::fwrite(prompt.data(), 1, prompt.size(), stdout);
    std::fflush(stdout);
    for (;;) {
        switch (waitForInput(STDIN_FILENO, -1)) {
        case WAIT_STOPPED:
            return EDIT_STOPPED;
        case WAIT_CANCELLED:
            return EDIT_CANCELLED;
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
            return line->empty() ? EDIT_ENDED : EDIT_READ;
        line->append(bytes, static_cast<size_t>(got));
        if (line->back() == '\n') {
            line->pop_back();
            return EDIT_READ;
        }
    }
}

EditResult editLine(const std::string &prompt, const Completion &completion, std::string *line)
{
    line->clear();
    if (!decodeText(prompt, 1, &shownPrompt)) {
        EditResult result = readUnedited(prompt, line);
        if (result == EDIT_READ)
            rememberLine(*line);
        return result;
    }
    offered = completion;
    interruption = EDIT_ENDED;
    heldByte = -1;
    pendingKeys.clear();
    ambiguousTabs = 0;
    editingLine = true;
    settingsTaken = false;
    int count = 0;
    const wchar_t *typed = el_wgets(editor, &count);
    editingLine = false;
    offered = COMPLETE_NOTHING;
    if (typed == nullptr)
        return count == 0 ? EDIT_ENDED : interruption;
    std::wstring wide(typed, static_cast<size_t>(count));
    if (!wide.empty() && wide.back() == L'\n')
        wide.pop_back();
    *line = encodeText(wide);
    rememberLine(*line);
    return EDIT_READ;
}
