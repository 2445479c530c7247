// The slips a teacher makes in a grading file's TOML, told in a teacher's
// words: what the TOML parser refused, found again at the line where the
// slip stands (a list that is not closed is blamed on its first line, not
// on the key after it), with what is wrong there and how to mend it.
#ifndef TOMLSLIPS_H
#define TOMLSLIPS_H

#include "reasons.h"
#include "textinput.h"
#include "tomltext.h"

#include <string>
#include <vector>

// Sets *nodes to the outline of text read as TOML (tomltext.h); returns
// false, with *fault saying where and why in a teacher's words, when it is
// not TOML.
bool readTomlText(const std::string &text, std::vector<TomlNode> *nodes, Reason *fault);

// Returns where and why text is refused, from the parser's description of
// its error ("Error while parsing array: expected comma or closing ']',
// saw 'd'") and the line and column (counted in characters, from 1) where
// the parser stopped: the line of the slip and the words for it.
Reason tomlSlip(const std::string &text, const std::string &description, int line, int column);

// Returns the words for a number given as a text: subjectIs (as "weight
// is" or "the points of \"HW 1\" are") "a number, not a text", and how the
// line lineText writes it without the quotes; or empty when content, the
// text given, is no number.
std::string numberAsTextReason(const std::string &subjectIs, const std::string &lineText,
                               const std::string &content);

// Returns the words for a list of tables, such as [[category]], written as
// one table with single brackets: [name].
std::string tableListReason(const std::string &name);

// Returns text as a TOML string in double quotes, each control character
// escaped.
std::string tomlString(const char *text);

// Returns line number line (from 1) of text, without its line end; empty
// past the end.
std::string lineOfText(const std::string &text, int line);

#endif
