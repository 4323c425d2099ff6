#include <cstdio>

int main()
{
    std::printf("vireo 0.1.0\n");
    return 0;
}
