#include "control_app/shell/TeskClientApplication.h"

#include "platform/SingleInstanceMain.h"

int main (int argc, char* argv[])
{
    return tavra::platform::runAsSingleInstance<TeskClientApplication> (argc, argv);
}
