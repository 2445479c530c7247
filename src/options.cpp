// The rows of the table of options: the arguments each takes.
#include "options.h"

// Which words of a row's arguments count: all, or those not in brackets.
enum WordsCounted { EVERY_WORD, WORDS_NEEDED };

static int argumentWords(const CommandOption &option, WordsCounted counted)
{
    int words = 0;
    bool inWord = false;
    for (const char *c = option.arguments; *c != '\0'; c++) {
        words += !inWord && *c != ' ' && (counted == EVERY_WORD || *c != '[');
        inWord = *c != ' ';
    }
    return words;
}

int argumentsTaken(const CommandOption &option)
{
    return argumentWords(option, EVERY_WORD);
}

int argumentsNeeded(const CommandOption &option)
{
    return argumentWords(option, WORDS_NEEDED);
}
