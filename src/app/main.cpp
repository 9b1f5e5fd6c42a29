// The desktop program ovex.
#include "ovexapp.h"

int main(int argc, char** argv)
{
    return OvexApp::Main(argc, argv);
}
