// Test support: runs a piece of the program with the console redirected, so
// that its prompts can be answered from a text and its output read back.
#ifndef CONSOLE_CAPTURE_H
#define CONSOLE_CAPTURE_H

#include <iostream>
#include <sstream>
#include <string>

// Runs action with typed as the console input; returns everything it wrote to
// the console. The console streams are given back as they were.
template <typename Action> std::string withConsole(const std::string &typed, Action action)
{
    std::istringstream input(typed);
    std::ostringstream output;
    std::streambuf *oldIn = std::cin.rdbuf(input.rdbuf());
    std::streambuf *oldOut = std::cout.rdbuf(output.rdbuf());
    action();
    std::cin.rdbuf(oldIn);
    std::cout.rdbuf(oldOut);
    std::cin.clear();
    return output.str();
}

#endif
