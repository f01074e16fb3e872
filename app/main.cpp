// main.cpp - the console program's entry point.
#include "app/app.h"

int main(int argc, char** argv) { return demo_main(argc, argv); }
