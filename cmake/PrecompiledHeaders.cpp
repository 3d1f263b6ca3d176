// The one source of the libraries that make the precompiled headers (cmake/PrecompiledHeaders.cmake).
