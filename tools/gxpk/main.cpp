// gxpk: builds, lists and reads the program's package archives.

#include "tools/gxpk/lib/GxpkCommand.h"

#include <iostream>

int main(int argc, char** argv)
{
    return GX4::Tools::RunGxpk(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
