// libFuzzer target: a class, its grading file and its history, from bytes
// split at their first two NULs, through --undo's and --redo's planning.
// It never crashes; a step it plans leaves a score file that loads, rows of
// that step (undo or redo, Of the save), and a grading file put back that
// reads as one of the book put back; and once written, the step back that
// is planned next (a redo after an undo, an undo after a redo) is the same
// save's and gives back both files byte for byte, or is refused.
#include "fuzz_support.h"
#include "gradingfile.h"
#include "history.h"
#include "scorefile.h"
#include "undostack.h"
#include "wholefile.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void writeText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Checks a step planned as ready over the class text book and the grading
// file text grading.
void checkPlan(StepKind kind, const StepPlan &plan, const std::string &book,
               const std::string &fileName)
{
    std::unique_ptr<Book> put(new Book);
    if (!loadBook(plan.scoreText, put.get()))
        fail("a step leaves a score file that does not load");
    for (const HistoryRow &row : plan.rows) {
        if (row.action != (kind == STEP_UNDO ? ACTION_UNDO : ACTION_REDO) || row.of != plan.save)
            fail("a step's row is not of the step");
        if (row.change != CHANGE_GRADING_FILE &&
            (row.before != bytesHash(book) || row.book != bytesHash(plan.scoreText)))
            fail("a step's row does not hash the files it turns one into the other");
    }
    if (plan.gradingChanges) {
        static Grading grading;
        Reason fault;
        std::string gradingName = gradingFileName(fileName);
        if (readGradingText(plan.gradingText, gradingName.c_str(), put->names, put->titles,
                            put->students, put->columns, &grading, &fault) != GRADING_READ)
            fail("a grading file put back does not read as one of the book put back");
    }
}

// Writes a planned step as the command does: its files, then its rows;
// returns whether its rows went in.
bool take(const StepPlan &plan, const std::string &bookPath, const std::string &gradingPath)
{
    if (plan.gradingChanges)
        writeText(gradingPath, plan.gradingText);
    writeText(bookPath, plan.scoreText);
    HistoryAppend outcome = APPEND_DONE;
    appendHistory(bookPath.c_str(), plan.rows, &outcome);
    return outcome == APPEND_DONE;
}

std::string fileText(const std::string &path)
{
    std::string text;
    readBytes(path, 1 << 24, &text);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t first = input.find('\0');
    size_t second = first == std::string::npos ? first : input.find('\0', first + 1);
    if (second == std::string::npos)
        return 0;
    std::string book = input.substr(0, first);
    std::string grading = input.substr(first + 1, second - first - 1);
    std::string history = input.substr(second + 1);
    const std::string bookPath = scratchPath("class.txt");
    const std::string gradingPath = scratchPath("class.grading.toml");
    writeText(bookPath, book);
    writeText(gradingPath, grading);
    writeText(scratchPath("class.history.csv"), history);
    for (StepKind kind : {STEP_UNDO, STEP_REDO}) {
        StepPlan plan;
        if (planStep(kind, bookPath.c_str(), book, &grading, &plan) != STEP_READY)
            continue;
        checkPlan(kind, plan, book, bookPath);
        // Written, a step is taken back by the other one, byte for byte, or
        // that one is refused (rows that give the hashes one way only).
        if (take(plan, bookPath, gradingPath)) {
            StepKind back = kind == STEP_UNDO ? STEP_REDO : STEP_UNDO;
            StepPlan again;
            std::string now = fileText(bookPath);
            std::string gradingNow = fileText(gradingPath);
            if (planStep(back, bookPath.c_str(), now, &gradingNow, &again) == STEP_READY) {
                checkPlan(back, again, now, bookPath);
                if (again.save != plan.save || again.scoreText != book ||
                    (again.gradingChanges && again.gradingText != grading))
                    fail("a step and the step back do not give back both files");
            }
        }
        writeText(bookPath, book);
        writeText(gradingPath, grading);
        writeText(scratchPath("class.history.csv"), history);
    }
    return 0;
}
