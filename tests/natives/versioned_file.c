/* A small library that carries nothing but the version resource of versioned_file.rc. */
int versioned_file_marker(void) { return 0; }
