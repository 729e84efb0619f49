// Process entry of the client.
#include "ClientRun.h"

int main(int argc, char** argv) { return qvRunClient(argc, argv); }
