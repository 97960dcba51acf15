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

// A member of an exported class that only the tree's own programs call (a test hook): they link the
// library's objects, so the shipped libraries keep it out of their ABI. Where those programs load the
// objects as one shared library instead (the sanitizer builds define TOVIK_INTREE_SHARED), it stays
// visible for them.
#if (defined(__GNUC__) || defined(__clang__)) && !defined(TOVIK_INTREE_SHARED)
#define TOVIK_INTREE_ONLY __attribute__((visibility("hidden")))
#else
#define TOVIK_INTREE_ONLY
#endif
