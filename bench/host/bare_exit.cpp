// A program that exits at once, linked with nothing but the C++ runtime: the floor of a fork,
// an exec and an exit, for the start-up bench (startup.sh).
int main() { return 0; }
