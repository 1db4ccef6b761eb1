// Which functions this Windows implements for text: the NT family (NT 4.0, 2000 and every
// Windows since) has the wide (UTF-16) ones, Windows 95, 98 and Me only the narrow ones, which
// read text in the ANSI code page.
//
// Every service that hands text to the system takes the wide or the narrow functions one way:
//   - its calls on text are written twice, with the same signatures, in a namespace `wide` (the
//     wide functions, text as it is) and a namespace `narrow` (the narrow ones, each text put
//     into the code page and refused when it does not come through whole);
//   - the service picks between the two by UsesWideFunctions() (the link service also by whether
//     the link library has its wide entry): a service of one such call picks at that call; one of
//     several keeps a table of each (a struct of function pointers: kWideCalls, kNarrowCalls) and
//     one function, Calls(), that picks the table, through which it makes every such call.
// What does not depend on the text's width stays outside the two namespaces.
#pragma once

namespace platform {

// True on the NT family. Decided once per process; every platform call takes its wide or its
// narrow branch by it, so on NT no text passes through the code page.
bool UsesWideFunctions();

}  // namespace platform
