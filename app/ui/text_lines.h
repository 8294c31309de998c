// Text broken into the lines of a given width, as toasts, banners and
// product cards draw it themselves; the first character of a text for
// initials; texts as buttons show them.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace qv::ui {

// At most maxLines lines of text wrapped at word boundaries (or anywhere, for
// Thai runs without spaces) into width; the last line kept is cut with an
// ellipsis when text remains. Lines are trimmed.
QStringList wrapTextLines(const QString& text, const QFont& font, double width, int maxLines);

// The first character of a text as a reader sees it (a whole grapheme: a
// Thai consonant with its vowel and tone marks, an emoji with its
// modifiers), or "" for an empty text.
QString firstGrapheme(const QString& text);

// A text as it is to be shown on a push or tool button, check box, radio
// button or tab: Qt reads "&" there as the mark of a keyboard mnemonic and
// drops it, so every "&" is doubled and the text shows as written. For
// texts of the program that may hold one and for every text from data.
QString buttonText(const QString& text);

}  // namespace qv::ui
