#pragma once
// Internal consistency checks. A failed check is a programming error: it names the source file and
// the failed expression, then aborts. Outside input is validated before it can reach one of these.

namespace cp {
[[noreturn]] void AssertFailed(const char* expression, const char* file, int line);
}

#define CP_ASSERT(expr) ((expr) ? static_cast<void>(0) : ::cp::AssertFailed(#expr, __FILE__, __LINE__))
// The same check with the message given as text, for expressions whose text differs from the code.
#define CP_ASSERT_MSG(expr, text) ((expr) ? static_cast<void>(0) : ::cp::AssertFailed(text, __FILE__, __LINE__))
