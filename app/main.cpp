// main.cpp - the console program's entry point.
#include "app/app.h"
#include "platform/plat_sys.h"

int main(int argc, char** argv)
{
    platUseHugePages(argv);
    return demo_main(argc, argv);
}
