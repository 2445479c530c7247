// The grading file kept in step with a renamed or removed student or
// column: the whole text after each change, byte for byte, and read back as
// the grading file of the new book; the lists, inline tables and tables that
// lose an entry; keys and strings renamed in the quotes they were written in.
#include "gradesreport.h"
#include "gradingedit.h"
#include "gradingfile.h"
#include "messages.h"
#include "test_book.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- A grading file with every kind of entry ----

// The book the fixture grades. "Jose\xCC\x81" is José with a combining
// acute accent, as the fixture writes it too.
const std::vector<const char *> TITLES = {"Bonus", "Essay ✍", "HW 1", "HW2", "Lab 1", "Quiz4"};
// None of these names can stand as a bare TOML key, which holds only ASCII letters, digits,
// underscores and hyphens. Each has a comma, a space or a character outside ASCII, so the fixture
// quotes them wherever they are keys, and an edit has to write the new name in quotes too.
const std::vector<const char *> NAMES = {"Adams, Ann", "Baker, Ben",    "Jose\xCC\x81",
                                         "Zoë 🎉",      "Özdemir, Ayşe", "李, 明"};

// Every key and list entry that names a student or a column: [points] keys
// bare, literal and quoted, patterns among them; dotted keys at the top and
// under [students]; a list over several lines with comments; literal
// strings; the students' tables by header, by inline table and by dotted
// keys; names in several scripts, a combining mark and an emoji.
const char FIXTURE[] = R"toml(# How 7B is graded, kept by hand.
decimals = 2   # every percentage with two decimals
lms_ids.Quiz4 = 4711       # the quiz on Canvas
lms_ids."HW 1" = 4712

[points]
Quiz4 = 10 # the first quiz
'HW 1' = 20
HW2 = 20
"Quiz*" = 10
"Essay ✍" = 50
"Lab*" = 100

[[category]]
name = "Homework"
columns = ["HW 1", "HW2", "Essay ✍"]   # the written work
never_drop = ['Essay ✍']

[[category]]
name = "Quizzes"
columns = [
    # the one quiz so far
    "Quiz4",   # moved here in week 3
]
never_drop = ['Quiz4', "Q*"]
extra = ["Bonus"]

[[category]]
name = "Labs"
columns = ["Lab 1"]

[[period]]
name = "Q1"
columns = ["HW 1", "Quiz4", "Lab*"]

[[period]]
name = "Q2"
columns = ["HW2", "Essay ✍", "Bonus"]

[excused]
"Adams, Ann" = ["Quiz4"]
"Özdemir, Ayşe" = ["HW 1", "Quiz4", "HW2"] # away in May
'李, 明' = [ "Lab 1" ]

[missing]
"Baker, Ben" = ["HW2"]
"Zoë 🎉" = ["Quiz4"]

[students."Adams, Ann"]   # from the office
id = "S-1001"
login = "ann.adams"

# Ben came in week 3.
[students."Baker, Ben"]
id = "S-1002"
email = "ben@school.example"

[students]
"José" = { id = "S-1003", section = "B" }
"李, 明".id = 1004
"李, 明".login = "li.ming"
"Özdemir, Ayşe" = { email = "ayse@school.example" }
)toml";

// Fills *book with the fixture's book after the student or column name is
// renamed to newName, or removed when newName is null.
void bookAfter(EditedKind kind, const char *name, const char *newName, TestBook *book)
{
    // On a column edit the matching title is replaced where it stands, so the columns keep their
    // order; with a null newName neither branch adds it and the book is one column shorter. On a
    // student edit the first test is already true, so the titles go in unchanged whatever name
    // holds.
    for (const char *title : TITLES)
        if (kind == EDIT_STUDENT || std::strcmp(title, name) != 0)
            book->addTitles({title});
        else if (newName != nullptr)
            book->addTitles({newName});
    // The mirror of the loop above: a column edit copies the students as they are, and a student
    // edit replaces or skips the one that matches. The students get no scores, since these books
    // serve to read and edit the grading text and not to compute grades.
    for (const char *student : NAMES)
        if (kind == EDIT_COLUMN || std::strcmp(student, name) != 0)
            book->addStudent(student, {});
        else if (newName != nullptr)
            book->addStudent(newName, {});
}

// A note in a few words: the pattern, its line and the column it lost, or
// the category left empty.
std::string noteText(const GradingEditNote &note)
{
    // A note of this kind is about the category as a whole, so its pattern, line and column are
    // left out of the text. The removal of Lab 1 gives "left empty: Labs".
    if (note.categoryLeftEmpty)
        return "left empty: " + note.category;
    return note.pattern + " " + std::to_string(note.line) + " " + note.column;
}

// The notes of an edit, each in a few words.
std::vector<std::string> notesOf(const GradingEdit &edit)
{
    // The order of the edit's notes is kept, so comparing the result with an expected list checks
    // the order and the number of notes as well as their words.
    std::vector<std::string> notes;
    for (const GradingEditNote &note : edit.notes)
        notes.push_back(noteText(note));
    return notes;
}

// One change to FIXTURE and what must come of it. Each case starts again from the untouched
// fixture, so the cases don't build on each other and can be added or reordered freely.
struct EditCase {
    const char *what;
    EditedKind kind;
    // How many entries the edit touches. Quiz4 counts 8: its id under lms_ids, its points, the
    // columns and never_drop of Quizzes, the period Q1, two lists under [excused] and one under
    // [missing]. The pattern "Quiz*" isn't among them.
    int places;
    const char *name;
    const char *newName; // null for a removal
    // The whole file after the edit, not just the changed lines, so a comment, blank or quote
    // altered anywhere else fails the case too. A change to FIXTURE has to be carried into each of
    // these texts.
    const char *expected;
    // In the form noteText gives. The rename of Quiz4 expects none although "Quiz*" and "Q*" stop
    // matching: [points] and never_drop also name the column exactly, and that exact entry is
    // renamed.
    std::vector<std::string> notes;
};

// Removals show what goes along with an entry. Its comma goes, and its whole line where it had one
// to itself, with the comment at the end of that line. A list that loses its last entry stays as
// [], as for Adams, Ann under [excused], and a student's table takes the comment directly above
// its header with it. Patterns such as "Lab*" stay even when the last column they match is gone.
const EditCase FIXTURE_CASES[] = {
    {"A column renamed to a title that needs quotes",
     EDIT_COLUMN,
     8,
     "Quiz4",
     "Test 4",
     R"toml(# How 7B is graded, kept by hand.
decimals = 2   # every percentage with two decimals
lms_ids."Test 4" = 4711       # the quiz on Canvas
lms_ids."HW 1" = 4712

[points]
"Test 4" = 10 # the first quiz
'HW 1' = 20
HW2 = 20
"Quiz*" = 10
"Essay ✍" = 50
"Lab*" = 100

[[category]]
name = "Homework"
columns = ["HW 1", "HW2", "Essay ✍"]   # the written work
never_drop = ['Essay ✍']

[[category]]
name = "Quizzes"
columns = [
    # the one quiz so far
    "Test 4",   # moved here in week 3
]
never_drop = ['Test 4', "Q*"]
extra = ["Bonus"]

[[category]]
name = "Labs"
columns = ["Lab 1"]

[[period]]
name = "Q1"
columns = ["HW 1", "Test 4", "Lab*"]

[[period]]
name = "Q2"
columns = ["HW2", "Essay ✍", "Bonus"]

[excused]
"Adams, Ann" = ["Test 4"]
"Özdemir, Ayşe" = ["HW 1", "Test 4", "HW2"] # away in May
'李, 明' = [ "Lab 1" ]

[missing]
"Baker, Ben" = ["HW2"]
"Zoë 🎉" = ["Test 4"]

[students."Adams, Ann"]   # from the office
id = "S-1001"
login = "ann.adams"

# Ben came in week 3.
[students."Baker, Ben"]
id = "S-1002"
email = "ben@school.example"

[students]
"José" = { id = "S-1003", section = "B" }
"李, 明".id = 1004
"李, 明".login = "li.ming"
"Özdemir, Ayşe" = { email = "ayse@school.example" }
)toml",
     {}},
    {"A column removed",
     EDIT_COLUMN,
     8,
     "Quiz4",
     nullptr,
     R"toml(# How 7B is graded, kept by hand.
decimals = 2   # every percentage with two decimals
lms_ids."HW 1" = 4712

[points]
'HW 1' = 20
HW2 = 20
"Quiz*" = 10
"Essay ✍" = 50
"Lab*" = 100

[[category]]
name = "Homework"
columns = ["HW 1", "HW2", "Essay ✍"]   # the written work
never_drop = ['Essay ✍']

[[category]]
name = "Quizzes"
columns = [
    # the one quiz so far
]
never_drop = ["Q*"]
extra = ["Bonus"]

[[category]]
name = "Labs"
columns = ["Lab 1"]

[[period]]
name = "Q1"
columns = ["HW 1", "Lab*"]

[[period]]
name = "Q2"
columns = ["HW2", "Essay ✍", "Bonus"]

[excused]
"Adams, Ann" = []
"Özdemir, Ayşe" = ["HW 1", "HW2"] # away in May
'李, 明' = [ "Lab 1" ]

[missing]
"Baker, Ben" = ["HW2"]
"Zoë 🎉" = []

[students."Adams, Ann"]   # from the office
id = "S-1001"
login = "ann.adams"

# Ben came in week 3.
[students."Baker, Ben"]
id = "S-1002"
email = "ben@school.example"

[students]
"José" = { id = "S-1003", section = "B" }
"李, 明".id = 1004
"李, 明".login = "li.ming"
"Özdemir, Ayşe" = { email = "ayse@school.example" }
)toml",
     {}},
    {"The only column of a category removed",
     EDIT_COLUMN,
     2,
     "Lab 1",
     nullptr,
     R"toml(# How 7B is graded, kept by hand.
decimals = 2   # every percentage with two decimals
lms_ids.Quiz4 = 4711       # the quiz on Canvas
lms_ids."HW 1" = 4712

[points]
Quiz4 = 10 # the first quiz
'HW 1' = 20
HW2 = 20
"Quiz*" = 10
"Essay ✍" = 50
"Lab*" = 100

[[category]]
name = "Homework"
columns = ["HW 1", "HW2", "Essay ✍"]   # the written work
never_drop = ['Essay ✍']

[[category]]
name = "Quizzes"
columns = [
    # the one quiz so far
    "Quiz4",   # moved here in week 3
]
never_drop = ['Quiz4', "Q*"]
extra = ["Bonus"]

[[category]]
name = "Labs"
columns = []

[[period]]
name = "Q1"
columns = ["HW 1", "Quiz4", "Lab*"]

[[period]]
name = "Q2"
columns = ["HW2", "Essay ✍", "Bonus"]

[excused]
"Adams, Ann" = ["Quiz4"]
"Özdemir, Ayşe" = ["HW 1", "Quiz4", "HW2"] # away in May
'李, 明' = []

[missing]
"Baker, Ben" = ["HW2"]
"Zoë 🎉" = ["Quiz4"]

[students."Adams, Ann"]   # from the office
id = "S-1001"
login = "ann.adams"

# Ben came in week 3.
[students."Baker, Ben"]
id = "S-1002"
email = "ben@school.example"

[students]
"José" = { id = "S-1003", section = "B" }
"李, 明".id = 1004
"李, 明".login = "li.ming"
"Özdemir, Ayşe" = { email = "ayse@school.example" }
)toml",
     {"left empty: Labs"}},
    {"A student renamed",
     EDIT_STUDENT,
     2,
     "Baker, Ben",
     "Baker, Benjamin",
     R"toml(# How 7B is graded, kept by hand.
decimals = 2   # every percentage with two decimals
lms_ids.Quiz4 = 4711       # the quiz on Canvas
lms_ids."HW 1" = 4712

[points]
Quiz4 = 10 # the first quiz
'HW 1' = 20
HW2 = 20
"Quiz*" = 10
"Essay ✍" = 50
"Lab*" = 100

[[category]]
name = "Homework"
columns = ["HW 1", "HW2", "Essay ✍"]   # the written work
never_drop = ['Essay ✍']

[[category]]
name = "Quizzes"
columns = [
    # the one quiz so far
    "Quiz4",   # moved here in week 3
]
never_drop = ['Quiz4', "Q*"]
extra = ["Bonus"]

[[category]]
name = "Labs"
columns = ["Lab 1"]

[[period]]
name = "Q1"
columns = ["HW 1", "Quiz4", "Lab*"]

[[period]]
name = "Q2"
columns = ["HW2", "Essay ✍", "Bonus"]

[excused]
"Adams, Ann" = ["Quiz4"]
"Özdemir, Ayşe" = ["HW 1", "Quiz4", "HW2"] # away in May
'李, 明' = [ "Lab 1" ]

[missing]
"Baker, Benjamin" = ["HW2"]
"Zoë 🎉" = ["Quiz4"]

[students."Adams, Ann"]   # from the office
id = "S-1001"
login = "ann.adams"

# Ben came in week 3.
[students."Baker, Benjamin"]
id = "S-1002"
email = "ben@school.example"

[students]
"José" = { id = "S-1003", section = "B" }
"李, 明".id = 1004
"李, 明".login = "li.ming"
"Özdemir, Ayşe" = { email = "ayse@school.example" }
)toml",
     {}},
    {"A student removed, with the comment above the table",
     EDIT_STUDENT,
     2,
     "Baker, Ben",
     nullptr,
     R"toml(# How 7B is graded, kept by hand.
decimals = 2   # every percentage with two decimals
lms_ids.Quiz4 = 4711       # the quiz on Canvas
lms_ids."HW 1" = 4712

[points]
Quiz4 = 10 # the first quiz
'HW 1' = 20
HW2 = 20
"Quiz*" = 10
"Essay ✍" = 50
"Lab*" = 100

[[category]]
name = "Homework"
columns = ["HW 1", "HW2", "Essay ✍"]   # the written work
never_drop = ['Essay ✍']

[[category]]
name = "Quizzes"
columns = [
    # the one quiz so far
    "Quiz4",   # moved here in week 3
]
never_drop = ['Quiz4', "Q*"]
extra = ["Bonus"]

[[category]]
name = "Labs"
columns = ["Lab 1"]

[[period]]
name = "Q1"
columns = ["HW 1", "Quiz4", "Lab*"]

[[period]]
name = "Q2"
columns = ["HW2", "Essay ✍", "Bonus"]

[excused]
"Adams, Ann" = ["Quiz4"]
"Özdemir, Ayşe" = ["HW 1", "Quiz4", "HW2"] # away in May
'李, 明' = [ "Lab 1" ]

[missing]
"Zoë 🎉" = ["Quiz4"]

[students."Adams, Ann"]   # from the office
id = "S-1001"
login = "ann.adams"

[students]
"José" = { id = "S-1003", section = "B" }
"李, 明".id = 1004
"李, 明".login = "li.ming"
"Özdemir, Ayşe" = { email = "ayse@school.example" }
)toml",
     {}},
    {"A student in a literal key and in dotted keys renamed",
     EDIT_STUDENT,
     3,
     "李, 明",
     "李, 明明",
     R"toml(# How 7B is graded, kept by hand.
decimals = 2   # every percentage with two decimals
lms_ids.Quiz4 = 4711       # the quiz on Canvas
lms_ids."HW 1" = 4712

[points]
Quiz4 = 10 # the first quiz
'HW 1' = 20
HW2 = 20
"Quiz*" = 10
"Essay ✍" = 50
"Lab*" = 100

[[category]]
name = "Homework"
columns = ["HW 1", "HW2", "Essay ✍"]   # the written work
never_drop = ['Essay ✍']

[[category]]
name = "Quizzes"
columns = [
    # the one quiz so far
    "Quiz4",   # moved here in week 3
]
never_drop = ['Quiz4', "Q*"]
extra = ["Bonus"]

[[category]]
name = "Labs"
columns = ["Lab 1"]

[[period]]
name = "Q1"
columns = ["HW 1", "Quiz4", "Lab*"]

[[period]]
name = "Q2"
columns = ["HW2", "Essay ✍", "Bonus"]

[excused]
"Adams, Ann" = ["Quiz4"]
"Özdemir, Ayşe" = ["HW 1", "Quiz4", "HW2"] # away in May
'李, 明明' = [ "Lab 1" ]

[missing]
"Baker, Ben" = ["HW2"]
"Zoë 🎉" = ["Quiz4"]

[students."Adams, Ann"]   # from the office
id = "S-1001"
login = "ann.adams"

# Ben came in week 3.
[students."Baker, Ben"]
id = "S-1002"
email = "ben@school.example"

[students]
"José" = { id = "S-1003", section = "B" }
"李, 明明".id = 1004
"李, 明明".login = "li.ming"
"Özdemir, Ayşe" = { email = "ayse@school.example" }
)toml",
     {}},
    {"A student in a literal key and in dotted keys removed",
     EDIT_STUDENT,
     3,
     "李, 明",
     nullptr,
     R"toml(# How 7B is graded, kept by hand.
decimals = 2   # every percentage with two decimals
lms_ids.Quiz4 = 4711       # the quiz on Canvas
lms_ids."HW 1" = 4712

[points]
Quiz4 = 10 # the first quiz
'HW 1' = 20
HW2 = 20
"Quiz*" = 10
"Essay ✍" = 50
"Lab*" = 100

[[category]]
name = "Homework"
columns = ["HW 1", "HW2", "Essay ✍"]   # the written work
never_drop = ['Essay ✍']

[[category]]
name = "Quizzes"
columns = [
    # the one quiz so far
    "Quiz4",   # moved here in week 3
]
never_drop = ['Quiz4', "Q*"]
extra = ["Bonus"]

[[category]]
name = "Labs"
columns = ["Lab 1"]

[[period]]
name = "Q1"
columns = ["HW 1", "Quiz4", "Lab*"]

[[period]]
name = "Q2"
columns = ["HW2", "Essay ✍", "Bonus"]

[excused]
"Adams, Ann" = ["Quiz4"]
"Özdemir, Ayşe" = ["HW 1", "Quiz4", "HW2"] # away in May

[missing]
"Baker, Ben" = ["HW2"]
"Zoë 🎉" = ["Quiz4"]

[students."Adams, Ann"]   # from the office
id = "S-1001"
login = "ann.adams"

# Ben came in week 3.
[students."Baker, Ben"]
id = "S-1002"
email = "ben@school.example"

[students]
"José" = { id = "S-1003", section = "B" }
"Özdemir, Ayşe" = { email = "ayse@school.example" }
)toml",
     {}},
};

// Guards the other fixture tests. No edit is made here, so a failure points to FIXTURE or to the
// lists of titles and names above and not to editGradingText.
TEST(GradingEdit, TheFixtureIsAGradingFileOfItsBook)
{
    TestBook book;
    bookAfter(EDIT_STUDENT, "", nullptr, &book);
    auto grading = std::make_unique<Grading>();
    Reason fault;
    // The text is read against the book's names and titles, so the two have to be kept in step
    // when either is changed. On failure the reader's own line and detail are printed, which
    // locates the entry in FIXTURE.
    EXPECT_EQ(readGradingText(FIXTURE, "g.toml", book.names, book.titles, book.students,
                              book.columns, grading.get(), &fault),
              GRADING_READ)
        << fault.line << ": " << fault.detail;
    // The key must hold a plain e followed by the two bytes of the combining accent. An editor
    // that normalizes the source on saving would turn them into the single character é; the text
    // would look the same, but the key would no longer equal the name in NAMES byte for byte.
    EXPECT_NE(std::string(FIXTURE).find("Jose\xCC\x81"), std::string::npos);
}

// Runs each fixture case through the edit, compares text, count and notes, and then reads the
// edited text back, so an edit has to produce a file that works with the new book as well as the
// expected bytes.
TEST(GradingEdit, ChangesTheEntriesThatNameTheStudentOrColumnAndNothingElse)
{
    for (const EditCase &edit : FIXTURE_CASES) {
        SCOPED_TRACE(edit.what);
        TestBook book;
        // The book is built as it stands after the change, because editGradingText is given the
        // old name and the new one separately and takes the names and titles of the changed book.
        bookAfter(edit.kind, edit.name, edit.newName, &book);
        GradingEdit result;
        Reason refusal;
        // An assertion and not an expectation, since the result has no use once the edit is
        // refused. It leaves the whole test, so the cases after a refused one don't run.
        ASSERT_TRUE(editGradingText(FIXTURE, edit.kind, edit.name, edit.newName, book.names,
                                    book.titles, book.students, book.columns, &result, &refusal))
            << refusal.detail;
        EXPECT_EQ(result.text, edit.expected);
        EXPECT_EQ(result.places, edit.places);
        EXPECT_EQ(notesOf(result), edit.notes);
        auto grading = std::make_unique<Grading>();
        Reason fault;
        // Reads the result with the changed book. Together with the comparison above, this also
        // catches a mistake in the expected text itself, which could match the edit and still be
        // no valid grading file.
        EXPECT_EQ(readGradingText(result.text, "g.toml", book.names, book.titles, book.students,
                                  book.columns, grading.get(), &fault),
                  GRADING_READ)
            << fault.line << ": " << fault.detail;
    }
}

// ---- Lists, inline tables, tables, quotes ----

struct TextCase {
    const char *what;
    // Decides which entries the name is looked for in. With a student and a column both called A,
    // EDIT_STUDENT changes the key under [excused] and leaves the A in its list and the A under
    // [points] alone.
    EditedKind kind;
    // Entries renamed, removed or added. A name twice in one list counts 2, and so do two dotted
    // keys of one student. A title Q* renamed to R counts 3: it is added beside the pattern "Q*"
    // in [points] and in the category, and renamed in the excused list.
    int places;
    // A fragment with just the entry in question. It has to be valid TOML but needs no book behind
    // it, so categories may lack a name and the students and columns need not exist anywhere.
    const char *text;
    const char *name;
    // A rename keeps the old quotes where they can hold the new name. The bare Q1 stays bare as
    // Q-2_b but becomes "Quiz 1" because of the blank. The literal 'A' can take Baker, "Ben" as it
    // is, but O'Neil, Pat has to move to double quotes, since a literal string has no escape for
    // an apostrophe.
    const char *newName; // null for a removal
    // For a removal, the text with separators that still fit. Taking C from the end of an inline
    // table also takes the comma before it, because TOML 1.0 allows no trailing comma there, while
    // a list written as ["A", "B",] keeps its comma and becomes ["A",].
    const char *expected;
};

// Small texts for the forms the fixture has no room for. Some cases guard positions in the text:
// characters of several bytes, tabs, a byte order mark or CR LF before or around an entry must not
// shift where the edit cuts. Others guard where a table ends: a comment right above the next
// header belongs to that next table and stays, while a line starting with # inside a string in
// three quotes is part of the value and goes with it.
const TextCase TEXT_CASES[] = {
    {"the middle of a list", EDIT_COLUMN, 1, "[[category]]\ncolumns = [\"A\", \"B\", \"C\"]\n", "B",
     nullptr, "[[category]]\ncolumns = [\"A\", \"C\"]\n"},
    {"the first of a list", EDIT_COLUMN, 1, "[[category]]\ncolumns = [\"A\", \"B\", \"C\"]\n", "A",
     nullptr, "[[category]]\ncolumns = [\"B\", \"C\"]\n"},
    {"the last of a list", EDIT_COLUMN, 1, "[[category]]\ncolumns = [\"A\", \"B\", \"C\"]\n", "C",
     nullptr, "[[category]]\ncolumns = [\"A\", \"B\"]\n"},
    {"the only one of a list", EDIT_COLUMN, 1, "[[period]]\ncolumns = [\"A\"]\n", "A", nullptr,
     "[[period]]\ncolumns = []\n"},
    {"the only one, with blanks and a comma", EDIT_COLUMN, 1, "[[period]]\ncolumns = [ \"A\", ]\n",
     "A", nullptr, "[[period]]\ncolumns = []\n"},
    {"the last before a trailing comma", EDIT_COLUMN, 1, "[[category]]\nextra = [\"A\", \"B\",]\n",
     "B", nullptr, "[[category]]\nextra = [\"A\",]\n"},
    {"twice in one list", EDIT_COLUMN, 2, "[[category]]\nnever_drop = [\"A\", \"B\", \"A\"]\n", "A",
     nullptr, "[[category]]\nnever_drop = [\"B\"]\n"},
    {"a line of a list over lines, with its comment", EDIT_COLUMN, 1,
     "[[category]]\ncolumns = [\n    \"A\", # first\n    \"B\",   # second\n    \"C\"\n]\n", "B",
     nullptr, "[[category]]\ncolumns = [\n    \"A\", # first\n    \"C\"\n]\n"},
    {"the last line of a list over lines", EDIT_COLUMN, 1,
     "[[category]]\ncolumns = [\n    \"A\", # first\n    \"B\"\n]\n", "B", nullptr,
     "[[category]]\ncolumns = [\n    \"A\", # first\n]\n"},
    {"the last of a list that closes on its line", EDIT_COLUMN, 1,
     "[[category]]\ncolumns = [\"A\",\n    \"B\"]\n", "B", nullptr,
     "[[category]]\ncolumns = [\"A\",\n    ]\n"},
    {"the middle of an inline table", EDIT_STUDENT, 1,
     "excused = { \"A\" = [\"Q\"], \"B\" = [\"Q\"], \"C\" = [] }\n", "B", nullptr,
     "excused = { \"A\" = [\"Q\"], \"C\" = [] }\n"},
    {"the last of an inline table, which takes no trailing comma", EDIT_STUDENT, 1,
     "excused = { \"A\" = [\"Q\"], \"B\" = [\"Q\"], \"C\" = [] }\n", "C", nullptr,
     "excused = { \"A\" = [\"Q\"], \"B\" = [\"Q\"] }\n"},
    {"the only one of an inline table", EDIT_STUDENT, 1, "missing = { \"A\" = [\"Q\"] }\n", "A",
     nullptr, "missing = {}\n"},
    {"dotted keys in an inline table", EDIT_STUDENT, 2,
     "students = { \"A\" = { id = 1 }, \"B\".id = 2, \"B\".login = \"b\" }\n", "B", nullptr,
     "students = { \"A\" = { id = 1 } }\n"},
    {"a student's column in a list in an inline table", EDIT_COLUMN, 1,
     "excused = { \"A\" = [\"Q\", \"R\"] }\n", "Q", nullptr, "excused = { \"A\" = [\"R\"] }\n"},
    {"dotted keys at the top, renamed", EDIT_STUDENT, 2,
     "students.\"B\".id = 2\nstudents.B.login = \"b\" # the login\n\n[points]\n", "B", "B b",
     "students.\"B b\".id = 2\nstudents.\"B b\".login = \"b\" # the login\n\n[points]\n"},
    {"dotted keys at the top, removed", EDIT_STUDENT, 2,
     "decimals = 1\nstudents.\"B\".id = 2\nstudents.B.login = \"b\" # the login\n\n[points]\n", "B",
     nullptr, "decimals = 1\n\n[points]\n"},
    {"the last table, with the blank lines above it", EDIT_STUDENT, 1,
     "[lms_ids]\nQ = 1\n\n\n[students.\"B\"]\nid = 1\n# more\n", "B", nullptr,
     "[lms_ids]\nQ = 1\n"},
    {"a table, the next one's comment kept", EDIT_STUDENT, 1,
     "[students.\"A\"]\nid = 1\n\n[students.\"B\"]\nid = 2\n\n# the ids on Canvas\n[lms_ids]\n",
     "B", nullptr, "[students.\"A\"]\nid = 1\n\n# the ids on Canvas\n[lms_ids]\n"},
    {"a table whose text in three quotes has a line that looks like a comment", EDIT_STUDENT, 1,
     "[students.\"B\"]\nid = \"\"\"2\n# not a comment\"\"\"\n[lms_ids]\n", "B", nullptr,
     "[lms_ids]\n"},
    {"a bare key that stays bare", EDIT_COLUMN, 1, "[points]\nQ1 = 10 # q\n", "Q1", "Q-2_b",
     "[points]\nQ-2_b = 10 # q\n"},
    {"a bare key that needs quotes", EDIT_COLUMN, 1, "[lms_ids]\nQ1=4711\n", "Q1", "Quiz 1",
     "[lms_ids]\n\"Quiz 1\"=4711\n"},
    {"a literal key that stays literal", EDIT_STUDENT, 1, "[excused]\n'A' = []\n", "A",
     "Baker, \"Ben\"", "[excused]\n'Baker, \"Ben\"' = []\n"},
    {"a literal key that cannot hold a quote", EDIT_STUDENT, 1, "[excused]\n'A' = []\n", "A",
     "O'Neil, Pat", "[excused]\n\"O'Neil, Pat\" = []\n"},
    {"a key written with escapes", EDIT_STUDENT, 1, "[missing]\n\"A\\u0041\" = []\n", "AA",
     "Say \"hi\" \\", "[missing]\n\"Say \\\"hi\\\" \\\\\" = []\n"},
    {"strings in the quotes of several lines", EDIT_COLUMN, 1,
     "[[category]]\ncolumns = [\"\"\"A\"\"\", '''B''']\n", "A", "C\"",
     "[[category]]\ncolumns = [\"\"\"C\\\"\"\"\", '''B''']\n"},
    {"a literal string of several lines that cannot hold a quote", EDIT_COLUMN, 1,
     "[[category]]\ncolumns = [\"\"\"A\"\"\", '''B''']\n", "B", "It's",
     "[[category]]\ncolumns = [\"\"\"A\"\"\", \"It's\"]\n"},
    {"lines that end in CR LF", EDIT_COLUMN, 1, "[points]\r\n\"Q\" = 1\r\n\"R\" = 2 # r\r\n", "Q",
     nullptr, "[points]\r\n\"R\" = 2 # r\r\n"},
    {"characters of several bytes before the entry on its line", EDIT_COLUMN, 1,
     "[excused]\n\"Zo\xC3\xAB \xF0\x9F\x8E\x89 \xE6\x9D\x8E\" = [\"Q\", \"R\"] # \xE2\x9C\x8D\n",
     "R", "S",
     "[excused]\n\"Zo\xC3\xAB \xF0\x9F\x8E\x89 \xE6\x9D\x8E\" = [\"Q\", \"S\"] # \xE2\x9C\x8D\n"},
    {"characters of several bytes before the entry removed", EDIT_COLUMN, 1,
     "[excused]\n\"e\xCC\x81\xE6\x9D\x8E\" = [\"Q\", \"R\"]\n", "Q", nullptr,
     "[excused]\n\"e\xCC\x81\xE6\x9D\x8E\" = [\"R\"]\n"},
    {"tabs before the entry on its line", EDIT_COLUMN, 1,
     "[excused]\n\t\"A\"\t=\t[\"Q\",\t\"R\"]\t# r\n", "R", "S",
     "[excused]\n\t\"A\"\t=\t[\"Q\",\t\"S\"]\t# r\n"},
    {"a byte order mark", EDIT_COLUMN, 1, "\xEF\xBB\xBF[points]\n\"Q\" = 1 # \xC3\xA9\n", "Q", "R",
     "\xEF\xBB\xBF[points]\n\"R\" = 1 # \xC3\xA9\n"},
    {"a title taken by patterns alone is renamed where it is exact and named beside them",
     EDIT_COLUMN, 3,
     "[points]\n\"Q*\" = 1\n\n[[category]]\ncolumns = [\"Q*\"]\n\n[excused]\nA = [\"Q*\"]\n", "Q*",
     "R",
     "[points]\n\"Q*\" = 1\n\"R\" = 1\n\n[[category]]\ncolumns = [\"Q*\", \"R\"]\n\n[excused]\nA = "
     "[\"R\"]\n"},
    {"a student and a column of one name kept apart", EDIT_STUDENT, 1,
     "[points]\nA = 1\n\n[excused]\nA = [\"A\"]\n", "A", "B",
     "[points]\nA = 1\n\n[excused]\nB = [\"A\"]\n"},
    {"a student with an ungraded cell, renamed", EDIT_STUDENT, 2,
     "[excused]\n\"\xC3\x96re, \xC3\x85se\" = [\"Q\"]\n\n[ungraded]\n\"B\" = [\"R\"]\n"
     "\"\xC3\x96re, \xC3\x85se\" = [\"R\"] # not yet\n",
     "\xC3\x96re, \xC3\x85se", "\xC3\x98re, \xC3\x85sa",
     "[excused]\n\"\xC3\x98re, \xC3\x85sa\" = [\"Q\"]\n\n[ungraded]\n\"B\" = [\"R\"]\n"
     "\"\xC3\x98re, \xC3\x85sa\" = [\"R\"] # not yet\n"},
    {"a student with an ungraded cell, removed", EDIT_STUDENT, 1,
     "[ungraded]\nA = [\"Q\"]\nB = [\"Q\"]\n", "A", nullptr, "[ungraded]\nB = [\"Q\"]\n"},
    {"an ungraded cell's column, renamed", EDIT_COLUMN, 1, "[ungraded]\nA = [\"Q\", \"R\"]\n", "Q",
     "S", "[ungraded]\nA = [\"S\", \"R\"]\n"},
    {"an ungraded cell's column, removed", EDIT_COLUMN, 1,
     "ungraded = { \"A\" = [\"Q\", \"R\"] }\n", "R", nullptr, "ungraded = { \"A\" = [\"Q\"] }\n"},
};

// The same checks as for the fixture, but without a book and without the notes. A new kind of
// entry needs one more row in TEXT_CASES and nothing here.
TEST(GradingEdit, TakesOrRenamesEachKindOfEntryAsTheTextWritesIt)
{
    for (const TextCase &edit : TEXT_CASES) {
        SCOPED_TRACE(edit.what);
        GradingEdit result;
        Reason refusal;
        // Null names and titles with counts of 0 stand for no book at all, so what is tested is
        // how the edit treats the text alone.
        ASSERT_TRUE(editGradingText(edit.text, edit.kind, edit.name, edit.newName, nullptr, nullptr,
                                    0, 0, &result, &refusal))
            << refusal.detail;
        EXPECT_EQ(result.text, edit.expected);
        EXPECT_EQ(result.places, edit.places);
        std::vector<TomlNode> nodes;
        Reason fault;
        // The result is read back as TOML and not as a grading file, since the fragments need not
        // be complete ones. This catches a stray comma or a wrong quote even if the expected text
        // contains the same mistake.
        EXPECT_TRUE(readTomlText(result.text, &nodes, &fault)) << fault.detail;
    }
}

// ---- Notes ----

TEST(GradingEdit, NamesTheRenamedColumnWhereThePatternsThatTookItNoLongerDo)
{
    // Quiz 4 is taken here by patterns in [points], columns and never_drop, and by its exact title
    // in the period. Test 4 matches none of the patterns that took it, but it does match "T*" in
    // [points], which would give it 3 points in place of 2.
    const char text[] =
        "[points]\n\"Q*\" = 1\n\"Quiz 4*\" = 2 # by hand\n\"T*\" = 3\n\n[[category]]\n"
        "columns = ['Q*', \"Quiz*\"]\nnever_drop = [\"Qu*\"]\n\n[[period]]\n"
        "columns = [\"Quiz 4\", \"Quiz *\", \"*\"]\n";
    GradingEdit result;
    Reason refusal;
    ASSERT_TRUE(editGradingText(text, EDIT_COLUMN, "Quiz 4", "Test 4", nullptr, nullptr, 0, 0,
                                &result, &refusal));
    // In [points] the new entry gets the 2 of "Quiz 4*", the longer of the two patterns that
    // matched, and stands right below it. In columns it follows 'Q*', the first pattern that
    // matched, in that pattern's single quotes, and is named once although "Quiz*" took the old
    // title as well. The patterns themselves stay for the other columns they may match.
    EXPECT_EQ(result.text,
              "[points]\n\"Q*\" = 1\n\"Quiz 4*\" = 2 # by hand\n\"Test 4\" = 2\n\"T*\" = 3\n\n"
              "[[category]]\ncolumns = ['Q*', 'Test 4', \"Quiz*\"]\nnever_drop = [\"Qu*\", "
              "\"Test 4\"]\n\n[[period]]\ncolumns = [\"Test 4\", \"Quiz *\", \"*\"]\n");
    // One note for each place where the title had to be added, with the pattern's line in the text
    // before the edit: 3, 7 and 8. The period gives none, because its exact "Quiz 4" was simply
    // renamed.
    EXPECT_EQ(notesOf(result),
              (std::vector<std::string>{"Quiz 4* 3 Test 4", "Q* 7 Test 4", "Qu* 8 Test 4"}));
    // The three added entries and the one renamed in the period.
    EXPECT_EQ(result.places, 4);
}

// A book of every kind of column for the renames below, and its scores.
void gradedBook(const char *name, const char *newName, TestBook *book)
{
    const std::vector<const char *> titles = {"Bonus", "HW 1", "HW 2", "Lab 1", "Quiz 1", "Quiz 2"};
    // One row per student, in the order of the titles above. Measured against the points in the
    // texts below, the lowest of Quiz 1, Quiz 2 and Lab 1 is Quiz 2 in the first row (3 of 10),
    // Quiz 1 in the second (4 of 10) and Lab 1 in the third (20 of 50), so the students don't
    // share one lowest column.
    const std::vector<std::vector<double>> rows = {
        {2, 8, 10, 40, 9, 3}, {0, 3, 9, 50, 4, 10}, {5, 10, 2, 20, 10, 7}};
    // The new title takes the place of the old one, so the scores in each row still belong to the
    // same columns. A name that matches no title leaves the book as it is.
    for (const char *title : titles)
        book->addTitles({std::strcmp(title, name) == 0 ? newName : title});
    // Needs one name for each row of scores, since the loop below indexes it by row.
    const char *students[] = {"Adams, Ann", "Øre, Åsa", "李, 明"};
    for (size_t row = 0; row < rows.size(); row++)
        book->addStudent(students[row], rows[row]);
}

// Each student's final as shown, by text, of book.
std::vector<std::string> finalsOf(const std::string &text, const TestBook &book)
{
    auto grading = std::make_unique<Grading>();
    auto grades = std::make_unique<Grades>();
    Reason fault;
    // An expectation, because GoogleTest's fatal assertions return without a value and can't be
    // used in a function that returns one. The text is printed along with the fault, as it is
    // often an edited one that stands nowhere in the source.
    EXPECT_EQ(readGradingText(text, "g.toml", book.names, book.titles, book.students, book.columns,
                              grading.get(), &fault),
              GRADING_READ)
        << fault.line << ": " << fault.detail << "\n"
        << text;
    std::vector<std::string> finals;
    finals.reserve(static_cast<size_t>(book.students));
    computeGrades(book.scores, book.students, book.columns, *grading, grades.get());
    // The finals are compared as the text a reader would see, written with the grading's own
    // settings, and not as floating-point numbers.
    for (int row = 0; row < book.students; row++)
        finals.push_back(percentText(grades->finals[row], *grading));
    return finals;
}

// Checks the purpose of the added entries and not their wording: whatever the edit writes, each
// student's final must come out as before. Each of the four texts is tried with each of the five
// renames, 20 edits in all.
TEST(GradingEdit, ARenameAcrossEveryKindOfPatternKeepsEveryGrade)
{
    // Patterns in [points] as a table, an inline table and dotted keys; in
    // a category's columns, extra and never_drop with drops; in weighted
    // periods; lists over several lines with comments; literal strings.
    const char *const texts[] = {
        ("decimals = 2\n[points]\n\"HW*\" = 10\n'Quiz*' = 10 # quizzes\n\"Lab*\" = 50\n\"B*\" = "
         "5\n\n"
         "[[category]]\nname = \"Homework\"\nweight = 40\ncolumns = [\n  \"HW*\", # all\n]\n"
         "drop_lowest = 1\nnever_drop = ['HW*']\n\n[[category]]\nname = \"Quizzes\"\nweight = 60\n"
         "columns = [\"Quiz*\", \"Lab*\"]\nextra = [\"B*\"]\ndrop_lowest = 1\n"),
        ("points = { \"HW*\" = 10, \"Quiz*\" = 10, \"Lab 1\" = 50, Bonus = 5 }\n\n[[category]]\n"
         "columns = [\"HW*\"]\nweight = 1\n\n[[category]]\ncolumns = [\"Quiz*\", \"Lab 1\"]\n"
         "extra = [\"Bonus\"]\nweight = 3\ndrop_highest = 1\nnever_drop = [\"Q*\"]\n"),
        ("points.\"HW*\" = 10\npoints.\"Quiz*\" = 10\npoints.\"L*\" = 50\npoints.Bonus = 5\n"
         "[[period]]\nname = \"Q1\"\nweight = 30\ncolumns = [\"HW*\", \"B*\"]\n\n[[period]]\n"
         "name = \"Q2\"\nweight = 70\ncolumns = [\"Quiz*\", \"L*\"]\n"),
        ("weighting = \"points\"\n[points]\n\"*\" = 10\n\"Lab*\" = 50\n[[category]]\n"
         "columns = [\"*\"]\ndrop_lowest = 2\n"),
    };
    // Four of the new titles leave the prefix patterns that took the old ones: "HW*" doesn't match
    // Homework 1: Fractions, nor "B*" Extra ✓. HW 2 (late) still matches "HW*". In the last text
    // Lab 1 had 50 points from "Lab*"; as 实验 1 it would match just "*" and be graded out of 10 if
    // the edit added no entry of its own.
    const char *const renames[][2] = {{"HW 1", "Homework 1: Fractions"},
                                      {"Quiz 2", "Тест 2"},
                                      {"Lab 1", "实验 1"},
                                      {"Bonus", "Extra ✓"},
                                      {"HW 2", "HW 2 (late)"}};
    for (const char *text : texts)
        for (const auto &rename : renames) {
            // The text is part of the trace because the four have no names of their own, and the
            // rename alone wouldn't tell which one failed.
            SCOPED_TRACE(std::string(rename[0]) + " -> " + rename[1] + " in\n" + text);
            TestBook before;
            gradedBook("", "", &before);
            TestBook after;
            // Same students and scores as the book before, with the one title changed, so a
            // difference in the finals can come only from the edited text or the new title.
            gradedBook(rename[0], rename[1], &after);
            GradingEdit result;
            Reason refusal;
            ASSERT_TRUE(editGradingText(text, EDIT_COLUMN, rename[0], rename[1], after.names,
                                        after.titles, after.students, after.columns, &result,
                                        &refusal))
                << refusal.detail;
            // Edited text with the new book against old text with the old book. The lists hold one
            // final per student, so a rename that shifts the grade of a single student is enough
            // to fail.
            EXPECT_EQ(finalsOf(result.text, after), finalsOf(text, before)) << result.text;
        }
}

// A category is reported when the removal took a column from it and nothing in the book is left
// for it. Being empty isn't enough by itself, and neither is losing a column.
TEST(GradingEdit, NotesACategoryLeftWithNoColumnOnlyWhenNothingElseTakesOne)
{
    // Four categories, each with its own reason. The first loses Q but its extra "B*" still takes
    // Bonus. Labs keeps L. The third has nothing left in columns or never_drop. Planned takes no
    // column of this book, but it took none before either, so the removal changed nothing for it.
    const char text[] = "[[category]]\ncolumns = [\"Q\"]\nextra = [\"B*\"]\n\n[[category]]\n"
                        "name = \"Labs\"\ncolumns = [\"L\", \"Q\"]\n\n[[category]]\n"
                        "columns = [\"Q\"]\nnever_drop = [\"Q\"]\n\n[[category]]\n"
                        "name = \"Planned\"\ncolumns = [\"P*\"]\n";
    // The columns left after Q is gone. The patterns are matched against these titles, so without
    // Bonus here the first category would be empty too.
    Text titles[2] = {"Bonus", "L"};
    GradingEdit result;
    Reason refusal;
    ASSERT_TRUE(
        editGradingText(text, EDIT_COLUMN, "Q", nullptr, nullptr, titles, 0, 2, &result, &refusal));
    // The third category has no name in the text, so the note calls it by its position, counted
    // from 1.
    EXPECT_EQ(notesOf(result), std::vector<std::string>{"left empty: Category 3"});
    // Q in the columns of the first three categories, and once more in the never_drop of the
    // third.
    EXPECT_EQ(result.places, 4);
}

// ---- Refusals ----

TEST(GradingEdit, RefusesWhatItCannotWrite)
{
    // Each case tries to rename the column Q and must fail, for a fault in the text or in the new
    // title.
    struct Refusal {
        const char *what;
        const char *text;
        const char *newName;
        const char *reason;
    } refusals[] = {
        {"a text that is not TOML", "[points\n\"Q\" = 1\n", "R", "line 1: "},
        {"a new title not UTF-8", "[points]\n\"Q\" = 1\n", "R\xE9", "not UTF-8"},
        {"a new title that a category would take for a pattern",
         "[[category]]\ncolumns = [\"Q\"]\n", "R*", "line 2: the new title \"R*\" ends in *"},
        {"a new title that [points] would take for a pattern", "[points]\n\n\"Q\" = 1\n", "R*",
         "line 3: the new title \"R*\" ends in *"},
    };
    // "R\xE9" is not UTF-8 because the byte E9 opens a sequence of three bytes and nothing follows
    // it. R* is sound text, but in a category or in [points] a name ending in * is read as a
    // pattern, so the column could no longer be named exactly there.
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        GradingEdit result;
        Reason fault;
        EXPECT_FALSE(editGradingText(refusal.text, EDIT_COLUMN, "Q", refusal.newName, nullptr,
                                     nullptr, 0, 0, &result, &fault));
        // As the command shows it, the line put before the reason.
        const std::string reason = gradingEditRefusal("g.toml", fault);
        EXPECT_NE(reason.find(refusal.reason), std::string::npos) << reason;
    }
    // A student's cells name titles exactly, so a title ending in * may stand there.
    GradingEdit result;
    Reason refusal;
    EXPECT_TRUE(editGradingText("[excused]\nA = [\"Q\"]\n", EDIT_COLUMN, "Q", "R*", nullptr,
                                nullptr, 0, 0, &result, &refusal));
    EXPECT_EQ(result.text, "[excused]\nA = [\"R*\"]\n");
}

// ---- A new column's points ----

// Each entry goes in on the lines after the [points] header, in the order
// given, quoted as a key; a text without [points] gets one at its end; a
// [points] with no header of its own takes none.
TEST(GradingEdit, AddsTheNewColumnsPointsUnderTheHeaderAndNothingElse)
{
    // Neither title can be a bare key. The first also has quotes of its own, which must come out
    // escaped, and the second a letter outside ASCII.
    const char *const titles[] = {"Quiz \"2\"", "Übung 3"};
    // One whole number and one fraction, since each must be written in its short form: 20 without
    // decimals, and 12.5.
    const double points[] = {20, 12.5};
    struct Case {
        const char *what;
        const char *text;
        // The new lines go directly below the header, ahead of the entries already there, so Exam
        // = 100 ends up after them. A header on a last line without a line end gets one first. A
        // text without [points] gets a blank line before the new header, except when the text is
        // empty.
        const char *after; // nullptr: refused
    } cases[] = {
        {"header with a comment", "# kept\n[points] # the points\nExam = 100\n\n[excused]\n",
         "# kept\n[points] # the points\n\"Quiz \\\"2\\\"\" = 20\n\"Übung 3\" = 12.5\nExam = "
         "100\n\n[excused]\n"},
        {"header last, no line end", "[points]",
         "[points]\n\"Quiz \\\"2\\\"\" = 20\n\"Übung 3\" = 12.5\n"},
        {"quoted header, blanks inside", "[ \"points\" ]\r\nExam = 1\r\n",
         "[ \"points\" ]\r\n\"Quiz \\\"2\\\"\" = 20\n\"Übung 3\" = 12.5\nExam = 1\r\n"},
        {"no [points]", "decimals = 2",
         "decimals = 2\n\n[points]\n\"Quiz \\\"2\\\"\" = 20\n\"Übung 3\" = 12.5\n"},
        {"empty text", "", "[points]\n\"Quiz \\\"2\\\"\" = 20\n\"Übung 3\" = 12.5\n"},
        {"inline table", "points = {Exam = 100}\n", nullptr},
        {"dotted keys", "points.Exam = 100\n", nullptr},
        {"not TOML", "[points\n", nullptr},
    };
    // An inline table and dotted keys define points without a header line to write below, and
    // adding a [points] header to them would define the table twice, which TOML forbids. Those
    // texts are therefore refused and not rewritten.
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        std::string edited;
        // The 2 is the length of both arrays, which are matched by index: the first title gets 20
        // and the second 12.5.
        bool added = addPointsEntries(each.text, titles, points, 2, &edited);
        EXPECT_EQ(added, each.after != nullptr);
        // After a refusal the content of edited isn't checked, so nothing here promises what it
        // holds then.
        if (added) {
            EXPECT_EQ(edited, each.after);
        }
    }
}

// Renaming Notes to Quiz 10 could move the column into a list whose pattern matches the new title,
// and so change grades. The edit is refused then, and tells which pattern is in the way.
TEST(GradingEdit, RefusesANewTitleThatAnotherCategoryOrPeriodWouldTake)
{
    struct Taken {
        const char *what;
        const char *text;
        const char *taker; // pattern, line, owner; empty where none would take it
    } cases[] = {
        {"another category's columns",
         "[[category]]\nname = \"Homework\"\ncolumns = [\"Notes\"]\n\n[[category]]\n"
         "name = \"Quizzes\"\ncolumns = [\"Quiz*\"]\n",
         "Quiz* 7 category Quizzes"},
        {"the extra of its own category", "[[category]]\ncolumns = [\"Notes\"]\nextra = [\"Q*\"]\n",
         "Q* 3 category Category 1"},
        {"a period, where no period took it",
         "[[period]]\nname = \"Q1\"\ncolumns = [\"A\"]\n\n[[period]]\nname = \"Q2\"\n"
         "columns = [\n  \"B\",\n  \"Quiz *\",\n]\n",
         "Quiz * 9 period Q2"},
        {"a never_drop is no place of its own",
         "[[category]]\ncolumns = [\"Notes\"]\n\n[[category]]\ncolumns = [\"A\"]\n"
         "never_drop = [\"Q*\"]\n",
         ""},
        {"a list that took the old title takes the new one as well",
         "[[category]]\ncolumns = [\"Notes\", \"Quiz*\"]\n", ""},
    };
    for (const Taken &taken : cases) {
        SCOPED_TRACE(taken.what);
        GradingEdit result;
        Reason refusal;
        // No book is passed, so the conflict has to be found from the patterns in the text and the
        // two titles alone.
        bool edited = editGradingText(taken.text, EDIT_COLUMN, "Notes", "Quiz 10", nullptr, nullptr,
                                      0, 0, &result, &refusal);
        EXPECT_EQ(edited, *taken.taker == '\0');
        // The flag sets this refusal apart from the ones in the test above, which explain
        // themselves in the reason's detail. Here the detail stays empty and the caller has to
        // build its message from result.taker, so result matters even though the call returned
        // false.
        EXPECT_EQ(result.takenElsewhere, !edited);
        EXPECT_EQ(refusal.detail, "");
        if (!edited) {
            // The category field holds the name of the period when taker.period is set, as in Quiz
            // * 9 period Q2. An owner without a name is called by its position, as in Category 1.
            EXPECT_EQ(result.taker.pattern + " " + std::to_string(result.taker.line) +
                          (result.taker.period ? " period " : " category ") + result.taker.category,
                      taken.taker);
        }
    }
}

} // namespace
