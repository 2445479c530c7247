// Console reads and the one treatment of failed console input.
#include "console.h"

#include "textinput.h"

#include <iostream>
#include <limits>

// Clears a failed read and throws away everything up to and including the next line end.
static void discardFailedLine()
{
    std::cin.clear();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

ConsoleResult readLine(Text line)
{
    TextLineResult result = readTextLine(std::cin, line);
    if (std::cin.bad() || result == TEXT_LINE_MISSING)
        return CONSOLE_ENDED;
    if (result == TEXT_LINE_TOO_LONG) {
        if (std::cin.fail())
            discardFailedLine();
        line[0] = '\0';
        return CONSOLE_REFUSED;
    }
    return CONSOLE_READ;
}

bool askForText(const char *prompt, Text text)
{
    std::cout << prompt;
    for (;;) {
        ConsoleResult result = readLine(text);
        if (result != CONSOLE_REFUSED)
            return result == CONSOLE_READ;
        std::cout << "Input too long!  Please enter at most " << STRING_SIZE - 1 << " characters."
                  << std::endl
                  << prompt;
    }
}

ConsoleResult readScore(double *score)
{
    std::cin >> std::ws;
    if (!std::cin || std::cin.eof())
        return CONSOLE_ENDED;
    double value = 0.0;
    if (std::cin >> value && numberStandsAlone(std::cin)) {
        *score = value;
        return CONSOLE_READ;
    }
    if (std::cin.bad())
        return CONSOLE_ENDED;
    discardFailedLine();
    std::cout << "Invalid score!  Please enter a number." << std::endl;
    return CONSOLE_REFUSED;
}

bool askForScore(const std::string &prompt, double *score)
{
    ConsoleResult result = CONSOLE_REFUSED;
    while (result == CONSOLE_REFUSED) {
        std::cout << prompt;
        result = readScore(score);
    }
    return result == CONSOLE_READ;
}

void discardRestOfLine()
{
    std::cin.ignore(LINE_REST_LIMIT, '\n');
}
