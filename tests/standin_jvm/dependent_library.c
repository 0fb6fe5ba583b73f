/* A runtime library (copied as ucrtbase.dll or jli.dll) that imports from planted.dll: loading it
   loads planted.dll from wherever the search for its dependencies finds one. */
__declspec(dllimport) int plantedLibrary(void);

__declspec(dllexport) int dependentLibrary(void) { return plantedLibrary(); }
