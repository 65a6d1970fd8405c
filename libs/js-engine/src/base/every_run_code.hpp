#pragma once
// Where the code that every run executes goes in the program's text.
//
// The system maps a program's code in blocks of up to 64 KiB around each
// page a run touches. Left where the compiler puts it, the code even an
// empty run executes (the realm set-up, an init_ function in each builtin
// family's file, and the core of parsing, the object store, environments
// and interning) is scattered through the engine's text, and a run maps
// most of it. Functions marked VARN_EVERY_RUN share one input section
// name; GNU ld places the `.text.sorted.*` sections as one stretch ahead
// of the rest of `.text` (another linker merges them into `.text`, which
// costs nothing and gains nothing). Placement changes no generated code.
//
// Only for out-of-line, non-template functions: an inline or template
// function is emitted in a group section of its own.

#define VARN_EVERY_RUN [[gnu::section(".text.sorted.varn_every_run")]]
