// brisklet: the desktop program.
#include "app/emu_app.h"

int main(int argc, char** argv) { return theApp.Run(argc, argv); }
