// A MinGW C++ console program: the same start-up code as a C one.
#include <iostream>

int main() {
    std::cout << "Hello from C++\n";
    return 0;
}
