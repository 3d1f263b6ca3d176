// The one source of the targets that make the precompiled headers (cmake/PrecompiledHeaders.cmake).
#if LUMO_PCH_PROGRAM
int main() { return 0; }
#endif
