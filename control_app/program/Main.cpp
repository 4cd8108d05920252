#include "control_app/shell/ControlCommandLine.h"
#include "control_app/shell/TeskClientApplication.h"

#include "platform/SingleInstanceMain.h"

int main (int argc, char* argv[])
{
    // Every start names its folder first: a running instance it hands its paths to reads them there.
    auto arguments = ControlCommandLine::withStartFolder (argc, argv, juce::File::getCurrentWorkingDirectory());
    std::vector<char*> words;

    for (auto& argument : arguments)
        words.push_back (argument.data());

    words.push_back (nullptr);
    return tavra::platform::runAsSingleInstance<TeskClientApplication> ((int) arguments.size(), words.data());
}
