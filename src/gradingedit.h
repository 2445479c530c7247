// Keeping the grading file in step when a student or a column is renamed or
// removed: the file's text edited in place, every comment, blank and line
// kept, only the entries that name the old student or column changed.
#ifndef GRADINGEDIT_H
#define GRADINGEDIT_H

#include "gradebook.h"
#include "reasons.h"

#include <string>
#include <vector>

enum EditedKind { EDIT_STUDENT, EDIT_COLUMN };

// What a change leaves that the teacher should look at: a pattern that took
// the renamed column and no longer does, so that the new title is named
// beside it; or a category left with no column. Of a rename refused, the
// pattern of another category or period that would take the new title.
struct GradingEditNote {
    bool categoryLeftEmpty = false;
    std::string pattern;   // as the file writes it, "HW*"
    int line = 0;          // where the pattern stands, from 1
    std::string column;    // the renamed column's new title
    std::string oldColumn; // and its old one
    std::string category;  // the category's name (or the period's, when period)
    bool period = false;
};

// The grading file's text after the change, and what it tells.
struct GradingEdit {
    std::string text;
    int places = 0; // entries renamed or removed: each place of the text, so that a
                    // student written in two dotted keys, students."X".id and
                    // students."X".login, counts twice, and a [students."X"] table once
    std::vector<GradingEditNote> notes;
    bool takenElsewhere = false; // a rename refused for taker
    GradingEditNote taker;
};

// Renames (newName not null) or removes (newName null) the student or
// column name in the grading file's text: every [points] key, exact entry of
// a category's columns, extra or never_drop and of a period's columns,
// [excused], [missing] and [ungraded] key or entry, [students."…"] table
// and [lms_ids] key that names it. A rename of a column keeps it where the
// patterns took it: where a pattern of [points] gave the old title its
// points, or one of a category's or period's lists took it, and the new
// title would not be given those points or taken by that list, the new
// title is named beside the pattern (each a place and a note). The book
// after the change (names, titles, counts) is what the notes are checked
// against. Returns false, with *refusal (its line where it has one, else
// 0), when the text cannot be edited so: it is not TOML the reader takes;
// the new name is not UTF-8; a new title ends in * where the file names the
// column exactly in [points] or a list of a category or period, which would
// read as a pattern; or a pattern of a category's columns or extra, or of a
// period's columns, that did not take the old title would take the new one
// (edit->takenElsewhere, edit->taker the first of them, *refusal empty).
// The caller reads the new text back as a grading file of the new book
// before it writes anything.
bool editGradingText(const std::string &text, EditedKind kind, const char *name,
                     const char *newName, const Text studentNames[], const Text columnTitles[],
                     int numberOfStudents, int numberOfScores, GradingEdit *edit, Reason *refusal);

// ---- A new column's points ----

// Sets *edited to the grading file's text with an entry title = points of
// each of the count titles added to its [points] table, in their order, on
// the lines after the table's header, or in a [points] table put at the end
// where there is none; nothing else of the text changes. Returns false when
// the text is not TOML, or its [points] is written with no header of its
// own (an inline table, dotted keys).
bool addPointsEntries(const std::string &text, const char *const titles[], const double points[],
                      int count, std::string *edited);

#endif
