// The rows of the table of options: the arguments each takes.
#include "options.h"

// Returns how many words of option's arguments there are, or, without
// optional ones, how many are not in brackets.
static int argumentWords(const CommandOption &option, bool optional)
{
    int words = 0;
    bool inWord = false;
    for (const char *c = option.arguments; *c != '\0'; c++) {
        words += !inWord && *c != ' ' && (optional || *c != '[');
        inWord = *c != ' ';
    }
    return words;
}

int argumentsTaken(const CommandOption &option)
{
    return argumentWords(option, true);
}

int argumentsNeeded(const CommandOption &option)
{
    return argumentWords(option, false);
}
