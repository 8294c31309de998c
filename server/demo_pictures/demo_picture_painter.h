// Draws the demo store's pictures: an emoji of the Noto Color Emoji font on a
// plain tile of its category's colour, at the picture's own size, so that
// nothing is enlarged from a small bitmap afterwards.
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace qvs::pictures {

// Where Debian's fonts-noto-color-emoji puts the font.
inline constexpr char kEmojiFontFile[] = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
// Its copyright and licence text (SIL Open Font License 1.1 for the font).
inline constexpr char kEmojiFontCopyright[] = "/usr/share/doc/fonts-noto-color-emoji/copyright";

// The text of an emoji named by its code points in hex, joined by "-"
// ("2615", "1f9d1-200d-1f4bc"); empty when a part is not a code point.
QString emojiText(const QString& codePoints);

// Registers the emoji font file with the running QGuiApplication and answers
// its family name; empty when the file is missing or holds no font.
QString loadEmojiFont(const QString& fontFile = QString::fromLatin1(kEmojiFontFile));

// The share of the tile's shorter side the emoji takes, up to a largest
// height: the font's emoji are bitmaps about 130 pixels high, and drawn much
// larger than that their edges go soft.
inline constexpr double kEmojiShare = 0.69;
inline constexpr int kMaxEmojiHeight = 180;
int emojiHeight(QSize pictureSize);

// The emoji drawn centred on a tile of the given colour and size, at
// emojiHeight(size). A null image when the font draws nothing for the text
// (a code point the emoji font lacks).
QImage drawPicture(const QString& emoji, const QColor& tile, QSize size, const QString& family);

// Saves as the file name says: .webp, .png, and .jpg/.jpeg or no extension
// as JPEG (the letter case of the extension does not matter).
bool savePicture(const QImage& picture, const QString& path, QString* error = nullptr);

}  // namespace qvs::pictures
