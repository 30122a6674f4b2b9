#include "src/app/program_main.h"

int main(int argc, char** argv) { return quenvar::program_main(argc, argv); }
