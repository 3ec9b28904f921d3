#include "Tolvane/Shell/Launcher.h"

int main(int argc, char** argv) { return tolvane::Launcher::main(argc, argv); }
