/* Exports one function for the run-time loader tests. */
int fixture_answer(void) { return 42; }
