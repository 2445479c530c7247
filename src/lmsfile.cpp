// The learning platforms' CSV: Canvas's gradebook import and Moodle's grade
// import, their headers, the rows they match to their students, and the
// columns Canvas passes over.
#include "lmsfile.h"

#include "csvfile.h"
#include "numbers.h"
#include "textinput.h"

#include <cctype>
#include <cstring>

// ---- Matching students ----

// True when the platform can match the student's row: by the id, or by the
// login (Canvas) or the email (Moodle).
static bool isMatchable(Platform platform, const StudentIdentifiers &student)
{
    const char *second = platform == PLATFORM_CANVAS ? student.login : student.email;
    return student.id[0] != '\0' || second[0] != '\0';
}

bool platformMatchesEveryone(Platform platform, const Text studentNames[], int numberOfStudents,
                             const Grading &grading, const std::string &gradingName,
                             bool gradingRead, std::string *message)
{
    const char *platformName = platform == PLATFORM_CANVAS ? "Canvas" : "Moodle";
    const char *identifiers =
        platform == PLATFORM_CANVAS ? "an id nor a login" : "an id nor an email";
    int first = -1;
    int unmatched = 0;
    for (int row = 0; row < numberOfStudents; row++)
        if (!isMatchable(platform, grading.students[row]) && unmatched++ == 0)
            first = row;
    if (unmatched == 0)
        return true;
    if (!gradingRead) {
        *message = "gradebook: " + std::string(platformName) + " matches each row to a student " +
                   "by an id or " + (platform == PLATFORM_CANVAS ? "a login" : "an email") +
                   ", and there is no <" + shownFileName(gradingName) +
                   "> to give them under [students]";
        return false;
    }
    *message = "gradebook: " + quotedForMessage(studentNames[first]);
    if (unmatched > 1)
        *message += " and " + std::to_string(unmatched - 1) +
                    (unmatched == 2 ? " other student have" : " other students have");
    else
        *message += " has";
    *message += " neither " + std::string(identifiers) + " in <" + shownFileName(gradingName) +
                ">: " + platformName + " could not match " +
                (unmatched > 1 ? "their rows" : "the row");
    return false;
}

// ---- Writing ----

// Writes a CSV text cell, guarded against formulas, after a comma unless first.
static void writeCsvTextCell(std::ostream &out, const char *text, bool first = false)
{
    if (!first)
        out << ",";
    writeCsvField(out, text, false, true);
}

// Writes the header of a score column: its title, and for Canvas its id in
// brackets after it where the grading file gives one.
static void writeColumnHeader(std::ostream &out, Platform platform, const char *title,
                              const Identifier lmsId)
{
    if (platform == PLATFORM_CANVAS && lmsId[0] != '\0')
        writeCsvTextCell(out, (std::string(title) + " (" + lmsId + ")").c_str());
    else
        writeCsvTextCell(out, title);
}

void writePlatformCsv(std::ostream &out, Platform platform, const Text studentNames[],
                      const Text columnTitles[], const ScoreRow scores[], int numberOfStudents,
                      int numberOfScores, const Grading &grading)
{
    bool canvas = platform == PLATFORM_CANVAS;
    out << (canvas ? "Student,ID,SIS User ID,SIS Login ID,Section" : "ID number,Email address");
    for (int column = 0; column < numberOfScores; column++)
        writeColumnHeader(out, platform, columnTitles[column], grading.lmsIds[column]);
    out << "\r\n";
    if (canvas) {
        out << "Points Possible,,,,";
        for (int column = 0; column < numberOfScores; column++)
            writeExactNumber(out << ",", grading.points[column]);
        out << "\r\n";
    }
    for (int row = 0; row < numberOfStudents; row++) {
        const StudentIdentifiers &student = grading.students[row];
        if (canvas) {
            writeCsvTextCell(out, studentNames[row], true);
            out << ",";
            writeCsvTextCell(out, student.id);
            writeCsvTextCell(out, student.login);
            writeCsvTextCell(out, student.section);
        } else {
            writeCsvTextCell(out, student.id, true);
            writeCsvTextCell(out, student.email);
        }
        for (int column = 0; column < numberOfScores; column++) {
            out << ",";
            if (grading.marks[row][column] != MARK_EXCUSED)
                writeExactNumber(out,
                                 static_cast<double>(earnedPoints(scores, row, column, grading)));
        }
        out << "\r\n";
    }
}

// ---- Columns a platform passes over ----

// True for a byte that is part of a word: a letter, a digit, an underscore,
// or a byte of a character beyond ASCII.
static bool isWordByte(char byte)
{
    auto value = static_cast<unsigned char>(byte);
    return value >= 0x80 || std::isalnum(value) != 0 || byte == '_';
}

bool holdsFinalAsAWord(const char *title)
{
    const size_t length = std::strlen(title);
    const char word[] = "final";
    const size_t wordLength = sizeof word - 1;
    for (size_t at = 0; at + wordLength <= length; at++) {
        bool same = true;
        for (size_t letter = 0; letter < wordLength && same; letter++)
            same = std::tolower(static_cast<unsigned char>(title[at + letter])) == word[letter];
        bool alone = (at == 0 || !isWordByte(title[at - 1])) &&
                     (at + wordLength == length || !isWordByte(title[at + wordLength]));
        if (same && alone)
            return true;
    }
    return false;
}

void writePlatformNotes(std::ostream &out, Platform platform, const Text columnTitles[],
                        int numberOfScores)
{
    for (int column = 0; column < numberOfScores && platform == PLATFORM_CANVAS; column++)
        if (holdsFinalAsAWord(columnTitles[column]))
            out << "Note: the column " << quotedForMessage(columnTitles[column])
                << " is written, but Canvas's import skips a column whose title holds the word "
                   "\"final\": rename it to bring its scores in\n";
}

// ---- From a Canvas export ----

// Returns the index of text among the first count entries of table, or -1.
static int indexOf(const std::string &text, const Text table[], int count)
{
    for (int index = 0; index < count; index++)
        if (text == table[index])
            return index;
    return -1;
}

void canvasGrading(const CanvasExport &canvas, const Text studentNames[], const Text columnTitles[],
                   int numberOfStudents, int numberOfScores, Grading *grading)
{
    setDefaultGrading(grading);
    for (const CanvasColumn &column : canvas.columns) {
        int at = indexOf(column.title, columnTitles, numberOfScores);
        if (at < 0)
            continue;
        grading->points[at] = column.points;
        strcpy_s(grading->lmsIds[at], IDENTIFIER_SIZE, column.lmsId.c_str());
    }
    for (const CanvasStudent &student : canvas.students) {
        int row = indexOf(student.name, studentNames, numberOfStudents);
        if (row < 0)
            continue;
        StudentIdentifiers &identifiers = grading->students[row];
        strcpy_s(identifiers.id, IDENTIFIER_SIZE, student.id.c_str());
        strcpy_s(identifiers.login, IDENTIFIER_SIZE, student.login.c_str());
        strcpy_s(identifiers.section, IDENTIFIER_SIZE, student.section.c_str());
    }
    for (CellMark mark : {MARK_EXCUSED, MARK_MISSING})
        for (const CanvasCell &cell : mark == MARK_EXCUSED ? canvas.excused : canvas.blank) {
            int row = indexOf(cell.student, studentNames, numberOfStudents);
            int column = indexOf(cell.title, columnTitles, numberOfScores);
            if (row >= 0 && column >= 0)
                grading->marks[row][column] = mark;
        }
}

// Returns the texts quoted for a message, with commas between them.
static std::string quotedList(const std::vector<std::string> &texts)
{
    std::string list;
    for (const std::string &text : texts)
        list += (list.empty() ? "" : ", ") + quotedForMessage(text);
    return list;
}

void writeCanvasNotes(std::ostream &out, const CanvasExport &canvas, const std::string &gradingName)
{
    if (!canvas.leftOut.empty())
        out << "Note: " << counted(static_cast<long>(canvas.leftOut.size()), "column")
            << " that Canvas works out itself (read only) left out: " << quotedList(canvas.leftOut)
            << "\n";
    if (!canvas.blank.empty())
        out << "Note: " << counted(static_cast<long>(canvas.blank.size()), "blank cell")
            << " (not graded on Canvas) taken as 0, and listed under [missing] in <"
            << shownFileName(gradingName) << ">\n";
    if (!canvas.excused.empty())
        out << "Note: " << counted(static_cast<long>(canvas.excused.size()), "cell")
            << " marked EX (excused on Canvas) taken as 0, and listed under [excused] in <"
            << shownFileName(gradingName) << ">\n";
}
