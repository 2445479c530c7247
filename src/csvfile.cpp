// Grade books as CSV: writing them for a spreadsheet, and reading what a
// spreadsheet or a school system wrote, with every cell checked.
#include "csvfile.h"

#include "numbers.h"
#include "textinput.h"

#include <csv.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

// ---- Writing ----

// Writes one field, quoted when it must be: when it holds a comma, a double
// quote or a line break, or when it is empty and alone on its row (an empty
// row would be skipped on reading).
static void writeField(std::ostream &out, const char *text, bool aloneOnRow)
{
    size_t length = std::strlen(text);
    bool quote = std::strpbrk(text, ",\"\r\n") != nullptr || (length == 0 && aloneOnRow);
    if (!quote) {
        out << text;
        return;
    }
    std::vector<char> quoted(2 * length + 2);
    size_t written = csv_write(quoted.data(), quoted.size(), text, length);
    out.write(quoted.data(), static_cast<std::streamsize>(written));
}

void writeScoresAsCsv(std::ostream &out, const Text studentNames[], const Text columnTitles[],
                      const ScoreRow scores[], int numberOfStudents, int numberOfScores)
{
    writeField(out, "Student", false);
    for (int column = 0; column < numberOfScores; column++) {
        out << ",";
        writeField(out, columnTitles[column], false);
    }
    out << "\r\n";
    for (int row = 0; row < numberOfStudents; row++) {
        writeField(out, studentNames[row], numberOfScores == 0);
        for (int column = 0; column < numberOfScores; column++)
            writeNumber(out << ",", scores[row][column]);
        out << "\r\n";
    }
}

// ---- Reading ----

// What the parser's callbacks share while a file is read.
struct CsvReading {
    Text *studentNames;
    Text *columnTitles;
    ScoreRow *scores;
    int students;
    int columns;
    bool headerRead;
    std::vector<std::string> cells; // the cells of the row being read
    int line;                       // the line being given to the parser
    bool rowBegun;                  // some of the next row has been given to the parser
    int rowLine;                    // the line on which that row began
    std::string reason;             // why the file is refused; empty while it is not
    int reasonLine;
};

// Refuses the file for reason, found at line, unless it is refused already.
static void refuse(CsvReading *reading, int line, const std::string &reason)
{
    if (!reading->reason.empty())
        return;
    reading->reason = reason;
    reading->reasonLine = line;
}

// Notes that a row begins on the current line, unless one has begun already.
static void beginRow(CsvReading *reading)
{
    if (reading->rowBegun)
        return;
    reading->rowBegun = true;
    reading->rowLine = reading->line;
}

// Why text cannot be a name or title (what says which), or an empty text.
static std::string checkText(const std::string &text, const char *what)
{
    int control = findControlCharacter(text.data(), text.size());
    if (control >= 0)
        return std::string(what) +
               " holds a control character: " + describeControlCharacter(control);
    if (text.size() > STRING_SIZE - 1)
        return std::string(what) + " longer than " + std::to_string(STRING_SIZE - 1) +
               " characters";
    return "";
}

// True when text is among the first count entries of table.
static bool isAmong(const std::string &text, const Text table[], int count)
{
    for (int entry = 0; entry < count; entry++)
        if (text == table[entry])
            return true;
    return false;
}

// Reads a cell as a score by the score file's rule: blanks, a number that
// stands alone, blanks. Returns false, leaving *score, when it is not one.
static bool readCellScore(const std::string &cell, double *score)
{
    std::istringstream in(cell);
    double value = 0.0;
    if (!(in >> value) || !numberStandsAlone(in))
        return false;
    in >> std::ws;
    if (!in.eof())
        return false;
    *score = value;
    return true;
}

// Takes the header row: its cells after the first are the column titles.
static void takeHeader(CsvReading *reading)
{
    const std::vector<std::string> &cells = reading->cells;
    if (static_cast<int>(cells.size()) - 1 > MAX_SCORES) {
        refuse(reading, reading->rowLine,
               "more than " + std::to_string(MAX_SCORES) + " score columns");
        return;
    }
    for (size_t cell = 1; cell < cells.size(); cell++) {
        std::string fault = checkText(cells[cell], "column title");
        if (fault.empty() && isAmong(cells[cell], reading->columnTitles, reading->columns))
            fault = "column title given twice";
        if (!fault.empty()) {
            refuse(reading, reading->rowLine, fault);
            return;
        }
        strcpy_s(reading->columnTitles[reading->columns++], STRING_SIZE, cells[cell].c_str());
    }
    reading->headerRead = true;
}

// Takes one student's row: the name, then one score for each title.
static void takeStudent(CsvReading *reading)
{
    const std::vector<std::string> &cells = reading->cells;
    if (static_cast<int>(cells.size()) != reading->columns + 1) {
        refuse(reading, reading->rowLine,
               "the row has " + std::to_string(cells.size()) + " cells, the header " +
                   std::to_string(reading->columns + 1));
        return;
    }
    if (reading->students == MAX_STUDENTS) {
        refuse(reading, reading->rowLine,
               "more than " + std::to_string(MAX_STUDENTS) + " students");
        return;
    }
    std::string fault = checkText(cells[0], "student name");
    if (fault.empty() && isAmong(cells[0], reading->studentNames, reading->students))
        fault = "student name given twice";
    for (int column = 0; fault.empty() && column < reading->columns; column++)
        if (!readCellScore(cells[column + 1], &reading->scores[reading->students][column]))
            fault = "score is not a number";
    if (!fault.empty()) {
        refuse(reading, reading->rowLine, fault);
        return;
    }
    strcpy_s(reading->studentNames[reading->students++], STRING_SIZE, cells[0].c_str());
}

// The parser's field callback: one more cell of the current row.
static void onField(void *text, size_t length, void *data)
{
    auto *reading = static_cast<CsvReading *>(data);
    beginRow(reading);
    reading->cells.emplace_back(static_cast<const char *>(text), length);
}

// The parser's row callback: the current row is complete.
static void onRowEnd(int, void *data)
{
    auto *reading = static_cast<CsvReading *>(data);
    if (reading->reason.empty()) {
        if (reading->headerRead)
            takeStudent(reading);
        else
            takeHeader(reading);
    }
    reading->cells.clear();
    reading->rowBegun = false;
}

// Blanks are part of a cell: names and titles keep them, as in a score file.
static int noBlanksTrimmed(unsigned char)
{
    return 0;
}

// Gives text to the parser line by line, counting lines; returns false when
// the parser refuses it.
static bool parseLines(csv_parser *parser, const std::string &text, CsvReading *reading)
{
    size_t start = 0;
    while (start < text.size() && reading->reason.empty()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.find_first_not_of("\r\n", start) < end)
            beginRow(reading); // an empty line begins no row: the parser skips it
        if (csv_parse(parser, text.data() + start, end - start, onField, onRowEnd, reading) !=
            end - start) {
            refuse(reading, reading->line, "a double quote out of place");
            return false;
        }
        if (text[end - 1] == '\n')
            reading->line++;
        start = end;
    }
    return true;
}

LoadResult readScoresFromCsv(const char *fileName, Text studentNames[], Text columnTitles[],
                             ScoreRow scores[], int *numberOfStudents, int *numberOfScores,
                             std::string *message)
{
    *numberOfStudents = 0;
    *numberOfScores = 0;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        *message = openFailureMessage(fileName);
        return LOAD_OPEN_FAILED;
    }
    // read, unlike a stream buffer iterator, turns a failed read (of a
    // directory, say) into a bad stream instead of an exception.
    std::string text;
    char block[4096];
    while (in.read(block, sizeof block) || in.gcount() > 0)
        text.append(block, static_cast<size_t>(in.gcount()));
    if (in.bad()) {
        *message = readFailureMessage(fileName, 1, "the file could not be read");
        return LOAD_REJECTED;
    }
    const std::string byteOrderMark = "\xEF\xBB\xBF";
    if (text.compare(0, byteOrderMark.size(), byteOrderMark) == 0)
        text.erase(0, byteOrderMark.size());

    CsvReading reading{studentNames, columnTitles, scores, 0, 0, false, {}, 1, false, 1, "", 1};
    csv_parser parser{};
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_space_func(&parser, noBlanksTrimmed);
    if (parseLines(&parser, text, &reading) && csv_fini(&parser, onField, onRowEnd, &reading) != 0)
        refuse(&reading, reading.rowLine, "a quoted cell is not closed");
    csv_free(&parser);
    if (!reading.headerRead)
        refuse(&reading, 1, "missing header row");
    if (!reading.reason.empty()) {
        *message = readFailureMessage(fileName, reading.reasonLine, reading.reason);
        return LOAD_REJECTED;
    }
    sortStudentsByName(studentNames, scores, reading.students, reading.columns);
    sortColumnsByTitle(columnTitles, scores, reading.students, reading.columns);
    *numberOfStudents = reading.students;
    *numberOfScores = reading.columns;
    return LOAD_DONE;
}
