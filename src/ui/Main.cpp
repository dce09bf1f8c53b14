/*
 * Runs the console application; its Run result becomes the process exit code.
 */
#include "ui/ConsoleApp.h"

int main(int argc, char** argv) { return CConsoleApp().Run(argc, argv); }
