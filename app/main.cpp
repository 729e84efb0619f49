// Process entry of the client.
#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::puts("qvclient");
    return 0;
}
