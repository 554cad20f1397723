// The program of a <library>_alone link check (cmake/layers.cmake): nothing runs; that it
// links at all is the check.
int main() { return 0; }
