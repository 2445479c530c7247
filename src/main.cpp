// The program's entry: what the command line asks for, the dialogue or one of
// the commands that read nothing typed.
#include "commandline.h"
#include "console.h"
#include "dialogue.h"
#include "signals.h"

#include <csignal>
#include <string>

// Runs the dialogue or a command; returns its exit status.
int main(int argc, char *argv[])
{
    // Under a file-size limit a save that outgrows it fails and is reported,
    // instead of the signal ending the run with everything typed lost.
    std::signal(SIGXFSZ, SIG_IGN);
    const char *arguments[MOST_ARGUMENTS] = {};
    std::string problem;
    CommandMode mode = readCommandLine(argc, argv, arguments, &problem);
    if (mode == MODE_DIALOGUE) {
        // A closed standard output fails its writes, instead of ending the
        // run with everything typed lost.
        std::signal(SIGPIPE, SIG_IGN);
        catchStopSignals();
        startConsole();
        int status = runDialogue(arguments[0]);
        stopConsole();
        return status;
    }
    return runCommand(mode, arguments, problem);
}
