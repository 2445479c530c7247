// Grade books as CSV: writing them for a spreadsheet, and reading what a
// spreadsheet or a school system wrote, as it really writes it (commas or,
// where the comma is the decimal separator, semicolons or tabs; empty
// columns and rows at the end), block by block with every cell checked.
#include "csvfile.h"

#include "numbers.h"
#include "textinput.h"

#include <csv.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

// ---- Writing ----

// True when a spreadsheet would take text as a formula, or drop its first
// character as the mark of a text: it begins with =, +, -, @, a tab or '.
static bool looksLikeFormula(const char *text)
{
    return text[0] != '\0' && std::strchr("=+-@\t'", text[0]) != nullptr;
}

void writeCsvField(std::ostream &out, const char *text, CsvFieldKind kind, CsvFieldPlace place)
{
    std::string field =
        kind == FIELD_NAME && looksLikeFormula(text) ? std::string("'") + text : text;
    bool quote = field.find_first_of(",;\t\"\r\n") != std::string::npos ||
                 (field.empty() && place == ALONE_ON_ROW);
    if (!quote) {
        out << field;
        return;
    }
    std::vector<char> quoted(2 * field.size() + 2);
    size_t written = csv_write(quoted.data(), quoted.size(), field.data(), field.size());
    out.write(quoted.data(), static_cast<std::streamsize>(written));
}

void writeScoresAsCsv(std::ostream &out, const Text studentNames[], const Text columnTitles[],
                      const ScoreRow scores[], int numberOfStudents, int numberOfScores)
{
    writeCsvField(out, "Student", FIELD_PLAIN);
    for (int column = 0; column < numberOfScores; column++) {
        out << ",";
        // An empty title at the end of the header would read as an empty
        // column a spreadsheet added: it is written as the bare text mark.
        bool last = column == numberOfScores - 1;
        if (last && columnTitles[column][0] == '\0')
            writeCsvField(out, "'", FIELD_PLAIN);
        else
            writeCsvField(out, columnTitles[column], FIELD_NAME);
    }
    out << "\r\n";
    for (int row = 0; row < numberOfStudents; row++) {
        writeCsvField(out, studentNames[row], FIELD_NAME,
                      numberOfScores == 0 ? ALONE_ON_ROW : AMONG_OTHERS);
        for (int column = 0; column < numberOfScores; column++)
            writeExactNumber(out << ",", scores[row][column]);
        out << "\r\n";
    }
}

// ---- Bounds ----

const long MAX_CSV_LINE = 256L * 1024;
const size_t BLOCK_SIZE = size_t{64} * 1024;

// ---- What the parser's callbacks share ----

// The book being filled: its students, and its columns as titled in the
// header.
struct CsvReading {
    Book *book;
    char separator = ',';
    int headerCells = 0; // the header's cells, label and empty ones at the end included
    bool headerRead = false;
    // The header ends in an empty cell that is a column, with an empty title,
    // when a score stands below it: the cells under it wait for the end.
    bool spareColumn = false;
    std::string spareCells[MAX_STUDENTS];
    int spareLines[MAX_STUDENTS] = {};
    std::vector<std::string> cells; // the cells of the row being read
    int line = 1;                   // the line being given to the parser
    bool rowBegun = false;          // some of the next row has been given to the parser
    int rowLine = 1;                // the line on which that row began
    std::string reason;             // why the file is refused; empty while it is not
    int reasonLine = 1;
    // A layout other than the plain one that the file may have, and whether
    // its header began the file, so that its rows go to it.
    const CsvLayout *other = nullptr;
    bool otherRead = false;

    explicit CsvReading(Book *book) : book(book) {}
};

// Only the first refusal is kept.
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

// ---- Cells ----

bool isBlank(const std::string &text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

std::string trimmed(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool takeText(const std::string &cell, const char *what, std::string *text, std::string *fault,
              int size)
{
    *text = cell.compare(0, 1, "'") == 0 ? cell.substr(1) : cell;
    int control = findControlCharacter(text->data(), text->size());
    const auto longest = static_cast<size_t>(size - 1);
    if (control >= 0)
        *fault =
            std::string(what) + " holds a control character: " + describeControlCharacter(control);
    else if (text->size() > longest)
        *fault = std::string(what) + " longer than " + std::to_string(longest) + " characters";
    return fault->empty();
}

bool isAmong(const std::string &text, const Text table[], int count)
{
    for (int entry = 0; entry < count; entry++)
        if (text == table[entry])
            return true;
    return false;
}

static int skipDigits(const std::string &text, size_t *at)
{
    size_t from = *at;
    while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9')
        ++*at;
    return static_cast<int>(*at - from);
}

// Reads text, with blanks around it, as a stream's >> reads a number that
// stands alone there: a sign, digits, a point, digits, an exponent (no hex,
// no inf nor nan), converted as the stream converts it, and refused beyond
// every double. Needs no stream per cell.
static bool readWholeNumber(const std::string &text, double *value)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isWhiteSpace(static_cast<unsigned char>(text[begin])))
        begin++;
    while (end > begin && isWhiteSpace(static_cast<unsigned char>(text[end - 1])))
        end--;
    std::string number = text.substr(begin, end - begin);
    size_t at = 0;
    if (at < number.size() && (number[at] == '+' || number[at] == '-'))
        at++;
    int digits = skipDigits(number, &at);
    if (at < number.size() && number[at] == '.') {
        at++;
        digits += skipDigits(number, &at);
    }
    if (digits == 0)
        return false;
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        at++;
        if (at < number.size() && (number[at] == '+' || number[at] == '-'))
            at++;
        if (skipDigits(number, &at) == 0)
            return false;
    }
    if (at != number.size())
        return false;
    double read = std::strtod(number.c_str(), nullptr);
    if (std::isinf(read))
        return false;
    *value = read;
    return true;
}

bool readCellScore(const std::string &cell, char separator, double *score)
{
    std::string number = cell;
    size_t comma = number.find(',');
    if (comma != std::string::npos) {
        if (separator == ',' || number.find(',', comma + 1) != std::string::npos ||
            number.find('.') != std::string::npos)
            return false;
        number[comma] = '.';
    }
    return readWholeNumber(number, score);
}

std::string columnName(const std::string &title)
{
    return title.empty() ? "the column without a title" : title;
}

bool takeScore(const std::string &cell, const std::string &title, char separator, double *score,
               std::string *fault)
{
    double unused = 0.0;
    if (isBlank(cell)) {
        *fault = "no score for " + columnName(title);
    } else if (!readCellScore(cell, separator, score)) {
        *fault =
            "the score for " + columnName(title) + " is not a number: " + quotedForMessage(cell);
        if (readCellScore(cell, ';', &unused))
            *fault += " (a decimal comma: save the CSV with semicolons between cells)";
    }
    return fault->empty();
}

// ---- Rows ----

// Takes the header row: its cells after the first are the column titles, but
// for empty ones at its end, which spreadsheets write for formatted columns.
static void takeHeader(CsvReading *reading)
{
    const std::vector<std::string> &cells = reading->cells;
    size_t lastTitled = cells.size() - 1;
    while (lastTitled > 0 && cells[lastTitled].empty())
        lastTitled--;
    if (static_cast<int>(lastTitled) > MAX_SCORES) {
        refuse(reading, reading->rowLine,
               "more than " + std::to_string(MAX_SCORES) + " score columns");
        return;
    }
    bool emptyTitle = false;
    for (size_t cell = 1; cell <= lastTitled; cell++) {
        std::string title;
        std::string fault;
        if (takeText(cells[cell], "column title", &title, &fault) &&
            isAmong(title, reading->book->titles, reading->book->columns))
            fault = givenTwiceReason("column title", title);
        if (!fault.empty()) {
            refuse(reading, reading->rowLine, fault);
            return;
        }
        emptyTitle = emptyTitle || title.empty();
        strcpy_s(reading->book->titles[reading->book->columns++], STRING_SIZE, title.c_str());
    }
    reading->headerCells = static_cast<int>(cells.size());
    reading->spareColumn =
        lastTitled + 1 < cells.size() && reading->book->columns < MAX_SCORES && !emptyTitle;
    reading->headerRead = true;
}

// Checks the cells of a student's row after its scores: the one under a
// spare column waits for the end, all others must be empty. Returns false,
// with *fault, when one is not.
static bool checkCellsAfterScores(CsvReading *reading, std::string *fault)
{
    const std::vector<std::string> &cells = reading->cells;
    for (size_t cell = reading->book->columns + 1; cell < cells.size(); cell++) {
        bool spare =
            reading->spareColumn && cell == static_cast<size_t>(reading->book->columns) + 1;
        if (spare) {
            reading->spareCells[reading->book->students] = cells[cell];
            continue;
        }
        if (cells[cell].empty())
            continue;
        if (static_cast<int>(cell) < reading->headerCells)
            *fault = "a score under a second column without a title";
        else
            *fault = "the row has " + std::to_string(cells.size()) + " cells, the header " +
                     std::to_string(reading->headerCells);
        return false;
    }
    return true;
}

static void takeStudent(CsvReading *reading)
{
    const std::vector<std::string> &cells = reading->cells;
    if (static_cast<int>(cells.size()) < reading->book->columns + 1) {
        refuse(reading, reading->rowLine,
               "the row has " + std::to_string(cells.size()) + " cells, the header " +
                   std::to_string(reading->book->columns + 1));
        return;
    }
    if (reading->book->students == MAX_STUDENTS) {
        refuse(reading, reading->rowLine,
               "more than " + std::to_string(MAX_STUDENTS) + " students");
        return;
    }
    std::string name;
    std::string fault;
    if (takeText(cells[0], "student name", &name, &fault) &&
        isAmong(name, reading->book->names, reading->book->students))
        fault = givenTwiceReason("student name", name);
    for (int column = 0; fault.empty() && column < reading->book->columns; column++)
        takeScore(cells[column + 1], reading->book->titles[column], reading->separator,
                  &reading->book->scores[reading->book->students][column], &fault);
    if (fault.empty())
        checkCellsAfterScores(reading, &fault);
    if (!fault.empty()) {
        refuse(reading, reading->rowLine, fault);
        return;
    }
    reading->spareLines[reading->book->students] = reading->rowLine;
    strcpy_s(reading->book->names[reading->book->students++], STRING_SIZE, name.c_str());
}

// Once every row is read: a spare column with a score below it is a column
// with an empty title, and every student needs a score there.
static void takeSpareColumn(CsvReading *reading)
{
    if (!reading->spareColumn)
        return;
    bool used = false;
    for (int row = 0; row < reading->book->students; row++)
        used = used || !isBlank(reading->spareCells[row]);
    if (!used)
        return;
    int column = reading->book->columns;
    for (int row = 0; row < reading->book->students; row++) {
        std::string fault;
        if (!takeScore(reading->spareCells[row], "", reading->separator,
                       &reading->book->scores[row][column], &fault)) {
            refuse(reading, reading->spareLines[row], fault);
            return;
        }
    }
    reading->book->titles[column][0] = '\0';
    reading->book->columns++;
}

// ---- Another layout ----

static void takeOtherRow(CsvReading *reading, const CsvLayout &other)
{
    Reason fault;
    if (!other.takeRow(reading->cells, reading->rowLine, reading->separator, reading->book,
                       other.data, &fault))
        refuse(reading, fault.line > 0 ? fault.line : reading->rowLine, fault.detail);
    reading->headerRead = true;
}

// The parser's field callback: one more cell of the current row.
static void onField(void *text, size_t length, void *data)
{
    auto *reading = static_cast<CsvReading *>(data);
    beginRow(reading);
    reading->cells.emplace_back(static_cast<const char *>(text), length);
}

// The parser's row callback: the current row is complete. A row of empty
// cells (as a spreadsheet writes a formatted empty row) is skipped; a row of
// one empty cell is "" (the parser skips an empty line), an empty name.
static void onRowEnd(int, void *data)
{
    auto *reading = static_cast<CsvReading *>(data);
    bool empty = reading->cells.size() > 1;
    for (const std::string &cell : reading->cells)
        empty = empty && cell.empty();
    if (reading->reason.empty() && !empty) {
        if (!reading->headerRead && reading->other != nullptr &&
            reading->other->isHeader(reading->cells))
            reading->otherRead = true;
        if (reading->otherRead && reading->other != nullptr)
            takeOtherRow(reading, *reading->other);
        else if (!reading->headerRead)
            takeHeader(reading);
        else
            takeStudent(reading);
    }
    reading->cells.clear();
    reading->rowBegun = false;
}

// ---- Reading the file ----

// Why a file that begins with start is not CSV text at all, or an empty text.
static std::string notCsvText(const std::string &start)
{
    const std::string hint = ": save it as \"CSV UTF-8\" first";
    static const struct {
        const char *bytes;
        size_t length;
        const char *what;
    } kinds[] = {{"PK\x03\x04", 4, "this is a workbook (xlsx or ods), not CSV text"},
                 {"\xD0\xCF\x11\xE0", 4, "this is an Excel 97-2003 workbook (xls), not CSV text"},
                 {"\xFF\xFE\x00\x00", 4, "this is UTF-32 text"},
                 {"\x00\x00\xFE\xFF", 4, "this is UTF-32 text"},
                 {"\xFF\xFE", 2, "this is UTF-16 text"},
                 {"\xFE\xFF", 2, "this is UTF-16 text"}};
    for (const auto &kind : kinds)
        if (start.compare(0, kind.length, std::string(kind.bytes, kind.length)) == 0)
            return kind.what + hint;
    return "";
}

// Without its line end.
static std::string firstLineOf(const std::string &text)
{
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

static bool holdsSeparator(const std::string &line)
{
    return line.find_first_of(",;\t") != std::string::npos;
}

// True when line begins as a score file's header: two whole numbers, each
// standing alone.
static bool beginsWithTwoWholeNumbers(const std::string &line)
{
    std::istringstream in(line);
    int count = 0;
    return in >> count && numberStandsAlone(in) && in >> count && numberStandsAlone(in);
}

bool looksLikeCsv(const char *fileName)
{
    // Only a regular file is opened a second time: a FIFO read once already
    // would wait for a writer that never comes.
    struct stat info {};
    if (stat(fileName, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    std::ifstream in(fileName, std::ios::binary);
    char start[4096];
    in.read(start, sizeof start);
    std::string line = firstLineOf(std::string(start, static_cast<size_t>(in.gcount())));
    return holdsSeparator(line) && !beginsWithTwoWholeNumbers(line);
}

// Chooses the separator from the header row at the start of text: of comma,
// semicolon and tab, the one that stands most often outside quotes in the
// first row that holds more than separators and blanks; a comma when they
// tie. Sets *complete when that row's end is within text.
static char chooseSeparator(const std::string &text, bool *complete)
{
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
    bool content = false;
    *complete = false;
    for (char c : text) {
        if (c == '"')
            quoted = !quoted;
        if (quoted)
            continue;
        if (c == '\n' && content) {
            *complete = true;
            break;
        }
        if (c == '\n')
            commas = semicolons = tabs = 0;
        commas += c == ',';
        semicolons += c == ';';
        tabs += c == '\t';
        content = content || std::strchr(",;\t \r\n", c) == nullptr;
    }
    if (semicolons > commas && semicolons > tabs)
        return ';';
    if (tabs > commas && tabs > semicolons)
        return '\t';
    return ',';
}

int noBlanksTrimmed(unsigned char)
{
    return 0;
}

// Gives a block of the file to the parser line by line, counting lines and
// the length of the current one; returns false when the file is refused.
static bool parseBlock(csv_parser *parser, const char *block, size_t size, long *lineLength,
                       CsvReading *reading)
{
    size_t start = 0;
    while (start < size && reading->reason.empty()) {
        const void *newline = std::memchr(block + start, '\n', size - start);
        size_t end = newline == nullptr ? size : static_cast<const char *>(newline) - block + 1;
        *lineLength += static_cast<long>(end - start);
        if (*lineLength > MAX_CSV_LINE) {
            refuse(reading, reading->line, "the line is longer than any row of a grade book");
            return false;
        }
        for (size_t at = start; at < end; at++)
            if (block[at] != '\r' && block[at] != '\n') {
                beginRow(reading); // an empty line begins no row: the parser skips it
                break;
            }
        if (csv_parse(parser, block + start, end - start, onField, onRowEnd, reading) !=
            end - start) {
            refuse(reading, reading->line, "a double quote out of place");
            return false;
        }
        if (block[end - 1] == '\n') {
            reading->line++;
            *lineLength = 0;
        }
        start = end;
    }
    return reading->reason.empty();
}

// Reads from in until text holds the header row's end, the input ends, or
// the line is longer than a header can be; appends what it read to text.
// Returns false when the file could not be read.
static bool readHeaderRow(std::istream &in, std::string *text, char *separator)
{
    char block[4096];
    bool complete = false;
    *separator = chooseSeparator(*text, &complete);
    while (!complete && static_cast<long>(text->size()) <= MAX_CSV_LINE &&
           (in.read(block, sizeof block) || in.gcount() > 0)) {
        text->append(block, static_cast<size_t>(in.gcount()));
        *separator = chooseSeparator(*text, &complete);
    }
    return !in.bad();
}

// Parses the file open in in, whose first bytes are in text, to its end or
// its first refusal; returns false when it could not be read.
static bool parseFile(std::istream &in, const std::string &text, CsvReading *reading)
{
    csv_parser parser{};
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_space_func(&parser, noBlanksTrimmed);
    csv_set_delim(&parser, static_cast<unsigned char>(reading->separator));
    long lineLength = 0;
    long total = static_cast<long>(text.size());
    bool parsing = parseBlock(&parser, text.data(), text.size(), &lineLength, reading);
    std::vector<char> block(BLOCK_SIZE);
    while (parsing &&
           (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)) {
        total += in.gcount();
        if (total > MOST_BOOK_FILE_BYTES) {
            refuse(reading, reading->line, "the file is larger than any grade book's CSV");
            break;
        }
        parsing = parseBlock(&parser, block.data(), static_cast<size_t>(in.gcount()), &lineLength,
                             reading);
    }
    if (parsing && !in.bad() && csv_fini(&parser, onField, onRowEnd, reading) != 0)
        refuse(reading, reading->rowLine, "a quoted cell is not closed");
    csv_free(&parser);
    return !in.bad();
}

LoadResult readScoresFromCsv(const char *fileName, Book *book, Reason *fault,
                             const CsvLayout *other, bool *otherRead)
{
    book->students = 0;
    book->columns = 0;
    *fault = Reason{};
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return LOAD_OPEN_FAILED;
    // read, unlike a stream buffer iterator, turns a failed read (of a
    // directory, say) into a bad stream instead of an exception.
    std::string text;
    CsvReading reading(book);
    reading.other = other;
    bool readable = readHeaderRow(in, &text, &reading.separator);
    std::string kind = notCsvText(text);
    dropByteOrderMark(&text);
    std::string firstLine = firstLineOf(text);
    if (!readable)
        refuse(&reading, 1, "the file could not be read");
    else if (!kind.empty())
        refuse(&reading, 1, kind);
    else if (!holdsSeparator(firstLine) && beginsWithTwoWholeNumbers(firstLine))
        refuse(&reading, 1, "this looks like a score file, not CSV: gradebook opens it as it is");
    else if (!parseFile(in, text, &reading))
        refuse(&reading, reading.line, "the file could not be read");
    if (reading.reason.empty() && !reading.otherRead)
        takeSpareColumn(&reading);
    Reason lacking;
    if (reading.reason.empty() && reading.otherRead && other != nullptr &&
        !other->finish(other->data, &lacking))
        refuse(&reading, lacking.line, lacking.detail);
    if (!reading.headerRead)
        refuse(&reading, 1, "missing header row");
    if (otherRead != nullptr)
        *otherRead = reading.otherRead;
    if (!reading.reason.empty()) {
        *fault = {reading.reasonLine, reading.reason};
        book->students = 0;
        book->columns = 0;
        return LOAD_REJECTED;
    }
    sortStudentsByName(book->names, book->scores, book->students, book->columns);
    sortColumnsByTitle(book->titles, book->scores, book->students, book->columns);
    return LOAD_DONE;
}
