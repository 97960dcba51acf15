#pragma once
// The one export macro of the shipped libraries. They are built with hidden visibility, so only what
// the installed headers declare with TOVIK_EXPORT is part of their ABI; the standard library, Boost,
// JSON and protobuf instantiations the implementation makes stay inside. A declaration seen by a
// host keeps default visibility too, which is what an importing ELF build needs.
#if defined(__GNUC__) || defined(__clang__)
#define TOVIK_EXPORT __attribute__((visibility("default")))
#else
#define TOVIK_EXPORT
#endif
