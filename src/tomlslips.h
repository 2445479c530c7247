// The slips a teacher makes in a grading file's TOML, told in a teacher's
// words: what the TOML parser refused, found again at the line where the
// slip stands (a list that is not closed is blamed on its first line, not
// on the key after it), with what is wrong there and how to mend it.
#ifndef TOMLSLIPS_H
#define TOMLSLIPS_H

#include "textinput.h"

#include <string>

// Returns where and why text is refused, from the parser's description of
// its error ("Error while parsing array: expected comma or closing ']',
// saw 'd'") and the line and column (counted in characters, from 1) where
// the parser stopped: the line of the slip and the words for it.
ReadFault tomlSlip(const std::string &text, const std::string &description, int line, int column);

// Returns the words for a number given as a text: subjectIs (as "weight
// is" or "the points of \"HW 1\" are") "a number, not a text", and how the
// line lineText writes it without the quotes; or empty when content, the
// text given, is no number.
std::string numberAsTextReason(const std::string &subjectIs, const std::string &lineText,
                               const std::string &content);

// Returns the words for a list of tables, such as [[category]], written as
// one table with single brackets: [name].
std::string tableListReason(const std::string &name);

// True for a character a bare key may hold: A to Z, a to z, 0 to 9, - and _.
bool isBareKeyCharacter(char c);

// Returns text as a TOML string in double quotes, each control character
// escaped.
std::string tomlString(const char *text);

// Returns line number line (from 1) of text, without its line end; empty
// past the end.
std::string lineOfText(const std::string &text, int line);

#endif
