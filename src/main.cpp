/*
 * Hands the arguments to cli::Execute, whose result becomes the exit status.
 */
#include "cli/root.h"

int main(int argc, char** argv) { return movra::cli::Execute(argc, argv); }
