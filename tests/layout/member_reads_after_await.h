// Finds a member coroutine that touches its object after a co_await without
// first checking that the object still exists. A screen's state may be
// destroyed while one of its coroutines waits (the page is left, the screen
// closes); the coroutine then resumes with a dangling `this`, and reading a
// member or calling a member function is a use after free.
//
// The safe shapes: copy what is needed into locals before the first wait, or
// check a QPointer to the object (`QPointer<X> self(this)`) after each wait,
// either as a guard (`if (!self) co_return;`, also `if (!self || !mounted_)
// co_return;`) or around the use (`if (self) ...`, `if (self && ...) {...}`),
// and reach the object through it (`self->x`).
//
// A reading of the source, not a compiler: members are the data members and
// non-static member functions declared in a class body of the given sources
// (inherited ones are not known), locals are what the coroutine declares
// (they shadow a member of the same name from their declaration on), and a
// guard holds from where it stands to the end of the body. Lambdas that are
// coroutines of their own are left out, and so are a coroutine that holds a
// share of its object (`shared_from_this()` before its first wait) and the
// classes with a static instance(), which live for the whole run.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace qvlayout {

// The members of each class or struct whose body the source holds.
using ClassMembers = QHash<QString, QSet<QString>>;
ClassMembers classMembers(const QString& source);

struct MemberReadAfterAwait {
  int line = 0;  // 1-based
  QString code;  // "Class::coroutine: member"
};

// Every member read (or member call, or bare `this`) in a member coroutine
// defined in the source that follows a co_await with no guard in between;
// one finding per coroutine and member, in source order.
QList<MemberReadAfterAwait> findMemberReadsAfterAwait(const QString& source, const ClassMembers& members);

}  // namespace qvlayout
