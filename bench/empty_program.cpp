// The baseline of the status-line ratio: a static Windows program that does
// nothing, so its start measures Wine's own cost of a process.
int main() { return 0; }
