/* A library that the loader tests load by name, by path and by ordinal. */
int KelvoTestAnswer(void) { return 42; }
