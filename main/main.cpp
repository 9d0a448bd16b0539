/*
 * Hands the command line to Execute and returns its exit status.
 */
#include "client/cmd/execute.h"

int main(int argc, char** argv) { return vrex::cmd::Execute(argc, argv); }
