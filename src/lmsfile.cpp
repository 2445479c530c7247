// The learning platforms' CSV: Canvas's gradebook import and Moodle's grade
// import, their headers, the rows they match to their students, and the
// columns Canvas passes over; a Canvas gradebook export read as a layout of
// CSV, what it makes of the book's grading, and the grading file made of it.
#include "lmsfile.h"

#include "csvfile.h"
#include "numbers.h"
#include "textinput.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

// ---- Matching students ----

// True when the platform can match the student's row: by the id, or by the
// login (Canvas) or the email (Moodle).
static bool isMatchable(Platform platform, const StudentIdentifiers &student)
{
    const char *second = platform == PLATFORM_CANVAS ? student.login : student.email;
    return student.id[0] != '\0' || second[0] != '\0';
}

int unmatchedStudents(Platform platform, int numberOfStudents, const PlatformIds &ids, int *first)
{
    int unmatched = 0;
    *first = -1;
    for (int row = 0; row < numberOfStudents; row++)
        if (!isMatchable(platform, ids.students[row]) && unmatched++ == 0)
            *first = row;
    return unmatched;
}

// ---- Writing ----

// Writes a CSV text cell after a comma, guarded against formulas.
static void writeCsvTextCell(std::ostream &out, const char *text)
{
    writeCsvField(out << ",", text, FIELD_NAME);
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

void writePlatformCsv(std::ostream &out, Platform platform, const BookView &book,
                      const Grading &grading, const PlatformIds &ids)
{
    bool canvas = platform == PLATFORM_CANVAS;
    out << (canvas ? "Student,ID,SIS User ID,SIS Login ID,Section" : "ID number,Email address");
    for (int column = 0; column < book.columns; column++)
        writeColumnHeader(out, platform, book.titles[column], ids.columns[column]);
    out << "\r\n";
    if (canvas) {
        out << "Points Possible,,,,";
        for (int column = 0; column < book.columns; column++)
            writeExactNumber(out << ",", grading.points[column]);
        out << "\r\n";
    }
    for (int row = 0; row < book.students; row++) {
        const StudentIdentifiers &student = ids.students[row];
        if (canvas) {
            writeCsvField(out, book.names[row], FIELD_NAME);
            out << ",";
            writeCsvTextCell(out, student.id);
            writeCsvTextCell(out, student.login);
            writeCsvTextCell(out, student.section);
        } else {
            writeCsvField(out, student.id, FIELD_NAME);
            writeCsvTextCell(out, student.email);
        }
        for (int column = 0; column < book.columns; column++) {
            out << ",";
            CellMark mark = grading.marks[row][column];
            if (canvas && mark == MARK_EXCUSED)
                out << "EX";
            else if (!isLeftOut(mark))
                writeExactNumber(
                    out, static_cast<double>(earnedPoints(book.scores, row, column, grading)));
        }
        out << "\r\n";
    }
}

// ---- Columns a platform passes over or misreads ----

// Splits a Canvas header "Quiz 1 (4711)" into its title and its id; one
// without a number in brackets at its end is a title alone.
static void splitCanvasTitle(const std::string &header, std::string *title, std::string *lmsId)
{
    size_t open = header.rfind(" (");
    bool withId = open != std::string::npos && header.size() > open + 3 && header.back() == ')' &&
                  header.find_first_not_of("0123456789", open + 2) == header.size() - 1;
    *title = withId ? header.substr(0, open) : header;
    *lmsId = withId ? header.substr(open + 2, header.size() - open - 3) : "";
}

int misreadColumn(const Text columnTitles[], int numberOfScores, const PlatformIds &ids,
                  std::string *id)
{
    for (int column = 0; column < numberOfScores; column++) {
        std::string title;
        splitCanvasTitle(columnTitles[column], &title, id);
        if (ids.columns[column][0] == '\0' && !id->empty())
            return column;
    }
    id->clear();
    return -1;
}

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

bool platformSkipsColumn(Platform platform, const char *title)
{
    return platform == PLATFORM_CANVAS && holdsFinalAsAWord(title);
}

// ---- Reading a Canvas gradebook export ----

// The cells a Canvas export's header begins with: who each student is. Then
// Section, after an Integration ID and a Root Account in some exports, which
// are not kept.
const char *const CANVAS_IDENTITY[] = {"Student", "ID", "SIS User ID", "SIS Login ID"};
const size_t CANVAS_IDENTITY_CELLS = 4;

// What reading an export keeps from one row to the next: what it holds
// beside the scores, its header until its Points Possible row is read, the
// column of each of its cells (-1 for those that are none), its Section cell
// and the line of its header, and the file's separator.
struct CanvasReading {
    CanvasExport *canvas;
    char separator = ',';
    std::vector<std::string> header;
    std::vector<int> cellColumns;
    size_t sectionCell = 0;
    bool pointsRead = false;
    int headerLine = 1;
};

// Returns the Section cell of cells, the header of a Canvas gradebook
// export, or 0 when they are none.
static size_t canvasSectionCell(const std::vector<std::string> &cells)
{
    for (size_t cell = 0; cell < CANVAS_IDENTITY_CELLS; cell++)
        if (cell >= cells.size() || cells[cell] != CANVAS_IDENTITY[cell])
            return 0;
    size_t cell = CANVAS_IDENTITY_CELLS;
    while (cell < cells.size() &&
           (cells[cell] == "Integration ID" || cells[cell] == "Root Account"))
        cell++;
    return cell < cells.size() && cells[cell] == "Section" ? cell : 0;
}

static bool isCanvasHeader(const std::vector<std::string> &cells)
{
    return canvasSectionCell(cells) > 0;
}

// True when cells make the row some Canvas exports have between the header
// and the Points Possible row: no first cell, and "Manual Posting" (or, from
// older ones, "Muted") under some assignments.
static bool isPostingRow(const std::vector<std::string> &cells)
{
    if (!isBlank(cells[0]))
        return false;
    for (const std::string &cell : cells) {
        std::string text = trimmed(cell);
        if (!text.empty() && text != "Manual Posting" && text != "Muted")
            return false;
    }
    return true;
}

// Takes a score column of a Canvas export from its header and its Points
// Possible cell; returns false, with *fault, when it cannot be one (at the
// header's line for what its header cell holds: the title and its id).
static bool takeCanvasColumn(const std::string &header, const std::string &pointsCell,
                             CanvasReading *reading, Book *book, Reason *fault)
{
    std::string title;
    std::string lmsId;
    splitCanvasTitle(header, &title, &lmsId);
    std::string &reason = fault->detail;
    double points = 0;
    if (book->columns == MAX_SCORES)
        reason = "more than " + std::to_string(MAX_SCORES) + " score columns";
    else if (takeText(title, "column title", &title, &reason) &&
             isAmong(title, book->titles, book->columns))
        reason = givenTwiceReason("column title", title);
    else if (reason.empty() && lmsId.size() > static_cast<size_t>(IDENTIFIER_SIZE - 1))
        reason = "the id of " + quotedForMessage(title) + " longer than " +
                 std::to_string(IDENTIFIER_SIZE - 1) + " characters";
    if (!reason.empty()) {
        fault->line = reading->headerLine;
        return false;
    }
    if (!readCellScore(pointsCell, reading->separator, &points) || !std::isfinite(points) ||
        points <= 0)
        reason = "the points possible of " + columnName(title) +
                 " must be a number above 0: " + quotedForMessage(pointsCell);
    if (!reason.empty())
        return false;
    strcpy_s(book->titles[book->columns], STRING_SIZE, title.c_str());
    reading->canvas->columns.push_back({title, lmsId, points});
    reading->cellColumns.push_back(book->columns++);
    return true;
}

// Returns the refusal of a row of cellCount cells beside a header of
// headerCount.
static std::string cellCountFault(size_t cellCount, size_t headerCount)
{
    return "the row has " + std::to_string(cellCount) + " cells, the header " +
           std::to_string(headerCount);
}

// Takes a Canvas export's Points Possible row: with the header, it makes the
// score columns, and a column Canvas works out itself ("(read only)") is left
// out. A posting row before it is passed over; past the header's end, the
// row holds nothing, as a student's row.
static bool takeCanvasPoints(const std::vector<std::string> &cells, CanvasReading *reading,
                             Book *book, Reason *fault)
{
    if (isPostingRow(cells))
        return true;
    if (trimmed(cells[0]) != "Points Possible") {
        fault->detail =
            "a Canvas gradebook export has its Points Possible row right after its header";
        return false;
    }
    const std::vector<std::string> &header = reading->header;
    for (size_t cell = header.size(); cell < cells.size(); cell++)
        if (!cells[cell].empty()) {
            fault->detail = cellCountFault(cells.size(), header.size());
            return false;
        }
    reading->cellColumns.assign(reading->sectionCell + 1, -1);
    for (size_t cell = reading->sectionCell + 1; cell < header.size(); cell++) {
        std::string points = cell < cells.size() ? cells[cell] : "";
        if (trimmed(points) == "(read only)" || (header[cell].empty() && isBlank(points))) {
            if (!header[cell].empty())
                reading->canvas->leftOut.push_back(header[cell]);
            reading->cellColumns.push_back(-1);
        } else if (!takeCanvasColumn(header[cell], points, reading, book, fault)) {
            return false;
        }
    }
    reading->pointsRead = true;
    return true;
}

// Takes a student's row of a Canvas export: the name, who Canvas knows them
// as, and a score for each score column, a blank cell or EX taken as 0.
static bool takeCanvasStudent(const std::vector<std::string> &cells, CanvasReading *reading,
                              Book *book, std::string *fault)
{
    if (cells.size() < reading->cellColumns.size())
        *fault = cellCountFault(cells.size(), reading->cellColumns.size());
    else if (book->students == MAX_STUDENTS)
        *fault = "more than " + std::to_string(MAX_STUDENTS) + " students";
    CanvasStudent student;
    if (fault->empty() && takeText(cells[0], "student name", &student.name, fault) &&
        isAmong(student.name, book->names, book->students))
        *fault = givenTwiceReason("student name", student.name);
    const struct {
        size_t cell;
        std::string *identifier;
    } identifiers[] = {
        {2, &student.id}, {3, &student.login}, {reading->sectionCell, &student.section}};
    for (const auto &identifier : identifiers)
        if (fault->empty())
            takeText(cells[identifier.cell], reading->header[identifier.cell].c_str(),
                     identifier.identifier, fault, IDENTIFIER_SIZE);
    for (size_t cell = reading->sectionCell + 1; fault->empty() && cell < cells.size(); cell++) {
        int column = cell < reading->cellColumns.size() ? reading->cellColumns[cell] : -1;
        if (column < 0) {
            if (cell >= reading->cellColumns.size() && !cells[cell].empty())
                *fault = cellCountFault(cells.size(), reading->cellColumns.size());
            continue;
        }
        double &score = book->scores[book->students][column];
        CanvasCell named{student.name, book->titles[column]};
        if (isBlank(cells[cell]) || trimmed(cells[cell]) == "EX") {
            score = 0;
            (isBlank(cells[cell]) ? reading->canvas->blank : reading->canvas->excused)
                .push_back(named);
        } else {
            takeScore(cells[cell], book->titles[column], reading->separator, &score, fault);
        }
    }
    if (!fault->empty())
        return false;
    strcpy_s(book->names[book->students++], STRING_SIZE, student.name.c_str());
    reading->canvas->students.push_back(student);
    return true;
}

// Takes one row of a Canvas export: its header, its Points Possible row, a
// student's row.
static bool takeCanvasRow(const std::vector<std::string> &cells, int line, char separator,
                          Book *book, void *data, Reason *fault)
{
    auto *reading = static_cast<CanvasReading *>(data);
    reading->separator = separator;
    if (reading->header.empty()) {
        reading->canvas->recognised = true;
        reading->sectionCell = canvasSectionCell(cells);
        reading->header = cells;
        reading->headerLine = line;
        return true;
    }
    if (!reading->pointsRead)
        return takeCanvasPoints(cells, reading, book, fault);
    return takeCanvasStudent(cells, reading, book, &fault->detail);
}

// Once every row of a Canvas export is read: it must have had its Points
// Possible row.
static bool finishCanvas(void *data, Reason *fault)
{
    auto *reading = static_cast<CanvasReading *>(data);
    if (reading->pointsRead)
        return true;
    *fault = {reading->headerLine + 1,
              "a Canvas gradebook export has its Points Possible row right after its header"};
    return false;
}

LoadResult readCsvForImport(const char *fileName, Book *book, Reason *fault, CanvasExport *canvas)
{
    *canvas = CanvasExport{};
    CanvasReading reading;
    reading.canvas = canvas;
    const CsvLayout layout = {isCanvasHeader, takeCanvasRow, finishCanvas, &reading};
    LoadResult result = readScoresFromCsv(fileName, book, fault, &layout);
    if (result != LOAD_DONE) {
        bool recognised = canvas->recognised;
        *canvas = CanvasExport{};
        canvas->recognised = recognised;
    }
    return result;
}

// ---- What a Canvas export makes of the book ----

// Returns the index of text among the first count entries of table, or -1.
static int indexOf(const std::string &text, const Text table[], int count)
{
    for (int index = 0; index < count; index++)
        if (text == table[index])
            return index;
    return -1;
}

void canvasGrading(const CanvasExport &canvas, const BookView &book, Grading *grading,
                   PlatformIds *ids)
{
    setDefaultGrading(grading);
    clearPlatformIds(ids);
    for (const CanvasColumn &column : canvas.columns) {
        int at = indexOf(column.title, book.titles, book.columns);
        if (at < 0)
            continue;
        grading->points[at] = column.points;
        strcpy_s(ids->columns[at], IDENTIFIER_SIZE, column.lmsId.c_str());
    }
    for (const CanvasStudent &student : canvas.students) {
        int row = indexOf(student.name, book.names, book.students);
        if (row < 0)
            continue;
        StudentIdentifiers &identifiers = ids->students[row];
        strcpy_s(identifiers.id, IDENTIFIER_SIZE, student.id.c_str());
        strcpy_s(identifiers.login, IDENTIFIER_SIZE, student.login.c_str());
        strcpy_s(identifiers.section, IDENTIFIER_SIZE, student.section.c_str());
    }
    for (CellMark mark : {MARK_EXCUSED, MARK_UNGRADED})
        for (const CanvasCell &cell : mark == MARK_EXCUSED ? canvas.excused : canvas.blank) {
            int row = indexOf(cell.student, book.names, book.students);
            int column = indexOf(cell.title, book.titles, book.columns);
            if (row >= 0 && column >= 0)
                grading->marks[row][column] = mark;
        }
}

// ---- The grading file of a Canvas export ----

// Returns the titles of the columns of row marked mark, as a TOML list, or
// empty when there is none.
static std::string markedTitles(const Grading &grading, int row, CellMark mark,
                                const Text columnTitles[], int numberOfScores)
{
    std::string list;
    for (int column = 0; column < numberOfScores; column++)
        if (grading.marks[row][column] == mark)
            list += (list.empty() ? "[" : ", ") + tomlString(columnTitles[column]);
    return list.empty() ? "" : list + "]";
}

bool importedGradingText(const BookView &book, const Grading &grading, const PlatformIds &ids,
                         std::string *text, Reason *problem)
{
    *problem = Reason{};
    std::string *words = &problem->detail;
    if (!isUtf8Book(book.names, book.titles, book.students, book.columns, words))
        return false;
    for (int column = 0; column < book.columns; column++)
        if (!isUtf8Text(ids.columns[column], "the id", words))
            return false;
    for (int row = 0; row < book.students; row++)
        for (int field = 0; field < IDENTIFIER_KEY_COUNT; field++)
            if (!isUtf8Text(identifierField(ids.students[row], field),
                            (std::string("the ") + IDENTIFIER_KEYS[field]).c_str(), words))
                return false;
    std::ostringstream out;
    out << "# How the final grades of a grade book are worked out, made by gradebook\n"
           "# --import from a Canvas gradebook export. Every column counts, each out of\n"
           "# its points; man gradebook tells how to weight categories, drop the lowest\n"
           "# scores and set the letters.\n"
           "\n"
           "# The points possible of each column, from the export's Points Possible row.\n"
           "[points]\n";
    for (int column = 0; column < book.columns; column++)
        out << tomlString(book.titles[column]) << " = " << tomlNumber(grading.points[column])
            << "\n";
    out << "\n# Each column's id on Canvas, which gradebook --canvas writes after its title.\n"
           "[lms_ids]\n";
    for (int column = 0; column < book.columns; column++)
        if (ids.columns[column][0] != '\0')
            out << tomlString(book.titles[column]) << " = " << tomlString(ids.columns[column])
                << "\n";
    out << "\n# Each student as Canvas knows them: id is the SIS User ID, login the SIS\n"
           "# Login ID, which Canvas matches the rows of gradebook --canvas by.\n";
    for (int row = 0; row < book.students; row++) {
        std::string keys;
        for (int field = 0; field < IDENTIFIER_KEY_COUNT; field++) {
            const char *value = identifierField(ids.students[row], field);
            if (value[0] != '\0')
                keys += std::string(IDENTIFIER_KEYS[field]) + " = " + tomlString(value) + "\n";
        }
        if (!keys.empty())
            out << "\n[students." << tomlString(book.names[row]) << "]\n" << keys;
    }
    const struct {
        CellMark mark;
        const char *comment;
    } marks[] = {{MARK_EXCUSED, "# Cells marked EX (excused) on Canvas: left out of the grade.\n"
                                "[excused]\n"},
                 {MARK_UNGRADED, "# Cells not graded on Canvas, which the score file holds as 0:\n"
                                 "# left out of the grade until they are taken out of here.\n"
                                 "[ungraded]\n"}};
    for (const auto &marked : marks) {
        out << "\n" << marked.comment;
        for (int row = 0; row < book.students; row++) {
            std::string titles = markedTitles(grading, row, marked.mark, book.titles, book.columns);
            if (!titles.empty())
                out << tomlString(book.names[row]) << " = " << titles << "\n";
        }
    }
    *text = out.str();
    return true;
}
