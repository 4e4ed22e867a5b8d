// A program that exits at once, linked with everything the game's program links: the floor
// of loading and relocating those shared libraries, for the start-up bench (startup.sh).
int main() { return 0; }
