// libFuzzer target: the grading file's text edited for a renamed or
// removed student or column. The input is a first line, "s" or "c" (a
// student or a column) and the name; a second line, the new name, or empty
// for a removal; and then the text. Whatever the text, the edit never
// crashes; on a text that reads as TOML it is made (but for a new title
// ending in *, which a list of columns would take for a pattern), it
// leaves TOML, and it leaves nothing that names the old name. A rename and
// then its reverse give back the text each time after the first, and the
// text itself when each entry was written as the edit writes a name in its
// quotes and the new name was not there before. A removal, or a student's
// rename, in a grading file of the book leaves one of the book after it.
// The new name's points added to a grading file of the book with that
// column, which gives it none, leave one that gives them.
#include "fuzz_support.h"
#include "gradingedit.h"
#include "gradingfile.h"
#include "textinput.h"
#include "tomlslips.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The book of the grading files of the seeds: as the unit tests', in
// several scripts, with a title ending in *.
const std::vector<const char *> TITLES = {
    "Bonus", "Essay \xE2\x9C\x8D", "HW 1", "HW2", "Lab 1", "Quiz4", "Star*"};
const std::vector<const char *> NAMES = {"Adams, Ann",
                                         "Baker, Ben",
                                         "Jose\xCC\x81",
                                         "Zo\xC3\xAB \xF0\x9F\x8E\x89",
                                         "\xC3\x96zdemir, Ay\xC5\x9F"
                                         "e",
                                         "\xE6\x9D\x8E, \xE6\x98\x8E"};

// Fills *book with the book without the student or column name, and with
// added (when not null) in its place.
void fillBook(EditedKind kind, const std::string &name, const char *added, Tables *book)
{
    book->students = 0;
    book->columns = 0;
    for (const char *title : TITLES)
        if (kind == EDIT_STUDENT || title != name)
            book->addTitles({title});
    for (const char *student : NAMES)
        if (kind == EDIT_COLUMN || student != name)
            book->addStudent(student, {});
    if (added != nullptr && kind == EDIT_COLUMN)
        book->addTitles({added});
    if (added != nullptr && kind == EDIT_STUDENT)
        book->addStudent(added, {});
}

// True when text reads as the grading file of book.
bool readsFor(const std::string &text, const Tables &book)
{
    auto grading = std::make_unique<Grading>();
    Reason fault;
    return readGradingText(text, "g.toml", book.names, book.titles, book.students, book.columns,
                           grading.get(), &fault) == GRADING_READ;
}

// Edits text for name and newName (null: a removal); false when the edit
// refuses it.
bool edited(const std::string &text, EditedKind kind, const std::string &name, const char *newName,
            GradingEdit *edit)
{
    static Tables book;
    fillBook(kind, name, newName, &book);
    Reason refusal;
    bool made = editGradingText(text, kind, name.c_str(), newName, book.names, book.titles,
                                book.students, book.columns, edit, &refusal);
    if (!made && refusal.detail.empty() && !edit->takenElsewhere)
        fail("an edit refused without a reason");
    return made;
}

// True when text reads as TOML.
bool isToml(const std::string &text)
{
    std::vector<TomlNode> nodes;
    Reason fault;
    return readTomlText(text, &nodes, &fault);
}

// True when name may be written as a bare key, or between single quotes.
bool fitsBare(const std::string &name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), isBareKeyCharacter);
}
bool fitsLiteral(const std::string &name)
{
    return findControlCharacter(name.data(), name.size()) < 0 &&
           name.find('\'') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t firstEnd = input.find('\n');
    size_t secondEnd = firstEnd == std::string::npos ? firstEnd : input.find('\n', firstEnd + 1);
    if (secondEnd == std::string::npos || firstEnd == 0)
        return 0;
    const EditedKind kind = input[0] == 's' ? EDIT_STUDENT : EDIT_COLUMN;
    const std::string name = input.substr(1, firstEnd - 1);
    const std::string newName = input.substr(firstEnd + 1, secondEnd - firstEnd - 1);
    const std::string text = input.substr(secondEnd + 1);
    // Names as a book holds them: at most 49 bytes, without a NUL.
    for (const std::string *given : {&name, &newName})
        if (given->size() >= static_cast<size_t>(STRING_SIZE) ||
            given->find('\0') != std::string::npos)
            return 0;
    const bool toml = isToml(text);
    const bool rename = !newName.empty();
    GradingEdit edit;
    bool made = edited(text, kind, name, rename ? newName.c_str() : nullptr, &edit);
    if (!toml) {
        if (made)
            fail("an edit of a text that is not TOML");
        return 0;
    }
    // A new column's points added to a grading file that gives it none
    // leave a grading file of the book that gives them.
    if (kind == EDIT_COLUMN && rename && isUtf8(newName) &&
        std::find(TITLES.begin(), TITLES.end(), newName) == TITLES.end()) {
        static Tables withColumn;
        fillBook(EDIT_COLUMN, "", newName.c_str(), &withColumn);
        auto grading = std::make_unique<Grading>();
        Reason fault;
        const char *titles[] = {newName.c_str()};
        const double points[] = {20};
        std::string added;
        const int column = withColumn.columns - 1;
        bool reads = readGradingText(text, "g.toml", withColumn.names, withColumn.titles,
                                     withColumn.students, withColumn.columns, grading.get(),
                                     &fault) == GRADING_READ;
        if (reads && !grading->pointsGiven[column] &&
            addPointsEntries(text, titles, points, 1, &added) &&
            (readGradingText(added, "g.toml", withColumn.names, withColumn.titles,
                             withColumn.students, withColumn.columns, grading.get(),
                             &fault) != GRADING_READ ||
             grading->points[column] != 20))
            fail("points added leave no grading file that gives them");
    }
    const bool writable = isUtf8(newName);
    const bool pattern = kind == EDIT_COLUMN && isColumnPattern(newName);
    // A name already there may be one key twice once renamed.
    GradingEdit there;
    const bool newThere =
        rename && (!edited(text, kind, newName, newName.c_str(), &there) || there.places > 0);
    if (!made) {
        if (writable && !pattern && !newThere && !edit.takenElsewhere)
            fail("an edit of TOML refused");
        return 0;
    }
    if (!isToml(edit.text))
        fail("an edit that leaves no TOML");
    if (edit.places < 0 || (edit.places == 0 && edit.text != text))
        fail("a text changed in no place");
    // Nothing is left that names the old name.
    GradingEdit again;
    if (name != newName && edited(edit.text, kind, name, nullptr, &again) && again.places > 0)
        fail("an entry that names the old name is left");
    // A removal, or a student's rename, leaves a grading file of the book
    // after it, when the text was one of the book before. (A column's new
    // title may fall to a pattern of another category.)
    const bool known = std::find(NAMES.begin(), NAMES.end(), newName) != NAMES.end();
    if (!name.empty() && (!rename || (kind == EDIT_STUDENT && !known))) {
        static Tables before;
        static Tables after;
        fillBook(kind, name, name.c_str(), &before);
        fillBook(kind, name, rename ? newName.c_str() : nullptr, &after);
        if (readsFor(text, before) && !readsFor(edit.text, after))
            fail("an edit that leaves no grading file of the book after it");
    }
    if (!rename || name == newName)
        return 0;
    // A rename and its reverse, when the new name was not there, and the
    // rename named the new title beside no pattern that took the old one
    // (the reverse keeps what was added: its pattern takes the old title).
    const bool namedBesidePattern =
        std::any_of(edit.notes.begin(), edit.notes.end(),
                    [](const GradingEditNote &note) { return !note.pattern.empty(); });
    if (newThere || namedBesidePattern)
        return 0;
    GradingEdit back;
    GradingEdit forth;
    if (!edited(edit.text, kind, newName, name.c_str(), &back) ||
        !edited(back.text, kind, name, newName.c_str(), &forth))
        return 0;
    if (back.places != edit.places || forth.text != edit.text)
        fail("a rename and its reverse do not give back the renamed text");
    GradingEdit same;
    bool canonical = edited(text, kind, name, name.c_str(), &same) && same.text == text;
    bool sameQuotes =
        (!fitsBare(name) || fitsBare(newName)) && (!fitsLiteral(name) || fitsLiteral(newName));
    if (canonical && sameQuotes && back.text != text)
        fail("a rename and its reverse do not give back the text");
    return 0;
}
