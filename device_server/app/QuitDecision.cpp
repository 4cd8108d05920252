/*
 * Answers the first quit request with an action and later ones with none, since both methods share
 * one flag.
 */
#include "device_server/app/QuitDecision.h"

QuitDecision::Action QuitDecision::quitRequested()
{
    if (stopping)
        return Action::none;

    stopping = true;
    return Action::startControlProgramAndStop;
}

QuitDecision::Action QuitDecision::commandLineAsksToQuit()
{
    if (stopping)
        return Action::none;

    stopping = true;
    return Action::stop;
}
