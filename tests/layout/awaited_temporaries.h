// Finds tasks awaited as temporaries inside a larger expression: in a
// condition (`if (x && co_await f())`), an argument (`g(co_await f())`), an
// operand of ?:, !, && or ||, or a braced list. g++ 12 destroys such a task
// before the awaiting coroutine resumes, which crashed the program when the
// awaited work finished later. The safe forms name the task first
// (`auto t = f(); if (co_await std::move(t))`), or await it as the whole of
// a statement: `co_await f();`, `x = co_await f();`, `co_return co_await f();`.
// It also finds any co_await, named task or not, that && , || or ?: may skip
// (`if (ok && co_await std::move(t))`): when it is skipped, g++ 12 leaves the
// coroutine suspended for good. Await first, then combine the value.
#pragma once

#include <QList>
#include <QString>

namespace qvlayout {

struct AwaitedTemporary {
  int line = 0;  // 1-based
  QString code;  // the co_await and its operand, on one line
};

// The source with comments and the contents of string and character
// literals blanked to spaces (line breaks kept), so that neither is read as code.
QString blankCommentsAndLiterals(const QString& source);

// Every co_await of a temporary task in that shape, in source order.
QList<AwaitedTemporary> findAwaitedTemporaries(const QString& source);

}  // namespace qvlayout
