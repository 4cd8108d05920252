// The one source of a target that only compiles the precompiled headers others reuse
// (cmake/TavraPrecompiledHeaders.cmake).
