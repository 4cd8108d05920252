/*
 * Starts StreamDeckApplication through the single-instance runner, whose result becomes the exit
 * code.
 */
#include "StreamDeckApplication.h"

#include "platform/SingleInstanceMain.h"

int main (int argc, char* argv[])
{
    return tavra::platform::runAsSingleInstance<StreamDeckApplication> (argc, argv);
}
