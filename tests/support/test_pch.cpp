// Builds the tests' precompiled header (test_pch.h) once; the test binaries reuse it.
