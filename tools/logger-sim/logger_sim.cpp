// Stub: replaced by the simulator.
int main() { return 1; }
