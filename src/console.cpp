// Console reads and the one treatment of failed console input.
#include "console.h"

#include <cstdlib>
#include <iostream>
#include <limits>

// Ends the run when the console has nothing more to read: the pending prompt
// gets its line end, the teacher is told that nothing was saved, status 1.
[[noreturn]] static void stopAtEndOfInput()
{
    std::cout << std::endl << "End of input: scores not saved" << std::endl;
    std::exit(1);
}

// Clears a failed read and throws away everything up to and including the next line end.
static void discardFailedLine()
{
    std::cin.clear();
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

bool readLine(char line[STRING_SIZE])
{
    std::cin.getline(line, STRING_SIZE);
    if (std::cin.bad() || (std::cin.eof() && std::cin.gcount() == 0))
        stopAtEndOfInput();
    if (std::cin.fail()) {
        discardFailedLine();
        line[0] = '\0';
        return false;
    }
    return true;
}

void askForText(const char *prompt, char text[STRING_SIZE])
{
    std::cout << prompt;
    while (!readLine(text)) {
        std::cout << "Input too long!  Please enter at most " << STRING_SIZE - 1 << " characters."
                  << std::endl
                  << prompt;
    }
}

bool readScore(double *score)
{
    std::cin >> std::ws;
    if (!std::cin || std::cin.eof())
        stopAtEndOfInput();
    double value = 0.0;
    if (std::cin >> value) {
        *score = value;
        return true;
    }
    if (std::cin.bad())
        stopAtEndOfInput();
    discardFailedLine();
    std::cout << "Invalid score!  Please enter a number." << std::endl;
    return false;
}

void discardRestOfLine()
{
    std::cin.ignore(LINE_REST_LIMIT, '\n');
}
